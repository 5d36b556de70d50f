#!/bin/sh
# Fetches and unpacks Debian's source package of Dear ImGui, of the same
# release as the installed libimgui-dev, for a build that compiles Dear ImGui
# itself (the Windows one).
#
#   scripts/fetch-imgui-source.sh DEST
#
# Leaves the unpacked tree in DEST/imgui and prints its path. apt is pointed
# at deb-src entries made from this machine's own apt sources, in a private
# sources file with private lists and cache under DEST/apt, so nothing of the
# system's apt state changes and no archive address is kept in the project.
set -eu

dest=${1:?usage: fetch-imgui-source.sh DEST}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

version=$(dpkg-query -W -f='${source:Version}' libimgui-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "fetch-imgui-source: libimgui-dev is not installed; its release picks the source" >&2
  exit 1
fi

if [ -f "$dest/imgui/imgui.cpp" ] && [ "$(cat "$dest/imgui.version" 2>/dev/null)" = "$version" ]; then
  echo "$dest/imgui"
  exit 0
fi

apt_dir="$dest/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"

# deb-src twins of the machine's enabled deb entries, one-line and deb822.
sources="$apt_dir/sources.list"
: > "$sources"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$sources"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # One stanza per blank-line-separated block; keep those of Types deb and
  # not Enabled: no.
  awk '
    function flush() {
      if (types ~ /(^|[[:space:]])deb($|[[:space:]])/ && enabled !~ /^[Nn]o$/ && uris != "" && suites != "") {
        n = split(uris, u, /[[:space:]]+/); m = split(suites, s, /[[:space:]]+/)
        opt = signed != "" ? "[signed-by=" signed "] " : ""
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
          if (u[i] != "" && s[j] != "") print "deb-src " opt u[i] " " s[j] " " comps
      }
      types = uris = suites = comps = signed = enabled = ""
    }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    {
      key = $1; sub(/:$/, "", key); val = $0; sub(/^[^:]*:[[:space:]]*/, "", val)
      k = tolower(key)
      if (k == "types") types = val
      else if (k == "uris") uris = val
      else if (k == "suites") suites = val
      else if (k == "components") comps = val
      else if (k == "signed-by") signed = val
      else if (k == "enabled") enabled = val
    }
    END { flush() }
  ' "$f" >> "$sources"
done
if [ ! -s "$sources" ]; then
  echo "fetch-imgui-source: found no deb entries in this machine's apt sources" >&2
  exit 1
fi

set -- -o "Dir::Etc::SourceList=$sources" \
       -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" \
       -o "Dir::State::Lists=$apt_dir/lists" \
       -o "Dir::Cache=$apt_dir/cache" \
       -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" \
       -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root"

echo "fetch-imgui-source: fetching Debian's source of imgui $version" >&2
apt-get -qq "$@" update >&2
rm -rf "$dest/download" "$dest/imgui"
mkdir -p "$dest/download"
(cd "$dest/download" && apt-get -qq "$@" source --download-only "imgui=$version" >&2)
dsc=$(ls "$dest/download"/imgui_*.dsc)
# apt has checked the files against the signed index already; dpkg-source
# checks their sums again (and, lacking the uploader's key, warns about the
# signature: kept in the log).
if ! dpkg-source -x "$dsc" "$dest/imgui" > "$dest/dpkg-source.log" 2>&1; then
  cat "$dest/dpkg-source.log" >&2
  exit 1
fi
printf '%s\n' "$version" > "$dest/imgui.version"
echo "$dest/imgui"
