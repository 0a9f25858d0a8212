/*
 * Lists the sessions of one proxy and offers to kill the process behind a row. One class serves
 * three uses: the live table, a torn-off live copy and a snapshot, told apart by a flag that
 * completeSetup and focusIn consult. The row menu stores the parts of a kill in its actions,
 * perform asks for confirmation and runs it, and the end of the kill reads the rows again. Copies
 * take over filters, markers and hidden columns from their source.
 */
#include "gui/status/monitorlistwidget.h"

#include "gui/admin/tiruvobase.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/tableview.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/matcherroots.h"
#include "gui/lists/rowformats.h"
#include "gui/status/componentlooks.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QHeaderView>
#include <QMenu>

MonitorListWidget::MonitorListWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters,
                                     const QString &monitorName, int period, bool killAllowed, QWidget *owner,
                                     bool isSnapshot)
    : StatusTable(item, new RowDescriptorMonitor(nullptr, QStringLiteral("monitorAppl"), QStringLiteral("monitor")),
                  parameters, RowDescriptorMonitor::command(monitorName), period, owner),
      monitorName(monitorName), killAllowed(killAllowed), isSnapshot(isSnapshot)
{
    completeSetup();
}

// Builds on the source's table instead of a new command, and is a snapshot whatever the source is.
MonitorListWidget::MonitorListWidget(MonitorListWidget *source, QWidget *owner)
    : StatusTable(source, owner), monitorName(source->monitorName), killAllowed(source->killAllowed), isSnapshot(true)
{
    completeSetup();
}

// Both constructors end here, after the flag is set, because the steps depend on it.
void MonitorListWidget::completeSetup()
{
    if (isSnapshot) {
        if (!parentWidget()) {
            setWindowTitle(QStringLiteral("Velkor GUI: Snapshot %1").arg(ListViewWidgetFromFile::snapshotCounter++));
            resize(800, 600);
            show();
        }
        // A snapshot reads its rows again only after a kill; its connection serves the kills.
        disconnect(this, &DWPeriodic::connected, this, &DWPeriodicTimered::runTask);
        // Calls the base version directly, since this class's own focusIn does nothing for a
        // snapshot and its connection would not be opened.
        DWPeriodic::focusIn();
    }
    focusIn();
}

void MonitorListWidget::focusIn()
{
    if (!isSnapshot)
        ListViewWidget::focusIn();
}

QMenu *MonitorListWidget::buildRowMenu(const QPoint &pos)
{
    const QModelIndex at = tableView->indexAt(pos);
    if (!at.isValid())
        return nullptr;
    // The row's raw text is split at spaces with empty parts skipped, so aligned columns do not
    // shift the fields. From "web:1 x 4711" the name is "web", the part before the colon, and the
    // process id is the third field, 4711.
    const QStringList fields =
        at.sibling(at.row(), 0).data(Qt::UserRole).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString name = fields.value(0).section(QLatin1Char(':'), 0, 0);
    const QString pid = fields.value(2);
    auto *menu = new QMenu(this);
    auto add = [&](const QString &what, bool nine) {
        // The text comes from killForm, which perform uses as well, so the menu and the
        // confirmation show the command that will run.
        const QString command = killForm(item, name, pid, nine).command();
        QAction *action = menu->addAction(QIcon(QStringLiteral(":/res/kill.svg")),
                                          withoutMnemonics(name + what + pid + QStringLiteral("     (") + command + QLatin1Char(')')));
        action->setData(command);
        // Three parts in fixed order: name, process id and a mark that is empty for a plain kill.
        // perform relies on the count and the order.
        action->setProperty("kill", QStringList{name, pid, nine ? QStringLiteral("9") : QString()});
        action->setEnabled(killAllowed);
    };
    add(tr(": Kill child process "), false);
    add(tr(": Kill -9 child process "), true);
    RowCommands::addCopyAndSave(menu, this);
    return menu;
}

void MonitorListWidget::perform(QAction *chosen)
{
    const QString command = chosen->data().toString();
    const QStringList kill = chosen->property("kill").toStringList();
    // An action without a command or without the three parts ends here before any question is
    // asked.
    if (command.isEmpty() || kill.size() != 3 ||
        !RowCommands::confirm(this, command, QStringLiteral("autoconfirm/psKill")))
        return;
    // The form is rebuilt from the parts, not from the command text, because it also says what the
    // kill touches.
    if (ChangingCommand *door = runRowCommand(killForm(item, kill.at(0), kill.at(1), !kill.at(2).isEmpty())))
        connect(door, &ChangingCommand::ended, this, &MonitorListWidget::runTask);
}

ChangeForm MonitorListWidget::killForm(TIRUVOBase *item, const QString &name, const QString &pid, bool nine)
{
    const QString member = item ? item->systemName : QString();
    // Name and process id go through shellOperands as they come from the appliance's output. A
    // process id that is not a number becomes 0 in the touched process, while the command keeps
    // the text as it is.
    return {QStringLiteral("uvo kill ") + (nine ? QStringLiteral("-9 ") : QString()) + shellOperands({name, pid}),
            {Touched::process(member, pid.toLongLong()), ComponentLooks::component(item, member, name).unnamed()}};
}

void MonitorListWidget::copyViewStateTo(MonitorListWidget *copy)
{
    TIMatcherFilterRoot *filters = copy->filters();
    // The copy's own filters are removed first, so that it ends up with this table's alone. Taking
    // child 0 each time works because the list shrinks with every removal.
    while (filters->childCount() > 0)
        filters->removeChild(0)->deleteLater();
    // Clones are inserted, so each table has nodes of its own and a later change in one does not
    // reach the other.
    for (int i = 0; i < filterRoot->childCount(); ++i)
        filters->insertChild(filterRoot->child(i)->clone(), -1, true);
    // The copy keeps the markers it has and gets this table's after them.
    for (int i = 0; i < markerRoot->childCount(); ++i)
        copy->markers()->insertChild(markerRoot->child(i)->clone(), -1, true);
    copy->markers()->checkState = markerRoot->checkState;
    // Filtering starts in the copy only if it is active here; the cloned conditions alone do not
    // start it.
    if (model && model->isFilterActive() && copy->listModel())
        copy->listModel()->filterStart(model->filterRoot());
    QHeaderView *from = tableView->horizontalHeader();
    QHeaderView *to = copy->table()->horizontalHeader();
    for (int i = 0; i < to->count(); ++i)
        to->setSectionHidden(i, from->isSectionHidden(i));
}

void MonitorListWidget::snapshot()
{
    auto *copy = new MonitorListWidget(this, nullptr);
    // The snapshot has no parent that would delete it, so it is tied to this table's end by the
    // signal.
    connect(this, &QObject::destroyed, copy, &QObject::deleteLater);
    copyViewStateTo(copy);
    copy->createToolBar(QStringLiteral("Toolbar"), createActions(copy));
    copy->focusIn();
}

void MonitorListWidget::tearOff()
{
    // Unlike a snapshot, this copy is built with the flag off: it runs the command itself at the
    // same period and is not tied to this table's lifetime.
    auto *copy = new MonitorListWidget(item, parameters, monitorName, frequency, killAllowed, nullptr, false);
    copyViewStateTo(copy);
    copy->createToolBar(QStringLiteral("Toolbar"), createActions(copy));
    copy->focusIn();
}
