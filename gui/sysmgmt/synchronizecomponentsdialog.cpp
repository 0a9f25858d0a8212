#include "gui/sysmgmt/synchronizecomponentsdialog.h"
#include "gui/kit/plaintext.h"

#include "gui/admin/tiruvobase.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/comboboxdelegate.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/progress.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/sysmgmt/ruvosynchronization.h"
#include "gui/sysmgmt/runprogress.h"
#include "gui/sysmgmt/sysmgmtresources.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"

#include <QAction>
#include <QFont>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTextBrowser>

namespace {

const QString boxTitle = QStringLiteral("Velkor GUI");
constexpr int PriorityRole = Qt::UserRole;
constexpr int PidRole = Qt::UserRole + 1;
constexpr int NodeRole = Qt::UserRole + 1;
constexpr int ActionRole = Qt::UserRole;
constexpr int BitsRole = Qt::UserRole + 1;
constexpr int StateRole = Qt::UserRole + 2;
constexpr int LooksRole = Qt::UserRole;
enum Column { ComponentColumn, SystemColumn, TypeColumn, NameColumn, StateColumn, ActionColumn };

QIcon kindIcon(const QString &kind, const QString &program)
{
    if (kind == QLatin1String("proxy"))
        return QIcon(QStringLiteral(":/res/proxy16.svg"));
    if (kind == QLatin1String("networking"))
        return QIcon(program == QLatin1String("routing") ? QStringLiteral(":/res/router.svg")
                                                          : QStringLiteral(":/res/netcard.svg"));
    if (kind == QLatin1String("system"))
        return QIcon(QStringLiteral(":/res/comp.svg"));
    return QIcon(QStringLiteral(":/res/section.svg"));
}

} // namespace

SynchronizeComponentsDialog::SynchronizeComponentsDialog(QWidget *parent, SSHConnection *connection,
                                                         const QList<QPointer<TIRUVOSystem>> &systems,
                                                         SynchronizationType type, bool afterCommit)
    : QDialog(parent), Geom(QStringLiteral("SynchronizeComponentsDialog"), this)
{
    QStringList checked;
    RUVOWidget *window = nullptr;
    for (const QPointer<TIRUVOSystem> &system : systems) {
        if (!system)
            continue;
        if (!window)
            window = RUVOSynchronizationSystems::windowOf(system);
        checked << RUVOSynchronizationSystems::nodeNameOf(system);
    }
    if (window)
        ownSource = source = new RUVOSynchronizationSystems(window, this);
    build(connection, checked, type, afterCommit);
}

SynchronizeComponentsDialog::SynchronizeComponentsDialog(QWidget *parent, SSHConnection *connection,
                                                         SynchronizationSystems *source, const QStringList &checked,
                                                         SynchronizationType type, bool afterCommit)
    : QDialog(parent), Geom(QStringLiteral("SynchronizeComponentsDialog"), this), source(source)
{
    build(connection, source ? checked : QStringList(), type, afterCommit);
}

void SynchronizeComponentsDialog::setCommitFailures(const QStringList &failures)
{
    if (failures.isEmpty())
        return;
    // One line each: the reasons below a failure were shown with it.
    QStringList lines;
    for (const QString &failure : failures)
        lines << failure.section(QLatin1Char('\n'), 0, 0);
    lblAfterCommit->setTextFormat(Qt::PlainText);
    lblAfterCommit->setText(tr("The commit went on past failures: %1 The configuration was generated and applied "
                               "for the systems below.")
                                .arg(lines.join(QLatin1Char(' '))));
}

SynchronizeComponentsDialog::~SynchronizeComponentsDialog()
{
    delete progress;
    // A command that runs on stays remembered; its end reaches no half-gone dialog.
    if (door)
        disconnect(door, nullptr, this, nullptr);
    delete door;
    delete connection;
}

void SynchronizeComponentsDialog::build(SSHConnection *parentConnection, const QStringList &checked,
                                        SynchronizationType type, bool afterCommit)
{
    initSysmgmtResources();
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    Qt::WindowFlags flags = windowFlags();
    setWindowFlags(withoutHelpButton(flags));
    lblAfterCommit->setVisible(afterCommit);
    if (parentConnection)
        connection = parentConnection->create(this, true, this, 8);
    systems = checked;
    syncType = type;
    if (systems.isEmpty()) {
        warnNoSynchronizationSystems(this);
        return;
    }

    const QIcon logo(QStringLiteral(":/res/velkorlogo32.svg"));
    for (const SynchronizationSystems::System &system : source->systems()) {
        if (system.systemName.isEmpty())
            continue;
        systemNames.insert(system.nodeName, system.systemName);
        auto *item = new QTreeWidgetItem(twSystems, QStringList{system.systemName});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, systems.contains(system.nodeName) ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, system.nodeName);
        item->setIcon(0, logo);
        if (system.nodeName.isEmpty()) {
            QFont bold = item->font(0);
            bold.setWeight(QFont::Bold);
            item->setFont(0, bold);
        }
    }
    connect(twSystems, &QTreeWidget::itemChanged, this, &SynchronizeComponentsDialog::refreshComponentStates);
    connect(source, &SynchronizationSystems::refreshed, this, &SynchronizeComponentsDialog::refreshed);

    if (type == SyncForcible)
        rbForcible->setChecked(true);
    else if (type == SyncAdvanced)
        rbAdvanced->setChecked(true);
    else if (type == SyncNothing)
        rbNothing->setChecked(true);

    model = new QStandardItemModel(this);
    setHeaders();
    proxyModel = new QSortFilterProxyModel(this);
    proxyModel->setSourceModel(model);
    proxyModel->setFilterKeyColumn(StateColumn);
    QStringList offered = synchronizationActionNames().mid(0, Kill);
    auto *delegate = new ComboBoxDelegate(ActionColumn, offered, this);
    delegate->addRestriction(StateRole, QStringLiteral("DELETED"), {NoAction, Stop});
    connect(delegate, &ComboBoxDelegate::valueChanged, this, &SynchronizeComponentsDialog::actionChanged);
    tvSynchronization->setItemDelegateForColumn(ActionColumn, delegate);
    tvSynchronization->setModel(proxyModel);
    refreshComponentStates();
    tvSynchronization->resizeColumnToContents(0);

    connect(chbOnlyNotSynchronized, &QCheckBox::toggled, this, &SynchronizeComponentsDialog::showOnlyNotSynchronized);
    connect(rbForcible, &QRadioButton::toggled, this, &SynchronizeComponentsDialog::setActionsForcible);
    connect(rbGraceful, &QRadioButton::toggled, this, &SynchronizeComponentsDialog::setActionsGraceful);
    connect(rbNothing, &QRadioButton::toggled, this, &SynchronizeComponentsDialog::setActionsNothing);
    connect(btnOk, &QPushButton::clicked, this, &SynchronizeComponentsDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnRefresh, &QPushButton::clicked, this, &SynchronizeComponentsDialog::returnBack);

    const struct
    {
        int action;
        int state;
        void (SynchronizeComponentsDialog::*slot)();
    } contextActions[] = {{NoAction, 0, &SynchronizeComponentsDialog::setActionsNoAction},
                          {Reload, 0x11, &SynchronizeComponentsDialog::setActionsReload},
                          {Restart, 1, &SynchronizeComponentsDialog::setActionsRestart},
                          {Start, 1, &SynchronizeComponentsDialog::setActionsStart},
                          {Stop, 2, &SynchronizeComponentsDialog::setActionsStop}};
    for (const auto &entry : contextActions) {
        auto *action = new QAction(TIRUVOBase::stateIcon(entry.state), synchronizationActionNames().at(entry.action),
                                   tvSynchronization);
        action->setObjectName(QStringLiteral("action") + QString(synchronizationActionNames().at(entry.action)).remove(' '));
        connect(action, &QAction::triggered, this, entry.slot);
        tvSynchronization->addAction(action);
    }
    actionsModified = false;
    restoreGeom(0, 0);
}

int SynchronizeComponentsDialog::exec()
{
    if (systems.isEmpty()) {
        deleteLater();
        return QDialog::Accepted;
    }
    return QDialog::exec();
}

void SynchronizeComponentsDialog::setHeaders()
{
    model->setHorizontalHeaderLabels({tr("Component"), tr("System"), tr("Type"), tr("Name"), tr("State"), tr("Action")});
}

QString SynchronizeComponentsDialog::systemNameOf(const QString &nodeName) const
{
    return systemNames.value(nodeName);
}

QList<QStandardItem *> SynchronizeComponentsDialog::createComponentRow(const QString &nodeName,
                                                                       const QString &systemName,
                                                                       const SyncComponent &component)
{
    if (component.state == 0)
        return {};
    auto *kind = new QStandardItem(component.kind);
    kind->setData(component.priority, PriorityRole);
    kind->setData(component.parentPid, PidRole);
    kind->setIcon(component.icon.isNull() ? kindIcon(component.kind, component.program) : component.icon);
    auto *system = new QStandardItem(QIcon(QStringLiteral(":/res/velkorlogo32.svg")), systemName);
    system->setData(nodeName, NodeRole);
    auto *type = new QStandardItem(component.program);
    auto *name = new QStandardItem(component.name);
    name->setData(component.looks, LooksRole);
    QString explanation;
    const QString text = Synchronization::stateText(component.state, &explanation);
    auto *state = new QStandardItem(TIRUVOBase::stateIcon(component.state), text);
    state->setToolTip(explanation);
    auto *action = new QStandardItem(TIRUVOBase::stateIcon(component.state), synchronizationActionNames().at(0));
    action->setData(NoAction, ActionRole);
    action->setData(component.state, BitsRole);
    action->setData(text, StateRole);
    action->setToolTip(tr("The icon shows the state that will the component gain after you perform the actions."));
    setDefaultAction(action, syncType == SyncAdvanced ? SyncGraceful : syncType);
    const auto saved = savedActions.constFind({nodeName, component.name});
    if (saved != savedActions.cend()
        && (text != QLatin1String("CURRENT") || !chbOnlyNotSynchronized->isChecked())) {
        action->setData(*saved, ActionRole);
        action->setText(synchronizationActionNames().at(*saved));
        action->setIcon(TIRUVOBase::stateIcon(Synchronization::stateAfter(*saved, text, component.state)));
    }
    for (QStandardItem *cell : {kind, system, type, name, state})
        cell->setEditable(false);
    return {kind, system, type, name, state, action};
}

void SynchronizeComponentsDialog::setDefaultAction(QStandardItem *cell, SynchronizationType type)
{
    const auto current = SynchronizationAction(cell->data(ActionRole).toInt());
    if (type == SyncAdvanced) {
        cell->setText(synchronizationActionNames().at(current));
        return;
    }
    const auto [action, icon] =
        Synchronization::defaultAction(cell->data(StateRole).toString(), cell->data(BitsRole).toInt(), type);
    cell->setIcon(TIRUVOBase::stateIcon(icon));
    cell->setData(action, ActionRole);
    cell->setText(synchronizationActionNames().at(action));
}

void SynchronizeComponentsDialog::actionChanged(const QModelIndex &index, int action)
{
    const QString state = index.data(StateRole).toString();
    const int bits = index.data(BitsRole).toInt();
    proxyModel->setData(index,
                        TIRUVOBase::stateIcon(Synchronization::stateAfter(SynchronizationAction(action), state, bits)),
                        Qt::DecorationRole);
    actionsModified = true;
    rbAdvanced->setChecked(true);
}

void SynchronizeComponentsDialog::setActionsSelected(SynchronizationAction action)
{
    const QModelIndexList selected = tvSynchronization->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (index.column() != ActionColumn)
            continue;
        if (index.data(StateRole).toString() == QLatin1String("DELETED") && action != NoAction && action != Stop)
            continue;
        proxyModel->setData(index, action, ActionRole);
        proxyModel->setData(index, synchronizationActionNames().at(action), Qt::DisplayRole);
        actionChanged(index, action);
    }
}

void SynchronizeComponentsDialog::setActionsNoAction() { setActionsSelected(NoAction); }
void SynchronizeComponentsDialog::setActionsReload() { setActionsSelected(Reload); }
void SynchronizeComponentsDialog::setActionsRestart() { setActionsSelected(Restart); }
void SynchronizeComponentsDialog::setActionsStart() { setActionsSelected(Start); }
void SynchronizeComponentsDialog::setActionsStop() { setActionsSelected(Stop); }

void SynchronizeComponentsDialog::setActionsForcible(bool set)
{
    if (set)
        setActionsType(SyncForcible);
}

void SynchronizeComponentsDialog::setActionsGraceful(bool set)
{
    if (set)
        setActionsType(SyncGraceful);
}

void SynchronizeComponentsDialog::setActionsNothing(bool set)
{
    if (set)
        setActionsType(SyncNothing);
}

void SynchronizeComponentsDialog::setActionsType(SynchronizationType type)
{
    syncType = type;
    if (actionsModified
        && OwnedMsgBox::question(this, boxTitle,
                                 tr("Do you really want to reset all the changes you made to the default values of "
                                    "the selected synchronization type?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               != QMessageBox::Yes) {
        rbAdvanced->setChecked(true);
        return;
    }
    for (int row = 0; row < model->rowCount(); ++row)
        if (QStandardItem *cell = model->item(row, ActionColumn))
            setDefaultAction(cell, type);
    actionsModified = false;
}

void SynchronizeComponentsDialog::showOnlyNotSynchronized(bool checked)
{
    proxyModel->setFilterRegularExpression(
        QRegularExpression(checked ? QStringLiteral("^(?!CURRENT).*") : QStringLiteral(".*")));
    for (int column = ComponentColumn; column <= StateColumn; ++column)
        tvSynchronization->resizeColumnToContents(column);
}

void SynchronizeComponentsDialog::returnBack()
{
    savedActions.clear();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *system = model->item(row, SystemColumn);
        QStandardItem *name = model->item(row, NameColumn);
        QStandardItem *action = model->item(row, ActionColumn);
        if (system && name && action)
            savedActions.insert({system->data(NodeRole).toString(), name->text()},
                                SynchronizationAction(action->data(ActionRole).toInt()));
    }
    refreshComponentStates();
}

void SynchronizeComponentsDialog::refreshComponentStates()
{
    if (systems.isEmpty() || !source)
        return;
    setCursor(Qt::WaitCursor);
    systemsToRefresh.clear();
    QStringList polled;
    for (int i = 0; i < twSystems->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = twSystems->topLevelItem(i);
        const QString node = item->data(0, Qt::UserRole).toString();
        // A system the window no longer knows is not waited for.
        if (item->checkState(0) != Qt::Checked || !source->contains(node))
            continue;
        systemsToRefresh.insert(node);
        polled << node;
    }
    btnRefresh->setEnabled(false);
    model->clear();
    setHeaders();
    for (const QString &node : std::as_const(polled))
        source->poll(node);
    // With no system checked nobody reports: the refresh ends at once.
    if (systemsToRefresh.isEmpty())
        endRefresh();
}

void SynchronizeComponentsDialog::refreshed(const QString &nodeName)
{
    if (!systemsToRefresh.contains(nodeName))
        return;
    const QString systemName = systemNameOf(nodeName);
    for (const SyncComponent &component : source->components(nodeName)) {
        const QList<QStandardItem *> row = createComponentRow(nodeName, systemName, component);
        if (!row.isEmpty())
            model->appendRow(row);
    }
    showOnlyNotSynchronized(chbOnlyNotSynchronized->isChecked());
    for (int column = ComponentColumn; column <= ActionColumn; ++column)
        tvSynchronization->resizeColumnToContents(column);
    systemsToRefresh.remove(nodeName);
    if (systemsToRefresh.isEmpty())
        endRefresh();
}

void SynchronizeComponentsDialog::endRefresh()
{
    btnRefresh->setEnabled(true);
    unsetCursor();
    actionsModified = false;
    savedActions.clear();
}

void SynchronizeComponentsDialog::accept()
{
    using Synchronization::Command;
    if (chbOnlyNotSynchronized->isChecked()) {
        QList<QStandardItem *> current;
        bool changed = false;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem *action = model->item(row, ActionColumn);
            if (!action || action->data(StateRole).toString() != QLatin1String("CURRENT"))
                continue;
            current << action;
            changed = changed || action->data(ActionRole).toInt() != NoAction;
        }
        if (changed) {
            if (RichMessageBox::question(this, boxTitle,
                                         tr("You are performing only the actions of not synchronized system components.")
                                             + tr(" However, you have changed the action of some components with current "
                                                  "configuration.<br><br>Do you want to proceed")
                                             + tr(" and forget the actions of the synchronized components?"),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
                return;
            for (QStandardItem *action : std::as_const(current))
                setDefaultAction(action, SyncNothing);
        }
    }

    QList<Command> collected;
    QHash<QPair<QString, QString>, ChangeForm> formOf;
    QList<QStringList> names(Kill + 1);
    bool risky = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *component = model->item(row, ComponentColumn);
        QStandardItem *system = model->item(row, SystemColumn);
        QStandardItem *name = model->item(row, NameColumn);
        QStandardItem *actionCell = model->item(row, ActionColumn);
        if (!component || !system || !name || !actionCell)
            continue;
        const auto action = SynchronizationAction(actionCell->data(ActionRole).toInt());
        if (action == NoAction)
            continue;
        const QString target = system->data(NodeRole).toString();
        const QString shown = richEscaped(name->text());
        if (actionCell->data(StateRole).toString() == QLatin1String("DELETED")) {
            const int pid = component->data(PidRole).toInt();
            if (pid != 0) {
                const ChangeForm kill = killForm(target, pid, name->text(), name->data(LooksRole).toStringList());
                collected << Command{target, kill.command(), -2};
                formOf.insert({target, collected.last().command}, kill);
                names[Kill] << shown;
            }
            continue;
        }
        const QString word = actionCell->text().toLower();
        const ChangeForm change = actionForm(target, word, name->text(), name->data(LooksRole).toStringList());
        collected << Command{target, change.command(), component->data(PriorityRole).toInt()};
        formOf.insert({target, collected.last().command}, change);
        const QString program = model->item(row, TypeColumn) ? model->item(row, TypeColumn)->text() : QString();
        if (Synchronization::isRisky(component->text(), program, word)) {
            risky = true;
            names[action] << QStringLiteral("<span style='color:#cb0000'>") + shown + QStringLiteral("</span>");
        } else {
            names[action] << shown;
        }
    }
    commands.clear();
    commandForms.clear();
    for (const Command &command : Synchronization::ordered(collected)) {
        commands << qMakePair(command.target, command.command);
        commandForms << formOf.value({command.target, command.command});
    }
    commandIndex = 0;
    allSucceeded = true;
    const QStringList lines = Synchronization::summaryLines(names);

    if (commands.isEmpty()) {
        OwnedMsgBox::information(this, boxTitle, tr("No actions to be performed were selected."), QMessageBox::Ok);
        // Components left out of step were not synchronised: the caller must not say they were.
        bool current = true;
        for (int row = 0; row < model->rowCount(); ++row)
            if (QStandardItem *action = model->item(row, ActionColumn);
                action && action->data(StateRole).toString() != QLatin1String("CURRENT"))
                current = false;
        if (current)
            QDialog::accept();
        else
            done(NothingDone);
        return;
    }
    // The systems the actions run on: the appliance, its members, as ticked.
    QStringList systems;
    for (const auto &command : std::as_const(commands))
        if (!systems.contains(LostCommand::systemName(command.first)))
            systems << LostCommand::systemName(command.first);
    QString question = tr("Do you really want to perform following actions on %1?<br> ")
                           .arg(richEscaped(systems.join(QStringLiteral(", "))))
                       + lines.join(QStringLiteral("<br>"));
    if (risky)
        question += tr("<br><br><span style='color:#cb0000'>Attention: Performing the actions with the red "
                       "highlighted components may disconnect the GUI from Velkor and prevent any further "
                       "connections.</span>");
    if (RichMessageBox::question(this, boxTitle, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;

    delete progress;
    progress = openAbortableProgress(this, tr("Performing multiple actions on Velkor..."),
                                     tr("Do you really want to abort this operation? ")
                                         + tr("<br><br><span style='color:#cb0000'>Attention: This may disconnect "
                                              "the GUI from Velkor and prevent any further connections.</span>"),
                                     true);
    progress->setObjectName(QStringLiteral("synchronizationProgress"));
    endWaiting = false;
    abortAsked = false;
    connect(progress, &RestartProgress::finished, this, &SynchronizeComponentsDialog::aborted);
    connect(progress, &RestartProgress::stayed, this, [this] {
        if (endWaiting)
            QMetaObject::invokeMethod(this, [this] {
                if (!endWaiting)
                    return;
                endWaiting = false;
                actionsDone(waitingEnd);
            }, Qt::QueuedConnection);
    });
    if (connection && connection->state > SSHConnection::Connected)
        connection->connectToHost(connection->parameters, true, this);
    startCommand();
}

namespace {

Touched componentOf(const QString &target, const QString &name, const QStringList &looks)
{
    Touched thing = Touched::component(target, name);
    if (!looks.isEmpty())
        thing.looks = looks;
    return thing;
}

} // namespace

ChangeForm SynchronizeComponentsDialog::actionForm(const QString &target, const QString &word, const QString &name,
                                                  const QStringList &looks)
{
    return {QStringLiteral("uvo ") + word + QLatin1Char(' ') + shellQuoteOperand(name),
            {componentOf(target, name, looks)}};
}

ChangeForm SynchronizeComponentsDialog::killForm(const QString &target, qint64 pid, const QString &name,
                                                const QStringList &looks)
{
    return {QStringLiteral("kill ") + QString::number(pid),
            {Touched::process(target, pid), componentOf(target, name, looks).unnamed()}};
}

void SynchronizeComponentsDialog::startCommand()
{
    const QPair<QString, QString> &entry = commands.at(commandIndex);
    // The next command may start from the previous door's own end.
    if (door) {
        disconnect(door, nullptr, this, nullptr);
        door->deleteLater();
    }
    // A member's command goes through the relay: looked for and stopped there too.
    door = new ChangingCommand(connection, entry.first, commandForms.value(commandIndex), this, this);
    if (progress)
        door->setLogWidget(progress->textEdit());
    connect(door, &ChangingCommand::ended, this, [this](const CommandEnd &end) {
        // Its session went while the abort question is shown: the answer decides.
        if (progress && progress->closing && !abortAsked) {
            waitingEnd = end;
            endWaiting = true;
            // The last one ended leaves nothing to abort: the question goes. Before another
            // action it still asks whether that one goes.
            if (commandIndex + 1 >= commands.size() && !end.mayStillRun())
                progress->endQuestion();
            return;
        }
        actionsDone(end);
    });
    door->start();
}

void SynchronizeComponentsDialog::actionsDone(const CommandEnd &end)
{
    if (abortAsked) {
        // What became of the command is said, its stop too; the dialog stays at its table.
        if (end.unconfirmed() || end.kind() == CommandEnd::NotSent) {
            const bool stopped = end.kind() == CommandEnd::Stopped || end.kind() == CommandEnd::NotSent;
            QMessageBox box(stopped ? QMessageBox::Information : QMessageBox::Warning, boxTitle,
                            end.text() + (commandIndex + 1 < commands.size()
                                              ? QStringLiteral("\n\n") + tr("The actions after it were not performed.")
                                              : QString()),
                            QMessageBox::Ok, this);
            box.setTextFormat(Qt::PlainText);
            execOwned(box);
        }
        return;
    }
    if (end.unconfirmed() || end.kind() == CommandEnd::NotSent) {
        stopRun(end);
        return;
    }
    if (end.succeeded()) {
        ++commandIndex;
    } else if (progress && progress->closing) {
        ++commandIndex;
        allSucceeded = false;
    } else {
        const QString what = end.exited()
                                 ? tr("Failed to perform command '%1' on Velkor!")
                                       .arg(richEscaped(commands.at(commandIndex).second))
                                 : richEscaped(end.text());
        QMessageBox box(QMessageBox::Warning, boxTitle,
                        what + tr(" Choose one of the following actions:<br><br>"
                                  "<b>Abort</b> aborts all actions and returns to the synchronization dialog.")
                            + tr("<br><b>Retry</b> starts the command once more.<br><b>Ignore</b> skips the current "
                                 "action and continues with the next one."),
                        QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, this);
        box.setTextFormat(Qt::RichText);
        box.setDefaultButton(QMessageBox::Ignore);
        const int answer = execOwned(box);
        if (answer == QMessageBox::Ignore) {
            ++commandIndex;
            allSucceeded = false;
        } else if (answer == QMessageBox::Abort) {
            delete progress;
            allSucceeded = false;
            returnBack();
            return;
        }
    }
    if (commandIndex < commands.size()) {
        startCommand();
        return;
    }
    finishRun();
}

// The states are polled again and the window says how the run went.
void SynchronizeComponentsDialog::finishRun()
{
    if (!progress)
        return;
    progress->setButtonText(tr("Ok"), QString());
    for (int i = 0; i < twSystems->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = twSystems->topLevelItem(i);
        const QString node = item->data(0, Qt::UserRole).toString();
        // A system the window no longer knows cannot be asked to poll.
        if (item->checkState(0) == Qt::Checked && source && source->contains(node))
            source->poll(node);
    }
    progress->setFinished(true, true);
    if (allSucceeded) {
        progress->append(tr("<span style='color:#33aa00'>All the actions were successfully performed on "
                            "Velkor.</span>"));
        connect(progress, &RestartProgress::finished, this, &SynchronizeComponentsDialog::finishedOk);
    } else {
        progress->append(tr("<span style='color:#aa3300'>Error occured while performing multiple restart "
                            "actions.</span>"));
        connect(progress, &RestartProgress::finished, this, &SynchronizeComponentsDialog::returnBack);
    }
}

// A command whose end was not seen (or that was never sent): the run goes no further, the
// window says what the door found, and its Ok returns to the table.
void SynchronizeComponentsDialog::stopRun(const CommandEnd &end)
{
    if (!progress)
        return;
    disconnect(progress, &RestartProgress::finished, this, &SynchronizeComponentsDialog::aborted);
    progress->setButtonText(tr("Ok"), QString());
    progress->setFinished(true, false);
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->append(QStringLiteral("<span style='color:#aa3300'>") + richEscaped(end.text())
                     + QStringLiteral("</span>"));
    if (commandIndex + 1 < commands.size())
        progress->append(QStringLiteral("<span style='color:#aa3300'>")
                         + tr("The actions after it were not performed.") + QStringLiteral("</span>"));
    connect(progress, &RestartProgress::finished, this, &SynchronizeComponentsDialog::returnBack);
}

void SynchronizeComponentsDialog::aborted()
{
    abortAsked = true;
    if (!door)
        return;
    if (endWaiting) {
        // The session went while the question was shown: what may still run is stopped now.
        endWaiting = false;
        if (waitingEnd.mayStillRun())
            door->abort();
        else
            actionsDone(waitingEnd);
        return;
    }
    // Its end (stopped, or what a new session found) follows.
    door->abort();
}

void SynchronizeComponentsDialog::finishedOk()
{
    QDialog::accept();
}
