#!/usr/bin/env bash
# tools/try-appliance.sh as the README gives it: without a display it refuses and says why;
# on a display the client asks about the appliance's host key (a screenshot is kept in the
# build directory), and nothing is left in the temporary folder once the client ends, or
# after a Ctrl+C (SIGINT to the whole foreground group).
set -euo pipefail
src=$1 build=$2 out=$3
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "skipped: the simulated appliance needs root and mount namespaces"; exit 0
fi
source "$(dirname "${BASH_SOURCE[0]}")/../xvfb_display.sh" 1024x768
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

said=$(env -u DISPLAY -u WAYLAND_DISPLAY bash "$src/tools/try-appliance.sh" "$build" 2>&1) && code=0 || code=$?
[ "$code" = 1 ] || fail "without a display it ended with $code"
grep -q "no display found" <<< "$said" || fail "without a display it said: $said"
[ -z "$(ls -A "$TMPDIR")" ] || fail "without a display it left: $(ls -A "$TMPDIR")"

shown() { xwininfo -root -tree | grep -q '"Velkor GUI'; }
left() { ls -A "$TMPDIR"; }
for ending in sigint client; do
  # No runtime folder, as in a plain root shell: the launcher's folder goes to TMPDIR then.
  env -u XDG_RUNTIME_DIR setsid bash "$src/tools/try-appliance.sh" "$build" >"$tmp/try-$ending.log" 2>&1 & runner=$!; pids+=($runner)
  if ! wait_until "$runner" 240 shown; then
    fail "$ending: no window of the client"; cat "$tmp/try-$ending.log"; display_report; continue
  fi
  if [ "$ending" = sigint ]; then
    sleep 0.5
    mkdir -p "$(dirname "$out")"
    import -window root "$out"
    kill -INT -- "-$runner"
  else
    kill -TERM "$(pgrep -P "$runner" -x velkor-gui)"
  fi
  ended() { ! kill -0 "$runner" 2>/dev/null; }
  wait_until - 120 ended || fail "$ending: try-appliance did not end"
  wait "$runner" 2>/dev/null || true
  [ -z "$(left)" ] || fail "$ending: left in the temporary folder: $(left)"
  rm -rf "${TMPDIR:?}"/* "${TMPDIR:?}"/.[!.]* 2>/dev/null || true
done
[ "$failures" = 0 ] || exit 1
echo "3 passed, 0 failed: refused without a display, nothing left after the client ended or a Ctrl+C; screenshot $out"
