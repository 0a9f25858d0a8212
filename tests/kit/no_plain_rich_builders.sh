#!/bin/sh
# Fails when code of the windows, outside the kit's own rich-text pieces, makes a document or a
# text browser of the plain Qt classes (whose loaders read the workstation's files and pages a
# text names), or escapes a text for rich text by another way than the kit's richEscaped.
# The built objects are read, not the sources: a subclass, a form, a document made in a
# delegate all refer to the same constructors.
# Usage: no_plain_rich_builders.sh NM ARCHIVE...
nm=$1
shift
# The kit's members that hold the inert document, its rules and the plain tooltip.
allowed='inerttext.cpp.o plaintext.cpp.o dialoghelpers.cpp.o'
forbidden='QTextDocument::QTextDocument\(|QTextDocument::clone\(|QTextBrowser::QTextBrowser\(|QString::toHtmlEscaped\(|Qt::convertFromPlainText\('
status=0
for archive in "$@"; do
  [ -f "$archive" ] || { echo "no archive $archive"; exit 2; }
  symbols=$("$nm" -A --undefined-only --demangle "$archive" 2>/dev/null) || { echo "nm failed on $archive"; exit 2; }
  hits=$(printf '%s\n' "$symbols" | grep -E " U ($forbidden)")
  for member in $allowed; do
    hits=$(printf '%s\n' "$hits" | grep -v "^$archive:$member:")
  done
  hits=$(printf '%s\n' "$hits" | grep -v '^$')
  if [ -n "$hits" ]; then
    echo "made or escaped outside the kit's rich-text pieces:"
    printf '%s\n' "$hits"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no plain rich document, browser or escape in $# archives"
exit $status
