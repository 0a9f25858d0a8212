#!/bin/bash
# Relay to the cluster node this script is named after: runs "$@" (-T bash) with the
# commands on standard input, as that node (VELKOR_SIM_NODE names it to hostname; its own
# /etc/.velkor-apply.conf, .sim/nodes/NAME/apply.conf, is laid over the master's, made with its
# name where the test wrote none). A node the test disconnected (.sim/disconnected/NAME) refuses at once, as the
# relay to an unreachable slave does.
. simlog
node=${0##*/}
node=${node%.sh}
[ -e "$VELKOR_SIM_STATE/.sim/disconnected/$node" ] && exit 1
export VELKOR_SIM_NODE=$node
shift
own="$VELKOR_SIM_STATE/.sim/nodes/$node/apply.conf"
if [ ! -e "$own" ]; then
  mkdir -p "${own%/*}" && printf 'SYSTEM_NAME=%s\n' "$node" > "$own.$$" && /bin/mv -f "$own.$$" "$own"
fi
[ -e /etc/.velkor-apply.conf ] || exec "$@"
exec /usr/bin/unshare -m --propagation unchanged /bin/bash -c '/bin/mount --bind "$1" /etc/.velkor-apply.conf && shift && exec "$@"' \
  relay "$own" "$@"
