// The simulated appliance itself: a session sees the appliance's paths (and a home of its
// own, never the host's start-up files) while the host keeps its own, and commands running
// at once leave whole lines in the command log.
#include "tests/appliance/simulator.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
