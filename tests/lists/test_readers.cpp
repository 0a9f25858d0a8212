// Line sources: the local reader, the appenders and the remote readers (through the fake
// plink on the simulated appliance).
#include "gui/lists/filereader.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"
#include "tests/transport/session.h"

#include <QTemporaryDir>
#include <QtTest>
#include "tests/kit/patience.h"

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}

QByteArray numbered(int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += "line " + QByteArray::number(i) + '\n';
    return data;
}

// Reads line n by its number. The result ends at the first zero byte, so the longest line that
// comes back has lineBufferSize - 1 bytes.
QByteArray row(FileReaderBase &reader, int n)
{
    char buffer[lineBufferSize];
    reader.readLine(n, buffer);
    return buffer;
}

// Takes the next line of the sequential pass and moves the pass on by one, so the order of the
// calls matters, unlike with row().
QByteArray next(FileReaderBase &reader)
{
    char buffer[lineBufferSize];
    reader.readNextLine(buffer);
    return buffer;
}

// Lets the event loop run, as the reader indexes the file in chunks from there.
bool scanned(FileReader &reader)
{
    return QTest::qWaitFor([&] { return reader.isSourceDone(); }, patience);
}

}  // namespace

// The tests use two ways of reading: readLine goes to any line through the index of block starts,
// while rewind, hasNextLine and readNextLine make one pass in order. The appenders and the remote
// readers offer the same calls over lines that arrive later.
class TestReaders : public QObject
{
    Q_OBJECT

private slots:
    void chunksAndIndex()
    {
        QTemporaryDir dir;
        FileReader reader(writeFile(dir, "a.log", numbered(2500)));
        QSignalSpy data(&reader, &FileReaderBase::dataAvilable);
        QVERIFY(scanned(reader));
        QTest::qWait(50);  // the final, empty chunk
        // 2500 lines in chunks of 500 give 5 signals. The empty chunk that finds the end sends
        // none, which is why the test waits a little before counting.
        QCOMPARE(data.count(), 5);
        QCOMPARE(reader.lineCount(), 2500);
        const QByteArray text = numbered(2500);
        // The index keeps the byte offset of every 1024th line only, so 2500 lines have three
        // starts.
        QCOMPARE(reader.blockStarts(),
                 (QList<qint64>{0, text.indexOf("line 1024\n"), text.indexOf("line 2048\n")}));
        // Random access across blocks, then the sequential pass.
        QCOMPARE(row(reader, 1023), "line 1023");
        QCOMPARE(row(reader, 1024), "line 1024");
        QCOMPARE(row(reader, 1030), "line 1030");
        QCOMPARE(reader.cachedBlockNumber(), 1);
        QCOMPARE(row(reader, 1025), "line 1025");
        QCOMPARE(row(reader, 7), "line 7");
        QCOMPARE(row(reader, 2499), "line 2499");
        reader.rewind();
        int n = 0;
        while (reader.hasNextLine())
            QCOMPARE(next(reader), "line " + QByteArray::number(n++));
        QCOMPARE(n, 2500);
        QVERIFY(reader.atEnd());
        // Progress counts up to 1000 whatever the number of lines, here 2500.
        QCOMPARE(reader.readProgress(), 1000);
    }

    void longLinesAndCarriageReturns()
    {
        QTemporaryDir dir;
        FileReader reader(writeFile(dir, "b.log", QByteArray(3000, 'x') + "\nafter\r\nlast"));
        QVERIFY(scanned(reader));
        QCOMPARE(reader.lineCount(), 3);
        // A line longer than the buffer is cut to 2047 bytes and the rest is skipped, so the
        // following line still starts in the right place, in both ways of reading.
        QCOMPARE(row(reader, 0), QByteArray(2047, 'x'));
        // Only the newline is taken off; the carriage return belongs to the line.
        QCOMPARE(row(reader, 1), "after\r");
        // Without a provider process the file counts as complete, so a last line without a newline
        // is a line too.
        QCOMPARE(row(reader, 2), "last");
        reader.rewind();
        QCOMPARE(next(reader), QByteArray(2047, 'x'));
        QCOMPARE(next(reader), "after\r");
        QCOMPARE(next(reader), "last");
    }

    void emptyAndMissingFiles()
    {
        QTemporaryDir dir;
        for (const QString &name : {writeFile(dir, "empty", {}), dir.filePath("missing")}) {
            FileReader reader(name);
            QTest::qWait(20);
            QCOMPARE(reader.lineCount(), 0);
            QVERIFY(reader.isSourceDone());
            QCOMPARE(reader.sourceProgress(), 0);
            QCOMPARE(reader.readProgress(), 1000);
            QCOMPARE(row(reader, 0), "");
        }
    }

    // A line still being written, also one longer than the buffer, is never cut in two.
    void providerHoldsBackTheLastLine()
    {
        QTemporaryDir dir;
        const QString file = writeFile(dir, "c.log", "first\n");
        QProcess provider;
        // The file name is passed as $0 of the script. It adds 3003 bytes without a newline,
        // pauses, then adds three more and ends, so the second line never gets its newline.
        provider.start("sh", {"-c", "printf abc >> \"$0\"; printf '%03000d' 0 >> \"$0\"; sleep 0.6; printf def >> \"$0\"",
                              file});
        QVERIFY(provider.waitForStarted());
        FileReader reader(file, nullptr, &provider);
        QTimer poll;
        connect(&poll, &QTimer::timeout, &reader, &FileReader::scanChunkOfInternalReader);
        // The scan after the provider has ended is the one that may count the unended line.
        connect(&provider, &QProcess::finished, &reader, &FileReader::scanChunkOfInternalReader);
        poll.start(50);
        QTest::qWait(300);
        // Looked at during the pause of 0.6 s: the second line is longer than the buffer by now,
        // but isn't counted while the provider runs.
        QCOMPARE(reader.lineCount(), 1);
        QVERIFY(QTest::qWaitFor([&] { return reader.lineCount() == 2; }, patience));
        QCOMPARE(provider.state(), QProcess::NotRunning);
        const QByteArray last = row(reader, 1);
        QVERIFY(last.startsWith("abc000"));
        QCOMPARE(last.size(), 2047);
        QTest::qWait(120);
        // Two further polls or so have passed, and the unended line hasn't been counted again.
        QCOMPARE(reader.lineCount(), 2);
    }

    void abortEndsThePassWhereScanningStopped()
    {
        QTemporaryDir dir;
        FileReader reader(writeFile(dir, "d.log", numbered(1200)));
        // The abort comes from within the signal of the first chunk, so exactly 500 of the 1200
        // lines have been indexed.
        connect(&reader, &FileReaderBase::dataAvilable, &reader, &FileReaderBase::abortLoad);
        reader.scanChunkOfInternalReader();
        QCOMPARE(reader.lineCount(), 500);
        QVERIFY(reader.isSourceDone());
        QTest::qWait(50);
        // A scan that was still due must not add lines after the abort.
        QCOMPARE(reader.lineCount(), 500);
        reader.rewind();
        while (reader.hasNextLine())
            next(reader);
        // The pass ends at the last indexed line, although the file goes on.
        QCOMPARE(reader.nextLineNumber(), 500);
        QVERIFY(reader.atEnd());
    }

    // The filter's quick pass stops right before each line that holds the needle, or at the
    // limit, whatever the line lengths and wherever the reads of the file begin and end:
    // needles across the borders of the reads, in a line longer than a read, in the last
    // line without its newline.
    void skippingToTheNeedle()
    {
        // Meant to equal the size in which the reader reads the file. If that changes, this has to
        // change too, or the needles no longer lie across the borders.
        constexpr qsizetype read = 256 * 1024;
        for (const QByteArray &needle : {QByteArray("NEEDLE-7"), QByteArray("Q")}) {
            QByteArray text;
            // A fixed seed, so a failure can be repeated. The shift below drops the low bits,
            // which repeat quickly in this kind of generator.
            quint32 seed = 7;
            auto random = [&seed](int below) {
                seed = seed * 1103515245u + 12345u;
                return int((seed >> 8) % unsigned(below));
            };
            // Only small letters, while both needles have capitals, so no needle comes about by
            // chance.
            auto filler = [&](int length) {
                QByteArray line;
                for (int i = 0; i < length; ++i)
                    line += char('a' + random(26));
                return line;
            };
            for (int border = 1; border <= 3; ++border) {
                // A line adds at most 299 + 8 + 1 = 308 bytes, so stopping 400 short of the border
                // leaves at least 93 for the filler before the needle that straddles it.
                while (text.size() < border * read - 400) {
                    QByteArray line = filler(random(300));
                    if (random(9) == 0)
                        line.insert(random(int(line.size()) + 1), needle);
                    text += line + '\n';
                }
                // A line whose needle straddles the border of a read, ...
                text += filler(int(border * read - text.size() - needle.size() / 2)) + needle + filler(20) + '\n';
                text += '\n';
            }
            // ... one longer than a read with the needle at its end, and the last one unended.
            text += filler(int(read + 1000)) + needle + '\n' + filler(40) + '\n' + filler(5) + needle;
            // The text doesn't end in a newline, so the split gives no empty piece at the end and
            // the number of pieces equals the line count.
            const QList<QByteArray> lines = text.split('\n');

            QTemporaryDir dir;
            FileReader reader(writeFile(dir, "n.log", text));
            QVERIFY(scanned(reader));
            QCOMPARE(reader.lineCount(), lines.size());
            // With the large step the needle nearly always ends a skip; with 3 the limit does so
            // time and again.
            for (const int step : {20000, 3}) {
                reader.rewind();
                int hits = 0;
                while (reader.hasNextLine()) {
                    const int before = reader.nextLineNumber();
                    const int limit = std::min(reader.lineCount(), before + step);
                    int want = before;
                    while (want < limit && !lines[want].contains(needle))
                        ++want;
                    // Returns how many lines were passed over. The line with the needle itself
                    // isn't consumed, so the next read returns it.
                    QCOMPARE(reader.skipLinesWithout(needle, limit), want - before);
                    QCOMPARE(reader.nextLineNumber(), want);
                    if (!reader.hasNextLine())
                        break;
                    const QByteArray line = next(reader);
                    // The line read is cut to the buffer but the search isn't: a needle at the end
                    // of a line longer than 256 KB is found, though the text returned doesn't show
                    // it.
                    QCOMPARE(line, lines[want].left(lineBufferSize - 1));
                    hits += lines[want].contains(needle);
                }
                // No line with a needle was jumped over, and none was stopped at twice.
                QCOMPARE(hits, int(std::count_if(lines.begin(), lines.end(),
                                                 [&](const QByteArray &l) { return l.contains(needle); })));
                QVERIFY(reader.atEnd());
            }
        }
    }

    void memoryAppenderCap()
    {
        FileAppender appender(3, nullptr);
        appender.append("a");
        appender.append("b");
        QCOMPARE(next(appender), "a");
        QCOMPARE(next(appender), "b");
        appender.append("c");
        appender.append("d");
        QCOMPARE(appender.lineCount(), 3);
        // The fourth line pushes out "a", so all numbers drop by one. The position moves from 2 to
        // 1 with them, and the next line read is still "c".
        QCOMPARE(appender.nextLineNumber(), 1);
        QCOMPARE(next(appender), "c");
        QCOMPARE(row(appender, 0), "b");
        QCOMPARE(row(appender, 2), "d");
        QVERIFY(!appender.atEnd());
        // Lines may always be added, so the source isn't done.
        QVERIFY(!appender.isSourceDone());

        FileAppender none(0, nullptr);
        none.append("x");
        QCOMPARE(none.lineCount(), 0);
    }

    void memoryAppenderTrimming()
    {
        FileAppender appender(10, nullptr);
        // The type of the argument decides: a QByteArray loses the white space at both ends, a
        // plain C string and a list of strings keep theirs.
        appender.append(QByteArray("  word  \r\n"));
        appender.append("  kept  ");
        appender.append(QStringList{"  list  "});
        QCOMPARE(row(appender, 0), "word");
        QCOMPARE(row(appender, 1), "  kept  ");
        QCOMPARE(row(appender, 2), "  list  ");
    }

    void fileAppenderIndexesAfterFlush()
    {
        FileAppender appender(nullptr);
        const QString name = appender.fileName();
        QVERIFY(QFile::exists(name));
        // One line more than a block of 1024, so that a second block start has to be recorded.
        for (int i = 0; i < 1025; ++i)
            appender.append(QByteArray("row " + QByteArray::number(i)).constData());
        QCOMPARE(appender.lineCount(), 1025);
        QCOMPARE(appender.blockStarts().size(), 2);
        // The lines are counted as they are appended, but read back from the file, so they must be
        // written out first.
        appender.flush();
        QCOMPARE(row(appender, 1024), "row 1024");
        appender.rewind();
        QCOMPARE(next(appender), "row 0");
        appender.clear();
        QCOMPARE(appender.lineCount(), 0);
        appender.append("again");
        appender.flush();
        QCOMPARE(row(appender, 0), "again");
        const QString second = appender.fileName();
        // Clearing moves on to a file with another name and removes the old one, so a name fetched
        // before clear() is no longer valid.
        QVERIFY(!QFile::exists(name));
        QVERIFY(QFile::exists(second));
        // Made with new, so that the test can destroy it at a chosen point and see its file go
        // with it.
        auto *gone = new FileAppender(nullptr);
        const QString path = gone->fileName();
        QVERIFY(QFile::exists(path));
        delete gone;
        QVERIFY(!QFile::exists(path));
    }

    void sshReaderKeepsTheLastLine()
    {
        QString why;
        if (!canRunAppliance(&why))
            QSKIP(qPrintable(why));
        ApplianceSimulator sim;
        SSHConnection connection(nullptr, 5);
        connection.connectToHost(SSHConnectionParameters("fw1", QString(), QString(), false));
        // The pause splits the last line into two pieces, and it has no newline. It has to come
        // out as one line, "abcdef", once the command has ended.
        FileReaderSSH reader("printf 'one\\n'; printf abc; sleep 0.4; printf def", nullptr);
        QVERIFY(!reader.isSourceDone());
        QCOMPARE(reader.loadProgress(), 0);
        reader.runTask(&connection);
        QVERIFY(QTest::qWaitFor([&] { return reader.isSourceDone(); }, patience));
        QCOMPARE(reader.loadProgress(), 1000);
        QCOMPARE(reader.lineCount(), 2);
        QCOMPARE(row(reader, 0), "one");
        QCOMPARE(row(reader, 1), "abcdef");
    }

    void enBlockReaderReplacesAllLines()
    {
        SKIP_WITHOUT_APPLIANCE();
        Session s;
        QVERIFY(s.open());
        // A run that exits with an error still answers: its lines replace the old ones.
        FileReaderSSHTaskEnBlock reader("seq 0 4999; false", QString(), 2000, nullptr);
        QSignalSpy done(&reader, &FileReaderSSHTaskEnBlock::done);
        // An old line that has already been read puts the position at 1; the checks below show
        // that both the line and the position are gone after the run.
        reader.append(QStringList{"old"});
        next(reader);
        reader.runTask(&s.connection);
        QVERIFY(done.wait(patience));
        QCOMPARE(done.count(), 1);
        QCOMPARE(reader.lineCount(), 2000);
        // Of 0 to 4999 the cap keeps the last 2000, which begin with 3000.
        QCOMPARE(row(reader, 0), "3000");
        QCOMPARE(reader.nextLineNumber(), 0);
        QVERIFY(reader.isBlockSource());
    }
};

QTEST_MAIN(TestReaders)
#include "test_readers.moc"
