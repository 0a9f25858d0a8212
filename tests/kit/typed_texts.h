#pragma once
// The texts every field whose text reaches the appliance is tried with: those its 8-bit set
// cannot hold (refused in the field's box, naming the character) and one it holds whole
// (read back byte for byte on the appliance).
#include <QApplication>
#include <QByteArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QString>
#include <QtTest>

// The texts the set lacks: typed, the character as the refusal names it, the text as the
// refusal quotes it (invisible characters as marks), and what the field selects.
struct TypedText
{
    const char *row, *typed, *named, *shown, *marked;
};
inline QList<TypedText> textsTheSetLacks()
{
    return {
        {"Cyrillic", "Резерв 4.2", "\"Р\" (U+0420)", "Резерв 4.2", "Р"},
        {"em dash", "Before — after", "\"—\" (U+2014)", "Before — after", "—"},
        // A combining tilde after n composes to "ñ", which the set lacks: the letter is
        // named composed and its two characters are selected.
        {"combining", "Espan\u0303a 4.2", "\"ñ\" (U+00F1)", "Espan\u0303a 4.2", "n\u0303"},
        // A bidi control is named by its code and quoted as a mark: the refusal reads as written.
        {"bidi", "report\u202Etxt.exe", "U+202E", "report‹U+202E›txt.exe", "\u202E"},
    };
}

// Those texts as a test's rows (typed, named, shown, marked).
inline void typedTextsTheSetLacks()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("marked");
    for (const TypedText &t : textsTheSetLacks())
        QTest::newRow(t.row) << QString::fromUtf8(t.typed) << QString::fromUtf8(t.named) << QString::fromUtf8(t.shown)
                             << QString::fromUtf8(t.marked);
}

// A text the set holds whole: its letters, a no-break space, and a letter with a combining
// accent that composes to one of the set's ("é"); and the bytes the appliance gets.
inline QString textTheSetHolds()
{
    return QString::fromUtf8("á ő ű č ß Ł ž\u00a0Cafe\u0301");
}
inline QByteArray bytesOfTextTheSetHolds()
{
    return QByteArray("\xe1 \xf5 \xfb \xe8 \xdf \xa3 \xbe\xa0" "Caf\xe9");
}

// The refusal of a field's text (WHAT names the field), as its box says it.
inline QString unsendableRefusal(const QString &what, const QString &shown, const QString &named)
{
    return what + " \"" + shown + "\" holds the character " + named
           + ", which is outside the ISO-8859-2 character set: Velkor GUI cannot send it to Velkor. Write it without "
             "that character.";
}

// Types TEXT over a field's text as a keyboard's input method would: one key event that
// carries it (QTest's key clicks take ASCII only). The field sees an edit, not a set text.
inline void typeOver(QLineEdit *field, const QString &text)
{
    field->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}
