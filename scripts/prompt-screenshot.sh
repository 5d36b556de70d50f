#!/bin/sh
# The README's picture of the prompt: scripts/prompt-screenshot.sh HOST OUT.png
# Debian's Python, which has Debian's Pillow (python3-pil).
set -eu
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$(dirname "$0")/prompt-screenshot.py" "$@"
