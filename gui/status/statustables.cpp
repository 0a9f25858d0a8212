/*
 * Lists appliance state in periodic tables, from the output of a command or the lines of a status
 * file, and turns menu choices into commands that change the appliance. A context menu request
 * reaches listViewContextMenu, which has the subclass build the menu, runs it and hands the chosen
 * action to perform. There the ChangeForm is built again from the values the action or the table
 * holds and goes through runRowCommand to the door, with its log in the dock. The OpenVPN client
 * table stands apart: it only lists and adds no row commands.
 */
#include "gui/status/statustables.h"

#include "gui/admin/tiruvobase.h"
#include "gui/kit/plaintext.h"
#include "gui/kit/tableview.h"
#include "gui/lists/rowformats.h"
#include "gui/status/componentlooks.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"

#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBrowser>

// ---- StatusTable --------------------------------------------------------------------------

StatusTable::StatusTable(TIRUVOBase *item, RowDescriptor *rows, const SSHConnectionParameters &parameters,
                         const QString &command, int frequency, QWidget *owner)
    : ListViewWidgetPeriodicCommand(item, rows, parameters, command, false, frequency, owner, 2000)
{
    // Sets both the dock, through the pointer, and the log view. runRowCommand uses the two
    // without a check, so each constructor has to do this.
    log = RowCommands::addDetailsDock(this, &detailsDock);
}

StatusTable::StatusTable(TIRUVOBase *item, RowDescriptor *rows, const SSHConnectionParameters &parameters,
                         const TableFile &file, int frequency, QWidget *owner)
    : ListViewWidgetPeriodicCommand(item, rows, parameters, file, frequency, owner, 2000)
{
    log = RowCommands::addDetailsDock(this, &detailsDock);
}

StatusTable::StatusTable(ListViewWidgetPeriodicCommand *source, QWidget *owner)
    : ListViewWidgetPeriodicCommand(source, owner)
{
    log = RowCommands::addDetailsDock(this, &detailsDock);
}

StatusTable::~StatusTable()
{
    // The children are deleted later, in the base destructors. Here the tasks and doors can still
    // be found, and afterwards their signals would meet a window already partly destroyed.
    RowCommands::detachTasks(this);
}

QPoint StatusTable::menuPosition(const QPoint &) const
{
    // The given point is ignored, so the menu opens at the cursor even if the request did not come
    // from the mouse.
    return QCursor::pos();
}

void StatusTable::listViewContextMenu(const QPoint &pos)
{
    // The chosen action belongs to the menu, so the menu must live until perform has returned.
    // Null means that no row was there to offer commands for.
    std::unique_ptr<QMenu> menu(buildRowMenu(pos));
    if (!menu)
        return;
    QAction *chosen = RowCommands::execMenu(menu.get(), menuPosition(pos));
    // Copy and save actions must not reach perform, which takes an action for a row command.
    if (chosen && !RowCommands::isCopyOrSave(chosen, this))
        perform(chosen);
}

ChangingCommand *StatusTable::runRowCommand(const ChangeForm &form)
{
    // Shown before the launch, so the log is in view from the first line and also when the door
    // ends at once.
    detailsDock->show();
    return RowCommands::runChange(this, connection, member(), form, log, RowCommands::notConnectedText());
}

QString StatusTable::member() const
{
    return item ? item->systemName : QString();
}

// The copy comes from a tearOff that built it with no owner, so it stands as a window of its own.
// It takes over the list state here, while its rows come from its own listing.
void StatusTable::finishTearOff(ListViewWidget *copy)
{
    copyListState(this, copy, true);
    copy->createToolBar(QStringLiteral("Toolbar"), createActions(copy));
    copy->focusIn();
    copy->show();
}

// ---- OOBTable -----------------------------------------------------------------------------

namespace {

// The whole path is quoted, not just the name, so a proxy name with blanks or quotes stays part of
// one shell word.
QString oobConfig(const QString &proxy)
{
    return shellQuote(QStringLiteral("/usr/local/velkor/etc/%1.cfg").arg(proxy));
}

}  // namespace

// The pattern takes the user's groups as optional: "h1,anna,staff" fills the cells from groups 1,
// 2 and 4 with h1, anna and staff, while "h1,anna" leaves the last one empty. Group 3 is skipped
// because it includes the comma.
OOBTable::OOBTable(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &proxyName,
                   int frequency, bool cleanAllowed, QWidget *owner)
    : StatusTable(item,
                  new RowDescriptorREList(nullptr, QStringLiteral("oobTable"), QStringLiteral("oobTable"),
                                          {QStringLiteral("IP"), QStringLiteral("Name"), QStringLiteral("Groups")},
                                          QStringLiteral("^([^,]*),([^,]*)(,([^,]*))?"), {1, 2, 4},
                                          {QStringLiteral("IP address"), QStringLiteral("Username"),
                                           QStringLiteral("Groups")},
                                          {2, 1, 1}),
                  parameters,
                  QStringLiteral("echo '?' | oobctl -f ") + oobConfig(proxyName) + QStringLiteral(" 2>/dev/null"),
                  frequency, owner),
      proxyName(proxyName), cleanAllowed(cleanAllowed)
{
}

// The point does not matter, since the command works on the whole table. The menu therefore opens
// over an empty table too.
QMenu *OOBTable::buildRowMenu(const QPoint &)
{
    auto *menu = new QMenu(this);
    QAction *clean = menu->addAction(QIcon(QStringLiteral(":/res/kill.svg")), tr("Clean the table"));
    clean->setData(cleanForm(item, proxyName).command());
    clean->setEnabled(cleanAllowed);
    RowCommands::addCopyAndSave(menu, this);
    return menu;
}

void OOBTable::perform(QAction *chosen)
{
    // The text asked about comes from the action, and the form run below is built by the same
    // cleanForm from the same members, so the two agree. An action without a command ends here.
    const QString command = chosen->data().toString();
    if (command.isEmpty() || !RowCommands::confirm(this, command, QStringLiteral("autoconfirm/psKill")))
        return;
    runRowCommand(cleanForm(item, proxyName));
}

// The member only enters the key, which keeps the same proxy name on two members apart: proxy
// "web" gives "oob:m1:web" on m1 and "oob::web" with no member. The file path is escaped so that
// its dots match only dots, and the closing group demands a blank or the end, so "web.cfg" does
// not match "web.cfg2".
ChangeForm OOBTable::cleanForm(TIRUVOBase *item, const QString &proxyName)
{
    const QString member = item ? item->systemName : QString();
    // Another client's clean shows as the tool on the proxy's file (so does its listing, for a moment).
    return {QStringLiteral("echo '0' | oobctl -f ") + oobConfig(proxyName),
            {Touched{QStringLiteral("oob:%1:%2").arg(member, proxyName), tr("the authenticated users of %1").arg(proxyName),
                     {QStringLiteral("^oobctl -f ") +
                      QRegularExpression::escape(QStringLiteral("/usr/local/velkor/etc/%1.cfg").arg(proxyName)) +
                      QStringLiteral("( |$)")}}}};
}

void OOBTable::tearOff()
{
    finishTearOff(new OOBTable(item, parameters, proxyName, frequency, cleanAllowed, nullptr));
}

// ---- OpenVpnConnectedClientsListWidget ------------------------------------------------------

OpenVpnConnectedClientsListWidget::OpenVpnConnectedClientsListWidget(TIRUVOBase *item,
                                                                     const SSHConnectionParameters &parameters,
                                                                     const QString &instance, int frequency,
                                                                     QWidget *owner)
    : ListViewWidgetPeriodicCommand(
          item,
          new RowDescriptorREList(
              nullptr, instance.isEmpty() ? QStringLiteral("openvpn") : QStringLiteral("openvpnAppl"),
              QStringLiteral("connected_clients"),
              {QStringLiteral("CN"), QStringLiteral("Real Addr"), QStringLiteral("Virtual Addr"),
               QStringLiteral("Bytes Recv"), QStringLiteral("Bytes Sent"), QStringLiteral("Since"),
               QStringLiteral("Since2")},
              QStringLiteral("^\\s*([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*)"),
              {2, 3, 4, 6, 7, 8, 9},
              {QStringLiteral("Common Name"), QStringLiteral("Real Address"), QStringLiteral("Virtual Address"),
               QStringLiteral("Bytes Received"), QStringLiteral("Bytes Sent"), QStringLiteral("Connected Since"),
               QStringLiteral("Connected Since (UNIX time)")},
              {1, 2, 2, 0, 0, 1, 0}),
          parameters,
          // No instance, no word: an empty one would ask for an instance named "".
          QStringLiteral("uvo openvpn status ") + (instance.isEmpty() ? QString() : shellQuoteOperand(instance)) +
              QStringLiteral(" 2>/dev/null | grep '^CLIENT_LIST,'"),
          false, frequency, owner, 2000),
      instance(instance)
{
}

// ---- LSStateWidget ------------------------------------------------------------------------

namespace {

// Six tokens, or eight with the translated pair between two arrows; any other line (the
// seven tokens of a translated socket in parentheses among them) fills no cell.
RowDescriptor *stateRows()
{
    // For "all tcp a:1 -> b:2 X" the optional group stays empty, and the cells are tcp, a:1,
    // nothing, b:2 and X. For "all tcp a:1 -> n:5 -> b:2 X" group 4 gives n:5 as the NATted
    // socket. Group 3 only wraps the optional pair and is not shown.
    return new RowDescriptorREList(
        nullptr, QStringLiteral("lsstate"), QStringLiteral("lsstate"),
        {QStringLiteral("Proto"), QStringLiteral("Local Socket"), QStringLiteral("NATted Socket"),
         QStringLiteral("Remote Socket"), QStringLiteral("State")},
        QStringLiteral("^\\S+\\s+(\\S+)\\s+(\\S+)\\s+\\S+\\s+((\\S+)\\s+\\S+\\s+)?(\\S+)\\s+(\\S+)$"),
        {1, 2, 4, 5, 6}, {}, {});
}

}  // namespace

LSStateWidget::LSStateWidget(TIRUVOBase *item, const SSHConnectionParameters &parameters, int frequency,
                             bool commandsEnabled, QWidget *owner)
    : StatusTable(item, stateRows(), parameters, QStringLiteral("pfctl -s state 2>/dev/null"), frequency, owner),
      commandsEnabled(commandsEnabled)
{
}

QPoint LSStateWidget::menuPosition(const QPoint &pos) const
{
    // The point is relative to the table's viewport, without the headers, so it is mapped from
    // there and not from the window.
    return tableView->viewport()->mapToGlobal(pos);
}

QMenu *LSStateWidget::buildRowMenu(const QPoint &)
{
    // Works on the current row, not on the row under the point. With no current row there is no
    // menu, not even copy and save.
    const QModelIndex current = tableView->currentIndex();
    if (!current.isValid())
        return nullptr;
    auto cell = [&](int column) { return current.sibling(current.row(), column).data().toString().trimmed(); };
    // Column 0 lies before the titled columns, so 1, 2 and 4 are the protocol, the local and the
    // remote socket. The NATted socket in 3 takes no part in the removal.
    const QString protocol = cell(1);
    const QString local = cell(2);
    const QString remote = cell(4);
    auto *menu = new QMenu(this);
    // A line the pattern did not match has empty cells. It cannot name a state, so its menu offers
    // just copy and save.
    if (!protocol.isEmpty() && !local.isEmpty() && !remote.isEmpty()) {
        QAction *remove = menu->addAction(QIcon(QStringLiteral(":/res/remove.svg")),
                                          withoutMnemonics(tr("Remove this state (%1 %2 %3)").arg(protocol, local, remote)));
        remove->setData(removalForm(item, protocol, local, remote).command());
        // The three parts travel apart from the command text, so perform can build the form again
        // without taking quoted words to pieces.
        remove->setProperty("state", QStringList{protocol, local, remote});
        remove->setEnabled(commandsEnabled);
    }
    RowCommands::addCopyAndSave(menu, this);
    return menu;
}

void LSStateWidget::perform(QAction *chosen)
{
    // Any action without the three parts is ignored. Unlike the other two tables, this one removes
    // without asking first.
    const QStringList state = chosen->property("state").toStringList();
    if (state.size() != 3)
        return;
    // A door comes back only while it runs, so connecting now does not miss its end. The list is
    // refreshed after any end, a failed one included; when the door did not start, nothing is
    // refreshed.
    if (ChangingCommand *door = runRowCommand(removalForm(item, state.at(0), state.at(1), state.at(2))))
        connect(door, &ChangingCommand::ended, this, [this] {
            // The listing may be queued already (its timer ran out meanwhile): once is enough.
            SSHTaskEnBlock *listing = periodicModel()->getTask();
            // A negative index means that the listing is not in the connection's queue, and then a
            // new one is started.
            if (!connection || !listing || connection->indexOfTask(listing) < 0)
                runTask();
        });
}

ChangeForm LSStateWidget::removalForm(TIRUVOBase *item, const QString &protocol, const QString &local,
                                      const QString &remote)
{
    // The member's name is appended to the key, so removals on different members do not count as
    // touching the same thing. With no item the key just ends in the colon.
    Touched states = Touched::packetFilter(QStringLiteral("state"));
    states.key += QLatin1Char(':') + (item ? item->systemName : QString());
    return {QStringLiteral("uvo rmstate ") + shellOperands({protocol, local, remote}, shellQuote), {states}};
}

void LSStateWidget::tearOff()
{
    finishTearOff(new LSStateWidget(item, parameters, frequency, commandsEnabled, nullptr));
}

// ---- ClusterStatus ------------------------------------------------------------------------

const QString ClusterStatus::statusFile = QStringLiteral("/var/run/doderoz.status");

QStringList ClusterStatus::statusRows(const QStringList &fileLines)
{
    // The position in the second line is the cluster's id, so skipped entries still advance it. An
    // entry "0" is left out like an empty one: "0,PMU,,SBD" gives the rows "1 PMU" and "3 SBD".
    // Fewer than two lines give no rows.
    QStringList rows;
    if (fileLines.size() < 2)
        return rows;
    const QStringList entries = fileLines.at(1).split(QLatin1Char(','));
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!entries.at(i).isEmpty() && entries.at(i) != QLatin1String("0"))
            rows << QStringLiteral("%1 %2").arg(i).arg(entries.at(i));
    return rows;
}

// Takes the rows of statusRows apart: "1 PMU" becomes id 1, priority P, state M and ready U, one
// letter per column. The frequency is fixed at 10 here, which is why tearOff has none to pass on.
ClusterStatus::ClusterStatus(TIRUVOBase *item, const SSHConnectionParameters &parameters, bool commandsEnabled,
                             QWidget *owner)
    : StatusTable(item,
                  new RowDescriptorREList(
                      nullptr, QStringLiteral("doderozStatus"), QStringLiteral("doderozStatus"),
                      {QStringLiteral("ID"), QStringLiteral("Priority"), QStringLiteral("State"),
                       QStringLiteral("Ready")},
                      QStringLiteral("(\\S+)\\s+(\\S)(\\S)(\\S)"), {1, 2, 3, 4},
                      {QStringLiteral("Virtual cluster id"), QStringLiteral("Primary / Secondary"),
                       QStringLiteral("Master / Backup"), QStringLiteral("Up (ping ok) / Down (ping fail)")},
                      {1, 1, 1}),
                  parameters, TableFile{statusFile, BoundedRead::stateBound(), statusRows}, 10, owner),
      commandsEnabled(commandsEnabled)
{
    // One map serves all three letter columns because no letter is used in two of them. It alters
    // what is displayed; the menu reads the id from the row's line instead.
    auto words = QSharedPointer<QMap<QString, QString>>::create();
    words->insert(QStringLiteral("U"), tr("Up (ping ok)"));
    words->insert(QStringLiteral("D"), tr("Down (ping fail)"));
    words->insert(QStringLiteral("M"), tr("Master"));
    words->insert(QStringLiteral("B"), tr("Backup"));
    words->insert(QStringLiteral("P"), tr("Primary"));
    words->insert(QStringLiteral("S"), tr("Secondary"));
    rowDescriptor->displayTexts = words;
    // Hidden but still needed: buildRowMenu reads the row's line from this column.
    tableView->horizontalHeader()->setSectionHidden(0, true);
}

QMenu *ClusterStatus::buildRowMenu(const QPoint &pos)
{
    // Takes the row under the point, unlike the state table, which takes the current one. Beside
    // the rows no menu opens, so even the commands for all clusters need a row.
    const QModelIndex at = tableView->indexAt(pos);
    if (!at.isValid())
        return nullptr;
    // The line starts with the id, so "3 SBD" gives "3". A line without a blank is taken whole,
    // and an empty one leaves only the entries for all clusters.
    const QString line = at.sibling(at.row(), 0).data(Qt::UserRole).toString();
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const QString id = blank < 0 ? line : line.left(blank);
    auto *menu = new QMenu(this);
    // Each action carries its command as text for the question and the verb and cluster for
    // building the form again. An empty cluster stands for all of them.
    auto add = [&](const char *icon, const QString &text, const QString &verb, const QString &cluster) {
        QAction *action = menu->addAction(QIcon(QLatin1String(icon)), text);
        action->setData(roleForm(item, verb, cluster).command());
        action->setProperty("role", QStringList{verb, cluster});
        action->setEnabled(commandsEnabled);
    };
    add(":/res/green.svg", tr("Take master role for all virtual clusters"), QStringLiteral("take"), QString());
    if (!id.isEmpty())
        add(":/res/green.svg", withoutMnemonics(tr("Take master role for virtual cluster %1").arg(id)), QStringLiteral("take"), id);
    menu->addSeparator();
    add(":/res/warning.svg", tr("Drop master role for all virtual clusters"), QStringLiteral("drop"), QString());
    if (!id.isEmpty())
        add(":/res/warning.svg", withoutMnemonics(tr("Drop master role for virtual cluster %1").arg(id)), QStringLiteral("drop"), id);
    RowCommands::addCopyAndSave(menu, this);
    return menu;
}

void ClusterStatus::perform(QAction *chosen)
{
    const QString command = chosen->data().toString();
    const QStringList role = chosen->property("role").toStringList();
    // An action for all clusters still has two entries, the second one empty, so the size tells
    // role actions from others. Take and drop share one key, so a remembered Yes for one also
    // answers for the other.
    if (command.isEmpty() || role.size() != 2 ||
        !RowCommands::confirm(this, command, QStringLiteral("autoconfirm/clusterTakeDrop")))
        return;
    runRowCommand(roleForm(item, role.at(0), role.at(1)));
}

ChangeForm ClusterStatus::roleForm(TIRUVOBase *item, const QString &verb, const QString &id)
{
    // Gives "uvo cluster take" for all clusters, where the id is left out and not passed as an
    // empty word, and a further quoted word for a single one. The verb goes in unquoted, so it has
    // to be a plain word.
    const QString command = QStringLiteral("uvo cluster ") + verb + (id.isEmpty() ? QString() : QLatin1Char(' ') + shellQuoteOperand(id));
    return {command, {ComponentLooks::clusterRoleOf(item, item ? item->systemName : QString())}};
}

void ClusterStatus::tearOff()
{
    finishTearOff(new ClusterStatus(item, parameters, commandsEnabled, nullptr));
}
