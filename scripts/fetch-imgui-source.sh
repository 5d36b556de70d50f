#!/bin/sh
# Fetches and unpacks Debian's source package of Dear ImGui, of the same
# release as the installed libimgui-dev, for a build that compiles Dear ImGui
# itself and stands for Debian's release.
#
#   scripts/fetch-imgui-source.sh DEST
#
# Leaves the unpacked tree in DEST/imgui and prints its path
# (scripts/fetch-debian-source.sh does the fetching).
set -eu

dest=${1:?usage: fetch-imgui-source.sh DEST}
version=$(dpkg-query -W -f='${source:Version}' libimgui-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "fetch-imgui-source: libimgui-dev is not installed; its release picks the source" >&2
  exit 1
fi
exec "$(dirname "$0")/fetch-debian-source.sh" "imgui=$version" "$dest"
