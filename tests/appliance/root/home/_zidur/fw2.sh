#!/bin/bash
# Relay to the cluster node this script is named after: runs "$@" (-T bash) with the
# commands on standard input, as that node (VELKOR_SIM_NODE names it to hostname and the
# apply file). A node the test disconnected (.sim/disconnected/NAME) refuses at once, as the
# relay to an unreachable slave does.
. simlog
node=${0##*/}
node=${node%.sh}
[ -e "$VELKOR_SIM_STATE/.sim/disconnected/$node" ] && exit 1
export VELKOR_SIM_NODE=$node
shift
exec "$@"
