// The one conversion between Qt strings and the 8-bit (ISO-8859-2) texts of the
// configuration library and the appliance. Reading and writing both go through it,
// so a text survives the round trip; writing never loses a character: a text the set
// cannot hold whole has no bytes, and its refusal names the character.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

QString from8bit(const char *text, int length = -1);
QString fromEightBit(const QByteArray &bytes);
// fromEightBit of the bytes before the first NUL.
QString fromEightBitToNul(const QByteArray &bytes);

// Why a text cannot be written in the 8-bit set: the first character the set cannot hold (one
// code point, as composed) and the characters of the text as given that stand for it (its
// base letter and marks), for a field to mark.
struct EightBitRefusal
{
    QString character;
    qsizetype position = -1;
    qsizetype length = 0;

    bool isEmpty() const { return character.isEmpty(); }
    // The character as a refusal names it: itself in quotes and its code ("ж" (U+0436)); one
    // that shows nothing, moves the text or joins the quotes (a bidi control, a combining mark,
    // an odd space) by its code alone (U+202E), so that the refusal reads as it is written.
    QString words() const;
    // Its code alone ("U+0436").
    QString code() const;
};

// A text in the appliance's 8-bit set, as its exact bytes. Only the checked conversion (of)
// makes one from a text: whatever takes this type takes no character the set changed.
class ApplianceText
{
public:
    ApplianceText() = default;

    // The text composed (Unicode NFC, so that "e" and a combining acute are the set's "é")
    // and converted; none when the set cannot hold all of it (REFUSAL, when given, says why).
    static std::optional<ApplianceText> of(const QString &text, EightBitRefusal *refusal = nullptr);

    const QByteArray &bytes() const { return data; }
    // For the configuration library's C strings.
    const char *constData() const { return data.constData(); }
    bool isEmpty() const { return data.isEmpty(); }
    // The text the bytes are, as the appliance holds it: what a window shows back.
    QString text() const { return fromEightBit(data); }

    ApplianceText &operator+=(const ApplianceText &other)
    {
        data += other.data;
        return *this;
    }
    friend ApplianceText operator+(ApplianceText a, const ApplianceText &b) { return a += b; }
    bool operator==(const ApplianceText &other) const { return data == other.data; }

private:
    explicit ApplianceText(QByteArray bytes) : data(std::move(bytes)) {}
    QByteArray data;
};

// The text as the appliance gets it (composed), for a window to show back what it sends; a
// text the set cannot hold as it is.
QString applianceForm(const QString &text);

// Whether the set holds the whole text (as composed).
bool fits8bit(const QString &text);
// Why it does not; empty when it does.
EightBitRefusal eightBitRefusal(const QString &text);
