/*
 * Each destination has its own escaping: cmlQuoted() for configuration strings, shellQuotePath()
 * for commands and richEscaped() for message boxes. For an include, fileNameRefusal() tells
 * whether the configuration can hold the name, includePath() picks the form to write and
 * includeStatement() quotes it. The functions keep no state, and they take raw names: one that is
 * already quoted would be quoted again.
 */
#include "gui/editor/sharedfiles.h"
#include "gui/kit/plaintext.h"

#include "gui/transport/remotename.h"
#include "gui/transport/shellquote.h"
#include "runtime/qt/codec.h"
#include "runtime/util.h"

#include <QDir>

QString cmlQuoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        // The backslash needs escaping as much as the quote does: a text ending in one would
        // otherwise swallow the closing quote.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
        } else if (c == QLatin1Char('\t')) {
            out += QStringLiteral("\\t");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Two hex digits, padded with a zero: the character 1 becomes \x01.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString includePath(const QString &configDir, const QString &chosen)
{
    const QString relative = QDir(configDir).relativeFilePath(chosen);
    // For the directory /etc/conf, /etc/conf/sub/a becomes sub/a, while /etc/other/a would become
    // ../other/a and is kept as chosen. Testing for "../" with its slash leaves a file named "..a"
    // relative.
    return relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ? chosen : relative;
}

QString fileNameRefusal(const QString &path)
{
    // A chosen path is a name on the appliance, held as its bytes; one the set cannot hold is
    // refused first.
    const std::optional<ApplianceText> name = ApplianceText::of(path);
    if (!name)
        return unsendableNameMessage(path);
    const QByteArray bytes = name->bytes();
    // The library's own rule, with room for the terminator as its check of a path has.
    const int fault = filename_fault(bytes.constData(), int(bytes.size()), 1);
    if (fault == 0)
        return QString();
    const QString shown = visiblePath(path);
    if (fault < 0)
        return QStringLiteral("The file name %1 is too long for the configuration.").arg(shown);
    // The refused byte as the character the user reads there: in a UTF-8 name, the whole
    // character it is part of. The fault is the first refused byte's value.
    const qsizetype at = bytes.indexOf(char(fault));
    QString character = fromEightBit(bytes.mid(at, 1));
    qsizetype start = at;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. For "é", held as C3 A9, a fault of C3
    // leaves start in place and moves end past A9, giving both bytes.
    while (start > 0 && (uchar(bytes.at(start)) & 0xC0) == 0x80)
        --start;
    qsizetype end = at + 1;
    while (end < bytes.size() && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        ++end;
    const QByteArray sequence = bytes.mid(start, end - start);
    const QString decoded = QString::fromUtf8(sequence);
    // The sequence counts as a character only if it decodes to a single code point and encodes
    // back to the same bytes; otherwise the lone byte's reading stays.
    if (sequence.size() > 1 && decoded.toUtf8() == sequence && !decoded.contains(QChar::ReplacementCharacter)
        && decoded.toUcs4().size() == 1)
        character = decoded;
    // Both values go into one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return QStringLiteral("The configuration cannot hold the file name %1: it may not contain %2. A file name may "
                          "hold the letters a-z and A-Z, digits, blanks and the marks _ - + @ , . / : only.")
        .arg(shown, unsendableCharacterWords(character));
}

QString includeStatement(const QString &path)
{
    return QStringLiteral("include ") + cmlQuoted(path) + QLatin1Char(';');
}

// Only the path is quoted; the prefix goes in as it is and must already be valid shell text.
QString keyGenerationCommand(const QString &prefix, const QString &path)
{
    return prefix + QLatin1Char(' ') + shellQuotePath(path);
}

ChangeForm keyGenerationForm(const QString &prefix, const QString &path)
{
    return {keyGenerationCommand(prefix, path), {Touched::file(path)}};
}

QString keyGenerationFailedText(const QString &path, const QStringList &output)
{
    QStringList lines;
    // Escaped line by line before joining, since escaping afterwards would turn the <br> tags into
    // visible text.
    for (const QString &line : output)
        lines << richEscaped(line);
    return QStringLiteral("File ") + richEscaped(path) + QStringLiteral(" generation failed:<br /><em>") +
           lines.join(QStringLiteral("<br>")) + QStringLiteral("</em>");
}
