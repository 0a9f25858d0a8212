// The real way: the client's plink (putty-tools) to an OpenSSH server on 127.0.0.1 that
// this run starts inside the simulated appliance, with the run's own host and user keys.
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/puttytools.h"
#include "gui/transport/remotefile.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/sshsinglecommand.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/simulator.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectQueryAndRun();
    void consoleSessionHasTheTools();
    void plinkHoldsOnlyTheStandardDescriptors();
    void refusedPasswordEndsTheAttempt();
    void cleanupTestCase();

private:
    std::unique_ptr<ApplianceSimulator> sim;
    int port = 0;
};

// A console's session (a command in a terminal, no helper before it) finds the appliance's
// tools as the client's command sessions do. The host key is known from the test before.
void TestEndToEnd::consoleSessionHasTheTools()
{
    SSHConnectionParameters where(QStringLiteral("127.0.0.1"), QString::number(port), QString(), true);
    QProcess console;
    preparePuttyProcess(&console);
    console.start(plinkTool(), SSHConnection::plinkArguments(where, SSHConnection::TerminalMode,
                                                             QStringLiteral("command -v reporter_stats uvo; "
                                                                            "date -v +1d +%Y-%m-%d")));
    console.closeWriteChannel();
    QVERIFY(console.waitForFinished(120000));
    const QString output = QString::fromUtf8(console.readAllStandardOutput());
    QCOMPARE(console.exitCode(), 0);
    const QStringList lines = output.split(QRegularExpression("\\r?\\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(0).endsWith("/.sim/bin/reporter_stats"), qPrintable(output));
    QCOMPARE(lines.at(1), QString("/usr/local/velkor/bin/uvo"));
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d$").match(lines.at(2)).hasMatch(), qPrintable(output));
}

// A descriptor of the client's that children may inherit (as the web engine's files and
// shared memory are) stays out of plink.
void TestEndToEnd::plinkHoldsOnlyTheStandardDescriptors()
{
    QTemporaryFile marker;
    QVERIFY(marker.open());
    const QString markerPath = QFileInfo(marker.fileName()).canonicalFilePath();
    const int inheritable = ::open(QFile::encodeName(markerPath).constData(), O_RDONLY);
    QVERIFY(inheritable >= 0);
    const auto closeIt = qScopeGuard([inheritable] { ::close(inheritable); });
    const SSHConnectionParameters where(QStringLiteral("127.0.0.1"), QString::number(port), QString(), true);
    SSHConnection connection(nullptr, 5);
    connection.connectToHost(where);
    QVERIFY(QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 60000));
    QCOMPARE(connection.state, int(SSHConnection::Connected));
    // plink's own descriptors (its sockets, pipes and devices) come after 0, 1, 2: a file
    // beyond them is one of the client's.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(connection.processId());
    QStringList inherited;
    for (const QString &fd : QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char link[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds + QLatin1Char('/') + fd).constData(), link, sizeof link - 1);
        const QString target = n > 0 ? QString::fromLocal8Bit(link, n) : QString();
        if (fd.toInt() > 2 && target.startsWith(QLatin1Char('/')) && !target.startsWith(QLatin1String("/dev/")))
            inherited << fd + QStringLiteral(" -> ") + target;
    }
    QVERIFY2(inherited.isEmpty(), qPrintable(inherited.join(QLatin1Char('\n'))));
}

void TestEndToEnd::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim);
    port = sim->port();
}

void TestEndToEnd::connectQueryAndRun()
{
    sim->setCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS", "CAPA SHOWAPP_COLUMN STAT"});
    const SSHConnectionParameters where(QStringLiteral("127.0.0.1"), QString::number(port), QString(), true);

    // The first connect meets the unknown host key: the user trusts it.
    ModalAnswerer answerer(QMessageBox::Yes);
    SSHConnection connection(nullptr, 5);
    connection.connectToHost(where);
    QVERIFY(QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 60000));
    QCOMPARE(connection.state, int(SSHConnection::Connected));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains("If you trust this host, press 'Yes'."), qPrintable(answerer.texts.first()));

    SSHTaskEnBlock capabilities(QString(),
                                {"uvo -c ; if [ -f /usr/local/velkor/bin/zevci ] ; then echo 'CAPA + ZEVCI' ; fi",
                                 "hostname", "id -u"},
                                nullptr, false);
    capabilities.exec(&connection);
    QCOMPARE(capabilities.results, (QList<int>{0, 0, 0}));
    CapabilityRegistry::parseCapabilities(capabilities.subTaskOutput(0));
    QVERIFY(CapabilityRegistry::hasCapability("ZEVCI"));
    QVERIFY(CapabilityRegistry::hasCapability("CML_FILE_LOCKS"));
    QVERIFY(CapabilityRegistry::hasCapabilityValue("SHOWAPP_COLUMN", "STAT"));
    QCOMPARE(capabilities.subTaskOutput(2), QStringList{"0"});

    SSHTaskEnBlock command(QString(), QStringLiteral("printf '%s\\n' 'it'\\''s here'; (exit 6)"), nullptr, false);
    command.exec(&connection);
    QCOMPARE(command.resultCode, 6);
    QCOMPARE(command.output(), QStringList{"it's here"});
    // Output without a last line end: the line is the output, the exit code still comes.
    SSHTaskEnBlock unended(QString(), {"printf x", "printf 'y\\nz'; (exit 3)", "echo w"}, nullptr, false);
    unended.exec(&connection);
    QCOMPARE(unended.results, (QList<int>{0, 3, 0}));
    QCOMPARE(unended.subTaskOutput(0), QStringList{"x"});
    QCOMPARE(unended.subTaskOutput(1), (QStringList{"y", "z"}));
    QCOMPARE(unended.subTaskOutput(2), QStringList{"w"});
    SSHTaskEnBlock binary(QString(), QStringLiteral("printf 'a~b\\0c'"), nullptr, true);
    binary.exec(&connection);
    QCOMPARE(binary.binaryOutput(), QByteArray("a~b\0c", 5));
    QCOMPARE(connection.runCommand(QStringLiteral("fw2"), QStringLiteral("uvo status; exit 2")), 2);
    QCOMPARE(sim->commandLog(), (QStringList{"uvo -c", "fw2.sh -T bash", "uvo status"}));

    // A second connection finds the key in the cache; a single command too.
    SSHSingleCommand single(nullptr, QStringLiteral("uvo -c"), where, QString());
    single.exec();
    QCOMPARE(single.exitCode(), 0);
    QVERIFY(single.output().contains("CMLK-811-I CML_FILE_LOCKS"));
    QCOMPARE(answerer.texts.size(), 1);

    // Files through the real pscp, under a name that no shell may touch.
    const QString odd = QStringLiteral("/usr/local/velkor/conf/a b'c\"d$e *");
    const QByteArray bytes("bin~ary\0\xff\n", 10);
    sim->writeFile(odd, bytes);
    RemoteFilesManager manager(&connection);
    RemoteFile *remote = manager.file(odd);
    QVERIFY(remote);
    QCOMPARE(remote->data(), bytes);
    remote->setData(bytes + "back");
    QVERIFY(manager.commitFile(odd));
    QCOMPARE(sim->readFile(odd), bytes + "back");
    QString local = sim->home() + QStringLiteral("/downloaded");
    QVERIFY(RemoteFilesManager::download(&connection, odd, local, QString(), QString(), false, nullptr));
    QFile downloaded(local);
    QVERIFY(downloaded.open(QIODevice::ReadOnly));
    QCOMPARE(downloaded.readAll(), bytes + "back");

    connection.close(false, 0);
    QVERIFY(connection.state == SSHConnection::Failed || connection.state == SSHConnection::Closed);
}

// The server takes keys only: plink's refusal of the password ends the attempt with its
// text, well within the connection timeout.
void TestEndToEnd::refusedPasswordEndsTheAttempt()
{
    // Without the run's agent, whose key the server would take.
    const QByteArray agent = qgetenv("SSH_AUTH_SOCK");
    qunsetenv("SSH_AUTH_SOCK");
    const auto restore = qScopeGuard([&] { qputenv("SSH_AUTH_SOCK", agent); });
    ModalAnswerer answerer(QMessageBox::Yes);
    answerer.inputText = QStringLiteral("not-taken");
    SSHConnection connection(nullptr, 5);
    QSignalSpy error(&connection, &SSHConnection::connectionError);
    QElapsedTimer took;
    took.start();
    connection.connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(port), QString()), true, nullptr);
    QVERIFY(QTest::qWaitFor([&] { return connection.state != SSHConnection::Connecting; }, 30000));
    QCOMPARE(connection.state, int(SSHConnection::Failed));
    QVERIFY(took.elapsed() < 30000);
    QCOMPARE(error.size(), 1);
    QVERIFY2(error.first().at(0).toString().contains(QStringLiteral("No supported authentication methods")),
             qPrintable(error.first().at(0).toString()));
}

void TestEndToEnd::cleanupTestCase()
{
    if (!sim)
        return;
    sim->stopServer();
    sim.reset();
    // Nothing listens any more.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(!probe.waitForConnected(2000));
}

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
