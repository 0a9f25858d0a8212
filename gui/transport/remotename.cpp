#include "gui/transport/remotename.h"

#include "runtime/qt/codec.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

namespace {

constexpr char16_t blankMark = u'\u2423';
constexpr char16_t byteOpen = u'\u2039';
constexpr char16_t byteClose = u'\u203A';

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// What ls -b writes after a backslash for these bytes.
char cEscape(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '\\': return '\\';
    case '"': return '"';
    default: return 0;
    }
}

// Characters that show nothing or move the text: control characters of both sets, the
// no-break space, the soft hyphen, and the format characters (the bidi controls that turn
// "exe.gnp" into "png.exe", zero-width marks).
bool isUnprintable(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xa0 || c == 0xad
           || QChar::category(c) == QChar::Other_Format || c == 0x2028 || c == 0x2029;
}

// The mark for such a character: a byte "‹hh›", a character beyond ASCII "‹U+hhhh›".
QString markFor(char32_t c, bool asByte)
{
    const QString hex = QString::number(uint(c), 16).toUpper();
    return QChar(byteOpen) + (asByte ? hex.rightJustified(2, QLatin1Char('0'))
                                     : QStringLiteral("U+") + hex.rightJustified(4, QLatin1Char('0')))
           + QChar(byteClose);
}

// The bytes a name's characters stand for when it is taken as UTF-8; empty when it is not
// valid UTF-8 (the name is then shown as the 8-bit character set reads it).
QString utf8Reading(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// The bytes of a name: one held as the 8-bit set decodes its bytes gives them back whole; a
// typed name the set cannot hold is taken as UTF-8, as a typed form is (nameFromVisible).
QByteArray nameBytes(const QString &name)
{
    if (const std::optional<ApplianceText> bytes = ApplianceText::of(name))
        return bytes->bytes();
    return name.toUtf8();
}

} // namespace

QString decodeListedName(const QString &escaped)
{
    const QByteArray in = nameBytes(escaped);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '\\' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        if (i + 3 < in.size() && isOctal(in.at(i + 1)) && isOctal(in.at(i + 2)) && isOctal(in.at(i + 3))) {
            out += char(((in.at(i + 1) - '0') << 6) | ((in.at(i + 2) - '0') << 3) | (in.at(i + 3) - '0'));
            i += 3;
        } else if (const char e = cEscape(in.at(i + 1))) {
            out += e;
            ++i;
        } else {
            out += c;
        }
    }
    return fromEightBit(out);
}

QString encodeListedName(const QString &name)
{
    const QByteArray in = nameBytes(name);
    QString out;
    out.reserve(in.size());
    for (const char c : in) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\' && c != '"') {
            out += QLatin1Char(c);
        } else {
            out += QLatin1Char('\\');
            out += QLatin1Char(char('0' + (byte >> 6)));
            out += QLatin1Char(char('0' + ((byte >> 3) & 7)));
            out += QLatin1Char(char('0' + (byte & 7)));
        }
    }
    return out;
}

QString visibleText(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + 8);
    for (const char32_t c : text.toUcs4()) {
        if (isUnprintable(c))
            shown += markFor(c, c < 0x80);
        else
            shown += QString::fromUcs4(&c, 1);
    }
    return shown;
}

QString visibleName(const QString &name)
{
    const QByteArray bytes = nameBytes(name);
    // A name in UTF-8 is shown as such; any other as the 8-bit character set reads it.
    const QString utf8 = isAscii(bytes) ? QString() : utf8Reading(bytes);
    const QString text = utf8.isEmpty() ? name : utf8;
    qsizetype first = 0;
    while (first < text.size() && text.at(first) == QLatin1Char(' '))
        ++first;
    qsizetype end = text.size();
    while (end > first && text.at(end - 1) == QLatin1Char(' '))
        --end;
    QString middle;
    if (!utf8.isEmpty()) {
        middle = visibleText(text.mid(first, end - first));
    } else {
        for (qsizetype i = first; i < end; ++i) {
            const char16_t c = text.at(i).unicode();
            const std::optional<ApplianceText> byte = ApplianceText::of(QString(QChar(c)));
            middle += !isUnprintable(c) ? QString(QChar(c))
                      : byte        ? markFor(uchar(byte->bytes().at(0)), true)
                                    : markFor(c, false);
        }
    }
    return QString(first, QChar(blankMark)) + middle + QString(text.size() - end, QChar(blankMark));
}

QString visiblePath(const QString &path)
{
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = visibleName(part);
    return parts.join(QLatin1Char('/'));
}

QString nameFromVisible(const QString &shown)
{
    // The marks are bytes (or, "‹U+hhhh›", a character); the rest is taken as UTF-8 first, so
    // that a typed "café" is listed as "café" again. When the marks make that no UTF-8, the
    // name is one of the 8-bit character set.
    QByteArray utf8;
    QByteArray eightBit;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        if (c == blankMark) {
            utf8 += ' ';
            eightBit += ' ';
            continue;
        }
        if (c == byteOpen) {
            const qsizetype close = shown.indexOf(QChar(byteClose), i + 1);
            const QString inner = close < 0 ? QString() : shown.mid(i + 1, close - i - 1);
            bool ok = false;
            if (inner.size() == 2 && hexValue(inner.at(0).unicode()) >= 0 && hexValue(inner.at(1).unicode()) >= 0) {
                const char byte = char(inner.toUInt(&ok, 16));
                utf8 += byte;
                eightBit += byte;
                i = close;
                continue;
            }
            if (inner.startsWith(QLatin1String("U+")) && inner.size() >= 6 && inner.size() <= 8) {
                const char32_t code = inner.mid(2).toUInt(&ok, 16);
                if (ok && inner.mid(2).at(0) != QLatin1Char('+') && code <= 0x10FFFF) {
                    const QByteArray bytes = QString::fromUcs4(&code, 1).toUtf8();
                    utf8 += bytes;
                    eightBit += bytes;
                    i = close;
                    continue;
                }
            }
        }
        const qsizetype length = shown.at(i).isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
        utf8 += shown.mid(i, length).toUtf8();
        eightBit += nameBytes(shown.mid(i, length));
        i += length - 1;
    }
    return fromEightBit(isAscii(utf8) || !utf8Reading(utf8).isEmpty() ? utf8 : eightBit);
}

QString characterLostInTypedName(const QString &shown)
{
    const QByteArray bytes = nameBytes(nameFromVisible(shown));
    if (isAscii(bytes) || !utf8Reading(bytes).isEmpty())
        return QString();
    // The marks stand for bytes; any other character must be one of the 8-bit set.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        if (c == blankMark || c == byteOpen || c == byteClose)
            continue;
        const qsizetype length = shown.at(i).isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
        if (!fits8bit(shown.mid(i, length)))
            return shown.mid(i, length);
        i += length - 1;
    }
    return QString();
}

QString typedApplianceName(const QString &typed)
{
    const QString composed = applianceForm(typed);
    return fits8bit(composed) ? composed : fromEightBit(composed.toUtf8());
}

QString applianceNameOfLocalFile(const QString &localName)
{
    return fromEightBit(QFile::encodeName(localName));
}
