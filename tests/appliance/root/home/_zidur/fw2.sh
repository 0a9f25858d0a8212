#!/bin/bash
# Relay to the cluster node fw2: runs "$@" (-T bash) with the commands on standard input.
. simlog
shift
exec "$@"
