#!/bin/sh
# The prompt's picture in docs/host.md: scripts/prompt-screenshot.sh HOST OUT.png
# Debian's Python, which has Debian's Pillow (python3-pil).
set -eu
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$(dirname "$0")/prompt-screenshot.py" "$@"
