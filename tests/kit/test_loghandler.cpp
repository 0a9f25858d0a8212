/*
 * Checks two independent outputs of the log sink, the captured list and the debug log file, which
 * have thresholds of their own. Messages come either straight through feed() or through the
 * library's logmsg and log_text, which call the sink only up to the level registered with them.
 * The log file is chosen as a user would, by answering the modal dialogs of configureDebugLog.
 * LogHandler is used through static calls, so its state outlives a test: init() stops and empties
 * the capture, and tests that open a log file end by choosing "Off".
 */
#include "modal.h"

#include "gui/kit/loghandler.h"
#include "runtime/ident.h"
#include "runtime/log.h"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Feeds one message the way the library does: the byte after the text is not a zero.
void feed(const QByteArray &text)
{
    // The tail shows up in the captured text or the file if the sink reads beyond the given
    // length.
    const QByteArray buffer = text + "#garbage";
    LogHandler::logSink(buffer.constData(), unsigned(text.size()));
}

// Runs the debug log dialog: picks `level`, then answers the file question with `file`
// (an empty name cancels it).
void chooseLevel(const QString &level, const QString &file = QString())
{
    // Handlers are queued before the step that opens their dialog, as that step blocks until the
    // dialog is closed. For "Off" no file handler is queued, since no file is asked for.
    onNextModal<QInputDialog>([=](QInputDialog *dialog) {
        dialog->setTextValue(level);
        if (level != "Off")
            onNextModal<QFileDialog>([=](QFileDialog *files) {
                if (file.isEmpty()) {
                    files->reject();
                    return;
                }
                if (QFile::exists(file)) // the dialog asks before overwriting
                    onNextModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
                files->selectFile(file);
                // QFileDialog declares accept() protected; through the base class it can be
                // called, and the virtual call still runs the file dialog's own version.
                static_cast<QDialog *>(files)->accept();
            });
        dialog->accept();
    });
    LogHandler::configureDebugLog(nullptr);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened distinct from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestLogHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // What the program set-up records before the library logs anything.
        std::strcpy(prog_name, "kit_loghandler");
    }

    void init()
    {
        // This does not put the threshold back: with false the level argument is ignored, so a
        // test that depends on the threshold sets it itself.
        LogHandler::setCapture(false, 4);
        LogHandler::clearCaptured();
    }

    void sinkCapturesUpToTheThreshold_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("captured");
        // Only the outer blanks go; the two after the code stay.
        QTest::newRow("error, trimmed") << QByteArray("CMLT-500-E  bad value  ") << 4 << "CMLT-500-E  bad value";
        QTest::newRow("debug not at 4") << QByteArray("CMLT-900-D trace") << 4 << QString();
        QTest::newRow("notice at 5") << QByteArray("CMLS-715-N note") << 5 << "CMLS-715-N note";
        QTest::newRow("K shares 5") << QByteArray("SLOG-720-K set") << 4 << QString();
        // The severity letter is the tenth character, at index 9. With 9 characters there is none,
        // and the byte found there would be the "#" added by feed().
        QTest::newRow("exactly 9 characters") << QByteArray("CMLT-500-") << 9 << QString();
        QTest::newRow("10 characters") << QByteArray("CMLT-500-E") << 4 << "CMLT-500-E";
        QTest::newRow("unknown letter") << QByteArray("CMLT-500-Z odd") << 9 << QString();
        // The bytes b1 and e6 are these two letters in ISO 8859-2 and are not valid UTF-8, so the
        // row fails if the sink decodes the text as UTF-8.
        QTest::newRow("8-bit text") << QByteArray("CMLT-500-E \xb1\xe6") << 4 << QString::fromUtf8("CMLT-500-E ąć");
    }
    void sinkCapturesUpToTheThreshold()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, level);
        QFETCH(QString, captured);
        LogHandler::setCapture(true, level);
        feed(text);
        // A null string in the row stands for no captured message at all, not for an empty one.
        QCOMPARE(LogHandler::capturedMessages(), captured.isNull() ? QStringList() : QStringList{captured});
    }

    void thresholdsAndCaptureCycles()
    {
        // A level below 4 is raised to 4, and setting the level also switches on the capture that
        // init() had stopped.
        LogHandler::setCaptureLevel(2);
        QCOMPARE(LogHandler::captureLevel(), 4);
        QVERIFY(LogHandler::isCapturing());
        LogHandler::setCapture(true, 0);
        QCOMPARE(LogHandler::captureLevel(), 4);
        LogHandler::setCapture(true, 6);
        feed("CMLT-500-E kept");
        // Stopping keeps both the level 6 and the messages, so they can be read afterwards.
        LogHandler::setCapture(false, 9);
        QCOMPARE(LogHandler::captureLevel(), 6);
        QCOMPARE(LogHandler::capturedMessages(), QStringList{"CMLT-500-E kept"});
        feed("CMLT-500-E while off");
        QCOMPARE(LogHandler::capturedMessages().size(), 1);
        // Resuming adds to the kept list, which makes two messages; setCapture(true) below clears
        // it instead.
        LogHandler::resumeCapture();
        feed("CMLT-500-E resumed");
        LogHandler::suspendCapture();
        QCOMPARE(LogHandler::capturedMessages().size(), 2);
        LogHandler::setCapture(true, 4); // a new cycle starts empty
        QVERIFY(LogHandler::capturedMessages().isEmpty());
    }

    void libraryMessagesReachTheSink()
    {
        LogHandler::setCapture(true, 4);
        logmsg(0, "CMLT-512-E %s(): Value %s invalid  ", "check", "x");
        logmsg(0, "CMLT-912-D %s(): not wanted", "check");
        LogHandler::setCapture(false, 4);
        QCOMPARE(LogHandler::capturedMessages(), QStringList{"CMLT-512-E check(): Value x invalid"});
    }

    void logFileGetsOneLinePerMessage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("gui.log");
        {
            QFile old(path); // an existing, readable file is truncated and closed to others
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents\n");
            old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        }
        chooseLevel("Debug", path);
        QCOMPARE(LogHandler::fileLevel(), 7);
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
        // The old file was readable by others (0604), so creating the new log with a strict mode
        // would not be enough: the mode of an existing file has to be changed too.
        QCOMPARE(st.st_mode & 0777, 0600u);

        LogHandler::setCapture(true, 4);
        feed("CMLT-500-E  spaced  ");
        feed("CMLT-900-D debug");
        feed("CMLT-900-T too detailed");
        feed("CFGR-701-D readstrcfg(): Opening configuration string:");
        feed("CFGR-701-D > snmp { community \"secret\"; }");
        // At file level 7 the E and D messages are written and T is not, with blanks kept as they
        // came. The capture at 4 takes only the E message and trims it. Both CFGR-701-D messages
        // are left out, the heading as well as the text, because a configuration can hold
        // passwords and communities.
        QCOMPARE(contents(path), QByteArray("CMLT-500-E  spaced  \nCMLT-900-D debug\n"));
        QCOMPARE(LogHandler::capturedMessages(), QStringList{"CMLT-500-E  spaced"});

        // Through the library: the text of readstrcfg never reaches the file.
        logmsg(0, "CMLT-901-D %s(): from the library", "walk");
        log_text("CFGR-701-D", "system s {\n  password \"secret\";\n}");
        // Ending with the walk() line shows that log_text added nothing after it, not even a part
        // of its several lines.
        QVERIFY(contents(path).endsWith("CMLT-901-D walk(): from the library\n"));
        QVERIFY(!contents(path).contains("secret"));

        chooseLevel("Off");
        QCOMPARE(LogHandler::fileLevel(), -1);
        feed("CMLT-500-E after off");
        QVERIFY(!contents(path).contains("after off"));
    }

    void fileLevelRegisteredOnlyAtTheNextCapture()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("full.log");
        LogHandler::setCapture(true, 4);
        chooseLevel("Full", path);
        logmsg(0, "CMLT-902-D %s(): before", "x"); // the library still calls at level 4
        // Capturing again registers a level that takes the file into account, so the next D
        // message gets through to the file. The capture threshold itself is still 4.
        LogHandler::setCapture(true, 4);
        logmsg(0, "CMLT-903-D %s(): after", "x");
        QCOMPARE(contents(path), QByteArray("CMLT-903-D x(): after\n"));

        // A new choice closes the file; cancelling the name leaves none open.
        chooseLevel("Trace", QString());
        // Cancelling the file name still leaves the chosen level 9 set, but with no file open the
        // next message is written nowhere.
        QCOMPARE(LogHandler::fileLevel(), 9);
        feed("CMLT-500-E nowhere");
        QCOMPARE(contents(path), QByteArray("CMLT-903-D x(): after\n"));
        chooseLevel("Off");
    }

    void unopenableFileIsReportedAndAskedAgain()
    {
        QTemporaryDir dir;
        bool reported = false;
        onNextModal<QInputDialog>([&](QInputDialog *dialog) {
            dialog->setTextValue("Debug");
            onNextModal<QFileDialog>([&](QFileDialog *files) {
                // The parent folders do not exist, so opening fails with ENOENT, and no overwrite
                // question comes up.
                files->selectFile(dir.filePath("missing/dir/x.log"));
                static_cast<QDialog *>(files)->accept();
                // This can be queued after accept(), unlike the overwrite question in chooseLevel:
                // the error box opens only when the file dialog has closed and configureDebugLog
                // has tried the file.
                onNextModal<QMessageBox>([&](QMessageBox *box) {
                    // With the reason.
                    reported = box->text().startsWith("Cannot open log file for writing\n\nFile '")
                               && box->text().endsWith(QString::fromLocal8Bit(strerror(ENOENT)))
                               && box->windowTitle() == "Velkor GUI";
                    onNextModal<QFileDialog>([](QFileDialog *again) { again->reject(); });
                    box->accept();
                });
            });
            dialog->accept();
        });
        LogHandler::configureDebugLog(nullptr);
        // The flag stays false if the box never came or its text or title differed. The handlers
        // may set it by reference because configureDebugLog returns only after the last dialog is
        // answered.
        QVERIFY(reported);
        // Giving up after a failed open switches file logging off, unlike the cancel of the first
        // file question in the test above, which keeps the level.
        QCOMPARE(LogHandler::fileLevel(), -1);
    }
};

QTEST_MAIN(TestLogHandler)
#include "test_loghandler.moc"
