// The one conversion between Qt strings and the library's 8-bit texts (ISO-8859-2).
#pragma once

#include <QByteArray>
#include <QString>

QString from8bit(const char *text, int length = -1);
QByteArray to8bit(const QString &text);
