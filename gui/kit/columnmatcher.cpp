/*
 * Compares a cell with a pattern under a numbered operator. Both match overloads end in
 * matchBytes; the one without lengths measures its strings with strlen, so it stops at the first
 * zero byte and needs terminated, non-null strings.
 */
#include "gui/kit/columnmatcher.h"

#include <QRegExp>

#include <cstring>
#include <string_view>

#include "runtime/qt/codec.h"

// The names stand in the order of the Operator enum, since operatorName uses the number as an
// index into them.
RegexColumnMatcher::RegexColumnMatcher(QObject *parent)
    : ColumnMatcher(parent),
      names{QStringLiteral("Is"),
            QStringLiteral("Is not"),
            QStringLiteral("Contains"),
            QStringLiteral("Does not contain"),
            QStringLiteral("Matches regex"),
            QStringLiteral("Does not match regexp"),
            QStringLiteral("Starts with"),
            QStringLiteral("Ends with")}
{
}

QString RegexColumnMatcher::operatorName(int op) const
{
    // A damaged file can carry any number.
    return op >= 0 && op < names.size() ? names.at(op) : QStringLiteral("?");
}

bool RegexColumnMatcher::match(const char *cell, int op, const char *pattern)
{
    return matchBytes(cell, qsizetype(std::strlen(cell)), op, pattern, qsizetype(std::strlen(pattern)));
}

bool RegexColumnMatcher::match(const char *cell, qsizetype cellLength, int op, const char *pattern,
                               qsizetype patternLength)
{
    return matchBytes(cell, cellLength, op, pattern, patternLength);
}

bool RegexColumnMatcher::matchBytes(const char *cell, qsizetype cellLength, int op, const char *pattern,
                                    qsizetype patternLength)
{
    // The 8-bit codec maps every byte to one character, so comparing the bytes is
    // comparing the decoded texts; only the regular expression needs the text itself.
    const std::string_view c(cell, size_t(cellLength));
    const std::string_view p(pattern, size_t(patternLength));
    switch (op) {
    case Is:
        return c == p;
    case IsNot:
        return c != p;
    case Contains:
        return c.find(p) != std::string_view::npos;
    case DoesNotContain:
        return c.find(p) == std::string_view::npos;
    case MatchesRegex:
    case DoesNotMatchRegex: {
        // indexIn looks for the expression anywhere in the cell: "b" matches "abc", and only "^b$"
        // asks for the whole text.
        const QRegExp expression(from8bit(pattern, int(patternLength)), Qt::CaseSensitive, QRegExp::RegExp);
        // An invalid expression finds nothing.
        const bool found = expression.isValid() && expression.indexIn(from8bit(cell, int(cellLength))) >= 0;
        // With an invalid expression found is false, so DoesNotMatchRegex holds for every cell.
        return op == MatchesRegex ? found : !found;
    }
    // substr stops at the cell's end, so a cell shorter than the pattern compares unequal.
    case StartsWith:
        return c.substr(0, p.size()) == p;
    case EndsWith:
        // The size test comes first: for a 2-byte cell and a 3-byte pattern the unsigned
        // subtraction would wrap and substr would throw.
        return c.size() >= p.size() && c.substr(c.size() - p.size()) == p;
    // An unknown operator matches nothing.
    default:
        return false;
    }
}
