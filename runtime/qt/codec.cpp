#include "runtime/qt/codec.h"

#include <QTextBoundaryFinder>
#include <QTextCodec>

#include <algorithm>

namespace {

QTextCodec *codec()
{
    static QTextCodec *const c = QTextCodec::codecForName("ISO-8859-2");
    return c;
}

// Below U+0300 every character is composed already and none composes with the one before
// it; the set's characters all stand there, so its texts are never changed by composing.
QString composed(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x300)
            return text.normalized(QString::NormalizationForm_C);
    return text;
}

// The bytes of a composed text, none when a character has no byte in the set.
std::optional<QByteArray> encoded(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80) {
            QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
            bytes = codec()->fromUnicode(text.constData(), int(text.size()), &state);
            if (state.invalidChars != 0)
                return std::nullopt;
            return bytes;
        }
        bytes[i] = char(c);
    }
    return bytes;
}

// The bytes of a text as composed; none for one the set cannot hold. Surrogates are no
// character of the set: a lone one would not survive composing as itself.
std::optional<QByteArray> converted(const QString &text)
{
    for (const QChar c : text)
        if (c.isSurrogate())
            return std::nullopt;
    return encoded(composed(text));
}

// The code point a refusal names: a lone surrogate by its own code.
char32_t codeOf(const QString &character)
{
    if (character.size() == 2 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.isEmpty() ? 0 : character.at(0).unicode();
}

// The first code point of a composed text that the set lacks, "" when there is none.
QString firstMissing(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        if (!converted(character))
            return character;
        i += length - 1;
    }
    return QString();
}

} // namespace

QString from8bit(const char *text, int length)
{
    if (!text)
        return QString();
    if (length < 0)
        length = static_cast<int>(qstrlen(text));
    // The codec's every call sets up a converter; plain ASCII reads the same in it.
    for (int i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return codec()->toUnicode(text, length);
    return QString::fromLatin1(text, length);
}

QString fromEightBit(const QByteArray &bytes)
{
    return from8bit(bytes.constData(), int(bytes.size()));
}

QString fromEightBitToNul(const QByteArray &bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return fromEightBit(nul < 0 ? bytes : bytes.left(nul));
}

QString EightBitRefusal::code() const
{
    return QStringLiteral("U+")
           + QString::number(codeOf(character), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString EightBitRefusal::words() const
{
    const QString hex = code();
    const char32_t code = codeOf(character);
    if (QChar::isSurrogate(code))
        return hex;
    switch (QChar::category(code)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return QStringLiteral("\"%1\" (%2)").arg(character, hex);
    default:
        return hex;
    }
}

std::optional<ApplianceText> ApplianceText::of(const QString &text, EightBitRefusal *refusal)
{
    if (std::optional<QByteArray> bytes = converted(text)) {
        if (refusal)
            *refusal = EightBitRefusal();
        return ApplianceText(std::move(*bytes));
    }
    if (refusal)
        *refusal = eightBitRefusal(text);
    return std::nullopt;
}

QString applianceForm(const QString &text)
{
    return composed(text);
}

bool fits8bit(const QString &text)
{
    return converted(text).has_value();
}

EightBitRefusal eightBitRefusal(const QString &text)
{
    if (fits8bit(text))
        return EightBitRefusal();
    // Letter by letter as the user sees them (a base and its marks), each composed.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = letters.toNextBoundary();
        if (end <= start)
            end = text.size();
        const QString letter = text.mid(start, end - start);
        const bool surrogates = std::any_of(letter.cbegin(), letter.cend(), [](QChar c) { return c.isSurrogate(); });
        const QString missing = firstMissing(surrogates ? letter : composed(letter));
        if (!missing.isEmpty())
            return EightBitRefusal{missing, start, end - start};
        start = end;
    }
    // Composing the whole text reached across letters.
    return EightBitRefusal{firstMissing(composed(text)), 0, 0};
}
