#!/usr/bin/env bash
# The box that refuses to save a tree the reader would not load, on a virtual display: one
# screenshot in the output directory (a CI artefact, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 1280x1024
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" "refusal"
