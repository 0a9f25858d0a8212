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

// The name as a window shows it: a name in UTF-8 as UTF-8 text, any other as the 8-bit
// character set reads it; blanks at its edges as "␣", the characters that show nothing or move
// the text (control characters, the no-break space, the soft hyphen, bidi controls) as marks:
// a byte "‹hh›", a character beyond ASCII "‹U+hhhh›". None of the marks is in the appliance's
// character set.
QString visibleName(const QString &name);
// Every component of a path made visible.
QString visiblePath(const QString &path);
// The name a shown (or typed) form stands for: the marks become the bytes again, the rest is
// written in UTF-8 (the 8-bit character set when marks make that no UTF-8). A name that is
// no UTF-8 reads back so only from its marks: a window that lists it maps its shown form to
// its row.
QString nameFromVisible(const QString &shown);
// The first character of a typed form that the name it stands for cannot keep, null when it
// keeps them all: a name in UTF-8 keeps every one; a name that marks make no UTF-8 is of the
// 8-bit character set, which lacks some.
QString characterLostInTypedName(const QString &shown);
// Any text from outside (a page's title, a link) with those characters as marks, so that
// none of them can reorder or hide what the user reads.
QString visibleText(const QString &text);
// A typed path as the appliance's bytes (held as they decode): one the 8-bit set holds is
// those bytes as typed (composed); any other is carried in UTF-8, as a window lists a name
// in UTF-8, so that a name the set cannot hold still names its file.
QString typedApplianceName(const QString &typed);
// A local file's name as a name on the appliance: its bytes as the workstation's file
// system holds them (UTF-8 here), which is what a window shows and a typed name reads back
// as (visibleName, nameFromVisible). Every such name can be sent.
QString applianceNameOfLocalFile(const QString &localName);
