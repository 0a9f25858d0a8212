# Sourced by the screenshot tests: a private Xvfb display and XDG directories for one
# client run, all removed on exit. $1: the screen size, e.g. "1024x768". Leaves $tmp,
# the private directory, and pids, the processes to end on exit, for the caller.
tmp=$(mktemp -d /tmp/vkx-XXXXXX)
mkdir -m 700 "$tmp/run" "$tmp/config" "$tmp/data"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # what the client started itself (the key agent) names our directory on its command line
  for p in $(pgrep -f "$tmp" || true); do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
exec 5> "$tmp/display"
Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$tmp/display")"
export XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
unset SSH_AUTH_SOCK QT_QPA_PLATFORM
