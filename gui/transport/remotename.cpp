#include "gui/transport/remotename.h"

#include "runtime/qt/codec.h"

#include <QByteArray>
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

// Bytes whose characters show nothing or move the text: control characters of both sets,
// the no-break space and the soft hyphen.
bool isUnprintable(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xa0 || c == 0xad;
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

} // namespace

QString decodeListedName(const QString &escaped)
{
    const QByteArray in = toEightBit(escaped);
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
    const QByteArray in = toEightBit(name);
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

QString visibleName(const QString &name)
{
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == QLatin1Char(' '))
        ++first;
    qsizetype end = name.size();
    while (end > first && name.at(end - 1) == QLatin1Char(' '))
        --end;
    QString shown;
    shown.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c == u' ' && (i < first || i >= end))
            shown += QChar(blankMark);
        else if (isUnprintable(c))
            shown += QChar(byteOpen)
                     + QString::number(uchar(toEightBit(QString(QChar(c))).at(0)), 16).toUpper().rightJustified(
                         2, QLatin1Char('0'))
                     + QChar(byteClose);
        else
            shown += QChar(c);
    }
    return shown;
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
    QString name;
    name.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown.at(i).unicode();
        if (c == blankMark) {
            name += QLatin1Char(' ');
        } else if (c == byteOpen && i + 3 < shown.size() && shown.at(i + 3).unicode() == byteClose
                   && hexValue(shown.at(i + 1).unicode()) >= 0 && hexValue(shown.at(i + 2).unicode()) >= 0) {
            const int byte = hexValue(shown.at(i + 1).unicode()) * 16 + hexValue(shown.at(i + 2).unicode());
            name += fromEightBit(QByteArray(1, char(byte)));
            i += 3;
        } else {
            name += QChar(c);
        }
    }
    return name;
}
