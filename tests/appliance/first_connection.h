#pragma once
// The simulated appliance reached the real way: its address, and a connection that trusts
// its host key on first sight (the box that asks is answered Yes), as the tests begin.
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/another_client.h"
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

// Another client's command (a second workstation's, or a client's that died), running once
// the appliance lists it (as SHOWN, for a line of several commands); null when it did not
// start. Its crash() leaves the command running.
inline std::unique_ptr<AnotherClient> runAsAnotherClient(const ApplianceSimulator &sim, const QString &command,
                                                         int patience, const QString &shown = QString())
{
    auto client = std::make_unique<AnotherClient>(patience);
    if (!client->start(sim, command, QString(), shown))
        return nullptr;
    return client;
}
