#!/bin/sh
# Runs the command with TMPDIR set to a new folder below the present one whose whole path
# is one long length, as a login may set it: long enough that a socket's path below it no
# longer fits in an address, short enough for the longest names the tests make below it.
# The same length under any TMPDIR, so what the tests record may follow it; the folder
# goes afterwards. Under a TMPDIR too long to hold such a folder the command cannot run,
# and the wrapper says so (exit 77, a skip).
length=132
base=${TMPDIR:-/tmp}
while [ "$base" != / ] && [ "${base%/}" != "$base" ]; do base=${base%/}; done
stem="$base/vlt-"
pad=$((length - ${#stem} - 6))
if [ "$pad" -lt 0 ]; then
    echo "long_tmpdir.sh: cannot run: TMPDIR '$base' is too long for a folder of $length characters below it" >&2
    exit 77
fi
dir=$(mktemp -d "$stem$(printf '%*s' "$pad" '' | tr ' ' l)XXXXXX") || exit 1
TMPDIR=$dir "$@"
rc=$?
rm -rf "$dir"
exit $rc
