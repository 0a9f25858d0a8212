#pragma once
// A system manager window on the simulated appliance (fake plink and pscp), its three
// listings answered.
#include "gui/sysmgmt/systemmanager.h"
#include "gui/transport/configlock.h"
#include "tests/transport/session.h"

#include <QtTest>

#include <memory>

struct ManagerWindow
{
    bool open(bool editable, SystemManager::Page page = SystemManager::Wizards)
    {
        if (!s.open())
            return false;
        w = std::make_unique<SystemManager>(nullptr, editable, &s.connection, page);
        w->show();
        const bool ok = settled();
        if (!ok)
            qWarning() << "not settled:" << (w->locker ? w->locker->isLocked() : false) << w->refreshCount << w->progressLabel->text() << s.sim.commandLog();
        return ok;
    }
    // Limits for a machine whose every core is busy: each listing is one session's command.
    bool settled()
    {
        return QTest::qWaitFor([this] { return w->refreshCount == 0 && w->systems->isEnabled() && w->backups->isEnabled()
                                               && w->images->isEnabled(); },
                               120000);
    }
    // Waits for a command line in the appliance's log (its words as the log quotes them).
    bool ran(const QString &line, int times = 1)
    {
        return QTest::qWaitFor([&] { return s.sim.commandLog().count(line) >= times; }, 120000);
    }
    void lock(const QString &answer) const
    {
        s.sim.writeFile("/.sim/cml.answers/l", answer.toUtf8());
    }

    Session s{11};
    std::unique_ptr<SystemManager> w;
};
