// For a person without an appliance: the simulated appliance with its OpenSSH server on
// 127.0.0.1, and the client (the program given) connected to it through the real plink.
// When the client ends, or Ctrl+C ends this, what the client left running (its hidden
// launcher, an agent) ends too, and the appliance with it.
#include "tests/appliance/simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The processes whose environment holds SETTING.
QList<pid_t> processesWith(const QByteArray &setting)
{
    QList<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environment(QStringLiteral("/proc/") + entry + QStringLiteral("/environ"));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(setting))
            found << pid;
    }
    return found;
}

// The client's launcher may keep its private folder in the temporary folder, linked from its
// HOME (the simulator's, which goes with it) or from its runtime folder where that has no room
// for a socket's path: the folder would be left there.
void removeLauncherFolders(const QString &home, const QString &runtime)
{
    const QStringList places{QFileInfo(QDir::tempPath()).canonicalFilePath(), QStringLiteral("/tmp")};
    QFileInfoList links = QDir(home).entryInfoList({QStringLiteral(".velkor-run-*")},
                                                   QDir::System | QDir::Hidden | QDir::AllEntries);
    if (!runtime.isEmpty())
        links += QDir(runtime).entryInfoList({QStringLiteral("velkor-*")}, QDir::System | QDir::AllEntries);
    for (const QFileInfo &link : std::as_const(links)) {
        if (!link.isSymLink())
            continue;
        const QFileInfo target(link.symLinkTarget());
        if (target.isDir() && target.fileName().startsWith(QLatin1String("velkor-")) &&
            places.contains(QFileInfo(target.absolutePath()).canonicalFilePath()))
            QDir(target.absoluteFilePath()).removeRecursively();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CLIENT\n", argv[0]);
        return 2;
    }
    QString why;
    if (!canRunAppliance(&why)) {
        std::fprintf(stderr, "no appliance: %s\n", qPrintable(why));
        return 1;
    }
    if (::pipe(signalPipe) != 0)
        return 1;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(s, onSignal);
    ApplianceSimulator sim;
    if (!sim.isValid() || !sim.prepareTrial(&why)) {
        std::fprintf(stderr, "no appliance: %s\n", qPrintable(why.isEmpty() ? QStringLiteral("no state") : why));
        return 1;
    }
    if (!sim.startServerOrSay())
        return 1;
    std::fprintf(stderr, "simulated appliance on 127.0.0.1 port %d, user root (its key is in the agent)\n", sim.port());
    // The simulator's home and agent are this process's environment, which the client takes;
    // the mark tells what it started.
    const QByteArray mark = "VELKOR_TRY_APPLIANCE=" + QFile::encodeName(sim.home());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELKOR_TRY_APPLIANCE"), sim.home());
    // Without a runtime folder Qt and the launcher would make theirs in the temporary folder
    // and leave them: the client gets one of its own, which goes when it ends.
    std::unique_ptr<QTemporaryDir> runtime;
    if (!QDir::isAbsolutePath(environment.value(QStringLiteral("XDG_RUNTIME_DIR")))) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velkor-try-run-XXXXXX"));
        if (!runtime->isValid()) {
            std::fprintf(stderr, "no runtime folder for the client: %s\n", qPrintable(runtime->errorString()));
            return 1;
        }
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->path());
    }
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    // A group of its own: a Ctrl+C reaches the whole foreground group, and the client must get
    // one signal (ours, below), not two, or its second would end it before its closes ran.
    client.setChildProcessModifier([] { ::setpgid(0, 0); });
    QObject::connect(&client, &QProcess::finished, &app, &QCoreApplication::quit);
    // Once: the bytes read, so that the notifier does not fire again and again, and the client
    // asked to end one time (it ends its own work on that signal).
    QSocketNotifier signalled(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &client, [&signalled, &client] {
        char bytes[16];
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], bytes, sizeof bytes);
        signalled.setEnabled(false);
        client.terminate();
    });
    client.start(QString::fromLocal8Bit(argv[1]),
                 {QStringLiteral("-c"), QStringLiteral("-p"), QString::number(sim.port()), QStringLiteral("-u"),
                  QStringLiteral("root"), QStringLiteral("127.0.0.1")});
    if (!client.waitForStarted(-1)) {
        std::fprintf(stderr, "the client did not start: %s\n", qPrintable(client.errorString()));
        return 1;
    }
    app.exec();
    // Each asked once: a second signal ends a client at once, before its closes and the
    // removal of its private folder (the hidden launcher is one of them).
    QList<pid_t> asked;
    for (int round = 0; round < 3000; ++round) {
        const QList<pid_t> left = processesWith(mark);
        if (left.isEmpty())
            break;
        for (pid_t pid : left) {
            if (round >= 2500)
                ::kill(pid, SIGKILL);
            else if (!asked.contains(pid) && ::kill(pid, SIGTERM) == 0)
                asked << pid;
        }
        QThread::msleep(10);
    }
    removeLauncherFolders(sim.home(), runtime ? runtime->path() : QString());
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : 1;
}
