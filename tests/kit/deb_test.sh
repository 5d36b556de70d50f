#!/bin/sh
# The SDK's Debian package: made by CPack from the build, named
# ostrevin-sdk_VERSION_amd64.deb, its dependencies worked out from the
# binaries, its files where Debian's policy puts them; unpacked with dpkg -x
# into a scratch folder (not installed), its host loads its plugin by name,
# plugins with a panel build with its pkg-config files
# (tests/kit/pkg_config_build.sh), and the template builds, runs and
# validates against it (tests/kit/template_check.sh).
#
#   deb_test.sh CPACK BUILD_DIR SOURCE_DIR WORK_DIR VERSION [CMAKE_ARGUMENT...]
set -eu
cpack=$1 build=$2 source=$3 work=$4 version=$5
shift 5

fail() { echo "deb: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$work/packages/ostrevin-sdk_${version}_amd64.deb
[ -f "$deb" ] || { ls "$work/packages"; fail "no $deb"; }

# Worked out from the binaries: the C and C++ runtimes and the host's
# libraries, with the versions the build needs.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in "libc6 (>=" "libstdc++6 (>=" "libedit2"; do
    case "$depends" in
        *"$package"*) ;;
        *) fail "Depends names no $package" ;;
    esac
done

# Every file where Debian's policy puts a package's: programs in
# /usr/bin; the library, its CMake and pkg-config files under /usr/lib, and
# the package's private files in /usr/lib/ostrevin (the host's plugins, and
# Dear ImGui where it comes compiled); headers in /usr/include; the
# documentation in /usr/share/doc/PACKAGE; nothing beside them (no
# /usr/plugins).
dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' >"$work/files"
misplaced=$(grep -Ev '^\./usr/(bin/[^/]+|include/ostrevin/.+|lib/(libpluginsdk\.so|cmake/OstrevinSDK/[^/]+|pkgconfig/[^/]+|ostrevin/(plugins/)?[^/]+)|share/doc/ostrevin-sdk/.+)$' \
            "$work/files" || true)
[ -z "$misplaced" ] || fail "the package has files outside the places Debian puts them: $misplaced"

dpkg -x "$deb" "$work/root"
for path in usr/bin/ostrevin-host usr/lib/libpluginsdk.so usr/include/ostrevin/sdk.h \
            usr/lib/cmake/OstrevinSDK/OstrevinSDKConfig.cmake usr/lib/pkgconfig/ostrevin-sdk.pc \
            usr/lib/pkgconfig/ostrevin-sdk-imgui.pc usr/lib/ostrevin/plugins/Quorbel.so \
            usr/share/doc/ostrevin-sdk/README.md usr/share/doc/ostrevin-sdk/docs/plugin-guide.md; do
    [ -e "$work/root/$path" ] || fail "not in the package: $path"
done

# The package's host finds the package's plugin by its name, with no
# option: its own folder comes after the user's (empty here).
mkdir -p "$work/user-data"
out=$(XDG_DATA_HOME=$work/user-data "$work/root/usr/bin/ostrevin-host" -c "plugin load Quorbel" -c "plugin list" \
      -c "help plugin" 2>&1) || { echo "$out"; fail "the package's host does not load its Quorbel by name"; }
printf '%s\n' "$out" | grep -q "^Quorbel $version " || { echo "$out"; fail "the package's Quorbel did not load"; }
printf '%s\n' "$out" | grep -qxF "    $work/user-data/ostrevin/plugins" || { echo "$out"; fail "help plugin names no user's folder"; }
printf '%s\n' "$out" | grep -qxF "    $work/root/usr/lib/ostrevin/plugins" || { echo "$out"; fail "help plugin names no package's folder"; }

# Plugins with a panel, built with the package's pkg-config files alone.
cxx=c++
for argument in "$@"; do
    case "$argument" in -DCMAKE_CXX_COMPILER=*) cxx=${argument#*=} ;; esac
done
"$source/tests/kit/pkg_config_build.sh" "$work/root/usr" "$work/root/usr/bin/ostrevin-host" "$cxx" "$source" \
    "$work/pkg-config" || fail "the plugins with a panel do not build with the package's pkg-config files"
"$source/tests/kit/template_check.sh" linux "$work/root/usr" "$work/root/usr/bin/ostrevin-host" "$source" \
    "$work/template" "$@" || fail "the template's checks failed against the unpacked package"
echo "deb: ok"
