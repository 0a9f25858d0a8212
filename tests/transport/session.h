#pragma once
// A connection to the simulated appliance through the fake plink.
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"

#include <QtTest>

// For initTestCase: skips the whole test where the simulated appliance cannot run.
#define SKIP_WITHOUT_APPLIANCE() \
    do { \
        QString why_; \
        if (!canRunAppliance(&why_)) \
            QSKIP(qPrintable(why_)); \
    } while (false)

struct Session
{
    explicit Session(int policy = 5) : connection(nullptr, policy) {}

    bool open(const SSHConnectionParameters &parameters = SSHConnectionParameters(QStringLiteral("fw1"), QString(),
                                                                                    QString(), false))
    {
        connection.connectToHost(parameters);
        return waitUp();
    }
    bool waitUp()
    {
        return QTest::qWaitFor([this] { return connection.state != SSHConnection::Connecting; }, patience) &&
               connection.state == SSHConnection::Connected;
    }

    ApplianceSimulator sim;
    SSHConnection connection;
};
