// The simulated appliance itself: a session sees the appliance's paths (and a home of its
// own, never the host's start-up files) while the host keeps its own, and commands running
// at once leave whole lines in the command log, and the simulator leaves nothing behind.
#include "tests/appliance/simulator.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TestSimulator : public QObject
{
    Q_OBJECT

    // Runs a shell script in a session of the appliance, as the client's commands run.
    static QProcess *session(const ApplianceSimulator &sim, const QString &script)
    {
        auto *process = new QProcess;
        process->start(ApplianceSimulator::scriptsDir() + "/enter",
                       {sim.hostPath("/"), "/usr/local/velkor/bin/gui-pty-helper", "/bin/bash", "-c", script});
        return process;
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!canRunAppliance(&why))
            QSKIP(qPrintable(why));
    }

    void sessionSeesTheAppliancePaths()
    {
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        std::unique_ptr<QProcess> process(session(
            sim, "readlink /usr/local/bin/bash; cat /velkor-version; readlink /etc/.velkor-apply.conf;"
                 "test -d /run/sshd && echo sshd; echo \"$VELKOR_SIM_STATE\"; : > /usr/local/new && echo written;"
                 "ls -A /root | wc -l"));
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitCode(), 0);
        const QString state = sim.hostPath("");
        QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()).split('\n'),
                 (QStringList{"/bin/bash", QString::fromUtf8(sim.readFile("/velkor-version")).trimmed(),
                              state + "/etc/.velkor-apply.conf", "sshd", state, "written", "0", ""}));
        // What the session wrote lives in the namespace only.
        QVERIFY(!QFile::exists("/usr/local/new"));
        QVERIFY(!QFile::exists("/velkor-version"));

        std::unique_ptr<QProcess> missing(new QProcess);
        missing->start(ApplianceSimulator::scriptsDir() + "/enter", {sim.hostPath("/"), "/no/such/program"});
        QVERIFY(missing->waitForFinished(120000));
        QVERIFY(missing->exitCode() != 0);
        QVERIFY(missing->readAllStandardError().contains("exec /no/such/program"));
    }

    void linesOfCommandsAtOnceStayWhole()
    {
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        const QString filler(300, QChar('x'));
        std::unique_ptr<QProcess> process(session(
            sim, "for i in $(seq 40); do uvo ps \"word $i\" " + filler + " & done; wait"));
        QVERIFY(process->waitForFinished(300000));
        QCOMPARE(process->exitCode(), 0);
        const QStringList log = sim.commandLog();
        QCOMPARE(log.size(), 40);
        for (const QString &line : log)
            QVERIFY2(QRegularExpression("^uvo ps word\\\\ [0-9]+ " + filler + "$").match(line).hasMatch(),
                     qPrintable(line));
    }

    // A session whose client has gone still writes into the appliance, and the state holds a
    // name that is not UTF-8: when the simulator ends, its directory goes all the same, and
    // the session with it.
    void endingRemovesEverything()
    {
        QString home;
        pid_t left = 0;
        {
            ApplianceSimulator sim;
            QVERIFY(sim.isValid());
            home = sim.home();
            const QByteArray name = QFile::encodeName(sim.hostPath("/root/")) + "caf\xe9.txt";
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
            std::unique_ptr<QProcess> process(session(
                sim, "(exec 0<&- 1>&- 2>&-; while :; do uvo ps; sleep 0.05; done) & echo $!"));
            QVERIFY(process->waitForFinished(120000));
            left = process->readAllStandardOutput().trimmed().toInt();
            QVERIFY(left > 0);
            QVERIFY(QTest::qWaitFor([&] { return !sim.commandLog().isEmpty(); }, 120000));
        }
        QVERIFY(!QFileInfo::exists(home));
        // Gone, or a zombie its new parent has not reaped yet.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(left));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            QCOMPARE(line.mid(line.lastIndexOf(')') + 2, 1), QByteArray("Z"));
        }
    }

    // cml keeps the configuration lock per user and workstation, as the appliance does: a
    // new session from the same place holds it still, another place meets it, and the
    // answers of a file off its last revision and of a lock gone are the appliance's.
    void configLockFollowsUserAndWorkstation()
    {
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        const QString conf = "/usr/local/velkor/conf/velkor.cml";
        sim.writeFile(conf, "version 1;\n");
        QProcess ci;
        ci.start("ci", {"-l", "-q", "-t-first", "-mfirst", sim.hostPath(conf)});
        QVERIFY(ci.waitForFinished(30000) && ci.exitCode() == 0);
        sim.writeFile(conf, "version 1;\n# by hand\n");
        // Each step a session of its own; the last line is the exit code.
        auto cml = [&](const QString &option, const QString &from) {
            std::unique_ptr<QProcess> process(
                session(sim, "SSH_CLIENT='" + from + " 40000 22' cml " + option + " -f " + conf + "; echo $?"));
            process->waitForFinished(120000);
            return QString::fromUtf8(process->readAllStandardOutput()).trimmed().split('\n');
        };
        const QString here = "10.1.1.1", there = "10.2.2.2";
        QCOMPARE(cml("-c", here), (QStringList{"RCSL-738-E Configuration is not locked", "1"}));
        QCOMPARE(cml("-l", here), (QStringList{"RCSL-710-W Configuration " + conf + " differs from its last revision "
                                               "in RCS",
                                               "RCSL-730-N Configuration locked", "1"}));
        QCOMPARE(sim.configLockOwner(), "root@" + here);
        QCOMPARE(cml("-c", here), QStringList{"0"});
        const QStringList refused = cml("-c", there);
        QCOMPARE(refused.size(), 2);
        QVERIFY2(refused[0].startsWith("RCSL-739-E Configuration is locked by 'root@" + here + "' ("),
                 qPrintable(refused[0]));
        QCOMPARE(refused[1], "1");
        QCOMPARE(cml("-u", there).last(), "1");
        QCOMPARE(cml("-u", here), QStringList{"0"});
        QCOMPARE(sim.configLockOwner(), QString());
        QCOMPARE(cml("-c", here).first(), "RCSL-738-E Configuration is not locked");
    }
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
