#pragma once

#include <QString>

// A tooltip that shows its text character for character: Qt would read one that looks
// like markup as rich text.
QString plainToolTip(const QString &text);
