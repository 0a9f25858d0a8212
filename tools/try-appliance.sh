#!/usr/bin/env bash
# The client against the simulated appliance of the tests (as root: it needs mount
# namespaces), for a try without an appliance. Without a display it says so and runs on a
# virtual one, as `make run` does. Run after `make build`; the appliance ends with the client.
set -euo pipefail
build=${1:-build}
exec bash "$(dirname "$0")/run-client.sh" "$build/tests/velkor_try_appliance" "$build/velkor-gui"
