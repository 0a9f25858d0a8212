#!/usr/bin/env bash
# The system management dialogs on a virtual display: one screenshot each in the output
# directory (CI artefacts, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 1900x1300
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" dialog
