#!/usr/bin/env bash
# "-f" on a display: Xvfb, the editor window on the sample configuration; the window
# must map and its tree show the configuration (many colours where an empty tree is
# plain). The screenshot is kept in the build directory (a CI artefact, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3 sample=$4
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_display.sh" 1280x1024
bash "$src/tools/run-client.sh" "$bin" -f "$sample" >"$tmp/client.log" 2>&1 & client=$!; pids+=($client)
title="Velkor GUI ($sample)"
id=
shown() {
  id=$(xwininfo -root -tree | grep -F "\"$title\"" | awk '{print $1}' | head -1 || true)
  [ -n "$id" ] && xwininfo -id "$id" | grep -q "Map State: IsViewable"
}
if ! wait_until "$client" 150 shown; then
  echo "editor window not shown"; cat "$tmp/client.log"; display_report; exit 1
fi
shown
sleep 1
mkdir -p "$(dirname "$out")"
import -window root "$out"
# The left part of the window, beside the box that reports the load: the tree's rows.
geometry=$(xwininfo -id "$id")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
colours=$(convert "$out" -crop "160x300+$((x + 4))+$((y + 60))" +repage -format %k info:)
if [ "$colours" -lt 20 ]; then
  echo "the tree looks empty ($colours colours)"; exit 1
fi
echo "1 passed, 0 failed: editor shown with its tree ($colours colours), screenshot $out"
