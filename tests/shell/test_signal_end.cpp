// The client ended by a signal it catches ends as at a close, the program started as a
// process against the simulated appliance reached the real way (plink to an OpenSSH server
// on 127.0.0.1): the editor gives the configuration's lock back, and no plink of a log's
// download is left, also after a SIGKILL.
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString conf = QStringLiteral("/usr/local/velkor/conf/velkor.cml");
const QString remoteLog = QStringLiteral("/home/_zidur/messages");
const QString checkIn = QStringLiteral("cml -s -f ") + conf;

// The children of PID whose command is NAME.
QList<pid_t> childrenNamed(qint64 pid, const QByteArray &name)
{
    QList<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t child = pid_t(entry.toInt(&number));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && fields.value(1).toLongLong() == pid)
            found << child;
    }
    return found;
}

bool processGone(int pidfd, int msecs)
{
    pollfd gone{pidfd, POLLIN, 0};
    return ::poll(&gone, 1, msecs) == 1;
}

// What the client prints, read until WORDS come or it ends.
QByteArray readUntil(QProcess &client, const QByteArray &words)
{
    QByteArray said;
    (void)QTest::qWaitFor(
        [&] {
            said += client.readAllStandardOutput();
            return said.contains(words) || client.state() == QProcess::NotRunning;
        },
        patience);
    return said;
}

} // namespace

class TestSignalEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theEditorGivesTheLockBack_data();
    void theEditorGivesTheLockBack();
    void noPlinkOfADownloadIsLeft_data();
    void noPlinkOfADownloadIsLeft();
    void aPassphraseOutlivesNoCut_data();
    void aPassphraseOutlivesNoCut();
    void aCommitCutKeepsTheLock();
    void aCommitCutAfterItsCheckInIsSaid_data();
    void aCommitCutAfterItsCheckInIsSaid();
    void cleanup();

private:
    // The client, its own settings, runtime and temporary folders, this appliance's port.
    void start(QProcess &client, const QString &program, const QProcessEnvironment &extra);

    std::unique_ptr<ApplianceSimulator> sim;
    QTemporaryDir tmp;
    QString localLog;
};

void TestSignalEnd::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim);
    sim->setCapabilities({"CAPA + ZEVCI", "CMLK-811-I CML_FILE_LOCKS"});
    // The configuration at the head of its history.
    sim->writeFile(conf, "version \"VELKOR-3_12_2-H3\";\nsystem gw {\n  hostname gw;\n}\n");
    QCOMPARE(QProcess::execute(QStringLiteral("ci"), {"-l", "-q", "-t-first", "-mfirst", sim->hostPath(conf)}), 0);
    // The appliance's host key is known from here on, as after a first connection.
    QVERIFY(connectTrusting(*sim, patience));
    QVERIFY(tmp.isValid());
    for (const char *folder : {"config", "run", "temp"})
        QVERIFY(QDir().mkpath(tmp.filePath(QLatin1String(folder))));
    QFile::setPermissions(tmp.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    localLog = tmp.filePath(QStringLiteral("local.log"));
    QFile log(localLog);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("Dec 1 00:00:00 fw1 p[1]: A-001-I a local line\n");
}

void TestSignalEnd::cleanup()
{
    sim->holdAnswer(ApplianceSimulator::readStep(remoteLog), false);
    sim->holdAnswer(checkIn, false);
}

void TestSignalEnd::start(QProcess &client, const QString &program, const QProcessEnvironment &extra)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("TMPDIR"), tmp.filePath(QStringLiteral("temp")));
    environment.insert(QStringLiteral("VELKOR_TEST_APPLIANCE_PORT"), QString::number(sim->port()));
    environment.insert(extra);
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(program, {QStringLiteral("-l"), localLog});
}

void TestSignalEnd::theEditorGivesTheLockBack_data()
{
    QTest::addColumn<int>("signal");  // sent by this test; 0: the client aborts itself
    QTest::newRow("TERM: a logout") << int(SIGTERM);
    QTest::newRow("ABRT sent by another process") << int(SIGABRT);
    QTest::newRow("ABRT of its own: nothing runs") << 0;
}

// A signal with the editor open on the appliance's configuration: the editor's close gives
// the lock back, once, before the client ends. An abort the client raises itself (a failed
// assertion) runs nothing of a state it cannot trust: it ends at once by the signal, the
// lock left on the appliance as after a crash.
void TestSignalEnd::theEditorGivesTheLockBack()
{
    QFETCH(int, signal);
    QProcess client;
    QProcessEnvironment extra;
    if (signal == 0)
        extra.insert(QStringLiteral("VELKOR_TEST_ABORT"), QStringLiteral("1"));
    start(client, QStringLiteral(SHELL_EDIT_HOST), extra);
    const QByteArray said = readUntil(client, "locked\n");
    QVERIFY2(said.contains("locked\n"), said.constData());
    QVERIFY(!sim->configLockOwner().isEmpty());
    const QRegularExpression unlock("^" + QRegularExpression::escape("cml -u -f " + conf) + "$");
    const qsizetype unlocks = sim->steps(unlock).size();
    if (signal != 0)
        ::kill(pid_t(client.processId()), signal);
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, patience));
    if (signal == 0) {
        QCOMPARE(client.exitStatus(), QProcess::CrashExit);
        QCOMPARE(client.exitCode(), SIGABRT);
        QVERIFY(!sim->configLockOwner().isEmpty());
        QCOMPARE(sim->steps(unlock).size(), unlocks);
        // Given back by hand, as an administrator breaks a dead client's lock.
        QVERIFY(QFile::remove(sim->hostPath(QStringLiteral("/.sim/cml.lock"))));
        return;
    }
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim->configLockOwner(), QString());
    QCOMPARE(sim->steps(unlock).size(), unlocks + 1);
}

void TestSignalEnd::noPlinkOfADownloadIsLeft_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("TERM: the window's close") << int(SIGTERM);
    QTest::newRow("KILL: plink's death signal") << int(SIGKILL);
}

// The appliance holds the log's answer: the download stays under way until the client ends.
void TestSignalEnd::noPlinkOfADownloadIsLeft()
{
    QFETCH(int, signal);
    sim->writeFile(QStringLiteral("/.sim/log-reads"), "");
    sim->writeFile(remoteLog, "Dec 1 00:00:00 fw1 p[1]: A-001-I a line\n");
    sim->holdAnswer(ApplianceSimulator::readStep(remoteLog), true);
    QProcess client;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VELKOR_TEST_REMOTE_LOG"), remoteLog);
    start(client, QStringLiteral(SHELL_LOG_HOST), extra);
    QList<pid_t> plinks;
    QVERIFY(QTest::qWaitFor(
        [&] {
            plinks = childrenNamed(client.processId(), "plink");
            return (plinks.size() == 1 && !sim->runningCommands().filter(ApplianceSimulator::readStep(remoteLog)).isEmpty())
                   || client.state() == QProcess::NotRunning;
        },
        patience));
    QCOMPARE(plinks.size(), 1);
    // Held by a descriptor: its number may come back once it is gone.
    const int plink = int(::syscall(SYS_pidfd_open, plinks.first(), 0));
    QVERIFY(plink >= 0);
    const auto closeIt = qScopeGuard([plink] {
        ::syscall(SYS_pidfd_send_signal, plink, SIGKILL, nullptr, 0);
        ::close(plink);
    });
    QVERIFY(!processGone(plink, 0));
    ::kill(pid_t(client.processId()), signal);
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, patience));
    if (signal != SIGKILL)
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QVERIFY(QTest::qWaitFor([&] { return processGone(plink, 0); }, patience));
}

void TestSignalEnd::aPassphraseOutlivesNoCut_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<int>("signal");
    for (const int signal : {int(SIGTERM), int(SIGKILL)}) {
        const QByteArray name = signal == SIGKILL ? ", KILL" : ", TERM";
        QTest::newRow("at the look before its send" + name) << QStringLiteral("ps -axww") << signal;
        QTest::newRow("while the script runs" + name) << QStringLiteral("mkcert.sh") << signal;
    }
}

// The certificate authority's run with a passphrase, the client ended at each of its steps:
// nothing of the passphrase stays in the appliance's /tmp once what was sent has ended.
void TestSignalEnd::aPassphraseOutlivesNoCut()
{
    QFETCH(QString, held);
    QFETCH(int, signal);
    const QString go = tmp.filePath(QStringLiteral("finish"));
    QFile::remove(go);
    const QDir applianceTmp(sim->hostPath(QStringLiteral("/tmp")));
    const QStringList pattern{QStringLiteral("VelkorGUItmp*")};
    const QRegularExpression script(QStringLiteral("^mkcert\\.sh "));
    const qsizetype runs = sim->commandLog().filter(script).size();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VELKOR_TEST_CA_START"), go);
    extra.insert(QStringLiteral("VELKOR_TEST_CA_PASSPHRASE"), QStringLiteral("cut s3cret"));
    QProcess client;
    start(client, QStringLiteral(SHELL_EDIT_HOST), extra);
    const QByteArray said = readUntil(client, "locked\n");
    QVERIFY2(said.contains("locked\n"), said.constData());
    sim->holdAnswer(held, true);
    const auto release = qScopeGuard([&] {
        sim->holdAnswer(held, false);
        // What a killed client held: the next client opens the configuration unasked.
        QFile::remove(sim->hostPath(QStringLiteral("/.sim/cml.lock")));
    });
    QFile finish(go);
    QVERIFY(finish.open(QIODevice::WriteOnly));
    finish.close();
    const bool reached = QTest::qWaitFor(
        [&] { return !sim->runningCommands().filter(held).isEmpty() || client.state() == QProcess::NotRunning; },
        patience);
    QVERIFY2(reached && client.state() == QProcess::Running, client.readAllStandardOutput().constData());
    // The script runs with its file there; before the send there is none.
    QCOMPARE(applianceTmp.entryList(pattern, QDir::Files).size(), held == QLatin1String("mkcert.sh") ? 1 : 0);
    ::kill(pid_t(client.processId()), signal);
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, patience));
    sim->holdAnswer(held, false);
    QVERIFY(QTest::qWaitFor([&] { return sim->runningCommands().filter(QRegularExpression("^(ps -axww|mkcert\\.sh)")).isEmpty(); },
                            patience));
    QCOMPARE(sim->commandLog().filter(script).size(), runs + (held == QLatin1String("mkcert.sh") ? 1 : 0));
    QVERIFY(QTest::qWaitFor([&] { return applianceTmp.entryList(pattern, QDir::Files).isEmpty(); }, patience));
}

// The signal while a commit's check-in runs on the appliance: the lock stays with it, as
// when the session goes, and no unlock is sent. Last: the lock stays.
void TestSignalEnd::aCommitCutKeepsTheLock()
{
    sim->holdAnswer(checkIn, true);
    QProcess client;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VELKOR_TEST_COMMIT"), QStringLiteral("1"));
    start(client, QStringLiteral(SHELL_EDIT_HOST), extra);
    const bool held = QTest::qWaitFor(
        [&] { return !sim->runningCommands().filter(checkIn).isEmpty() || client.state() == QProcess::NotRunning; },
        patience);
    QVERIFY2(held && client.state() == QProcess::Running, client.readAllStandardOutput().constData());
    const QString owner = sim->configLockOwner();
    QVERIFY(!owner.isEmpty());
    const QRegularExpression unlock("^" + QRegularExpression::escape("cml -u -f " + conf) + "$");
    const qsizetype unlocks = sim->steps(unlock).size();
    ::kill(pid_t(client.processId()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, patience));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim->configLockOwner(), owner);
    QCOMPARE(sim->steps(unlock).size(), unlocks);
}

void TestSignalEnd::aCommitCutAfterItsCheckInIsSaid_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("while the revision is read back") << QStringLiteral("co -q -ko");
    QTest::newRow("while it generates") << QStringLiteral("cml -f ") + conf + QStringLiteral(" -gk");
}

// The signal after a commit's check-in was confirmed, before it generated: the next opening
// of the configuration, by a new client, says the revision is ungenerated; once a commit has
// generated it, the opening after says nothing.
void TestSignalEnd::aCommitCutAfterItsCheckInIsSaid()
{
    QFETCH(QString, held);
    sim->holdAnswer(held, true);
    const auto release = qScopeGuard([&] { sim->holdAnswer(held, false); });
    const QRegularExpression checkedIn("^" + QRegularExpression::escape(checkIn));
    const qsizetype checkIns = sim->steps(checkedIn).size();
    QProcessEnvironment commit;
    commit.insert(QStringLiteral("VELKOR_TEST_COMMIT"), QStringLiteral("1"));
    commit.insert(QStringLiteral("VELKOR_TEST_GENERATE"), QStringLiteral("1"));
    {
        QProcess client;
        start(client, QStringLiteral(SHELL_EDIT_HOST), commit);
        const bool cut = QTest::qWaitFor(
            [&] {
                return (sim->steps(checkedIn).size() > checkIns && !sim->runningCommands().filter(held).isEmpty())
                       || client.state() == QProcess::NotRunning;
            },
            patience);
        QVERIFY2(cut && client.state() == QProcess::Running, client.readAllStandardOutput().constData());
        ::kill(pid_t(client.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, patience));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    }
    sim->holdAnswer(held, false);
    const QByteArray ungenerated = "BOX The last revision of " + conf.toUtf8() + " on Velkor was checked in by a "
                                   "commit of this workstation (";
    const QByteArray words = ") that ended before it generated the configuration: this workstation has not "
                             "generated it, nor applied any system. Commit again to generate and apply it.";
    const QByteArray generated = "BOX The configuration has been successfully uploaded to Velkor and generated.";
    // Opened again, and committed with its generation.
    {
        QProcess client;
        start(client, QStringLiteral(SHELL_EDIT_HOST), commit);
        const QByteArray said = readUntil(client, generated);
        const QList<QByteArray> lines = said.split('\n');
        qsizetype told = -1, done = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(ungenerated)) {
                QVERIFY2(told < 0 && lines[i].endsWith(words), said.constData());
                told = i;
            }
            if (lines[i] == generated)
                done = i;
        }
        QVERIFY2(told >= 0 && done > told, said.constData());
        ::kill(pid_t(client.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, patience));
    }
    // Opened once more: the opening's own steps have returned at "locked".
    QProcess client;
    start(client, QStringLiteral(SHELL_EDIT_HOST), {});
    const QByteArray said = readUntil(client, "locked\n");
    QVERIFY2(said.contains("locked\n") && !said.contains(ungenerated.mid(0, 30)), said.constData());
    ::kill(pid_t(client.processId()), SIGTERM);
    QVERIFY(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, patience));
}

QTEST_MAIN(TestSignalEnd)
#include "test_signal_end.moc"
