#!/bin/sh
# Fetches and unpacks one of Debian's source packages into a folder of the
# build, without touching the system's apt state.
#
#   scripts/fetch-debian-source.sh [--orig] PACKAGE[=VERSION] DEST
#
# Leaves the unpacked tree in DEST/PACKAGE (with --orig: the upstream
# tarball alone, as its authors released it, without Debian's changes), the package's version in
# DEST/PACKAGE.version, and prints the tree's path. apt is pointed at deb-src
# entries made from this machine's own apt sources, in a private sources
# file with private lists and cache under DEST/apt, so nothing of the
# system's apt state changes and no archive address is kept in the project.
# A tree already unpacked there, of the version asked for (any, when none
# is), is taken as it is.
set -eu

orig_only=0
if [ "${1:-}" = "--orig" ]; then
  orig_only=1
  shift
fi
wanted=${1:?usage: fetch-debian-source.sh PACKAGE[=VERSION] DEST}
dest=${2:?usage: fetch-debian-source.sh PACKAGE[=VERSION] DEST}
package=${wanted%%=*}
version=""
[ "$package" != "$wanted" ] && version=${wanted#*=}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
tree="$dest/$package"
stamp="$dest/$package.version"

if [ -d "$tree" ] && [ -f "$stamp" ] && { [ -z "$version" ] || [ "$(cat "$stamp")" = "$version" ]; }; then
  echo "$tree"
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
  echo "fetch-debian-source: found no deb entries in this machine's apt sources" >&2
  exit 1
fi

set -- -o "Dir::Etc::SourceList=$sources" \
       -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d" \
       -o "Dir::State::Lists=$apt_dir/lists" \
       -o "Dir::Cache=$apt_dir/cache" \
       -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" \
       -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root"

echo "fetch-debian-source: fetching Debian's source of $wanted" >&2
apt-get -qq "$@" update >&2
rm -rf "$dest/download" "$tree" "$stamp"
mkdir -p "$dest/download"
if [ "$orig_only" = 1 ]; then
  # Only the .dsc and the upstream tarball, each fetched by the address and
  # checked against the sum that the signed index gives for it (apt-get
  # source --print-uris). Debian's own files of the package are not asked
  # for: not needed here, and a mirror need not keep them.
  uris="$dest/download/uris"
  (cd "$dest/download" && apt-get -qq "$@" source --print-uris "$wanted") > "$uris"
  name=""
  while read -r uri file _size hash; do
    case "$file" in
      *.asc) continue ;;
      *.orig.tar.*) name=$file ;;
      *.dsc) ;;
      *) continue ;;
    esac
    uri=${uri#\'}; uri=${uri%\'}
    /usr/lib/apt/apt-helper -qq "$@" download-file "$uri" "$dest/download/$file" "$hash" >&2 ||
      { echo "fetch-debian-source: could not fetch $file" >&2; exit 1; }
  done < "$uris"
  if [ -z "$name" ]; then
    echo "fetch-debian-source: the source package of $wanted has no upstream tarball" >&2
    exit 1
  fi
else
  (cd "$dest/download" && apt-get -qq "$@" source --download-only "$wanted" >&2)
fi
dsc=$(ls "$dest/download"/"${package}"_*.dsc)
got=$(sed -n 's/^Version:[[:space:]]*//p' "$dsc" | head -n 1)
if [ "$orig_only" = 1 ]; then
  mkdir -p "$tree"
  tar -xf "$dest/download/$name" -C "$tree" --strip-components=1
else
  # apt has checked the files against the signed index already; dpkg-source
  # checks their sums again (and, lacking the uploader's key, warns about
  # the signature: kept in the log).
  if ! dpkg-source -x "$dsc" "$tree" > "$dest/$package.dpkg-source.log" 2>&1; then
    cat "$dest/$package.dpkg-source.log" >&2
    exit 1
  fi
fi
rm -rf "$dest/download"
printf '%s\n' "$got" > "$stamp"
echo "$tree"
