#!/usr/bin/env bash
# The client against the simulated appliance of the tests (as root: it needs mount
# namespaces), for a try without an appliance. It needs a display: the first connection asks
# about the appliance's new host key, which nobody could answer on a virtual one. Run after
# `make build`; the appliance ends with the client.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "try-appliance: no display found (DISPLAY and WAYLAND_DISPLAY are empty). The client asks about" \
       "the appliance's host key on its first connection: start this from a desktop session." >&2
  exit 1
fi
exec bash "$(dirname "$0")/run-client.sh" "$build/tests/velkor_try_appliance" "$build/velkor-gui"
