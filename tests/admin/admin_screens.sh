#!/usr/bin/env bash
# The administration window with its news ticker, its console menu, the custom console
# dialog and the news overview on a virtual display: one screenshot each (CI artefacts).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 1800x1300
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" window
