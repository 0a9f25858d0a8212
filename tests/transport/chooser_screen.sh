#!/usr/bin/env bash
# The remote file chooser on a virtual display, a file still to be uploaded listed, with its
# overwrite question for a typed path in another directory, and a second chooser with the
# message that Velkor could not be asked: one screenshot each (CI artefacts).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 1200x1100
source "$src/tests/announced_windows.sh"
shoot_announced "$bin" "$out" window
