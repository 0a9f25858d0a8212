#pragma once

#include <QString>

// A text shown character for character in a tooltip of a widget marked rich
// (markRichToolTips), which Qt would read as markup if it looked like it.
QString plainToolTip(const QString &text);
