// Indexing and filtering a generated appliance log, against wc -l and grep -c on the
// same file, in rounds that take turns with their yardsticks; the medians' ratios are the
// figures, and every round's times are shown so that an outlier is seen.
// Usage: bench_lists_index [lines] [directory] [rounds]. Fails when the counts differ.
#include "gui/lists/filereader.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/logrows.h"
#include "gui/lists/matcherroots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

// Seconds of one run and the first number the program printed.
double timed(const QString &program, const QStringList &args, qint64 *number)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    // -1 waits without a limit; the default gives up after 30 seconds, which a large file could
    // outlast. The time includes starting the process, which weighs more on a small file.
    p.waitForFinished(-1);
    const double took = t.nsecsElapsed() / 1e9;
    *number = p.readAllStandardOutput().trimmed().split(' ').first().toLongLong();
    return took;
}

// Minor and major faults of the whole process, its other threads included. The total only grows,
// so a caller takes it before and after and subtracts.
long pageFaults()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_minflt + use.ru_majflt;
}

// Takes its argument by value, so sorting leaves the caller's list in the order of the rounds for
// joined(). An even count gives the mean of the two middle values: 1, 2, 4, 9 gives 3. The list
// must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QByteArray joined(const std::vector<double> &v)
{
    QByteArray text;
    for (double x : v)
        text += QByteArray::number(x, 'f', 3) + ' ';
    return text.trimmed();
}

void waitUntil(const std::function<bool()> &done)
{
    // processEvents returns as soon as nothing is pending, so this polls rather than sleeps and
    // adds little to a measured time. It has no time limit.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200000;
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/benchXXXXXX" : QDir::tempPath() + "/benchXXXXXX");
    const QString path = dir.filePath("messages");
    {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        QByteArray block;
        for (qint64 i = 0; i < lines; ++i) {
            block += "Dec 14 02:18:" + QByteArray::number(10 + i % 50) + " fw1 smtp-proxy[" + QByteArray::number(61070 + i % 97) +
                     "." + QByteArray::number(i) + "]: " + (i % 100 == 3 ? "SMTP-999-E" : "SMTP-710-I") +
                     " message from client 192.168.1." + QByteArray::number(i % 250) + " accepted\n";
            if (block.size() > (1 << 20)) {
                out.write(block);
                block.clear();
            }
        }
        // Writes what is left below the 1 MiB mark. The end of this scope closes the file, so its
        // buffer is flushed before wc, grep and the model read it.
        out.write(block);
    }
    // At least one round, so the medians and the min_element calls never get an empty list.
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    qint64 wcLines = 0;
    qint64 grepLines = 0;
    qint64 matched = 0;
    qint64 indexed = 0;
    double bytesPerLine = 0;
    std::vector<double> wc, grep, index, filter, faults;
    for (int round = 0; round < rounds; ++round) {
        wc.push_back(timed("wc", {"-l", path}, &wcLines));
        grep.push_back(timed("grep", {"-c", "-F", "SMTP-999-E", path}, &grepLines));

        LogRowDescriptor rows;
        TIMatcherFilterRoot filters(&rows, true);
        TIMatcherMarkerRoot markers(&rows, true, QColor());
        QElapsedTimer t;
        const long faultsBefore = pageFaults();
        t.start();
        ListModelFromFile model(&rows, &markers, &filters, path, nullptr);
        waitUntil([&] { return model.isLoadDone() && model.sourceReader()->lineCount() == lines; });
        index.push_back(t.nsecsElapsed() / 1e9);
        faults.push_back(double(pageFaults() - faultsBefore));
        indexed = model.sourceReader()->lineCount();
        bytesPerLine = double(model.sourceReader()->indexBytes()) / double(lines);

        filters.appendFilterRoot();
        // An atom made with a pattern starts with the operator "Is", so this compares the whole
        // MsgID cell, while grep looks anywhere in the line. The counts can agree because the
        // generated lines hold the text nowhere else.
        filters.child(0)->insertChild(new TIMatcherAtom(&rows, LogRowDescriptor::MsgID, "SMTP-999-E"), -1, false);
        t.restart();
        filters.applyFilter();
        // Waits until the source has been read to its end with the filter on. The last condition
        // needs one match, and the first is at index 3, so the file needs at least four lines.
        waitUntil([&] {
            return model.isFilterActive() && !model.sourceReader()->hasNextLine() && model.shownLines()->lineCount() > 0;
        });
        filter.push_back(t.nsecsElapsed() / 1e9);
        matched = model.shownLines()->lineCount();
    }

    std::printf("lines %lld (wc -l %lld), matches %lld (grep -c %lld), %d rounds\n", indexed, wcLines, matched,
                grepLines, rounds);
    std::printf("index  %.3f s, wc -l %.3f s, ratio %.2f  (index: %s; wc -l: %s)\n", median(index), median(wc),
                median(index) / median(wc), joined(index).constData(), joined(wc).constData());
    std::printf("filter %.3f s, grep -c -F %.3f s, ratio %.2f  (filter: %s; grep: %s)\n", median(filter),
                median(grep), median(filter) / median(grep), joined(filter).constData(), joined(grep).constData());
    std::printf("index bytes per line %.4f, page faults of an index %.0f (fewest %.0f, most %.0f)\n", bytesPerLine,
                median(faults), *std::min_element(faults.begin(), faults.end()),
                *std::max_element(faults.begin(), faults.end()));
    return wcLines == lines && grepLines == matched ? 0 : 1;
}
