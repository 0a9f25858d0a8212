// The connection mode of the program, the real way: "-c -p PORT 127.0.0.1" through the
// real plink to an OpenSSH server on 127.0.0.1 whose sessions run in the simulated
// appliance; a launcher stand-in here takes the process's key-use messages.
#include "gui/transport/keyuse.h"
#include "platform/windowmessage.h"
#include "tests/appliance/simulator.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestConnectionMode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensProbesAndEnds();
    void refusedConnectionEndsWithTheBox();
    void hiddenLauncherSaysNothingOfTheTray();

private:
    struct Run
    {
        int code = -1;
        QStringList out;
    };
    Run run(const QStringList &arguments);

    QTemporaryDir temporary;
    std::unique_ptr<ApplianceSimulator> sim;
    WindowMessageReceiver *launcher = nullptr;
    QList<QByteArray> keyUses;
};

void TestConnectionMode::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim);
    // The program's temporary files, and the window messages' directory where the runtime
    // directory is too deep for a socket's path, go into a directory of the test's own.
    QVERIFY(temporary.isValid());
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    setInstanceVersionTag(VELKOR_VERSION_TAG);
    launcher = new WindowMessageReceiver(instanceWindowName(), this);
    QVERIFY2(launcher->listen(), qPrintable(launcher->errorString()));
    connect(launcher, &WindowMessageReceiver::copyDataReceived, this,
            [this](quint32, const QByteArray &b) { keyUses.append(b); });
}

void TestConnectionMode::cleanupTestCase()
{
    // Its socket goes before the directory that holds it.
    delete launcher;
    launcher = nullptr;
}

TestConnectionMode::Run TestConnectionMode::run(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(ADMIN_HOST), arguments);
    Run r;
    if (!process.waitForStarted(20000))
        return r;
    // The launcher stand-in answers in this loop while the program runs.
    (void)QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return r;
}

void TestConnectionMode::opensProbesAndEnds()
{
    sim->setCapabilities({"CAPA SHOWAPP_COLUMN TAGS STAT"});
    const QString port = QString::number(sim->port());
    const Run r = run({"-c", "-k", sim->userKey(), "-p", port, "127.0.0.1"});
    QCOMPARE(r.code, 0);
    // The first connect meets the unknown host key, which the user trusts.
    const QStringList boxes = r.out.filter(QRegularExpression("^BOX "));
    QVERIFY2(boxes.size() == 1, qPrintable(boxes.join("\n")));
    QVERIFY2(boxes.first().contains("If you trust this host, press 'Yes'."), qPrintable(boxes.first()));
    QVERIFY(r.out.contains("WINDOW Velkor GUI (127.0.0.1:" + port + ")"));
    QVERIFY2(r.out.contains("ITEM fw1 (4.2.1)|firewall-root"), qPrintable(r.out.join('\n')));
    QVERIFY(r.out.contains("CONFIGURATION Edit Velkor &configuration"));
    const QStringList log = sim->commandLog();
    QVERIFY2(log.contains("uvo -c") && log.contains("service zidur enabled"), qPrintable(log.join('\n')));
    // The process reported the key's use and, at its end, that it no longer uses it.
    QTRY_VERIFY(keyUses.size() >= 2);
    // Its temporary files went with it; the window messages' directory is the launcher's.
    QStringList left = QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeOne(QFileInfo(windowmessage::privateDirectory()).fileName());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

void TestConnectionMode::refusedConnectionEndsWithTheBox()
{
    // A port where nothing listens.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    const Run r = run({"-c", "-k", sim->userKey(), "-p", port, "127.0.0.1"});
    QCOMPARE(r.code, 0);
    const QStringList boxes = r.out.filter(QRegularExpression("^BOX "));
    QVERIFY2(boxes.size() == 1, qPrintable(boxes.join("\n")));
    QVERIFY2(boxes.first().startsWith("BOX Velkor GUI|Cannot connect to Velkor 127.0.0.1:" + port
                                      + ". Possible reason is:\\n"),
             qPrintable(boxes.first()));
    QVERIFY(r.out.filter(QRegularExpression("^WINDOW ")).isEmpty());
}

// A connection process without a launcher starts a hidden one, which writes into the same
// terminal: a launcher nobody sees has nothing to say about its tray.
void TestConnectionMode::hiddenLauncherSaysNothingOfTheTray()
{
    delete launcher;
    launcher = nullptr;
    QProcess hidden;
    hidden.start(QStringLiteral(ADMIN_HOST), {"--hidden"});
    QVERIFY(hidden.waitForStarted(20000));
    const bool up = QTest::qWaitFor(
        [&] { return windowmessage::findWindow(instanceWindowName()) || hidden.state() == QProcess::NotRunning; },
        120000);
    const bool listening = windowmessage::findWindow(instanceWindowName());
    hidden.terminate();
    if (!hidden.waitForFinished(30000)) {
        hidden.kill();
        hidden.waitForFinished();
    }
    const QString errors = QString::fromLocal8Bit(hidden.readAllStandardError());
    // A child the launcher was starting when it ended holds the launcher's socket until it
    // runs its own program.
    QVERIFY(QTest::qWaitFor([] { return !windowmessage::findWindow(instanceWindowName()); }, 120000));
    launcher = new WindowMessageReceiver(instanceWindowName(), this);
    QVERIFY2(launcher->listen(), qPrintable(launcher->errorString()));
    QVERIFY(up && listening);
    QVERIFY2(!errors.contains("system tray"), qPrintable(errors));
}

QTEST_MAIN(TestConnectionMode)
#include "test_connectionmode.moc"
