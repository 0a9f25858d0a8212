#!/usr/bin/env bash
# The section pane refusing a name of 64 characters and the item menu of a loop's control
# variable on a virtual display: one screenshot each in the output directory (CI
# artefacts, never committed).
set -euo pipefail
src=$1 screens_program=$2 out=$3
source "$src/tests/xvfb_display.sh" 1600x1000
source "$src/tests/announced_windows.sh"
cp "$src/tests/cmltree/readback.cml" "$tmp/readback.cml"
section_pane() { "$screens_program" section "$tmp/readback.cml"; }
loop_menu() { "$screens_program" menu "$tmp/readback.cml"; }
shoot_announced section_pane "$out" window
shoot_announced loop_menu "$out" window
