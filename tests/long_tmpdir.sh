#!/bin/sh
# Runs the command with TMPDIR set to a new folder with a long name below the present one, as
# a login may set it (long enough that a socket's path below it no longer fits in an
# address); the folder goes afterwards.
base=${TMPDIR:-/tmp}
dir=$(mktemp -d "$base/velkor-long-tmpdir-$(printf '%0*d' 80 0 | tr 0 l)-XXXXXX") || exit 1
TMPDIR=$dir "$@"
rc=$?
rm -rf "$dir"
exit $rc
