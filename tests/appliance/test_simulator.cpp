// The simulated appliance itself: a session sees the appliance's paths (and a home of its
// own, never the host's start-up files) while the host keeps its own, and commands running
// at once leave whole lines in the command log, and the simulator leaves nothing behind.
#include "tests/appliance/another_client.h"
#include "tests/appliance/simulator.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <fcntl.h>
#include <sys/utsname.h>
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

    // Gone, or a zombie its new parent has not reaped yet.
    static bool gone(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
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

    void sessionCannotChangeTheWorkstation_data()
    {
        QTest::addColumn<bool>("privateRoot");
        QTest::newRow("the tests' appliance") << false;
        QTest::newRow("try-appliance's private tree") << true;
    }

    // The kernel's and the devices' settings stay the workstation's: each one the workstation
    // has, opened to be written (nothing is written), is refused as read-only. The host and
    // domain names are the appliance's own, and what a session sets them to stays in it (set
    // only where the names are shown to be the appliance's).
    void sessionCannotChangeTheWorkstation()
    {
        QFETCH(bool, privateRoot);
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        char own[64] = {};
        QVERIFY(::readlink("/proc/self/ns/uts", own, sizeof own - 1) > 0);
        utsname before{};
        QVERIFY(::uname(&before) == 0);
        QStringList kernel;
        for (const char *path : {"/proc/sys/kernel/domainname", "/proc/sysrq-trigger", "/sys/class/net/lo/mtu"})
            if (QFileInfo::exists(path))
                kernel << path;
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (privateRoot)
            environment.insert("VELKOR_SIM_PRIVATE_ROOT", "1");
        process->setProcessEnvironment(environment);
        process->start(ApplianceSimulator::scriptsDir() + "/enter",
                       {sim.hostPath("/"), "/bin/bash", "-c",
                        "for f in " + kernel.join(' ') + "; do\n"
                        "  ( : > \"$f\" ) 2>&1 | grep -q 'Read-only file system' && echo \"$f read-only\"\n"
                        "done\n"
                        "[ \"$(readlink /proc/self/ns/uts)\" != '" + QString::fromLatin1(own) + "' ] || exit 1\n"
                        "uname -n; cat /proc/sys/kernel/domainname\n"
                        "/bin/hostname renamed && uname -n"});
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->exitCode(), 0);
        QStringList expected;
        for (const QString &path : kernel)
            expected << path + " read-only";
        expected << "fw1" << "velkor.test" << "renamed" << "";
        QCOMPARE(QString::fromUtf8(process->readAllStandardOutput()).split('\n'), expected);
        utsname after{};
        QVERIFY(::uname(&after) == 0);
        QCOMPARE(QByteArray(after.nodename), QByteArray(before.nodename));
        QCOMPARE(QByteArray(after.domainname), QByteArray(before.domainname));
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

    // kill -0 of a process group answers from what lives in it: a live group is there while
    // any member lives, also while its members exec and exit; a group that is gone is not.
    void killZeroFindsALiveGroup()
    {
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        std::unique_ptr<QProcess> process(session(
            sim, "setsid /bin/bash -c 'for i in 1 2 3 4; do while :; do /bin/true; done & done; wait' </dev/null >/dev/null 2>&1 &\n"
                 "busy=$!\n"
                 "setsid /bin/bash -c 'sleep 600 </dev/null >/dev/null 2>&1 &' & lone=$!; wait $lone\n"
                 "failed=0\n"
                 "for i in $(seq 100); do\n"
                 "  kill -0 -- -$busy 2>>/root/kill.err || failed=$((failed + 1))\n"
                 "  kill -0 -- -$lone 2>>/root/kill.err || failed=$((failed + 1))\n"
                 "done\n"
                 "echo \"failed $failed\"\n"
                 "kill -s KILL -- -$busy; kill -- -$lone\n"
                 "for i in $(seq 1200); do kill -0 -- -$lone 2>/dev/null || break; sleep 0.05; done\n"
                 "kill -0 -- -$lone 2>&1; echo \"gone $?\""));
        QVERIFY(process->waitForFinished(600000));
        QCOMPARE(process->exitCode(), 0);
        const QStringList lines = QString::fromUtf8(process->readAllStandardOutput()).trimmed().split('\n');
        QVERIFY2(lines.size() == 3, qPrintable(lines.join('|')));
        QVERIFY2(lines[0] == "failed 0", qPrintable(lines[0] + ": " + QString::fromUtf8(sim.readFile("/root/kill.err"))));
        QVERIFY2(lines[1].endsWith("No such process"), qPrintable(lines[1]));
        QCOMPARE(lines[2], "gone 1");
    }

    // A command ended by TERM says so in the step log once it is gone, not before.
    void termedCommandIsGoneWhenTheStepLogSaysSo()
    {
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        sim.holdAnswer("uvo restart", true);
        std::unique_ptr<QProcess> process(session(sim, "setsid uvo restart & echo $!; wait"));
        QVERIFY(process->waitForReadyRead(120000));
        const QString pid = QString::fromUtf8(process->readLine()).trimmed();
        QVERIFY(pid.toInt() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(sim.stepLog().contains("start " + pid + " uvo restart"), 120000);
        std::unique_ptr<QProcess> stop(session(sim, "kill -- -" + pid));
        QVERIFY(stop->waitForFinished(120000));
        QCOMPARE(stop->exitCode(), 0);
        // The log read first, the processes after: what the log says ended must be gone.
        QDeadlineTimer deadline(120000);
        bool said = false;
        while (!said && !deadline.hasExpired()) {
            said = sim.steps(QRegularExpression("^uvo restart$")).value(0).end == "signal TERM";
            const QStringList running = sim.runningCommands().filter("uvo restart");
            QVERIFY2(!said || running.isEmpty(), qPrintable(running.join('|')));
            QTest::qWait(1);
        }
        QVERIFY(said);
        QTRY_COMPARE_WITH_TIMEOUT(process->state(), QProcess::NotRunning, 120000);
    }

    // chown waits while the test holds it, as the other commands do, and then changes the owner.
    // A pid comes back once its process is gone: an end belongs to the command that started
    // last with that pid, never to one before it.
    void anEndBelongsToItsOwnStart()
    {
        const QList<ApplianceSimulator::Step> steps = ApplianceSimulator::stepsOf(
            {"start 7 ci -l f", "end 7 0", "start 5 uvo restart", "start 9 md5 -q f", "start 7 cml -s -f f",
             "start 5 uvo start", "end 5 signal TERM", "end 9 1"});
        QStringList seen;
        for (const ApplianceSimulator::Step &step : steps)
            seen << step.pid + " " + step.words + (step.ended() ? " = " + step.end : " runs");
        QCOMPARE(seen, QStringList({"7 ci -l f = 0", "5 uvo restart runs", "9 md5 -q f = 1", "7 cml -s -f f runs",
                                    "5 uvo start = signal TERM"}));
    }

    void chownCanBeHeld()
    {
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        sim.writeFile("/root/owned", "x\n");
        const QByteArray file = QFile::encodeName(sim.hostPath("/root/owned"));
        QCOMPARE(::chown(file.constData(), 65534, 65534), 0);
        sim.holdAnswer("chown", true);
        std::unique_ptr<QProcess> process(session(sim, "chown 0:wheel /root/owned; echo $?"));
        const QRegularExpression owned("^chown 0:wheel /root/owned$");
        QTRY_VERIFY_WITH_TIMEOUT(!sim.steps(owned).isEmpty(), 120000);
        QVERIFY(!sim.runningCommands().filter("chown").isEmpty());
        QCOMPARE(QFileInfo(sim.hostPath("/root/owned")).ownerId(), 65534u);
        sim.holdAnswer("chown", false);
        QVERIFY(process->waitForFinished(120000));
        QCOMPARE(process->readAllStandardOutput().trimmed(), QByteArray("0"));
        QCOMPARE(QFileInfo(sim.hostPath("/root/owned")).ownerId(), 0u);
        QCOMPARE(QFileInfo(sim.hostPath("/root/owned")).groupId(), 0u);
        QCOMPARE(sim.steps(owned).value(0).end, QString("0"));
    }

    // Every logged command logs its end too (none hands its process over to the real tool),
    // and the appliance's "openssl dhparam 1024 -out FILE" makes the file.
    void commandsLogTheirEndsAndOpensslMakesDhParameters()
    {
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        std::unique_ptr<QProcess> process(session(
            sim, "echo x > /root/a; mv /root/a /root/b; rm /root/b; fgrep -q x /dev/null;"
                 "openssl dhparam 1024 -out /root/dh.pem; echo $?"));
        QVERIFY(process->waitForFinished(300000));
        QCOMPARE(process->readAllStandardOutput().trimmed(), QByteArray("0"));
        QVERIFY(sim.readFile("/root/dh.pem").startsWith("-----BEGIN DH PARAMETERS-----\n"));
        const QList<ApplianceSimulator::Step> steps = sim.steps(QRegularExpression(""));
        QCOMPARE(steps.size(), 4);
        QCOMPARE(steps.last().words, QString("openssl dhparam 1024 -out /root/dh.pem"));
        for (const ApplianceSimulator::Step &step : steps)
            QVERIFY2(step.end == (step.words.startsWith("fgrep ") ? "1" : "0"), qPrintable(sim.stepLog().join('\n')));
    }

    // Another client is a program of its own: it trusts the host key in a HOME of its own
    // (this one's learns none), its command runs on once it crashed, and neither its crash nor
    // its end here leaves its plink running.
    void anotherClientLeavesNoPlink_data()
    {
        QTest::addColumn<bool>("crashed");
        QTest::newRow("crashed") << true;
        QTest::newRow("ended with the test") << false;
    }

    void anotherClientLeavesNoPlink()
    {
        QFETCH(bool, crashed);
        ApplianceSimulator sim;
        QVERIFY(sim.isValid());
        QString why;
        QVERIFY2(sim.startServer(&why), qPrintable(why));
        const QString command = "uvo restart ftp";
        sim.holdAnswer(command, true);
        qint64 plink = 0;
        {
            AnotherClient client(120000);
            QVERIFY(client.start(sim, command));
            plink = client.plinkProcessId();
            QVERIFY(plink > 0 && !gone(plink));
            QVERIFY(!QFileInfo::exists(sim.home() + "/.config/putty/sshhostkeys"));
            if (crashed) {
                client.crash();
                QVERIFY(gone(plink));
            }
        }
        QVERIFY(gone(plink));
        QVERIFY(!sim.runningCommands().filter(command).isEmpty());
        sim.holdAnswer(command, false);
        QTRY_VERIFY_WITH_TIMEOUT(sim.runningCommands().filter(command).isEmpty(), 120000);
        QCOMPARE(sim.steps(QRegularExpression("^uvo restart ftp$")).size(), 1);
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
