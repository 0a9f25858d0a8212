#pragma once
// A system manager window on its own simulated appliance, reached through the real plink
// and an OpenSSH server; the configuration lock granted.
#include "gui/sysmgmt/systemmanager.h"
#include "gui/transport/sshconnection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

struct RealManager
{
    bool start()
    {
        QString why;
        if (!sim->isValid() || !sim->startServer(&why)) {
            qWarning() << "no appliance:" << why;
            return false;
        }
        sim->writeFile("/.sim/cml.answers/l", "0\nRCSL-730-N Configuration locked\n");
        return true;
    }
    // Another window of the same client on the same appliance.
    std::unique_ptr<SystemManager> window(SystemManager::Page page)
    {
        auto w = std::make_unique<SystemManager>(nullptr, true, main.get(), page);
        w->show();
        if (!QTest::qWaitFor([&w] { return w->refreshCount == 0 && w->systems->isEnabled() && w->backups->isEnabled()
                                           && w->images->isEnabled(); },
                             patience))
            return nullptr;
        return w;
    }
    bool open(SystemManager::Page page)
    {
        if (!connect())
            return false;
        w = window(page);
        return w != nullptr;
    }
    bool connect()
    {
        ModalAnswerer trust(QMessageBox::Yes);
        main = std::make_unique<SSHConnection>(nullptr, 11);
        main->connectToHost(SSHConnectionParameters(QStringLiteral("127.0.0.1"), QString::number(sim->port()),
                                                    QString(), true));
        if (!QTest::qWaitFor([this] { return main->state != SSHConnection::Connecting; }, patience)
            || main->state != SSHConnection::Connected)
            return false;
        return true;
    }
    // The appliance's processes running that command.
    QStringList running(const QString &command) const { return sim->runningCommands().filter(command); }
    // "start PID …" lines of the step log for that command.
    int starts(const QString &command) const
    {
        return int(sim->stepLog()
                       .filter(QRegularExpression("^start [0-9]+ " + QRegularExpression::escape(command)))
                       .size());
    }
    // Whether every run of that command has ended.
    bool ended(const QString &command) const
    {
        for (const ApplianceSimulator::Step &run : sim->steps(QRegularExpression("^" + QRegularExpression::escape(command))))
            if (!run.ended())
                return false;
        return true;
    }

    std::unique_ptr<ApplianceSimulator> sim = std::make_unique<ApplianceSimulator>();
    std::unique_ptr<SSHConnection> main;
    std::unique_ptr<SystemManager> w;
};
