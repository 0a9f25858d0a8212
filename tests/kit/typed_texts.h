#pragma once
// The texts every field whose text reaches the appliance is tried with: those its 8-bit set
// cannot hold (refused in the field's box, naming the character) and one it holds whole
// (read back byte for byte on the appliance).
#include <QByteArray>
#include <QString>
#include <QtTest>

// Rows of the texts the set lacks: typed, the character as the refusal names it, the text as
// the refusal quotes it (invisible characters as marks), and what the field selects.
inline void typedTextsTheSetLacks()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("marked");
    const auto row = [](const char *name, const char *typed, const char *named, const char *shown, const char *marked) {
        QTest::newRow(name) << QString::fromUtf8(typed) << QString::fromUtf8(named) << QString::fromUtf8(shown)
                            << QString::fromUtf8(marked);
    };
    row("Cyrillic", "Резерв 4.2", "\"Р\" (U+0420)", "Резерв 4.2", "Р");
    row("em dash", "Before — after", "\"—\" (U+2014)", "Before — after", "—");
    // A combining tilde after n composes to "ñ", which the set lacks: the letter is named
    // composed and its two characters are selected.
    row("combining", "Espan\u0303a 4.2", "\"ñ\" (U+00F1)", "Espan\u0303a 4.2", "n\u0303");
    // A bidi control is named by its code and quoted as a mark: the refusal reads as written.
    row("bidi", "report\u202Etxt.exe", "U+202E", "report‹U+202E›txt.exe", "\u202E");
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
