#!/usr/bin/env bash
# The remote file chooser's overwrite question for a typed path in another directory on a
# virtual display: one screenshot each of the chooser and the question (CI artefacts).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 1000x800
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" window
