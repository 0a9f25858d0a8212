/*
 * Builds small modal questions and a regular expression tester, and marks the character for which
 * a field's text was refused. The question dialogs run on the stack of their static getText()
 * through execOwned(), and the answer is read from the fields before the dialog goes. Two of them
 * take a refusal function that is asked when the user accepts: a non-empty reason is shown in a
 * warning and the dialog stays open with the text, an empty one lets the acceptance through.
 * Marking relies on typedText() giving a string whose positions are those of the document.
 */
#include "gui/kit/inputdialogs.h"
#include "gui/kit/plaintext.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegExp>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/viewresources.h"
#include "gui/kit/zevmessagebox.h"
#include "runtime/qt/codec.h"

namespace {

// The connections name QDialog's slots, but both are virtual: in a StringInputDialog the OK button
// therefore reaches its own accept() and the refusal asked there. The box is a child of the dialog
// and is deleted with it.
QDialogButtonBox *okCancelBox(QDialog *dialog)
{
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

InputDialog::InputDialog(QWidget *parent, const QString &title, const QString &labelText,
                         QLineEdit::EchoMode echoMode)
    : QDialog(parent)
{
    setProperty("answeredBox", true);
    setObjectName(QStringLiteral("InputDialog"));
    resize(393, 102);
    vboxLayout = new QVBoxLayout(this);
    vboxLayout->setSpacing(6);
    vboxLayout->setContentsMargins(9, 9, 9, 9);
    label = new QLabel(tr("TextLabel"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    label->setScaledContents(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QSizePolicy labelPolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // With the stretch of 1 on the empty widget below the field, spare height is shared 7 to 1
    // between the caption and that widget.
    labelPolicy.setVerticalStretch(7);
    label->setSizePolicy(labelPolicy);
    vboxLayout->addWidget(label);
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setMinimumWidth(350);
    // Hidden until the caller's echo mode is set below, which decides what the user sees.
    lineEdit->setEchoMode(QLineEdit::Password);
    vboxLayout->addWidget(lineEdit);
    widget = new QWidget(this);
    QSizePolicy spacerPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    spacerPolicy.setVerticalStretch(1);
    widget->setSizePolicy(spacerPolicy);
    vboxLayout->addWidget(widget);
    buttonBox = okCancelBox(this);
    vboxLayout->addWidget(buttonBox);

    setWindowTitle(title);
    label->setText(labelText);
    lineEdit->setEchoMode(echoMode);
    // Comes after the real caption is set, so that the size hint is that of the text shown; it
    // replaces the fixed size given above.
    resize(sizeHint());
}

// Cancel gives a null text. A caller that must tell it from an accepted blank field passes OK,
// which is set on both outcomes.
QString InputDialog::getText(QWidget *parent, const QString &title, const QString &label,
                             QLineEdit::EchoMode echoMode, bool *ok)
{
    InputDialog dialog(parent, title, label, echoMode);
    const bool accepted = execOwned(dialog) == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.lineEdit->text() : QString();
}

// A lineMode of 1 asks for one line, a shellQuote of 1 for quotes prepared by value(); other
// numbers switch neither on. The two are kept as members because they are needed again after
// construction.
StringInputDialog::StringInputDialog(QWidget *parent, const QString &title, const QString &labelText,
                                     const QString &text, int lineMode, int shellQuote)
    : QDialog(parent), lineMode(lineMode), shellQuote(shellQuote)
{
    setObjectName(QStringLiteral("StringInputDialog"));
    // A dialog the user answers: no look's progress stands over it.
    setProperty("answeredBox", true);
    resize(513, 283);
    setWindowTitle(tr("Dialog"));
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(9, 9, 9, 9);
    label = new QLabel(tr("Enter the string:"), this);
    label->setObjectName(QStringLiteral("label"));
    gridLayout->addWidget(label, 0, 0);
    textEdit = new QPlainTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    gridLayout->addWidget(textEdit, 1, 0, 1, 2);
    buttonBox = okCancelBox(this);
    gridLayout->addWidget(buttonBox, 2, 1);

    // Changed before the dialog is first shown: setting window flags hides a widget that is
    // already visible.
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    // A null text keeps the default caption or title; an empty one that is not null replaces it
    // with nothing.
    if (!labelText.isNull())
        label->setText(labelText);
    if (!title.isNull())
        setWindowTitle(title);
    textEdit->setPlainText(text);
    // Tab moves on to the buttons instead of being typed into the text.
    textEdit->setTabChangesFocus(true);
    connect(textEdit, &QPlainTextEdit::textChanged, this, &StringInputDialog::textChanged);
    // One line takes no line feed: Return answers the dialog, as in any one-line field.
    if (lineMode == 1)
        textEdit->installEventFilter(this);
    // A preset text that breaks the one-line rule must not be accepted unchanged.
    textChanged();
}

// The raw text keeps no-break spaces but has Unicode separators between paragraphs and lines. Each
// is replaced by one line feed, character for character, so an index into the result is also a
// cursor position in the document; markInDocument() depends on that.
QString typedText(const QTextDocument *document)
{
    QString text = document->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

static QString typedText(const QPlainTextEdit *edit)
{
    return typedText(edit->document());
}

// Keeps OK disabled while a one-line text has a line feed inside it. The key filter stops Return,
// but a pasted or preset text can still bring one in.
void StringInputDialog::textChanged()
{
    if (lineMode != 1)
        return;
    // Trimmed as the answer will be: "abc" with a line feed after it leaves OK enabled, "a", line
    // feed, "b" disables it.
    const QString text = typedText(textEdit).trimmed();
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!text.contains(QLatin1Char('\n')));
}

// Return and Enter press OK through click(), so they take the same way through accept() as the
// mouse does.
bool StringInputDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == textEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QPushButton *ok = buttonBox->button(QDialogButtonBox::Ok); ok && ok->isEnabled())
                ok->click();
            // Swallowed also while OK is disabled, or the key would add a line feed to the
            // one-line text.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Trimming comes first, then the quoting. For the shell, each single quote closes the quoted
// string, adds an escaped quote and opens it again: it's becomes it'\''s. The surrounding quotes
// are not added here; the caller's command has to supply them.
QString StringInputDialog::value(bool trimmed) const
{
    QString text = typedText(textEdit);
    if (trimmed)
        text = text.trimmed();
    if (shellQuote == 1)
        text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return text;
}

// The refusal judges the trimmed text before any shell quoting, so its reason speaks of what the
// user typed. Without a refusal function the text is accepted at once.
void StringInputDialog::accept()
{
    const QString why = refusal ? refusal(typedText(textEdit).trimmed()) : QString();
    if (why.isEmpty()) {
        QDialog::accept();
        return;
    }
    plainWarning(this, windowTitle(), why);
    textEdit->setFocus();
    // A character the appliance's set lacks is selected, the text kept.
    markRefusedCharacter(textEdit);
}

QString StringInputDialog::getText(QWidget *parent, const QString &title, const QString &label,
                                   const QString &text, int lineMode, int shellQuote)
{
    return getText(parent, title, label, text, lineMode, shellQuote, {});
}

QString StringInputDialog::getText(QWidget *parent, const QString &title, const QString &label,
                                   const QString &text, int lineMode, int shellQuote,
                                   const std::function<QString(const QString &)> &refusal)
{
    StringInputDialog dialog(parent, title, label, text, lineMode, shellQuote);
    // Set after construction but before the loop runs; the constructor does not ask it.
    dialog.refusal = refusal;
    if (execOwned(dialog) != QDialog::Accepted)
        return QString();
    // An accepted blank text is empty, never the null text that stands for Cancel.
    const QString typed = dialog.value(true);
    return typed.isNull() ? QString(QLatin1String("")) : typed;
}

namespace {

// Scrolls the nearest enclosing scroll area and no outer one; a field that stands in none just
// gets the focus.
void scrollTo(QWidget *field)
{
    for (QWidget *above = field->parentWidget(); above; above = above->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(above)) {
            area->ensureWidgetVisible(field);
            break;
        }
    field->setFocus();
}

// Where the character stands in the text: the letters the set's refusal came from, or (for a
// character named otherwise) its first place.
std::pair<qsizetype, qsizetype> refusedRange(const QString &text, const QString &character)
{
    // The set's own range is preferred because it may be longer than the character named. It is
    // used when no character is named or when it is the same one.
    const EightBitRefusal refusal = eightBitRefusal(text);
    if (!refusal.isEmpty() && refusal.length > 0 && (character.isEmpty() || refusal.character == character))
        return {refusal.position, refusal.length};
    // The position is -1 when the character is not in the text, which the callers check. An empty
    // CHARACTER is found at 0 with length 0, so nothing gets selected.
    return {text.indexOf(character), character.size()};
}

// One body for both kinds of text field, which share these calls but no common base that has them.
template<class Edit>
void markInDocument(Edit *edit)
{
    if (!edit)
        return;
    scrollTo(edit);
    // Searched in the untrimmed text: positions in a trimmed one would be off by the blanks
    // dropped in front.
    const auto [at, length] = refusedRange(typedText(edit->document()), QString());
    if (at < 0)
        return;
    QTextCursor cursor = edit->textCursor();
    // The first call moves cursor and anchor together, the second leaves the anchor behind:
    // position 3 with length 2 selects from 3 to 5. textCursor() gives a copy, so the field
    // changes only when it is set back.
    cursor.setPosition(int(at));
    cursor.setPosition(int(at + length), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

} // namespace

void markRefusedCharacter(QLineEdit *edit, const QString &character)
{
    if (!edit)
        return;
    scrollTo(edit);
    const auto [at, length] = refusedRange(edit->text(), character);
    if (at >= 0)
        edit->setSelection(int(at), int(length));
}

void markRefusedCharacter(QTextEdit *edit)
{
    markInDocument(edit);
}

void markRefusedCharacter(QPlainTextEdit *edit)
{
    markInDocument(edit);
}

CheckedInputDialog::CheckedInputDialog(QWidget *parent, const QString &title, const QString &labelText,
                                       const QString &text, const std::function<QString(const QString &)> &refusal)
    : QInputDialog(parent), refusal(refusal)
{
    // A dialog the user answers: no look's progress stands over it.
    setProperty("answeredBox", true);
    setInputMode(QInputDialog::TextInput);
    setWindowTitle(title);
    setLabelText(labelText);
    setTextValue(text);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
}

// Both buttons end here, so this one override covers them. Leaving without the base call keeps the
// dialog open. A cancel is never refused, and the refusal gets the text untrimmed, just as
// getText() returns it.
void CheckedInputDialog::done(int result)
{
    const QString why = result == QDialog::Accepted && refusal ? refusal(textValue()) : QString();
    if (why.isEmpty()) {
        QInputDialog::done(result);
        return;
    }
    plainWarning(this, windowTitle(), why);
    // The base class makes the line field itself and gives no access to it, so it is looked up
    // among the children.
    if (QLineEdit *edit = findChild<QLineEdit *>()) {
        edit->setFocus();
        markRefusedCharacter(edit, QString());
    }
}

QString CheckedInputDialog::getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                                    const std::function<QString(const QString &)> &refusal)
{
    CheckedInputDialog dialog(parent, title, label, text, refusal);
    if (execOwned(dialog) != QDialog::Accepted)
        return QString();
    const QString typed = dialog.textValue();
    // Null is kept for Cancel, so an accepted blank field is turned into an empty text that is not
    // null.
    return typed.isNull() ? QString(QLatin1String("")) : typed;
}

RegExpTesterDialog::RegExpTesterDialog(const QString &regExp, QWidget *parent) : QDialog(parent)
{
    initViewResources();
    setObjectName(QStringLiteral("RegExpTesterDialog"));
    resize(629, 162);
    setWindowTitle(tr("Dialog"));
    gridLayout = new QGridLayout(this);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(9, 9, 9, 9);
    const Qt::Alignment captionAlignment = Qt::AlignRight | Qt::AlignVCenter;
    label_2 = new QLabel(tr("Regular Expression:"), this);
    label_2->setAlignment(captionAlignment);
    gridLayout->addWidget(label_2, 0, 0);
    regExpLineEdit = new QLineEdit(this);
    regExpLineEdit->setObjectName(QStringLiteral("regExpLineEdit"));
    gridLayout->addWidget(regExpLineEdit, 0, 1, 1, 3);
    label_3 = new QLabel(tr("Text Being Matched:"), this);
    label_3->setAlignment(captionAlignment);
    gridLayout->addWidget(label_3, 1, 0);
    testTextLineEdit = new QLineEdit(this);
    testTextLineEdit->setObjectName(QStringLiteral("testTextLineEdit"));
    gridLayout->addWidget(testTextLineEdit, 1, 1, 1, 3);
    label_4 = new QLabel(tr("Result:"), this);
    label_4->setAlignment(captionAlignment);
    gridLayout->addWidget(label_4, 2, 0);
    lblNot = new QLabel(this);
    lblNot->setObjectName(QStringLiteral("lblNot"));
    lblNot->setPixmap(QPixmap(QStringLiteral(":/res/no.svg")));
    lblNot->setScaledContents(true);
    gridLayout->addWidget(lblNot, 2, 1);
    lblYes = new QLabel(this);
    lblYes->setObjectName(QStringLiteral("lblYes"));
    lblYes->setPixmap(QPixmap(QStringLiteral(":/res/ok.svg")));
    lblYes->setScaledContents(true);
    lblYes->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(lblYes, 2, 2);
    lblResult = new QLabel(tr("result"), this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    gridLayout->addWidget(lblResult, 2, 3);
    // The expanding row takes the spare height, which keeps the fields together at the top and the
    // buttons at the bottom.
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 3);
    auto *hboxLayout = new QHBoxLayout;
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton = new QPushButton(tr("OK"), this);
    cancelButton = new QPushButton(tr("Cancel"), this);
    hboxLayout->addWidget(okButton);
    hboxLayout->addWidget(cancelButton);
    gridLayout->addLayout(hboxLayout, 4, 1, 1, 3);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    regExpLineEdit->setText(regExp);
    // textEdited comes from the user's typing and not from setText(), so the preset expression
    // needs the explicit refresh below to show its first result.
    connect(regExpLineEdit, &QLineEdit::textEdited, this, &RegExpTesterDialog::regExpChanged);
    connect(testTextLineEdit, &QLineEdit::textEdited, this, &RegExpTesterDialog::refreshReslut);
    refreshReslut();
}

void RegExpTesterDialog::regExpChanged(const QString &)
{
    refreshReslut();
}

// Runs on each edit of either field. An expression that is not valid matches nothing, so a
// half-typed one simply shows the "no" picture.
void RegExpTesterDialog::refreshReslut()
{
    // Users type these in the appliance's syntax, which is Qt 4's.
    QRegExp re(regExpLineEdit->text(), Qt::CaseSensitive, QRegExp::RegExp);
    const QString text = testTextLineEdit->text();
    const bool matches = re.indexIn(text, 0) != -1;
    lblYes->setVisible(matches);
    lblNot->setVisible(!matches);
    // The old result is cleared, or it would stay beside the "no" picture.
    if (!matches) {
        lblResult->setText(QString());
        return;
    }
    // Searches again from the end and replaces the match found above, so the length must be read
    // after it. For "a" in "banana" the position is 5 and the length 1. For "a+" in "baa" it is
    // the last letter alone, position 2, as the search tries the latest start first.
    const int position = re.lastIndexIn(text);
    const int length = re.matchedLength();
    lblResult->setTextFormat(Qt::RichText);
    // The text is cut first and each piece escaped by itself: escaping lengthens the text, and the
    // positions hold for the unescaped one. Without it a typed "<" would be read as markup.
    lblResult->setText(richEscaped(text.left(position)) + QStringLiteral("<span style='color:#aa3300';>")
                       + richEscaped(text.mid(position, length)) + QStringLiteral("</span>")
                       + richEscaped(text.mid(position + length)));
}
