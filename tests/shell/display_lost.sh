#!/usr/bin/env bash
# The client whose display goes away (the X server ends under it) leaves nothing in the
# temporary folder: the editor's work copies go with its private folder.
set -euo pipefail
src=$1 bin=$2 sample=$3
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_display.sh" 1024x768
"$bin" -f "$sample" >"$tmp/client.log" 2>&1 & client=$!; pids+=($client)
copies() { ls "$TMPDIR"/velkor-gui-*/VelkorGUItmp* >/dev/null 2>&1; }
if ! wait_until "$client" 150 copies; then
  echo "the editor made no work copy"; cat "$tmp/client.log"; ls -la "$TMPDIR"; exit 1
fi
kill "$xvfb"
ended() { ! kill -0 "$client" 2>/dev/null; }
if ! wait_until - 150 ended; then
  echo "the client did not end with its display"; cat "$tmp/client.log"; exit 1
fi
left=$(ls -A "$TMPDIR")
if [ -n "$left" ]; then
  echo "left in the temporary folder: $left"; cat "$tmp/client.log"; exit 1
fi
echo "1 passed, 0 failed: nothing left after the display went"
