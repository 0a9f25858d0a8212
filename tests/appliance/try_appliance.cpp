// For a person without an appliance: the simulated appliance with its OpenSSH server on
// 127.0.0.1, and the client (the program given) connected to it through the real plink.
// Ends, and the appliance with it, when the client ends.
#include "tests/appliance/simulator.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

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
    ApplianceSimulator sim;
    if (!sim.startServerOrSay())
        return 1;
    std::fprintf(stderr, "simulated appliance on 127.0.0.1 port %d, user root (its key is in the agent)\n", sim.port());
    // The simulator's home and agent are this process's environment, which the client takes.
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.setInputChannelMode(QProcess::ForwardedInputChannel);
    client.start(QString::fromLocal8Bit(argv[1]),
                 {QStringLiteral("-c"), QStringLiteral("-p"), QString::number(sim.port()), QStringLiteral("-u"),
                  QStringLiteral("root"), QStringLiteral("127.0.0.1")});
    if (!client.waitForStarted(-1)) {
        std::fprintf(stderr, "the client did not start: %s\n", qPrintable(client.errorString()));
        return 1;
    }
    client.waitForFinished(-1);
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : 1;
}
