#pragma once
// A text as the appliance's 8-bit set holds it, for fixtures and comparisons.
#include "runtime/qt/codec.h"

// The text's bytes; a text the set cannot hold gives a marker no fixture holds.
inline QByteArray applianceBytes(const QString &text)
{
    const std::optional<ApplianceText> bytes = ApplianceText::of(text);
    return bytes ? bytes->bytes() : QByteArray("<not in the 8-bit set>");
}

// The text as a file's contents for the appliance (a fixture's own text, which the set holds).
inline ApplianceText applianceText(const QString &text)
{
    return ApplianceText::of(text).value_or(ApplianceText());
}
