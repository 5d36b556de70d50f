#!/bin/sh
# The Windows SDK as a plugin's developer on Linux uses it: installs
# build-windows into a prefix, moves the prefix, checks what a MinGW-w64 SDK
# holds, configures and builds the template with CMAKE_PREFIX_PATH and the
# SDK's toolchain file, and builds, runs (ostrevin-host.exe under Wine,
# through the installed launcher) and validates the template against the
# moved one with its windows preset (tests/kit/template_check.sh).
#
#   windows_kit_test.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR
# Fails when Wine cannot run here: the Windows stage installs it.
set -eu
cmake=$1 build=$2 source=$3 work=$4

fail() { echo "windows kit: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/moved"
"$cmake" --install "$build" --prefix "$work/staged" >"$work/install.log" || fail "install failed"
mv "$work/staged" "$work/moved/sdk"
sdk=$work/moved/sdk
for path in bin/ostrevin-host.exe bin/pluginsdk.dll bin/ostrevin-host-wine bin/wine-run.sh lib/libpluginsdk.dll.a \
            lib/ostrevin/libimgui_static.a include/ostrevin/imgui/imgui.h include/ostrevin/sdk.h \
            lib/cmake/OstrevinSDK/OstrevinSDKConfig.cmake lib/cmake/OstrevinSDK/mingw-w64.cmake; do
    [ -e "$sdk/$path" ] || fail "not installed: $path"
done
# The host's Dear ImGui: release 1.75, with the host's own 49th colour.
grep -q '^#define IMGUI_VERSION_NUM[[:space:]]*17500' "$sdk/include/ostrevin/imgui/imgui.h" \
    || fail "the installed Dear ImGui is not 1.75"
colours=$(sed -n '/^enum ImGuiCol_/,/ImGuiCol_COUNT/p' "$sdk/include/ostrevin/imgui/imgui.h" | grep -c '^[[:space:]]*ImGuiCol_[A-Za-z]*[,=]' || true)
[ "$colours" = 49 ] || fail "the installed Dear ImGui has $colours style colours, not the host's 49"
if grep -rIl -e "$build" -e "$source" -e "$work/staged" "$sdk"; then
    fail "the installed files above name the build, the source or the staging folder"
fi

# An SDK whose Dear ImGui headers are of another release than its library
# is refused when the plugin is configured, not built into a wrong panel.
cp -R "$sdk" "$work/mixed"
sed -i 's/^#define IMGUI_VERSION_NUM .*/#define IMGUI_VERSION_NUM 18600/' "$work/mixed/include/ostrevin/imgui/imgui.h"
if "$source/tests/kit/template_check.sh" windows "$work/mixed" false "$source" "$work/mixed-template" >"$work/mixed.log" 2>&1; then
    fail "the template configures against an SDK with another Dear ImGui's headers"
fi
grep -q "is not the host's Dear ImGui 1.75" "$work/mixed-template/configure.log" \
    || { cat "$work/mixed.log"; fail "the refusal does not say which Dear ImGui it wants"; }
rm -rf "$work/mixed" "$work/mixed-template"

# Found the conventional way, without presets: CMAKE_PREFIX_PATH and the
# SDK's own toolchain file (which keeps the compiler's sysroot for the rest).
cp -R "$source/examples/plugin-template" "$work/prefix-path"
rm -rf "$work/prefix-path/build"
"$cmake" -S "$work/prefix-path" -B "$work/prefix-path/build" -DCMAKE_PREFIX_PATH="$sdk" \
    -DCMAKE_TOOLCHAIN_FILE="$sdk/lib/cmake/OstrevinSDK/mingw-w64.cmake" >"$work/prefix-path.log" 2>&1 \
    || { cat "$work/prefix-path.log"; fail "the template does not configure with CMAKE_PREFIX_PATH and the toolchain file"; }
grep -q "^OstrevinSDK_DIR:PATH=$sdk/lib/cmake/OstrevinSDK$" "$work/prefix-path/build/CMakeCache.txt" \
    || fail "CMAKE_PREFIX_PATH found another OstrevinSDK than $sdk's"
"$cmake" --build "$work/prefix-path/build" >>"$work/prefix-path.log" 2>&1 \
    || { cat "$work/prefix-path.log"; fail "the template configured with CMAKE_PREFIX_PATH does not build"; }
[ -f "$work/prefix-path/build/plugins/Greeter.dll" ] || fail "no Greeter.dll built with CMAKE_PREFIX_PATH"

"$source/scripts/wine-run.sh" --check || fail "Wine cannot run here"
"$source/tests/kit/template_check.sh" windows "$sdk" "$sdk/bin/ostrevin-host-wine" "$source" "$work/template" \
    || fail "the template's checks failed against the Windows SDK"
# The plugin carries its C++ runtime: it imports the SDK's DLL and Windows' own.
imports=$(x86_64-w64-mingw32-objdump -p "$work/template/greeter/build/windows/plugins/Greeter.dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
for dll in $imports; do
    case "$dll" in
        pluginsdk.dll | KERNEL32.dll | msvcrt.dll | USER32.dll | ADVAPI32.dll) ;;
        *) fail "Greeter.dll imports $dll, which a player's machine need not have" ;;
    esac
done
echo "windows kit: ok"
