#!/bin/sh
# Fails when an archive defines a function or object named like one of the C library's,
# in C linkage or as a C++ function of the global namespace.
# Usage: no_libc_names.sh NM ARCHIVE...
nm=$1
shift
names='socket connect basename inet_pton inet_aton inet_ntop regcomp regexec regerror regfree chown symlink memrchr stpcpy'
status=0
for archive in "$@"; do
  symbols=$("$nm" --defined-only --demangle "$archive") || { echo "nm failed on $archive"; exit 2; }
  for name in $names; do
    hits=$(printf '%s\n' "$symbols" | grep -E "^[0-9a-fA-F]* +[A-Za-z] +$name(\(.*\))?\$")
    if [ -n "$hits" ]; then
      echo "$archive defines $name:"
      echo "$hits"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "no C library names defined in $*"
exit $status
