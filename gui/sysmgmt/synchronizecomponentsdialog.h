#pragma once

#include "gui/kit/geom.h"
#include "gui/sysmgmt/synchronization.h"
#include "gui/transport/changeform.h"
#include "gui/transport/changingcommand.h"
#include "ui_synchronizecomponentsdialog.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class RestartProgress;
class RUVOWidget;
class SSHConnection;
class TIRUVOSystem;

// The components of one or more systems with their synchronisation state, an action
// proposed for each by a synchronisation type, and the run of the chosen actions on the
// dialog's own connection. The states come from the administration window's system
// items, which the dialog asks to poll; it never polls the appliance itself.
class SynchronizeComponentsDialog : public QDialog, public Geom, public Ui_SynchronizeComponentsDialog
{
    Q_OBJECT

public:
    SynchronizeComponentsDialog(QWidget *parent, SSHConnection *connection,
                                const QList<QPointer<TIRUVOSystem>> &systems, SynchronizationType type,
                                bool afterCommit);
    // The same over any source of systems; checked: the node names that start checked.
    SynchronizeComponentsDialog(QWidget *parent, SSHConnection *connection, SynchronizationSystems *source,
                                const QStringList &checked, SynchronizationType type, bool afterCommit);
    ~SynchronizeComponentsDialog() override;
    // After a commit that went on past failures: the label above the systems names them,
    // where it would say that all went well.
    void setCommitFailures(const QStringList &failures);

    // exec()'s result when no action was chosen while components were out of step.
    static constexpr int NothingDone = 2;

    virtual int exec() override;

    // The action WORD ("restart", ...) of component NAME on TARGET; LOOKS, where given, are the
    // component's (its groups' and tags' commands).
    static ChangeForm actionForm(const QString &target, const QString &word, const QString &name,
                                 const QStringList &looks);
    // The kill of the process PID of component NAME, no longer in the configuration; LOOKS as
    // for actionForm: a command on the component (its restart, its group's) works on it too.
    static ChangeForm killForm(const QString &target, qint64 pid, const QString &name, const QStringList &looks);

    QStandardItemModel *model = nullptr;
    QSortFilterProxyModel *proxyModel = nullptr;
    QPointer<SSHConnection> connection;
    bool actionsModified = false;
    SynchronizationType syncType = SyncGraceful;
    QPointer<RestartProgress> progress;
    QStringList systems;
    QSet<QString> systemsToRefresh;
    // Keyed by node name and component name: one system's choice never lands on another's
    // component of the same name.
    QHash<QPair<QString, QString>, SynchronizationAction> savedActions;
    int commandIndex = 0;
    bool allSucceeded = true;
    QList<QPair<QString, QString>> commands;
    // Each command's form, in the same order.
    QList<ChangeForm> commandForms;
    // The door of the command that runs.
    QPointer<ChangingCommand> door;
    QPointer<SynchronizationSystems> source;

protected slots:
    void actionChanged(const QModelIndex &index, int action);
    void aborted();

public slots:
    void refreshComponentStates();
    void refreshed(const QString &nodeName);
    void actionsDone(const CommandEnd &end);
    void showOnlyNotSynchronized(bool checked);
    void setActionsForcible(bool set);
    void setActionsGraceful(bool set);
    void setActionsNothing(bool set);
    void setActionsNoAction();
    void setActionsReload();
    void setActionsRestart();
    void setActionsStart();
    void setActionsStop();
    void setActionsSelected(SynchronizationAction action);
    void finishedOk();
    void returnBack();
    void accept() override;

private:
    void build(SSHConnection *connection, const QStringList &checked, SynchronizationType type, bool afterCommit);
    void setDefaultAction(QStandardItem *actionCell, SynchronizationType type);
    void setActionsType(SynchronizationType type);
    QList<QStandardItem *> createComponentRow(const QString &nodeName, const QString &systemName,
                                              const SyncComponent &component);
    void setHeaders();
    void endRefresh();
    void startCommand();
    void finishRun();
    void stopRun(const CommandEnd &end);
    // The run's end came while the abort question was shown: the answer decides.
    CommandEnd waitingEnd;
    bool endWaiting = false;
    bool abortAsked = false;
    QString systemNameOf(const QString &nodeName) const;

    QHash<QString, QString> systemNames;
    QPointer<SynchronizationSystems> ownSource;
};
