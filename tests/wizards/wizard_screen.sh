#!/usr/bin/env bash
# The wizard overview and the certificate and shared-file wizards on a virtual display:
# one screenshot each in the output directory (CI artefacts, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 2260x1600
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" window
