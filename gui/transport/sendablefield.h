#pragma once
// The fields whose text a command, a file for the appliance or a console's command file
// carries: a text the appliance's 8-bit set cannot hold is refused in the field's own box,
// before anything is sent.

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

// True when the field's text is refused: the box BOX says why, naming the field by WHAT ("The
// title") and the first character the set cannot hold; the field keeps its text, focused, with
// that character selected.
bool refuseUnsendable(QWidget *box, QLineEdit *field, const QString &what);
bool refuseUnsendable(QWidget *box, QTextEdit *field, const QString &what);
bool refuseUnsendable(QWidget *box, QPlainTextEdit *field, const QString &what);
