/*
 * Converts between Unicode text and the appliance's bytes through one shared codec, looked up on
 * first use and then kept.
 */
#include "gui/transport/eightbit.h"

#include <QTextCodec>

static QTextCodec *codec()
{
    static QTextCodec *const c = QTextCodec::codecForName("ISO-8859-2");
    return c;
}

QString fromEightBit(const QByteArray &bytes)
{
    return codec()->toUnicode(bytes);
}

QByteArray toEightBit(const QString &text)
{
    return codec()->fromUnicode(text);
}

// The bytes "ab\0cd" give "ab"; without a NUL all bytes are converted.
QString fromEightBitToNul(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return fromEightBit(nul < 0 ? bytes : bytes.left(nul));
}
