#pragma once

#include "gui/editor/synchronizecomponents.h"
#include "gui/sysmgmt/synchronization.h"

#include <QPointer>

#include <functional>

class RUVOWidget;
class TIRUVOSystem;

// The system items of an administration window as the synchronisation dialog reads them.
class RUVOSynchronizationSystems : public SynchronizationSystems
{
    Q_OBJECT

public:
    RUVOSynchronizationSystems(RUVOWidget *window, QObject *parent);

    QList<System> systems() override;
    bool contains(const QString &nodeName) override;
    void poll(const QString &nodeName) override;
    QList<SyncComponent> components(const QString &nodeName) override;

    static RUVOWidget *windowOf(TIRUVOSystem *system);
    static QString nodeNameOf(TIRUVOSystem *system);
    // The name the appliance reports for its configuration's system, else the item's own.
    static QString systemNameOf(TIRUVOSystem *system);
    // The administration window of this process, null when none is open.
    static RUVOWidget *openWindow();

private:
    TIRUVOSystem *find(const QString &nodeName);
    QPointer<RUVOWidget> window;
};

// The synchronisation after a commit: the dialog over the administration window's systems
// that were applied (the connected appliance when none was).
class ComponentSynchronization : public SynchronizeComponents
{
public:
    int exec(QWidget *parent, SSHConnection *connection, const QStringList &systems, int preset,
             bool afterCommit) override;

    // Where the systems come from; by default the open administration window's.
    static std::function<SynchronizationSystems *(QObject *parent)> sourceFactory;
};

// Makes the commit of the configuration editor synchronise through the dialog.
void installComponentSynchronization();
