#pragma once
// The simulated appliance reached the real way: its address, and a connection that trusts
// its host key on first sight (the box that asks is answered Yes), as the tests begin.
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/simulator.h"

#include <QTest>

#include <memory>

inline SSHConnectionParameters applianceParameters(const ApplianceSimulator &sim)
{
    return SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(sim.port()), QString(), true);
}

// A connection (failure policy 5) once it has connected; null when it did not.
inline std::unique_ptr<SSHConnection> connectTrusting(const ApplianceSimulator &sim, int patience)
{
    ModalAnswerer trust(QMessageBox::Yes);
    auto connection = std::make_unique<SSHConnection>(nullptr, 5);
    connection->connectToHost(applianceParameters(sim));
    (void)QTest::qWaitFor([&] { return connection->state != SSHConnection::Connecting; }, patience);
    if (connection->state != SSHConnection::Connected)
        return nullptr;
    return connection;
}

// Another client's command (a second workstation's, or a client's that died): sent on a
// connection of its own, which this process's door never saw, and running once the
// appliance lists it. Killing the connection leaves the command running, as after a crash.
inline std::unique_ptr<SSHConnection> runAsAnotherClient(const ApplianceSimulator &sim, const QString &command,
                                                         int patience)
{
    std::unique_ptr<SSHConnection> connection = connectTrusting(sim, patience);
    if (!connection)
        return nullptr;
    QPointer<SSHTaskEnBlock> task = new SSHTaskEnBlock(QString(), command, connection.get(), false);
    task->changesAppliance = true;
    task->setStoppable(true);
    connection->addTask(task);
    const auto running = [&] {
        return task && task->remoteGroup != 0 && !sim.runningCommands().filter(command).isEmpty();
    };
    if (!QTest::qWaitFor(running, patience))
        return nullptr;
    return connection;
}
