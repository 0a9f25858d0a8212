// The one conversion between Qt strings and the 8-bit (ISO-8859-2) texts of the
// configuration library and the appliance. Reading and writing both go through it,
// so a text survives the round trip.
#pragma once

#include <QByteArray>
#include <QString>

QString from8bit(const char *text, int length = -1);
QByteArray to8bit(const QString &text);
// Whether to8bit keeps every character: the others become "?".
bool fits8bit(const QString &text);

QString fromEightBit(const QByteArray &bytes);
QByteArray toEightBit(const QString &text);
// fromEightBit of the bytes before the first NUL.
QString fromEightBitToNul(const QByteArray &bytes);
