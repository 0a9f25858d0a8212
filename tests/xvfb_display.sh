# Sourced by the screenshot tests: a private Xvfb display and XDG and temporary directories
# for one client run, all removed on exit. $1: the screen size, e.g. "1024x768". Leaves $tmp,
# the private directory, pids, the processes to end on exit, and wait_until for the caller.
tmp=$(mktemp -d /tmp/vkx-XXXXXX)
mkdir -m 700 "$tmp/run" "$tmp/config" "$tmp/data" "$tmp/tmp"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # what the client started itself (the key agent) names our directory on its command line
  for p in $(pgrep -f "$tmp" || true); do kill "$p" 2>/dev/null || true; done
  # A client still ending writes its logs below $tmp: the directory goes once all have gone.
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  local n
  for n in $(seq 300); do pgrep -f "$tmp" >/dev/null || break; sleep 0.1; done
  rm -rf "$tmp" || true
}
trap cleanup EXIT

# wait_until PID SECONDS COMMAND...: polls COMMAND until it succeeds. Fails when the time is
# up or, unless PID is "-", as soon as process PID has ended: a dead client is not waited on.
# The limits are generous on purpose; a busy machine is slow, not broken.
wait_until() {
  local pid=$1 limit=$2; shift 2
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if [ "$pid" != - ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# What a failing script prints about its display, so a lost display is told from a client fault.
display_report() {
  if kill -0 "$xvfb" 2>/dev/null; then echo "Xvfb on $DISPLAY still runs"; else echo "Xvfb on $DISPLAY has ended"; fi
  cat "$tmp/xvfb.log"
}

exec 5> "$tmp/display"
# -noreset: the server does not start over when its last client leaves, between the probe and the client.
Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp -noreset >"$tmp/xvfb.log" 2>&1 & xvfb=$!; pids+=($xvfb)
wait_until "$xvfb" 120 test -s "$tmp/display" || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$tmp/display")"
wait_until "$xvfb" 120 xdpyinfo || { echo "display $DISPLAY does not answer"; cat "$tmp/xvfb.log"; exit 1; }
export XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
# A client ended by a signal leaves its temporary files: they go with the directory.
export TMPDIR=$tmp/tmp
unset SSH_AUTH_SOCK QT_QPA_PLATFORM
# Windows with a web view: the tests run as root, where the engine's sandbox cannot start.
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
