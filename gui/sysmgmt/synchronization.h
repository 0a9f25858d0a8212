#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

// What the user may do with one component to bring it in line with the configuration.
enum SynchronizationAction { NoAction = 0, Reload = 1, Restart = 2, Start = 3, Stop = 4, Kill = 5 };

// The preset of the synchronisation dialog.
enum SynchronizationType { SyncNothing = 0, SyncAdvanced = 1, SyncGraceful = 2, SyncForcible = 3 };

// "No action", "Reload", ... indexed by the action.
extern const QStringList &synchronizationActionNames();

// One component as the administration window's system item knows it.
struct SyncComponent
{
    QString kind;     // "proxy", "system", "networking", ...
    QString program;  // "squid", "named", ...
    QString name;
    int priority = 0;
    int parentPid = 0;  // 0 when the process table has none
    int state = 0;      // the item's state bits
    QIcon icon;
    // How another client's command on it shows in the appliance's processes (its group's and
    // tags' forms too); none: by its name alone.
    QStringList looks;
};

// The systems of one administration window as the synchronisation dialog reads them,
// each known by its node name (empty for the appliance the client is connected to).
// A poll asked for is answered by refreshed() with that node name, once.
class SynchronizationSystems : public QObject
{
    Q_OBJECT

public:
    struct System
    {
        QString nodeName;
        QString systemName;
    };

    using QObject::QObject;

    virtual QList<System> systems() = 0;
    virtual bool contains(const QString &nodeName) = 0;
    virtual void poll(const QString &nodeName) = 0;
    // In the order of the system's component table.
    virtual QList<SyncComponent> components(const QString &nodeName) = 0;

signals:
    void refreshed(const QString &nodeName);
};

namespace Synchronization {

// The state text and its explanation for the state bits of a component.
QString stateText(int bits, QString *explanation = nullptr);

// The action a type proposes for a row and the state bits its icon shows. Advanced keeps
// the given action and shows it as it is.
QPair<SynchronizationAction, int> defaultAction(const QString &stateText, int bits, int type,
                                                 SynchronizationAction current = NoAction);

// The state bits of the icon after an action chosen by hand.
int stateAfter(SynchronizationAction action, const QString &stateText, int bits);

// A component whose handling may cut the client off the appliance.
bool isRisky(const QString &kind, const QString &program, const QString &word);

struct Command
{
    QString target;   // node name; empty: the connected appliance
    QString command;  // "uvo reload NAME", "kill PID"
    int key = 0;      // start priority; -2 for a kill
};

// Ascending keys, so kills come first; within one key the last row of the table first.
QList<Command> ordered(const QList<Command> &commands);

// "<br><b>Reload</b>: a, b" per action, at most 15 names each, the rest counted.
QStringList summaryLines(const QList<QStringList> &namesPerAction);

} // namespace Synchronization
