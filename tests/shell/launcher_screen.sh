#!/usr/bin/env bash
# The run command on a display: Xvfb with a small tray, the launcher window shown; a
# screenshot of it is kept in the build directory (a CI artefact, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
tmp=$(mktemp -d /tmp/vks-XXXXXX)
mkdir -m 700 "$tmp/run" "$tmp/config"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # the agent the launcher started names our directory on its command line
  for p in $(pgrep -f "$tmp" || true); do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
exec 5> "$tmp/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$tmp/display")"
trayer --edge top --align right --widthtype pixel --width 60 --height 24 >/dev/null 2>&1 & pids+=($!)
sleep 0.5
export XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config
unset SSH_AUTH_SOCK QT_QPA_PLATFORM
setsid bash "$src/tools/run-client.sh" "$bin" >"$tmp/client.log" 2>&1 & pids+=($!)
title="VELKOR ${4:-4.2.1} GUI"
for _ in $(seq 150); do
  xwininfo -root -tree 2>/dev/null | grep -q "\"$title\"" && break
  sleep 0.2
done
if ! xwininfo -name "$title" 2>/dev/null | grep -q "Map State: IsViewable"; then
  echo "launcher window not shown"; cat "$tmp/client.log"; exit 1
fi
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window root "$out"
# Every compiled-in icon opened: a resource that was not registered shows up here.
if grep "Cannot open file ':/" "$tmp/client.log"; then
  echo "the launcher could not open its resources"; exit 1
fi
[ -s "$out" ] && echo "1 passed, 0 failed: launcher shown, screenshot $out"
