#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit character set of the appliance (ISO-8859-2), both ways. Whatever is written
// to the appliance and whatever is read from it goes through these two, so a text
// survives the round trip.
QString fromEightBit(const QByteArray &bytes);
QByteArray toEightBit(const QString &text);

// fromEightBit of the bytes before the first NUL.
QString fromEightBitToNul(const QByteArray &bytes);
