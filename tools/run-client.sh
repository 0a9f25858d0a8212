#!/usr/bin/env bash
# Starts the client; without a display it says so and runs it on a virtual one.
set -euo pipefail
prog=$1; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-client: no display found; starting the client on a virtual X display (Xvfb)" >&2
  # xvfb-run keeps its authority file in a folder of the temporary folder that a Ctrl+C
  # leaves behind: it (and what the client leaves) goes into a folder of ours, removed here.
  base=${TMPDIR:-/tmp}
  own=$(mktemp -d "$base/velkor-run.XXXXXX")
  trap 'rm -rf "$own"' EXIT
  # A Ctrl+C reaches the client too: this waits for it to end, then removes the folder.
  trap : INT TERM HUP QUIT
  code=0
  TMPDIR=$own xvfb-run -a -s "-screen 0 1280x1024x24" "$prog" "$@" || code=$?
  exit "$code"
fi
exec "$prog" "$@"
