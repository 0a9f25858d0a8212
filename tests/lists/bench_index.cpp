// Indexing and filtering a generated appliance log, against wc -l and grep -c on the
// same file. Usage: bench_lists_index [lines] [directory]. Fails when the counts differ.
#include "gui/lists/filereader.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/logrows.h"
#include "gui/lists/matcherroots.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Seconds of the best of two runs and the first number the program printed.
double timed(const QString &program, const QStringList &args, qint64 *number)
{
    double best = 1e9;
    for (int run = 0; run < 2; ++run) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(program, args);
        p.waitForFinished(-1);
        best = std::min(best, t.nsecsElapsed() / 1e9);
        *number = p.readAllStandardOutput().trimmed().split(' ').first().toLongLong();
    }
    return best;
}

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char **argv)
{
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
        out.write(block);
    }
    qint64 wcLines = 0;
    qint64 grepLines = 0;
    const double wc = timed("wc", {"-l", path}, &wcLines);
    const double grep = timed("grep", {"-c", "SMTP-999-E", path}, &grepLines);

    LogRowDescriptor rows;
    TIMatcherFilterRoot filters(&rows, true);
    TIMatcherMarkerRoot markers(&rows, true, QColor());
    QElapsedTimer t;
    t.start();
    ListModelFromFile model(&rows, &markers, &filters, path, nullptr);
    waitUntil([&] { return model.isLoadDone() && model.sourceReader()->lineCount() == lines; });
    const double index = t.nsecsElapsed() / 1e9;
    const double bytesPerLine = double(model.sourceReader()->indexBytes()) / double(lines);

    filters.appendFilterRoot();
    filters.child(0)->insertChild(new TIMatcherAtom(&rows, LogRowDescriptor::MsgID, "SMTP-999-E"), -1, false);
    t.restart();
    filters.applyFilter();
    waitUntil([&] {
        return model.isFilterActive() && !model.sourceReader()->hasNextLine() && model.shownLines()->lineCount() > 0;
    });
    const double filter = t.nsecsElapsed() / 1e9;
    const qint64 matched = model.shownLines()->lineCount();

    std::printf("lines %lld (wc -l %lld), matches %lld (grep -c %lld)\n", lines, wcLines, matched, grepLines);
    std::printf("index  %.3f s, wc -l %.3f s, ratio %.2f\n", index, wc, index / wc);
    std::printf("filter %.3f s, grep -c %.3f s, ratio %.2f\n", filter, grep, filter / grep);
    std::printf("index bytes per line %.4f\n", bytesPerLine);
    return wcLines == lines && grepLines == matched ? 0 : 1;
}
