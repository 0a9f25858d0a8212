#pragma once

#include <QByteArray>
#include <QString>

// The one conversion between Qt strings and the 8-bit (ISO-8859-2) strings of the
// configuration library and the appliance; both directions use the same codec.
QString fromEightBit(const QByteArray &bytes);
QByteArray toEightBit(const QString &text);
