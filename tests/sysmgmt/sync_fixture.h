#pragma once
// Systems of an administration window for the synchronisation dialog, without the window:
// each poll is answered on the next turn of the event loop, unless the test holds it.

#include "gui/sysmgmt/synchronization.h"

#include <QHash>
#include <QTimer>

class FakeSystems : public SynchronizationSystems
{
public:
    using SynchronizationSystems::SynchronizationSystems;

    QList<System> list;
    QHash<QString, QList<SyncComponent>> table;
    QStringList polls;
    bool answering = true;

    void add(const QString &node, const QString &name, const QList<SyncComponent> &components)
    {
        list << System{node, name};
        table.insert(node, components);
    }

    QList<System> systems() override { return list; }
    bool contains(const QString &node) override
    {
        for (const System &system : std::as_const(list))
            if (system.nodeName == node)
                return true;
        return false;
    }
    void poll(const QString &node) override
    {
        polls << node;
        if (answering)
            QTimer::singleShot(0, this, [this, node] { emit refreshed(node); });
    }
    QList<SyncComponent> components(const QString &node) override { return table.value(node); }
};

inline SyncComponent component(const QString &kind, const QString &program, const QString &name, int priority,
                               int state, int pid = 0)
{
    SyncComponent c;
    c.kind = kind;
    c.program = program;
    c.name = name;
    c.priority = priority;
    c.state = state;
    c.parentPid = pid;
    return c;
}
