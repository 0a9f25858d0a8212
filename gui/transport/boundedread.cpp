#include "gui/transport/boundedread.h"

#include "gui/transport/shellquote.h"

namespace {

constexpr qint64 defaultPartBound = qint64(32) << 20;
constexpr qint64 defaultDocumentBound = qint64(128) << 20;
qint64 partLimit = defaultPartBound;
qint64 documentLimit = defaultDocumentBound;

QString sizeWords(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

qint64 BoundedRead::partBound() { return partLimit; }
qint64 BoundedRead::documentBound() { return documentLimit; }
qint64 BoundedRead::lineBound() { return 4096; }
void BoundedRead::setPartBound(qint64 bytes) { partLimit = bytes > 0 ? bytes : defaultPartBound; }
void BoundedRead::setDocumentBound(qint64 bytes) { documentLimit = bytes > 0 ? bytes : defaultDocumentBound; }

QString BoundedRead::command(const QString &path, qint64 bound, Mode mode)
{
    return script(path, bound, QLatin1String(notRegular), QLatin1String(tooLarge), mode);
}

QString BoundedRead::pageCommand(const QString &path, qint64 bound)
{
    // A subshell: its exit ends the read alone.
    return QStringLiteral("( ") +
           script(path, bound, shellQuote(refusal(NotRegular, path, bound)), shellQuote(refusal(TooLarge, path, bound)),
                  Text) +
           QStringLiteral(" )");
}

QString BoundedRead::script(const QString &path, qint64 bound, const QString &notRegularSaid,
                            const QString &tooLargeSaid, Mode mode)
{
    // The count before the read spares the connection a file it would refuse; the read is
    // bounded all the same, for a file that grows or changes after the count. cat (and dd)
    // end on their next write once head has had its bytes; only a real failure of cat fails.
    // dd reads in whole blocks: a file that takes reads of whole records only (the page map)
    // is counted as cat reads it.
    const QString file = shellQuotePath(path);
    const QString more = QString::number(bound + 1);
    // A text run's last line needs its line end, which the cut may have taken; the line the
    // end adds is taken away again (textLines).
    const QString end = mode == Text ? QStringLiteral("echo; ") : QString();
    return QStringLiteral("if [ -e %1 ] && [ ! -f %1 ]; then echo %2; exit 1; fi; "
                          "if [ -f %1 ] && [ \"$(dd if=%1 bs=65536 2>/dev/null | head -c %3 | wc -c)\" -gt %4 ]; "
                          "then echo %5; exit 1; fi; "
                          "cat %1 | head -c %3; velkor_read=${PIPESTATUS[0]}; %6"
                          "[ \"$velkor_read\" = 0 ] || [ \"$velkor_read\" = 141 ]")
        .arg(file, notRegularSaid, more, QString::number(bound), tooLargeSaid, end);
}

QStringList BoundedRead::textLines(QStringList lines)
{
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> BoundedRead::line(const QStringList &output, int result)
{
    const QStringList lines = textLines(output);
    if (judge(lines, result, lineBound()) != Read)
        return std::nullopt;
    return lines.join(QString());
}

QString BoundedRead::shownCommand(const QString &path) { return QStringLiteral("cat ") + shellQuotePath(path); }

BoundedRead::Outcome BoundedRead::judge(const QByteArray &output, int result, qint64 bound)
{
    if (output.size() > bound)
        return TooLarge;
    if (result == 0)
        return Read;
    const QByteArray said = output.trimmed();
    if (said == notRegular)
        return NotRegular;
    if (said == tooLarge)
        return TooLarge;
    return Failed;
}

BoundedRead::Outcome BoundedRead::judge(const QStringList &lines, int result, qint64 bound)
{
    // Each line was one byte a character, and each but the last had its line end.
    qint64 bytes = lines.isEmpty() ? 0 : lines.size() - 1;
    for (const QString &line : lines)
        bytes += line.size();
    if (bytes > bound)
        return TooLarge;
    if (result == 0)
        return Read;
    if (lines.size() == 1 && lines.first().trimmed() == QLatin1String(notRegular))
        return NotRegular;
    if (lines.size() == 1 && lines.first().trimmed() == QLatin1String(tooLarge))
        return TooLarge;
    return Failed;
}

QString BoundedRead::reason(Outcome outcome, qint64 bound)
{
    if (outcome == NotRegular)
        return QStringLiteral("is no regular file");
    if (outcome == TooLarge)
        return QStringLiteral("is larger than %1").arg(sizeWords(bound));
    return QString();
}

QString BoundedRead::refusal(Outcome outcome, const QString &path, qint64 bound)
{
    const QString why = reason(outcome, bound);
    return why.isEmpty() ? why : QStringLiteral("Not fetched: %1 %2.").arg(path, why);
}
