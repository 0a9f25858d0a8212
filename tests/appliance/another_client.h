#pragma once
// Another client's command (a second workstation's, or a client's that died): the program
// velkor-another-client (another_client.cpp), run with a HOME of its own where no host key
// is known yet, starts it on its own plink and session, which this process's door never
// saw. Crashed, the program and its plink are killed and the command runs on.
#include "tests/appliance/simulator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

class AnotherClient
{
public:
    // MSECS bounds each wait, a hang guard only.
    explicit AnotherClient(int msecs) : msecs(msecs)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] { read(); });
    }
    ~AnotherClient()
    {
        crash();
        if (plink >= 0)
            ::close(plink);
    }
    AnotherClient(const AnotherClient &) = delete;
    AnotherClient &operator=(const AnotherClient &) = delete;

    // True once the program reported the command's group and the appliance's processes show
    // the command, or SHOWN for a line of several (the group comes before the command itself
    // has started).
    bool start(const ApplianceSimulator &sim, const QString &command, const QString &relay = QString(),
               const QString &shown = QString())
    {
        if (!launch(sim, command, relay))
            return false;
        const QString seen = shown.isEmpty() ? command : shown;
        const auto running = [&] { return group != 0 && !sim.runningCommands().filter(seen).isEmpty(); };
        return QTest::qWaitFor([&] { return running() || ended() || process.state() == QProcess::NotRunning; },
                               msecs)
               && running();
    }

    // Starts the program and returns at once; with DOOR (a component's name) the command goes
    // through the program's own door, which may refuse it (see refusal()).
    bool launch(const ApplianceSimulator &sim, const QString &command, const QString &relay = QString(),
                const QString &door = QString())
    {
        if (!home.isValid() || !QDir().mkpath(home.path() + QStringLiteral("/.config/putty")))
            return false;
        // plink keeps its host keys in $HOME/.config/putty only where that exists (see the
        // simulator); the agent's socket and the rest come from this process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments;
        if (!door.isEmpty())
            arguments << QStringLiteral("--door") << door;
        arguments << QString::number(sim.port()) << command;
        if (!relay.isEmpty())
            arguments << relay;
        process.start(ApplianceSimulator::anotherClientProgram(), arguments);
        return process.waitForStarted(msecs);
    }

    // As after a crash of the client: the program and its plink killed, the command running on.
    void crash()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(msecs);
        }
        if (plink >= 0) {
            ::syscall(SYS_pidfd_send_signal, plink, SIGKILL, nullptr, 0);
            pollfd gone{plink, POLLIN, 0};
            ::poll(&gone, 1, msecs);
        }
    }
    // The spelling of a connection's crash (kill, then wait for the end), for callers of
    // the in-process client this program replaced.
    void kill() { crash(); }
    bool waitForFinished() { return process.state() == QProcess::NotRunning; }

    // The command's output so far, its group as reported, and its exit code once it ended.
    QStringList output() const { return lines; }
    qint64 remoteGroup() const { return group; }
    bool ended() const { return !endCode.isNull(); }
    // What its door said when it started nothing; "" otherwise.
    QString refusal() const { return refusedText; }
    QString exitCode() const { return endCode; }
    qint64 plinkProcessId() const { return plinkPid; }

private:
    void read()
    {
        while (process.canReadLine()) {
            QString line = QString::fromUtf8(process.readLine());
            line.chop(1);
            if (line.startsWith(QLatin1String("out ")))
                lines << line.mid(4);
            else if (line.startsWith(QLatin1String("group ")))
                group = line.mid(6).toLongLong();
            else if (line.startsWith(QLatin1String("refused ")))
                refusedText = line.mid(8);
            else if (line.startsWith(QLatin1String("end ")))
                endCode = line.mid(4);
            else if (line.startsWith(QLatin1String("plink ")))
                takePlink(line.mid(6).toLongLong());
        }
    }
    // Held by a descriptor of its own: plink runs in its own session and outlives the
    // program, and its number may come back once it is gone.
    void takePlink(qint64 pid)
    {
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (fd < 0)
            return;
        // Still the program's child: the descriptor holds its plink, not a process that took
        // the number after it.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() != process.processId()) {
            ::close(fd);
            return;
        }
        plink = fd;
        plinkPid = pid;
    }

    int msecs;
    QTemporaryDir home;
    QProcess process;
    int plink = -1;
    qint64 plinkPid = 0;
    qint64 group = 0;
    QString endCode;
    QString refusedText;
    QStringList lines;
};
