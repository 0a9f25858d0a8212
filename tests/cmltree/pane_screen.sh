#!/usr/bin/env bash
# The structured comment pane showing its group's lines, a value field refusing characters
# the configuration cannot keep, and a loop's list pane, on a virtual display: one
# screenshot each in the output directory (CI artefacts, never committed).
set -euo pipefail
src=$1 screens_program=$2 out=$3
source "$src/tests/xvfb_display.sh" 1600x1000
source "$src/tests/announced_windows.sh"
cp "$src/tests/cmltree/fixture.cml" "$src/tests/cmltree/inc.cml" "$tmp/"
group_pane() { "$screens_program" group "$tmp/fixture.cml"; }
value_pane() { "$screens_program" value "$tmp/fixture.cml"; }
list_pane() { "$screens_program" list "$tmp/fixture.cml"; }
shoot_announced group_pane "$out" window
shoot_announced value_pane "$out" window
shoot_announced list_pane "$out" window
