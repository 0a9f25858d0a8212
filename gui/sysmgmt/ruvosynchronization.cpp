/*
 * Supplies the component synchronisation with systems and states taken from an open administration
 * window. ComponentSynchronization::exec() gets a source from sourceFactory, turns the applied
 * system names into node names and runs the dialog on them. The source finds a tree item anew by
 * node name on each call instead of keeping pointers, so an item that has gone is simply not
 * found.
 */
#include "gui/sysmgmt/ruvosynchronization.h"

#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvoapplication.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/ownedloop.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/sysmgmt/synchronizecomponentsdialog.h"

#include <QApplication>
#include <QMetaMethod>
#include <QTimer>

RUVOSynchronizationSystems::RUVOSynchronizationSystems(RUVOWidget *window, QObject *parent)
    : SynchronizationSystems(parent), window(window)
{
}

RUVOWidget *RUVOSynchronizationSystems::windowOf(TIRUVOSystem *system)
{
    return system ? system->window.data() : nullptr;
}

QString RUVOSynchronizationSystems::nodeNameOf(TIRUVOSystem *system)
{
    // The item's own name is the relay target: empty for the connected appliance.
    return system ? system->systemName : QString();
}

QString RUVOSynchronizationSystems::systemNameOf(TIRUVOSystem *system)
{
    if (!system)
        return QString();
    // The reported name wins; an item that has not reported one goes by its own name.
    return system->reportedName.isEmpty() ? system->systemName : system->reportedName;
}

RUVOWidget *RUVOSynchronizationSystems::openWindow()
{
    RUVOWidget *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<RUVOWidget *>(widget)) {
            // The window used last is preferred. Failing that, the last one met in the list is
            // taken, and null is returned when none is open.
            if (window == RUVOWidget::lastWindow)
                return window;
            found = window;
        }
    }
    return found;
}

QList<SynchronizationSystems::System> RUVOSynchronizationSystems::systems()
{
    QList<System> result;
    if (!window)
        return result;
    for (TIRUVOSystem *system : window->systemItems(true))
        result << System{nodeNameOf(system), systemNameOf(system)};
    return result;
}

TIRUVOSystem *RUVOSynchronizationSystems::find(const QString &nodeName)
{
    if (!window)
        return nullptr;
    for (TIRUVOSystem *system : window->systemItems(true))
        if (nodeNameOf(system) == nodeName)
            return system;
    return nullptr;
}

bool RUVOSynchronizationSystems::contains(const QString &nodeName)
{
    return find(nodeName) != nullptr;
}

void RUVOSynchronizationSystems::poll(const QString &nodeName)
{
    TIRUVOSystem *system = find(nodeName);
    if (!system)
        return;
    // The item reports the end of its poll once; an item that cannot poll reports at once.
    const int signal = system->metaObject()->indexOfSignal("refreshed()");
    if (signal < 0) {
        // Sent from the event loop, so that refreshed() comes after poll() has returned, as it
        // does for a real poll.
        QTimer::singleShot(0, this, [this, nodeName] { emit refreshed(nodeName); });
        return;
    }
    // A helper that lives for one poll. The item's refreshed() or its destruction deletes the
    // helper, and the helper's own end sends refreshed(nodeName). Both ways meet in one object
    // that can be destroyed only once, so each poll reports once even if the item vanishes.
    auto *once = new QObject(this);
    QObject::connect(system, system->metaObject()->method(signal), once,
                     once->metaObject()->method(once->metaObject()->indexOfSlot("deleteLater()")));
    connect(once, &QObject::destroyed, this, [this, nodeName] { emit refreshed(nodeName); });
    connect(system, &QObject::destroyed, once, &QObject::deleteLater);
    // Asked for last, when the connections are in place, so that a quick answer is not missed.
    system->stateLikelyChanged();
}

QList<SyncComponent> RUVOSynchronizationSystems::components(const QString &nodeName)
{
    QList<SyncComponent> result;
    TIRUVOSystem *system = find(nodeName);
    if (!system)
        return result;
    // The table is a hash: its names in order make the rows come in the same order each poll.
    QStringList names = system->components.keys();
    names.sort();
    for (const QString &name : names) {
        TIRUVOApplication *component = system->components.value(name);
        if (!component)
            continue;
        // A component without a known process gets 0 as its pid.
        result << SyncComponent{component->type,      component->program,          component->name,
                                component->priority(), system->pids.value(name, 0), component->state(),
                                component->icon(), ApplControllerWidget::componentTouched(component).looks};
    }
    return result;
}

// Replaceable, so that another source can be put in. A null result means that no administration
// window is open, which exec() treats like a source with no matching system.
std::function<SynchronizationSystems *(QObject *)> ComponentSynchronization::sourceFactory =
    [](QObject *parent) -> SynchronizationSystems * {
    RUVOWidget *window = RUVOSynchronizationSystems::openWindow();
    return window ? new RUVOSynchronizationSystems(window, parent) : nullptr;
};

int ComponentSynchronization::exec(QWidget *parent, SSHConnection *connection, const QStringList &applied,
                                   int preset, bool afterCommit)
{
    // Owns the source and is destroyed when exec() returns, so the source outlasts the dialog's
    // run.
    QObject holder;
    SynchronizationSystems *source = sourceFactory ? sourceFactory(&holder) : nullptr;
    QStringList checked;
    if (source) {
        for (const SynchronizationSystems::System &system : source->systems())
            if (applied.contains(system.systemName) && !checked.contains(system.nodeName))
                checked << system.nodeName;
        // When no applied name matches, the connected appliance is used if the window lists it.
        // Its node name is empty, but the list then has one entry and passes the isEmpty() test
        // below.
        if (checked.isEmpty() && source->contains(QString()))
            checked << QString();
    }
    if (checked.isEmpty()) {
        // Without an administration window nothing knows the components' states: the
        // commit says that the synchronisation was not performed.
        warnNoSynchronizationSystems(parent);
        return 0;
    }
    auto *dialog = new SynchronizeComponentsDialog(parent, connection, source, checked,
                                                   SynchronizationType(preset), afterCommit);
    if (afterCommit)
        dialog->setCommitFailures(commitFailures());
    return execOwned(*dialog);
}

void installComponentSynchronization()
{
    // Static, so the installed pointer stays valid after this function returns; a second call
    // installs the same object.
    static ComponentSynchronization synchronization;
    installSynchronizeComponents(&synchronization);
}
