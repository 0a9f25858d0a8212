#!/bin/sh
# Fails when an archive holds a weak reference (w) or weak object (V) other than the
# compiler's own exception personality: the library's parts meet through registration,
# not through symbols whose resolution depends on what else is linked.
# Usage: no_weak_references.sh NM ARCHIVE...
nm=$1
shift
status=0
for archive in "$@"; do
  symbols=$("$nm" --demangle "$archive") || { echo "nm failed on $archive"; exit 2; }
  hits=$(printf '%s\n' "$symbols" | grep -E "^[0-9a-fA-F ]* [wvV] " | grep -v "DW\.ref\.__gxx_personality_v0\$")
  if [ -n "$hits" ]; then
    echo "$archive holds weak references:"
    echo "$hits" | sort -u
    status=1
  fi
done
[ $status -eq 0 ] && echo "no weak references in $*"
exit $status
