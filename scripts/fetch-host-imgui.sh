#!/bin/sh
# Makes the Dear ImGui tree that stands for the game's modding host: the
# stock Dear ImGui 1.75, configured as the host's is, with one colour of the
# host's own in its style.
#
#   scripts/fetch-host-imgui.sh DEST
#
# Debian ships the stock 1.75 files inside its source package of goxel
# (ext_src/imgui, in the upstream tarball). They are fetched into
# DEST/goxel, their release is checked (refused unless IMGUI_VERSION_NUM is
# 17500), and they are copied to DEST/imgui-host, where
# scripts/patch-host-imgui.sh adds the host's colour. Prints the path of the
# patched tree. Nothing of Dear ImGui is kept in the project itself.
set -eu

dest=${1:?usage: fetch-host-imgui.sh DEST}
here=$(dirname "$0")
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
out="$dest/imgui-host"

tree=$("$here/fetch-debian-source.sh" --orig goxel "$dest")
stock="$tree/ext_src/imgui"
if [ ! -f "$stock/imgui.h" ]; then
  echo "fetch-host-imgui: $stock has no imgui.h" >&2
  exit 1
fi
release=$(sed -n 's/^#define IMGUI_VERSION_NUM[[:space:]]*\([0-9]*\).*/\1/p' "$stock/imgui.h")
if [ "$release" != 17500 ]; then
  echo "fetch-host-imgui: $stock is Dear ImGui ${release:-of no known release}, not 17500 (1.75); refused" >&2
  exit 1
fi

# Made again from the stock files whenever the patch script is newer.
if [ -f "$out/.patched" ] && [ "$out/.patched" -nt "$here/patch-host-imgui.sh" ] &&
   [ "$out/.patched" -nt "$stock/imgui.h" ]; then
  echo "$out"
  exit 0
fi
rm -rf "$out"
mkdir -p "$out"
cp -p "$stock"/* "$out"/
"$here/patch-host-imgui.sh" "$out" >&2
: > "$out/.patched"
echo "$out"
