#pragma once
// The simulated appliance reached the real way: its address, and a connection that trusts
// its host key on first sight (the box that asks is answered Yes), as the tests begin.
#include "gui/transport/sshconnection.h"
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
