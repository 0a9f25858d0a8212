#include "gui/transport/boundedread.h"

#include "gui/transport/shellquote.h"

#include <QRegularExpression>

namespace {

constexpr qint64 defaultPartBound = qint64(32) << 20;
constexpr qint64 defaultDocumentBound = qint64(128) << 20;
constexpr int defaultPageParts = 256;
constexpr qint64 defaultPageBound = qint64(64) << 20;
qint64 partLimit = defaultPartBound;
qint64 documentLimit = defaultDocumentBound;
int pagePartsLimit = defaultPageParts;
qint64 pageLimit = defaultPageBound;

} // namespace

QString BoundedRead::sizeWords(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return QStringLiteral("%1 MiB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

qint64 BoundedRead::partBound() { return partLimit; }
qint64 BoundedRead::documentBound() { return documentLimit; }
qint64 BoundedRead::lineBound() { return 4096; }
qint64 BoundedRead::stateBound() { return qint64(1) << 20; }
void BoundedRead::setPartBound(qint64 bytes) { partLimit = bytes > 0 ? bytes : defaultPartBound; }
void BoundedRead::setDocumentBound(qint64 bytes) { documentLimit = bytes > 0 ? bytes : defaultDocumentBound; }
int BoundedRead::pagePartsBound() { return pagePartsLimit; }
qint64 BoundedRead::pageBound() { return pageLimit; }
void BoundedRead::setPageBounds(int parts, qint64 bytes)
{
    pagePartsLimit = parts > 0 ? parts : defaultPageParts;
    pageLimit = bytes > 0 ? bytes : defaultPageBound;
}

int BoundedRead::timeBound() { return 30; }

// Run as "perl -e READER -- PATH BOUND MODE NOT-REGULAR TOO-LARGE TOO-SLOW": the file opened
// once, without waiting (a FIFO or a device opens at once), and read only when what was
// opened is a regular file. Counted first, to the bound, in whole blocks (a file of whole
// records only, the page map, reads so) and only then read again from its start and sent,
// at most BOUND + 1 bytes of it; a refusal prints its word, before anything else (on the
// error output for a log, MODE 2), and exits 1; a failure exits 2. The open and every read
// wait TIME seconds at most; a text run (MODE 1) ends with a line end.
const QString &BoundedRead::reader()
{
    static const QString text = QStringLiteral(
        "use Fcntl; ($f, $b, $t, @w) = @ARGV; "
        "sub refuse { print { $t =~ /^[01]$/ ? *STDOUT : *STDERR } \"$w[$_[0]]\\n\"; exit 1 } $SIG{ALRM} = sub { refuse(2) }; "
        "alarm %1; sysopen(F, $f, O_RDONLY | O_NONBLOCK | O_NOCTTY) or exit 2; alarm 0; -f F or refuse(0); "
        "if ($t =~ /^f([0-9]+)$/) { fcntl(F, F_SETFL, 0) or exit 2; open(STDIN, \"<&F\") or exit 2; "
        "exec(\"tail\", \"-f\", \"-n\", $1); exit 2 } "
        "$e = $t eq \"h\" ? $b : $b + 1; "
        "for ($p = $t eq \"h\" ? 1 : 0; $p < 2; $p++) { $n = 0; while ($n < ($p ? $e : $b + 1)) { "
        "alarm %1; $r = sysread(F, $d, 65536); alarm 0; defined $r or exit 2; $r or last; "
        "if ($p) { $d = substr($d, 0, $e - $n); defined syswrite(STDOUT, $d) or exit 2 } $n += length $d } "
        "$p or $n <= $b or refuse(1); $p or sysseek(F, 0, 0) or exit 2 } "
        "print \"\\n\" if $t =~ /^[1h]$/; exit 0")
        .arg(timeBound());
    return text;
}

QStringList BoundedRead::sentences(const QString &path, qint64 bound)
{
    return {refusal(NotRegular, path, bound), refusal(TooLarge, path, bound), refusal(TooSlow, path, bound),
            refusal(Absent, path, bound)};
}

QString BoundedRead::followCommand(const QString &path, int lines)
{
    return script(path, 0, sentences(path, 0), Text, QStringLiteral("f") + QString::number(qMax(lines, 0)));
}

QString BoundedRead::headCommand(const QString &path, qint64 bytes)
{
    return script(path, bytes,
                  {QLatin1String(notRegular), QLatin1String(tooLarge), QLatin1String(tooSlow), QLatin1String(absent)},
                  Text, QStringLiteral("h"));
}

QString BoundedRead::command(const QString &path, qint64 bound, Mode mode)
{
    if (mode == Log)
        return script(path, bound, sentences(path, bound), Log);
    return script(path, bound,
                  {QLatin1String(notRegular), QLatin1String(tooLarge), QLatin1String(tooSlow), QLatin1String(absent)},
                  mode);
}

QString BoundedRead::pageCommand(const QString &path, qint64 bound)
{
    // A subshell: its exit ends the read alone.
    return QStringLiteral("( ") + script(path, bound, sentences(path, bound), Text) + QStringLiteral(" )");
}

QString BoundedRead::script(const QString &path, qint64 bound, const QStringList &said, Mode mode, const QString &own)
{
    // The kind and the size as stat tells them spare the open of a device and the connection
    // a file it would refuse; the reader checks again what it opened, for a name that
    // changes after them.
    const QString file = shellQuotePath(path);
    QStringList words;
    for (const QString &word : said)
        words << shellQuote(word);
    const QString absentSaid = words.takeLast();
    const QString to = mode == Log ? QStringLiteral(" >&2") : QString();
    // A follow or a head has no size to check.
    const QString count = !own.isEmpty() ? QString()
                                      : QStringLiteral("velkor_size=$(stat -L -f %z %1) || exit 2; "
                                                       "if [ \"$velkor_size\" -gt %2 ]; then echo %3%4; exit 1; fi; ")
                                            .arg(file, QString::number(bound), words.at(1), to);
    const QString how = !own.isEmpty() ? own : QString::number(mode == Text ? 1 : mode == Log ? 2 : 0);
    return QStringLiteral("if [ ! -e %1 ]; then echo %7%8; exit 1; fi; "
                          "if [ ! -f %1 ]; then echo %2%8; exit 1; fi; "
                          "%9perl -e %3 -- %1 %4 %5 %6")
        .arg(file, words.at(0), shellQuote(reader()), QString::number(bound), how, words.join(QLatin1Char(' ')),
             absentSaid, to, count);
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

QString BoundedRead::shown(const QString &line)
{
    // One quoted word (shellQuote's form) of the path, the same word again where the reader
    // is given it with its bound and mode, and the reader's other words after it.
    static const QString word = QStringLiteral("('(?:[^']|'\\\\'')*')");
    static const QRegularExpression read(
        QStringLiteral("if \\[ ! -e %1 \\]; then echo .*?perl -e %2 -- \\1 ([0-9]+) (f?[0-9]+|h)(?: %3){3}")
            .arg(word, QRegularExpression::escape(shellQuote(reader())), word));
    QString text = line;
    for (QRegularExpressionMatch match = read.match(text); match.hasMatch(); match = read.match(text)) {
        const QString path = match.captured(1);
        const QString how = match.captured(3);
        const QString as = how.startsWith(QLatin1Char('f'))
                               ? QStringLiteral("tail -f -n %1 %2").arg(how.mid(1), path)
                           : how == QLatin1String("h") ? QStringLiteral("head -c %1 %2").arg(match.captured(2), path)
                                                       : QStringLiteral("cat ") + path;
        text.replace(match.capturedStart(), match.capturedLength(), as);
    }
    return text;
}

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
    if (said == tooSlow)
        return TooSlow;
    if (said == absent)
        return Absent;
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
    if (lines.size() == 1 && lines.first().trimmed() == QLatin1String(tooSlow))
        return TooSlow;
    if (lines.size() == 1 && lines.first().trimmed() == QLatin1String(absent))
        return Absent;
    return Failed;
}

QString BoundedRead::reason(Outcome outcome, qint64 bound)
{
    if (outcome == NotRegular)
        return QStringLiteral("is no regular file");
    if (outcome == TooLarge)
        return QStringLiteral("is larger than %1").arg(sizeWords(bound));
    if (outcome == TooSlow)
        return QStringLiteral("gave nothing for %1 seconds").arg(timeBound());
    if (outcome == Absent)
        return QStringLiteral("is not there");
    return QString();
}

QString BoundedRead::refusal(Outcome outcome, const QString &path, qint64 bound)
{
    const QString why = reason(outcome, bound);
    return why.isEmpty() ? why : QStringLiteral("Not fetched: %1 %2.").arg(path, why);
}
