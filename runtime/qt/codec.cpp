#include "runtime/qt/codec.h"

#include <QTextCodec>

namespace {

QTextCodec *codec()
{
    static QTextCodec *const c = QTextCodec::codecForName("ISO-8859-2");
    return c;
}

} // namespace

QString from8bit(const char *text, int length)
{
    if (!text)
        return QString();
    if (length < 0)
        length = static_cast<int>(qstrlen(text));
    // The codec's every call sets up a converter; plain ASCII reads the same in it.
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return codec()->toUnicode(text, length);
    return QString::fromLatin1(text, length);
}

QByteArray to8bit(const QString &text)
{
    return codec()->fromUnicode(text);
}

bool fits8bit(const QString &text)
{
    return codec()->canEncode(text);
}

QString fromEightBit(const QByteArray &bytes)
{
    return codec()->toUnicode(bytes);
}

QByteArray toEightBit(const QString &text)
{
    return to8bit(text);
}

QString fromEightBitToNul(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return fromEightBit(nul < 0 ? bytes : bytes.left(nul));
}
