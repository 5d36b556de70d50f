#!/bin/sh
# The installed SDK as a plugin's developer uses it, from outside the tree:
# installs the build into a prefix, moves the prefix, builds the plugin
# template against the moved one with CMake and a one-file plugin with
# pkg-config, and runs both in the moved host program; the template and a
# one-file plugin with a panel built with pkg-config alone
# (tests/kit/pkg_config_build.sh); then the template copied out of the tree,
# by its own preset (tests/kit/template_check.sh).
#
#   kit_test.sh CMAKE CXX BUILD_DIR SOURCE_DIR WORK_DIR
set -eu
cmake=$1 cxx=$2 build=$3 source=$4 work=$5

fail() { echo "kit: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/moved"

# Installed, then moved: nothing may point back at where it was made.
"$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" || fail "install failed"
mv "$work/staged" "$work/moved/sdk"
sdk=$work/moved/sdk
for path in bin/ostrevin-host lib/libpluginsdk.so include/ostrevin/sdk.h include/ostrevin/OstrevinPlugin.cpp \
            lib/cmake/OstrevinSDK/OstrevinSDKConfig.cmake lib/cmake/OstrevinSDK/OstrevinSDKConfigVersion.cmake \
            lib/cmake/OstrevinSDK/plugin.map lib/pkgconfig/ostrevin-sdk.pc lib/pkgconfig/ostrevin-sdk-imgui.pc \
            lib/ostrevin/plugins/Quorbel.so share/doc/ostrevin-sdk/README.md; do
    [ -e "$sdk/$path" ] || fail "not installed: $path"
done
if grep -rIl -e "$build" -e "$source" -e "$work/staged" "$sdk"; then
    fail "the installed files above name the build, the source or the staging folder"
fi

# The template, configured and built from outside the source tree.
"$cmake" -S "$source/examples/plugin-template" -B "$work/greeter-build" \
    -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >"$work/greeter-configure.log" 2>&1 || { cat "$work/greeter-configure.log"; fail "the template does not configure"; }
"$cmake" --build "$work/greeter-build" >"$work/greeter-build.log" 2>&1 \
    || { cat "$work/greeter-build.log"; fail "the template does not build"; }
greeter=$work/greeter-build/plugins/Greeter.so
[ -f "$greeter" ] || fail "no $greeter"

# Built as ostrevin_add_plugin builds a module in the tree: only the loader's
# exports visible, and sound by the host's own conformance checks (its panel
# drawing with the recorded Dear ImGui among them).
"$cmake" -DMODULE="$greeter" -P "$source/tests/visible_symbols.cmake" || fail "the Greeter shows more than its exports"
"$sdk/bin/ostrevin-host" validate "$greeter" || fail "the Greeter fails the host's validate"

mkdir -p "$work/data"
out=$("$sdk/bin/ostrevin-host" --data "$work/data" --plugin "$greeter" \
      -c "greet" -c "greet Kit" -c "greeter_name Ostrevin" -c "greet" 2>&1) \
    || { echo "$out"; fail "the moved host failed with the Greeter"; }
echo "$out"
for line in "Greeter loaded" "Hello, world!" "Hello, Kit!" "Hello, Ostrevin!"; do
    printf '%s\n' "$out" | grep -qxF "$line" || fail "the host did not print: $line"
done

# One file, compiled and linked with pkg-config's flags.
PKG_CONFIG_PATH=$sdk/lib/pkgconfig
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs ostrevin-sdk) || fail "pkg-config does not know ostrevin-sdk"
base=$(pkg-config --variable=plugin_source ostrevin-sdk)
map=$(pkg-config --variable=plugin_map ostrevin-sdk)
mkdir -p "$work/pkg-config"
# shellcheck disable=SC2086  # the flags are words
"$cxx" -shared -o "$work/pkg-config/OneFile.so" "$source/tests/kit/one_file_plugin.cpp" "$base" $flags \
    -Wl,--version-script="$map" -Wl,-z,defs || fail "the one-file plugin does not build with pkg-config"
out=$("$sdk/bin/ostrevin-host" --data "$work/data" --plugin "$work/pkg-config/OneFile.so" -c "one_file" 2>&1) \
    || { echo "$out"; fail "the moved host failed with the one-file plugin"; }
echo "$out"
printf '%s\n' "$out" | grep -qxF "built with pkg-config" || fail "the one-file plugin's command did not run"
# Plugins with a panel, built with pkg-config alone.
"$source/tests/kit/pkg_config_build.sh" "$sdk" "$sdk/bin/ostrevin-host" "$cxx" "$source" "$work/pkg-config-panel" \
    || fail "the plugins with a panel do not build with pkg-config"
# The template as a developer takes it: its preset, script and validation.
"$source/tests/kit/template_check.sh" linux "$sdk" "$sdk/bin/ostrevin-host" "$source" "$work/template" \
    -DCMAKE_CXX_COMPILER="$cxx" || fail "the template's own checks failed"
echo "kit: ok"
