/*
 * Runs the appliance's NAT listing periodically and shows it as a tree of labels, processes and
 * state lines, updated in place so that rows still reported keep their items. Three maps index the
 * items by label, process id and line text, and must lose an entry whenever its item is deleted.
 * The check box for terminated processes is kept in the settings, and a change of it empties the
 * tree and runs the command again. The context menu starts a removal of rules, whose end also
 * triggers a new run.
 */
#include "gui/status/lsnatlistwidget.h"

#include "gui/admin/tiruvobase.h"
#include "gui/kit/geom.h"
#include "gui/kit/ownedloop.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTextBrowser>

#include <map>

namespace {

const QString settingKey = QStringLiteral("lsnat/showTerminatedOnly");

}  // namespace

LSNatListWidget::LSNatListWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters,
                                 const QString &arguments, bool carriedFlag, bool useTearOffAction, int frequency,
                                 bool actionsEnabled, QWidget *owner)
    : DWPeriodicCommand(item, QStringLiteral("uvo lsnat ") + arguments, QStringLiteral("NAT Rules"), parameters,
                        carriedFlag, useTearOffAction, frequency, owner, false, true),
      actionsEnabled(actionsEnabled)
{
    setupUi(this);
    setCursor(Qt::WaitCursor);
    this->arguments = arguments;
    tv->setHeaderHidden(true);
    tv->setRootIsDecorated(true);
    tv->setSortingEnabled(false);
    tv->setAlternatingRowColors(true);
    label->clear();
    details = RowCommands::addDetailsDock(this, &detailsDock);
    // Connected before the stored value is restored, so a restore that changes the box also passes
    // through showTerminatedOnlyChanged.
    connect(cbShowTerminatedOnly, &QCheckBox::stateChanged, this, &LSNatListWidget::showTerminatedOnlyChanged);
    refreshShowTerminatedOnly();
}

LSNatListWidget::~LSNatListWidget()
{
    RowCommands::detachTasks(this);
}

// Drops the map entries of an item and of everything below it. The maps are searched by value,
// since an item does not carry the key it was stored under.
void LSNatListWidget::forget(QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i)
        forget(item->child(i));
    // The iterator is replaced by what erase returns, as the erased one may not be advanced.
    for (auto *map : {&proxyItems, &processItems, &stateItems})
        for (auto it = map->begin(); it != map->end();)
            it = it.value() == item ? map->erase(it) : std::next(it);
}

// Deleting a tree item deletes its children as well, so forget must come first; otherwise the maps
// would keep pointers to freed rows.
void LSNatListWidget::removeItem(QTreeWidgetItem *item)
{
    forget(item);
    delete item;
}

// The tree deletes its items here, so the three maps are emptied in the same step.
void LSNatListWidget::clearTree()
{
    tv->clear();
    proxyItems.clear();
    processItems.clear();
    stateItems.clear();
}

// Brings the tree in line with one output in three passes: parse and group the lines, add rows
// that are new, then remove the rows that nothing in this output named.
void LSNatListWidget::taskDone(const QStringList &output, int code)
{
    unsetCursor();
    static const QRegularExpression existingHeader(QStringLiteral("^--- Existing process (\\S+) "));
    static const QRegularExpression terminatedHeader(QStringLiteral("^--- Terminated process (\\S+) "));
    static const QRegularExpression labelPattern(QStringLiteral("label \"([^\"]+)\""));
    // Each set starts with all keys now shown and loses those met while parsing. If lines A and B
    // are shown and the output has B and C, A is left over and goes, B keeps its row and C gets a
    // new one.
    QSet<QString> staleProxies(proxyItems.keyBegin(), proxyItems.keyEnd());
    QSet<QString> staleProcesses(processItems.keyBegin(), processItems.keyEnd());
    QSet<QString> staleStates(stateItems.keyBegin(), stateItems.keyEnd());
    // Label, then process id, then the lines in output order.
    std::map<QString, std::map<QString, QList<NatEntry>>> grouping;
    QString pid;
    // The process id and this flag come from the latest header and apply to the state lines until
    // the next header.
    bool existing = true;
    int total = 0;
    int displayed = 0;
    const bool terminatedOnly = cbShowTerminatedOnly->isChecked();
    for (const QString &line : output) {
        QRegularExpressionMatch match = existingHeader.match(line);
        if (match.hasMatch()) {
            pid = match.captured(1);
            existing = true;
            // The header alone keeps a process out of the stale set, even if none of its lines
            // pass the filter.
            staleProcesses.remove(pid);
            continue;
        }
        match = terminatedHeader.match(line);
        if (match.hasMatch()) {
            pid = match.captured(1);
            existing = false;
            staleProcesses.remove(pid);
            continue;
        }
        match = labelPattern.match(line);
        if (!match.hasMatch())
            continue;
        // Counted before the filter, unlike the displayed number: with three labelled lines under
        // existing processes and two under terminated ones, a checked box gives a total of 5 and 2
        // displayed.
        ++total;
        if (terminatedOnly && existing)
            continue;
        ++displayed;
        const QString ruleLabel = match.captured(1);
        // The maps sort by text, so new rows for process 1000 are made before those for 999.
        grouping[ruleLabel][pid].append(NatEntry{line, existing, pid, ruleLabel});
        staleProxies.remove(ruleLabel);
        staleStates.remove(line);
    }
    for (const auto &[ruleLabel, processes] : grouping) {
        for (const auto &[processId, entries] : processes) {
            for (const NatEntry &entry : entries) {
                QTreeWidgetItem *proxy = proxyItems.value(entry.ruleLabel);
                if (!proxy) {
                    proxy = new QTreeWidgetItem(tv, {tr("Proxy %1").arg(entry.ruleLabel)});
                    proxy->setIcon(0, QIcon(QStringLiteral(":/res/proxy16.svg")));
                    QFont bold = proxy->font(0);
                    bold.setWeight(QFont::Bold);
                    proxy->setFont(0, bold);
                    // Rows on all three levels carry the label, so buildMenu can read it from
                    // whichever row is current.
                    proxy->setData(0, Qt::UserRole, entry.ruleLabel);
                    proxy->setExpanded(true);
                    proxyItems.insert(entry.ruleLabel, proxy);
                }
                QTreeWidgetItem *process = processItems.value(entry.pid);
                if (!process) {
                    process = new QTreeWidgetItem(proxy, {tr("PID %1").arg(entry.pid)});
                    process->setData(0, Qt::UserRole, entry.ruleLabel);
                    process->setExpanded(true);
                    processItems.insert(entry.pid, process);
                }
                // Set on each run and not just on creation, because a process shown as existing
                // may be reported as terminated later.
                process->setIcon(0, QIcon(entry.existing ? QStringLiteral(":/res/green.svg")
                                                         : QStringLiteral(":/res/error.svg")));
                // The whole line is the key, so lines that repeat word for word share one row
                // although each is counted.
                if (!stateItems.contains(entry.line)) {
                    auto *state = new QTreeWidgetItem(process, {entry.line});
                    state->setData(0, Qt::UserRole, entry.ruleLabel);
                    stateItems.insert(entry.line, state);
                }
            }
        }
    }
    // Leaves go before their parents. Every key is looked up again because an earlier removal may
    // already have taken the entry along with its parent; value() then gives null and the item is
    // not deleted twice.
    for (const QString &key : std::as_const(staleStates))
        if (QTreeWidgetItem *state = stateItems.value(key))
            removeItem(state);
    for (const QString &key : std::as_const(staleProcesses))
        if (QTreeWidgetItem *process = processItems.value(key))
            removeItem(process);
    for (const QString &key : std::as_const(staleProxies))
        if (QTreeWidgetItem *proxy = proxyItems.value(key))
            removeItem(proxy);
    label->setText(tr("Total states: %1   Displayed states: %2").arg(total).arg(displayed));
    DWPeriodicCommand::taskDone(output, code);
}

QMenu *LSNatListWidget::buildMenu()
{
    auto *menu = new QMenu(this);
    if (QTreeWidgetItem *current = tv->currentItem()) {
        const QString ruleLabel = current->data(0, Qt::UserRole).toString();
        QAction *one = menu->addAction(QIcon(QStringLiteral(":/res/remove.svg")), tr("rmnat %1").arg(ruleLabel));
        one->setData(ruleLabel);
    }
    QAction *all = menu->addAction(QIcon(QStringLiteral(":/res/remove.svg")), tr("rmnat"));
    // An empty label stands for the removal without a label, which rmnatForm turns into the bare
    // command.
    all->setData(QString());
    for (QAction *action : menu->actions()) {
        action->setEnabled(actionsEnabled);
        connect(action, &QAction::triggered, this, &LSNatListWidget::rmnat);
    }
    return menu;
}

void LSNatListWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu also has this widget as parent; the unique pointer frees it at the end of the
    // event, so menus do not pile up until the widget goes.
    std::unique_ptr<QMenu> menu(buildMenu());
    RowCommands::execMenu(menu.get(), event->globalPos());
}

void LSNatListWidget::rmnat()
{
    // The label travels in the triggering action's data, so a call that does not come from an
    // action's signal does nothing.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    if (OwnedMsgBox::question(this, QStringLiteral("Velkor GUI"),
                              tr("Do you want to remove packet filter (pf) nat rules for terminated processes?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    detailsDock->show();
    // The label comes from the appliance's output: it is one word whatever it holds, never an option.
    const QString member = item ? item->systemName : QString();
    // With no command started there is nothing to wait for; otherwise the list is read again once
    // the removal has ended.
    if (ChangingCommand *door = RowCommands::runChange(this, connection, member, rmnatForm(item, action->data().toString()),
                                                       details, tr("Failed to connect to Velkor.")))
        connect(door, &ChangingCommand::ended, this, &LSNatListWidget::runTask);
}

ChangeForm LSNatListWidget::rmnatForm(TIRUVOBase *item, const QString &label)
{
    // The key is extended by the member, so for a system named fw1 it ends in ":fw1". The label is
    // not part of it: removals of different labels on one member touch the same thing, those on
    // different members do not.
    Touched nat = Touched::packetFilter(QStringLiteral("nat"));
    nat.key += QLatin1Char(':') + (item ? item->systemName : QString());
    return {QStringLiteral("uvo rmnat ") + (label.isEmpty() ? QString() : shellQuoteOperand(label)), {nat}};
}

void LSNatListWidget::showHideDetails(bool visible)
{
    detailsDock->setVisible(visible);
}

void LSNatListWidget::refreshShowTerminatedOnly()
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    // The setting holds the check state as a number, 0 for unchecked and 2 for checked, hence the
    // comparison with zero instead of a reading as text.
    cbShowTerminatedOnly->setChecked(settings.value(settingKey, false).toInt() != 0);
}

void LSNatListWidget::showTerminatedOnlyChanged(int newState)
{
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(settingKey, newState);
    clearTree();
    label->clear();
    // Names the base class to run its version directly. The wait cursor set next stays until
    // taskDone unsets it.
    DWPeriodicCommand::runTask();
    setCursor(Qt::WaitCursor);
}

void LSNatListWidget::tearOff()
{
    // The copy has no owner and builds its own tree and maps; it takes its check box from the
    // stored setting, not from this widget.
    auto *copy = new LSNatListWidget(item, parameters, arguments, carriedFlag, useTearOffAction, frequency, actionsEnabled,
                                     nullptr);
    copy->createToolBar(QStringLiteral("Toolbar"), periodicToolBarItems(copy));
    copy->focusIn();
    copy->show();
}
