#include "gui/transport/shellquote.h"

#include <QRegularExpression>

QString shellEscapeQuotes(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return escaped;
}

QString shellQuote(const QString &text)
{
    return QLatin1Char('\'') + shellEscapeQuotes(text) + QLatin1Char('\'');
}

bool isValidNodeName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_.-]+\\z"));
    return pattern.match(name).hasMatch();
}
