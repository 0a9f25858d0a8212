#!/usr/bin/env bash
# The monitoring windows on a virtual display: one screenshot each in the output directory
# (CI artefacts, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 2600x2380
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" window
