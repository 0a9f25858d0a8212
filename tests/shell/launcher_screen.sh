#!/usr/bin/env bash
# The run command on a display: Xvfb with a small tray, the launcher window shown; a
# screenshot of it is kept in the build directory (a CI artefact, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_display.sh" 1024x768
trayer --edge top --align right --widthtype pixel --width 60 --height 24 >/dev/null 2>&1 & pids+=($!)
sleep 0.5
setsid bash "$src/tools/run-client.sh" "$bin" >"$tmp/client.log" 2>&1 & client=$!; pids+=($client)
title="VELKOR ${4:-4.2.1} GUI"
shown() { xwininfo -name "$title" | grep -q "Map State: IsViewable"; }
if ! wait_until "$client" 100 shown; then
  echo "launcher window not shown"; cat "$tmp/client.log"; display_report; exit 1
fi
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window root "$out"
# Every compiled-in icon opened: a resource that was not registered shows up here.
if grep "Cannot open file ':/" "$tmp/client.log"; then
  echo "the launcher could not open its resources"; exit 1
fi
[ -s "$out" ] && echo "1 passed, 0 failed: launcher shown, screenshot $out"
