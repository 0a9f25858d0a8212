#!/usr/bin/env bash
# Starts the client; without a display it says so and runs it on a virtual one.
set -euo pipefail
prog=$1; shift
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-client: no display found; starting the client on a virtual X display (Xvfb)" >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$prog" "$@"
fi
exec "$prog" "$@"
