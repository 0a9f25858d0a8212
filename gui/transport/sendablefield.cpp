#include "gui/transport/sendablefield.h"

#include "gui/kit/inputdialogs.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/transport/shellquote.h"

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
    if (!field || !refused(box, what, typedText(field->document())))
        return false;
    markRefusedCharacter(field);
    return true;
}

bool refuseUnsendable(QWidget *box, QPlainTextEdit *field, const QString &what)
{
    if (!field || !refused(box, what, typedText(field->document())))
        return false;
    markRefusedCharacter(field);
    return true;
}
