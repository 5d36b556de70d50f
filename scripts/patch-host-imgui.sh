#!/bin/sh
# Configures a stock Dear ImGui 1.75 tree as the game's modding host has
# it: one style colour of the host's own, ImGuiCol_HostAccent, right after
# ImGuiCol_CheckMark, so that the style has 49 colours and every later one
# sits a place further on. Every table that Dear ImGui keeps per colour gets
# its entry: the enum (imgui.h), the colour names (imgui.cpp) and the
# defaults of each style preset (imgui_draw.cpp: Dark, Classic, Light; the
# host's colour takes the check mark's colour of that preset).
#
#   scripts/patch-host-imgui.sh TREE
#
# Changes TREE in place; refuses (and changes nothing more) when a file does
# not read as the stock 1.75 file does at the place of a change.
set -eu

tree=${1:?usage: patch-host-imgui.sh TREE}

# after FILE PATTERN COUNT AWK-CODE: after each of the COUNT lines that
# match PATTERN (an extended regular expression), insert the line `line`
# that AWK-CODE makes (it starts as the matching line). Any other count is
# refused.
after() {
  file=$tree/$1
  found=$(grep -cE "$2" "$file" || true)
  if [ "$found" != "$3" ]; then
    echo "patch-host-imgui: $1: $found lines match '$2', not $3: not the stock 1.75 file" >&2
    exit 1
  fi
  awk -v pat="$2" "{ print } \$0 ~ pat { line = \$0; $4; print line }" "$file" > "$file.new"
  mv "$file.new" "$file"
}

if grep -q ImGuiCol_HostAccent "$tree/imgui.h"; then
  echo "patch-host-imgui: $tree has the host's colour already" >&2
  exit 1
fi

after imgui.h '^    ImGuiCol_CheckMark,$' 1 \
  'line = "    ImGuiCol_HostAccent,        // the host'"'"'s own colour (not in the stock release)"'
after imgui.cpp '^    case ImGuiCol_CheckMark: return "CheckMark";$' 1 \
  'line = "    case ImGuiCol_HostAccent: return \"HostAccent\";"'
after imgui_draw.cpp '^    colors\[ImGuiCol_CheckMark\] += ImVec4\(.*\);$' 3 \
  'sub(/ImGuiCol_CheckMark\]  /, "ImGuiCol_HostAccent] ", line)'
echo "patch-host-imgui: added ImGuiCol_HostAccent to $tree" >&2
