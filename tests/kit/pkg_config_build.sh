#!/bin/sh
# Plugins with a settings panel built with pkg-config alone, no CMake,
# against an installed SDK: the template's greeter.cpp and a one-file
# plugin (tests/kit/one_file_panel.cpp), each compiled with the flags of
# `pkg-config ostrevin-sdk-imgui` and the SDK's base class and version
# script that `ostrevin-sdk` names; the SDK's host loads them, opens their
# panels and reads them (`ui open`, `ui text`), and runs the template's
# script as it expects.
#
#   pkg_config_build.sh SDK HOST CXX SOURCE_DIR WORK_DIR
# SDK is the installed SDK's prefix; HOST its host program.
set -eu
sdk=$1 host=$2 cxx=$3 source=$4 work=$5

fail() { echo "pkg-config: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/plugins" "$work/data"
PKG_CONFIG_PATH=$sdk/lib/pkgconfig
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs ostrevin-sdk-imgui) || fail "pkg-config does not know ostrevin-sdk-imgui"
base=$(pkg-config --variable=plugin_source ostrevin-sdk)
map=$(pkg-config --variable=plugin_map ostrevin-sdk)
for plugin in Greeter:examples/plugin-template/greeter.cpp OnePanel:tests/kit/one_file_panel.cpp; do
    name=${plugin%%:*}
    # shellcheck disable=SC2086  # the flags are words
    "$cxx" -shared -o "$work/plugins/$name.so" "$source/${plugin#*:}" "$base" $flags -Wall -Wextra -Werror \
        -Wl,--version-script="$map" -Wl,-z,defs || fail "$name does not build with pkg-config's flags"
done

# The panels, opened and read in the SDK's host.
# Dear ImGui 1.75 logs a button as its label, later releases in brackets.
read_panel() {  # NAME CAPTION LINE...: the panel's `ui text` has a line matching each LINE
    name=$1 caption=$2
    shift 2
    out=$("$host" --plugins "$work/plugins" --data "$work/data" --plugin "$name" -c "ui open \"$caption\"" \
          -c "ui text" 2>&1) || { echo "$out"; fail "the host failed with $name's panel"; }
    for line in "$@"; do
        printf '%s\n' "$out" | grep -qxE "$line" || { echo "$out"; fail "$name's panel shows no line '$line'"; }
    done
}
read_panel Greeter Greeter "Greets: world" "(\\[ )?Greet( \\])?"
read_panel OnePanel "One panel" "Drawn with pkg-config's Dear ImGui" "(\\[ \\] )?Ticked"
out=$("$host" --plugins "$work/plugins" --data "$work/data" --plugin OnePanel -c 'ui open "One panel"' \
      -c "ui click Ticked" -c "one_panel_ticked" 2>&1) || { echo "$out"; fail "the one-file panel's checkbox failed"; }
[ "$out" = 'one_panel_ticked = "1"' ] || { echo "$out"; fail "clicking the one-file panel's checkbox set nothing"; }
# The template's script, which clicks its panel's button, as it expects.
(cd "$source/examples/plugin-template" && "$host" --plugins "$work/plugins" --data "$work/data" greeter.cfg) \
    >"$work/greeter.out" 2>"$work/greeter.err" || { cat "$work/greeter.err"; fail "the template's script failed"; }
diff -u "$source/examples/plugin-template/greeter.expected" "$work/greeter.out" \
    || fail "the script's output is not greeter.expected"
[ ! -s "$work/greeter.err" ] || { cat "$work/greeter.err"; fail "the script wrote errors or notes"; }
echo "pkg-config: the template and a one-file panel built and drawn"
