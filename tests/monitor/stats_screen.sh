#!/usr/bin/env bash
# The statistics browser and the document viewer (one of them with a document whose session
# went) on a virtual display: one screenshot each in the output directory (CI artefacts,
# never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 1900x1060
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" window
