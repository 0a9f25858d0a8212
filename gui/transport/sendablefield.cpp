/*
 * Checks a field's text against the appliance's 8-bit character set and, when a character does not
 * fit, warns in a box and then has that character marked in the field. The line edit is checked as
 * one text, while both multi-line editors go through one template that narrows the message to the
 * line at fault. A null field counts as not refused.
 */
#include "gui/transport/sendablefield.h"

#include "gui/kit/inputdialogs.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/shellquote.h"
#include "runtime/qt/codec.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool refused(QWidget *box, const QString &what, const QString &text)
{
    const QString refusal = unsendableTextRefusal(what, text);
    if (refusal.isEmpty())
        return false;
    plainWarning(box, QStringLiteral("Velkor GUI"), refusal);
    return true;
}

// A text of several lines is quoted by the line that holds the character.
bool refusedInDocument(QWidget *box, const QString &what, const QString &text)
{
    const EightBitRefusal refusal = eightBitRefusal(text);
    if (refusal.isEmpty())
        return false;
    if (!text.contains(QLatin1Char('\n')) || refusal.position < 0)
        return refused(box, what, text);
    // Cuts out the line around the character. For "ab\ncd—e" the position is 5, so start is 3, end
    // is -1 (no later newline, so the rest is taken) and line is 2. On the first line lastIndexOf
    // gives -1 and start becomes 0.
    const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), refusal.position) + 1;
    const qsizetype end = text.indexOf(QLatin1Char('\n'), refusal.position);
    const int line = int(text.left(start).count(QLatin1Char('\n'))) + 1;
    return refused(box, QStringLiteral("%1 on line %2").arg(what).arg(line), text.mid(start, end < 0 ? -1 : end - start));
}

template<class Edit>
bool refusedText(QWidget *box, Edit *field, const QString &what)
{
    if (!field || !refusedInDocument(box, what, typedText(field->document())))
        return false;
    markRefusedCharacter(field);
    return true;
}

} // namespace

bool refuseUnsendable(QWidget *box, QLineEdit *field, const QString &what)
{
    if (!field || !refused(box, what, field->text()))
        return false;
    markRefusedCharacter(field, QString());
    return true;
}

bool refuseUnsendable(QWidget *box, QTextEdit *field, const QString &what)
{
    return refusedText(box, field, what);
}

bool refuseUnsendable(QWidget *box, QPlainTextEdit *field, const QString &what)
{
    return refusedText(box, field, what);
}
