/*
 * Looks the codec up once, on first use, and keeps that pointer for the conversions in both
 * directions.
 */
#include "gui/kit/codec.h"

#include <QTextCodec>

static QTextCodec *eightBitCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("ISO-8859-2");
    return codec;
}

QString fromEightBit(const QByteArray &bytes) { return eightBitCodec()->toUnicode(bytes); }

QByteArray toEightBit(const QString &text) { return eightBitCodec()->fromUnicode(text); }
