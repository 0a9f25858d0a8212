/*
 * Turns text into shell words and patterns that are taken literally, reads a literal value back
 * out of shell assignments, and words the messages for text or names that cannot be sent. Most of
 * the quoting rests on shellQuote, with shellOperands adding the guard against words that look
 * like options. The messages take the character at fault from eightBitRefusal and pass the user's
 * text through visibleText before showing it.
 */
#include "gui/transport/shellquote.h"

#include "gui/transport/remotename.h"
#include "runtime/qt/codec.h"

#include <QRegularExpression>

QString shellEscapeQuotes(const QString &text)
{
    QString escaped = text;
    // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s' once shellQuote has wrapped it.
    escaped.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return escaped;
}

QString shellQuote(const QString &text)
{
    return QLatin1Char('\'') + shellEscapeQuotes(text) + QLatin1Char('\'');
}

namespace {

// The word that begins the text, as the shell reads it; none where the shell would expand or
// run anything in it, or where something but a comment or the end follows it.
std::optional<QString> literalWord(const QString &text)
{
    // Quoted and bare pieces that touch are joined into one word, so 'it'\''s' is read piece by
    // piece as it, ' and s, giving it's. An empty text gives an empty word, which differs from
    // none.
    QString word;
    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = text.indexOf(QLatin1Char('\''), at + 1);
            if (close < 0)
                return std::nullopt;
            word += text.mid(at + 1, close - at - 1);
            at = close + 1;
        } else if (c == QLatin1Char('"')) {
            // Reads up to the closing double quote; running out of text first means the quote is
            // open and there is no value.
            for (++at;; ++at) {
                if (at >= size)
                    return std::nullopt;
                const QChar d = text.at(at);
                if (d == QLatin1Char('"'))
                    break;
                if (d == QLatin1Char('$') || d == QLatin1Char('`'))
                    return std::nullopt;
                // Between double quotes a backslash is dropped only before one of these four
                // characters: "\$x" gives $x, but "a\b" keeps its backslash.
                if (d == QLatin1Char('\\') && at + 1 < size && QStringLiteral("\"\\$`").contains(text.at(at + 1)))
                    ++at;
                word += text.at(at);
            }
            ++at;
        } else if (c == QLatin1Char('\\')) {
            if (at + 1 >= size)
                return std::nullopt;
            word += text.at(at + 1);
            at += 2;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char(';')) {
            // The word ends here. One semicolon is skipped, then only blanks or a comment may
            // follow: "1; # note" gives 1, while "1 cmd" gives none, because there the shell would
            // set the value for that command alone.
            const QString rest = text.mid(at + (c == QLatin1Char(';') ? 1 : 0)).trimmed();
            if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('#')))
                return std::nullopt;
            break;
        } else if (QStringLiteral("$`|&<>()~").contains(c)) {
            return std::nullopt;
        } else {
            word += c;
            ++at;
        }
    }
    return word;
}

} // namespace

std::optional<QString> sourcedValue(const QStringList &lines, const QString &name)
{
    std::optional<QString> value;
    const QString assigned = name + QLatin1Char('=');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("export ")))
            line = line.mid(7).trimmed();
        // Each later assignment replaces the result, even with none: after A=1 and then A=$B the
        // answer is none, since the 1 no longer holds.
        if (line.startsWith(assigned))
            value = literalWord(line.mid(assigned.size()));
    }
    return value;
}

QString shellDoubleQuote(const QString &text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString basicRegexEscape(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        // The characters a basic expression gives a meaning; "]" alone, "+", "?", "|", "{"
        // and "(" only mean something after a backslash, which this never adds before them.
        if (QStringView(u"\\.[*^$").contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

bool isValidNodeName(const QString &name)
{
    // \z matches only at the very end, whereas $ would also accept a name followed by a newline.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_.-]+\\z"));
    return pattern.match(name).hasMatch();
}

QString shellQuotePath(const QString &path)
{
    return shellQuote(path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path);
}

QString shellQuoteOperand(const QString &word)
{
    // Passes shellQuote explicitly, so the word is quoted even when the default, shellWord, would
    // leave it bare.
    return shellOperands({word}, shellQuote);
}

QString shellOperands(const QStringList &words, QString (*quote)(const QString &))
{
    QStringList quoted;
    bool optionLike = false;
    for (const QString &word : words) {
        // One word with a leading "-" is enough, and a single "-- " goes before the whole list: a
        // and -b give "-- a -b" with shellWord. Quoting alone would not help, as the tool sees the
        // word after the shell has removed the quotes.
        optionLike = optionLike || word.startsWith(QLatin1Char('-'));
        quoted << quote(word);
    }
    return (optionLike ? QStringLiteral("-- ") : QString()) + quoted.join(QLatin1Char(' '));
}

QString optionRefusal(const QString &name)
{
    // The name is put into the sentence before quoting, so a quote inside it is escaped with the
    // rest. The closing false gives the command a failing status, which printf alone would not.
    return QStringLiteral("printf '%s\\n' ")
           + shellQuote(QStringLiteral("Velkor GUI does not send the name '%1': the command would read it as an option.")
                            .arg(name))
           + QStringLiteral(" >&2; false");
}

bool isSendableText(const QString &text)
{
    return fits8bit(text);
}

QString firstUnsendableCharacter(const QString &text)
{
    return eightBitRefusal(text).character;
}

QString unsendableCharacterWords(const QString &character)
{
    return EightBitRefusal{character}.words();
}

QString unsendableTextRefusal(const QString &what, const QString &text)
{
    // The search covers the whole text, not just the 80 characters shown, so the character named
    // may lie beyond the quoted part.
    const QString character = firstUnsendableCharacter(text);
    if (character.isEmpty())
        return QString();
    const int most = 80;
    // The text's invisible and reordering characters as marks: the box reads as typed.
    const QString shown = visibleText(text.size() > most ? text.left(most) + QStringLiteral("...") : text);
    // The three values go in through one arg call, so a "%2" typed by the user stays as it is;
    // chained calls would replace it.
    return QStringLiteral("%1 \"%2\" holds the character %3, which is outside the ISO-8859-2 character set: "
                          "Velkor GUI cannot send it to Velkor. Write it without that character.")
        .arg(what, shown, unsendableCharacterWords(character));
}

QString unsendableCommandMessage(const QString &command)
{
    // Said on the appliance too: the character by its code alone, which the set can carry.
    return QStringLiteral("Velkor GUI cannot send this command to Velkor: its character %1 is outside the "
                          "ISO-8859-2 character set.")
        .arg(eightBitRefusal(command).code());
}

QString unsendableNameMessage(const QString &name)
{
    return unsendableNameMessage(name, firstUnsendableCharacter(name));
}

QString unsendableNameMessage(const QString &name, const QString &character)
{
    return QStringLiteral("Velkor GUI cannot send the name '%1' to Velkor: its character %2 is outside "
                          "the ISO-8859-2 character set.")
        .arg(visibleText(name), unsendableCharacterWords(character));
}

QString shellWord(const QString &text)
{
    static const QString plain = QStringLiteral("_./:=@%+,-");
    // An empty text must not stay bare, or the word would vanish from the command; it becomes ''
    // instead.
    bool bare = !text.isEmpty();
    for (const QChar c : text)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || plain.contains(c)))) {
            bare = false;
            break;
        }
    return bare ? text : shellQuote(text);
}
