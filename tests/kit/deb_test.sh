#!/bin/sh
# The SDK's Debian package: made by CPack from the build, named
# ostrevin-sdk_VERSION_amd64.deb, its dependencies worked out from the
# binaries; unpacked with dpkg -x into a scratch folder (not installed), the
# template builds, runs and validates against it (tests/kit/template_check.sh).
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

dpkg -x "$deb" "$work/root"
for path in usr/bin/ostrevin-host usr/lib/libpluginsdk.so usr/include/ostrevin/sdk.h \
            usr/lib/cmake/OstrevinSDK/OstrevinSDKConfig.cmake usr/lib/pkgconfig/ostrevin-sdk.pc; do
    [ -e "$work/root/$path" ] || fail "not in the package: $path"
done
"$source/tests/kit/template_check.sh" linux "$work/root/usr" "$work/root/usr/bin/ostrevin-host" "$source" \
    "$work/template" "$@" || fail "the template's checks failed against the unpacked package"
echo "deb: ok"
