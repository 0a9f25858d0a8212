#pragma once
// Names of appliance files as its listings give them and as the windows show them.
//
// A name is its bytes on the appliance, held as the 8-bit character set decodes them
// (fromEightBit), so that every command and copy names those bytes again. The listings
// come from "ls -B", which writes every byte it cannot print (and every backslash and
// double quote) as "\ooo": a name then never spans two lines, and decodes back exactly.

#include <QString>

// The name of a listing's escaped field.
QString decodeListedName(const QString &escaped);
// The field ls -B writes for a name (for rows the client adds to a listing).
QString encodeListedName(const QString &name);

// The name as a window shows it: blanks at its edges as "␣", the bytes that show nothing
// (control characters, the no-break space, the soft hyphen) as "‹hh›", their value in hex.
// Neither mark is in the appliance's character set, so the shown form always reads back as
// the one name.
QString visibleName(const QString &name);
// Every component of a path made visible.
QString visiblePath(const QString &path);
// The name a shown (or typed) form stands for: the marks become the bytes again.
QString nameFromVisible(const QString &shown);
