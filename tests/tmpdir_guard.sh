#!/bin/sh
# Runs a test with TMPDIR a new folder of its own below the present one, and fails the test
# when anything is left in it afterwards (a folder, a socket, a copy that a test or the
# client forgot to remove), naming what. The folder goes in any case: the caller's
# temporary folder keeps nothing of the run. A test's own exit code (77, a skip) stays.
base=${TMPDIR:-/tmp}
while [ "$base" != / ] && [ "${base%/}" != "$base" ]; do base=${base%/}; done
[ -d "$base" ] || base=/tmp
dir=$(mktemp -d "$base/vt-XXXXXX") || exit 1
TMPDIR=$dir "$@"
rc=$?
if [ -n "$(ls -A "$dir")" ]; then
    echo "tmpdir_guard: the test left this in its temporary folder:" >&2
    find "$dir" -mindepth 1 -maxdepth 3 | sed "s|^$dir/|  |" | head -n 40 >&2
    [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] && rc=1
fi
rm -rf "$dir"
exit $rc
