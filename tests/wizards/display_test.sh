#!/usr/bin/env bash
# A Qt Test program that needs a display (focus, popups): run on a private Xvfb.
# $1: the source tree, $2: the program; the rest goes to the program.
set -euo pipefail
src=$1 bin=$2
shift 2
source "$src/tests/xvfb_display.sh" 1280x1024
"$bin" "$@"
