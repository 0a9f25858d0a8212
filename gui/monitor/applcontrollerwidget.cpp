/*
 * Runs control commands on one tree item and logs what comes back. The constructor adds the
 * buttons that fit the item's program and type; an action slot hands an action word and a label to
 * performAction(), which gets the command line from commandFor(), asks the user where a question
 * is set, and starts a ChangingCommand. Its signals feed appendText() and, at the end, taskDone()
 * and finish(). One command runs at a time: busy keeps the buttons disabled until finish() clears
 * it. The item, the command and the progress window read null once destroyed, so they are tested
 * again after steps that may take time.
 */
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/kit/plaintext.h"

#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvogroups.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/ownedloop.h"
#include "gui/kit/progress.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/monitor/monitorresources.h"
#include "gui/status/componentlooks.h"
#include "gui/status/rowcommands.h"
#include "gui/sysmgmt/synchronizecomponentsdialog.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "gui/transport/lostcommand.h"
#include "gui/kit/inputdialogs.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <memory>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>

namespace {

const QString title = QStringLiteral("Velkor GUI");

// The control tool's own selectors stay as they are; a component's name is one word, never
// an option ("-y" would stop every component without the question).
QString targetWord(const QString &target)
{
    // The empty entry lets a missing target through as it is, so that commandFor() can leave the
    // word out. A selector such as "-a proxy" must stay two words; quoted as one operand it would
    // no longer be an option with its value.
    static const QStringList selectors{QString(), QStringLiteral("-a proxy"), QStringLiteral("-a system"),
                                       QStringLiteral("-a interface"), QStringLiteral("-a routing"),
                                       QStringLiteral("-a sysctl")};
    return selectors.contains(target) ? target : shellOperands({target});
}

// An interface's device is its parameter, as for every other item.
QString deviceOf(TIRUVOBase *item)
{
    return item->parameter;
}

}  // namespace

// Rich text that opens with two line breaks, because commandFor() adds it directly behind the text
// of a question.
const QString ApplControllerWidget::connectionWarning = QStringLiteral(
    "<br><br><span style='color:#cb0000'>Attention: This may disconnect the GUI from Velkor and prevent any further "
    "connections.</span>");
const QString ApplControllerWidget::clusterWarning = QStringLiteral(
    "<br><br><span style='color:#cb0000'>Attention: This may disconnect the connected Velkor slaves from the Velkor "
    "master and prevent their further connections.</span>");

// If the owner is not a RUVOWidget, window stays null; isRootUser() is then false and the buttons
// are all disabled. The grid has the standard buttons in row 0, the rows for particular programs
// below, and the log last.
ApplControllerWidget::ApplControllerWidget(TIRUVOBase *item, QObject *owner, QWidget *parent)
    : QWidget(parent), item(item), window(qobject_cast<RUVOWidget *>(owner))
{
    initMonitorResources();
    setObjectName(QStringLiteral("ApplControllerWidget"));
    grid = new QGridLayout(this);
    const QString program = item ? item->program : QString();
    const QString type = item ? item->type : QString();
    const bool appliance = type == QLatin1String("firewall-root");

    auto *standard = new QHBoxLayout;
    grid->addLayout(standard, 0, 0);
    addButton(standard, tr("Start"), QString(), &ApplControllerWidget::start, true);
    addButton(standard, tr("Stop"), QString(), &ApplControllerWidget::stop, true);
    addButton(standard, tr("Reload"), QString(), &ApplControllerWidget::reload, true);
    addButton(standard, tr("Restart"), QString(), &ApplControllerWidget::restart, true);
    if (appliance) {
        // Exists only for the firewall-root item. Elsewhere tagCombo stays null, which
        // performAction() takes as having no tag to apply.
        tagCombo = new QComboBox(this);
        tagCombo->setObjectName(QStringLiteral("tagSelector"));
        tagCombo->setMinimumWidth(35);
        tagCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        standard->addWidget(tagCombo);
        refreshTagCombo();
    }
    const QString systemName = item ? item->systemName : QString();
    QPushButton *consoleButton =
        addButton(standard, tr("Console%1").arg(systemName.isEmpty() ? QString() : QStringLiteral(" (@%1)").arg(systemName)),
                  QString(), &ApplControllerWidget::console, false);
    consoleButton->setIcon(QIcon(QStringLiteral(":/res/console.svg")));
    grid->addWidget(new QWidget(this), 0, 5);

    // Counts the grid rows used so far. Each optional block takes the next one, so the log lands
    // directly below the last block whichever of them were built.
    int row = 1;
    if (appliance) {
        QHBoxLayout *box = addRow(row++);
        addButton(box, tr("Synchronize system"),
                  tr("Show dialog for synchronizing each component's state with its configuration..."),
                  &ApplControllerWidget::synchronize, true);
        box->addStretch(1);
    }
    if (program == QLatin1String("ids-agent")) {
        QHBoxLayout *box = addRow(row++);
        addButton(box, tr("Update IDS-AGENT rules"), tr("Update the IDS-AGENT rules from the download server immediately."),
                  &ApplControllerWidget::idsAgentRefreshRules, true);
        box->addStretch(1);
    }
    if (program == QLatin1String("pf-control")) {
        // Two lines: the three long texts side by side are wider than the pane at the
        // window's default size.
        QHBoxLayout *box = addRow(row++);
        addButton(box, tr("Flush AF auto-blocklist"), tr("Flush all addresses from Adaptive Firewall auto-blocking blocklist."),
                  &ApplControllerWidget::afBlacklistFlush, true);
        box->addStretch(1);
        box = addRow(row++);
        addButton(box, tr("AF auto-blocklist add address"), tr("Add given address to Adaptive Firewall auto-blocking blocklist."),
                  &ApplControllerWidget::afBlacklistAdd, true);
        addButton(box, tr("AF blocklist delete address"),
                  tr("Delete given address from Adaptive Firewall auto-blocking blocklist as well as from all tables "
                     "that contain detected IP addresses."),
                  &ApplControllerWidget::afBlacklistDel, true);
        box->addStretch(1);
    }
    if (type == QLatin1String("proxy") || program == QLatin1String("pf-control") || program == QLatin1String("doderoz")) {
        QHBoxLayout *box = addRow(row++);
        // These are not configuration buttons: they stay usable for a component that is missing
        // from the configuration, where Start, Stop, Reload and Restart are disabled.
        addButton(box, tr("Kill"), QString(), &ApplControllerWidget::kill, false);
        addButton(box, tr("LogIncr"), tr("Increase log level"), &ApplControllerWidget::usr1, false);
        addButton(box, tr("LogDecr"), tr("Decrease log level"), &ApplControllerWidget::usr2, false);
        box->addStretch(1);
    }
    if (program == QLatin1String("doderoz") && CapabilityRegistry::hasCapability(QStringLiteral("CLUSTER_TAKE_DROP"))) {
        QHBoxLayout *box = addRow(row++);
        addButton(box, tr("Take"), tr("Take master role"), &ApplControllerWidget::clusterTake, false);
        addButton(box, tr("Drop"), tr("Drop master role"), &ApplControllerWidget::clusterDrop, false);
        box->addStretch(1);
    }
    if (program == QLatin1String("kavhttpd")) {
        QHBoxLayout *box = addRow(row++);
        addButton(box, tr("&Update AV bases now"), QString(), &ApplControllerWidget::kavhttpdUpdateBases, false);
        addButton(box, tr("&Test AV"), QString(), &ApplControllerWidget::kavhttpdTestAV, false);
        box->addStretch(1);
    }
    // Both tests are needed: the cast gives access to the interface's fields, and the program name
    // leaves out items of that class that stand for something else.
    if (auto *interface = qobject_cast<TIRUVONetworkInterface *>(item); interface && program == QLatin1String("interface")) {
        QHBoxLayout *box = addRow(row++);
        // Kept as a member because updateButtons() enables every button first and must then
        // disable the traffic button again for a bridge.
        bridge = interface->isBridge || interface->parameter.startsWith(QLatin1String("bridge"));
        trafficButton = addButton(box, tr("&Traffic on %1").arg(interface->name),
                                  bridge ? tr("Iftop is not enabled on cluster/bridge interfaces.")
                                         : tr("Show iftop output in a console"),
                                  &ApplControllerWidget::iftop, false);
        trafficButton->setIcon(QIcon(QStringLiteral(":/res/console.svg")));
        trafficButton->setEnabled(!bridge);
        box->addStretch(1);
    }

    log = new InertTextBrowser(this);
    log->setObjectName(QStringLiteral("controlLog"));
    // The panel's own words (what became of a lost command) are long: they wrap at the pane.
    log->setLineWrapMode(QTextEdit::WidgetWidth);
    log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(log, &QWidget::customContextMenuRequested, this, &ApplControllerWidget::logContextMenu);
    grid->addWidget(log, row, 0, 1, 8);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(5, 1);

    if (!isRootUser())
        for (QPushButton *b : buttons)
            b->setEnabled(false);
    for (QPushButton *b : buttons)
        b->setMinimumWidth(40);
    // The user's own Reconnect closes the session a command runs on: its end says so.
    if (window)
        connect(window, &RUVOWidget::reconnecting, this, [this] {
            // Noted only while a command runs; endText() then explains an unconfirmed end by the
            // reconnect. performAction() and finish() clear the flag, so it does not carry over to
            // the next command.
            if (busy)
                reconnected = true;
        });
}

ApplControllerWidget::~ApplControllerWidget()
{
    // A command still running outlives the panel: its door leaves it to end on the connection,
    // and one still waiting leaves the queue.
    delete door.data();
    // The command goes before its window: with door already null, a finished signal from the
    // closing window would make progressFinished() return without aborting anything. Both are
    // deleted here, while the panel's own members still exist, not left to the child cleanup of
    // QObject.
    delete progress.data();
}

// Every button goes into buttons, which is what busy and the root check act on, the console button
// included. The last argument also puts it into configurationButtons, which are disabled while the
// item is not in the configuration.
QPushButton *ApplControllerWidget::addButton(QLayout *row, const QString &text, const QString &toolTip,
                                             void (ApplControllerWidget::*slot)(), bool configuration)
{
    auto *b = new QPushButton(text, this);
    if (!toolTip.isEmpty())
        b->setToolTip(toolTip);
    connect(b, &QPushButton::clicked, this, slot);
    row->addWidget(b);
    buttons << b;
    if (configuration)
        configurationButtons << b;
    return b;
}

QHBoxLayout *ApplControllerWidget::addRow(int row)
{
    auto *box = new QHBoxLayout;
    grid->addLayout(box, row, 0, 1, -1);
    return box;
}

// Compares the whole text as it was given to addButton(), translated and with any '&' of a
// shortcut: "&Test AV" is found, "Test AV" is not. Returns null if no button matches.
QPushButton *ApplControllerWidget::button(const QString &text) const
{
    for (QPushButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

RestartProgress *ApplControllerWidget::progressWindow() const
{
    return progress;
}

bool ApplControllerWidget::isRootUser() const
{
    return window && window->isRootUser();
}

void ApplControllerWidget::setNotInConfiguration(bool value)
{
    // An unchanged value leaves the buttons alone; a changed one recomputes them all through
    // updateButtons().
    if (value == notInConfiguration)
        return;
    notInConfiguration = value;
    updateButtons();
}

// Works out the state of every button from scratch: all are enabled first, then each rule only
// takes away. A new rule therefore belongs after the enabling loop and should only disable, or it
// would undo an earlier one.
void ApplControllerWidget::updateButtons()
{
    // A running command overrides all other rules. finish() clears busy before it calls this
    // method again, which is what brings the buttons back.
    if (busy) {
        for (QPushButton *b : buttons)
            b->setEnabled(false);
        return;
    }
    for (QPushButton *b : buttons)
        b->setEnabled(true);
    if (notInConfiguration) {
        for (QPushButton *b : configurationButtons)
            b->setEnabled(false);
        // With this bit of the state set, the remaining buttons go too, Kill and Console among
        // them, not just the configuration ones.
        if (item && (item->state() & 2))
            for (QPushButton *b : buttons)
                b->setEnabled(false);
    }
    // What the panel was built without stays without: a user who is not root, and the
    // traffic of a bridge.
    if (!isRootUser())
        for (QPushButton *b : buttons)
            b->setEnabled(false);
    if (trafficButton && bridge)
        trafficButton->setEnabled(false);
}

// Brings the list in line with the system's present tags without rebuilding it, so a tag that
// still exists stays selected. Does nothing for an item that is not a TIRUVOSystem or a panel
// without the combo.
void ApplControllerWidget::refreshTagCombo()
{
    auto *system = qobject_cast<TIRUVOSystem *>(item.data());
    if (!tagCombo || !system)
        return;
    const QString allComponents = tr("All components");
    // The first entry carries no data. That is how performAction() tells "All components" from a
    // tag, so the entry must not be given any.
    if (tagCombo->count() == 0)
        tagCombo->addItem(allComponents);
    // Taken before entries are added or removed, to see afterwards whether the selected tag
    // survived.
    const QVariant current = tagCombo->currentData();
    for (const QString &tag : system->allTags) {
        bool listed = false;
        for (int i = 0; i < tagCombo->count() && !listed; ++i)
            listed = tagCombo->itemData(i).isValid() && tagCombo->itemData(i).toString() == tag;
        if (!listed)
            tagCombo->addItem(QStringLiteral("Tag ") + tag, tag);
    }
    // Collected first and removed in a second loop, since removing an entry shifts the indexes of
    // those behind it. With tags a, b, c and a, b gone, removing by index while counting up would
    // skip b.
    QList<QVariant> gone;
    for (int i = 0; i < tagCombo->count(); ++i) {
        const QVariant data = tagCombo->itemData(i);
        if (tagCombo->itemText(i) != allComponents && !(data.isValid() && system->allTags.contains(data.toString())))
            gone << data;
    }
    for (const QVariant &data : gone) {
        const int at = tagCombo->findData(data);
        if (at >= 0)
            tagCombo->removeItem(at);
    }
    // If the selected entry was removed, the combo has moved to another one by itself. Index 0
    // puts it on "All components" so that it does not rest on a neighbouring tag nobody chose.
    if (tagCombo->currentData() != current)
        tagCombo->setCurrentIndex(0);
    // At least 35 pixels, and never narrower than its longest entry: a tight row would
    // otherwise squeeze "All components" to a stump.
    tagCombo->setMinimumWidth(qMax(35, tagCombo->minimumSizeHint().width()));
}

// Takes lines of ready HTML, so callers must escape foreign text first, as the partialOutput
// handler does. Each line goes to the log and, while a progress window exists, there too.
void ApplControllerWidget::appendText(const QStringList &lines)
{
    // Matches four words with their blanks, then a name directly followed by '['. "Mar 3 10:15:02
    // fw1 sshd[812]: ok" gives cap(1) "Mar 3 10:15:02 fw1 ", cap(3) "sshd" and cap(4) "[812]: ok";
    // cap(2) is just the last of the four repeats. Compiled on first use and kept.
    if (lineExpression.isEmpty())
        lineExpression = QRegExp(QStringLiteral("^((\\S+\\s+){4})([^[ ]*)([[].*)$"));
    for (const QString &line : lines) {
        QString html;
        // The empty span puts a tag at the front of a line that may have none, so that a text
        // widget which guesses the format reads it as rich text and resolves the escapes. A
        // matching line gets its name coloured instead.
        if (lineExpression.indexIn(line) < 0)
            html = QStringLiteral("<span></span>") + line + QStringLiteral("<br/>");
        else
            html = QStringLiteral("%1<span style='color:#aa3300'>%2</span>%3<br/>")
                       .arg(lineExpression.cap(1), lineExpression.cap(3), lineExpression.cap(4));
        log->append(html);
        if (progress)
            progress->append(html);
    }
}

void ApplControllerWidget::clearTheLogWindow()
{
    log->clear();
}

void ApplControllerWidget::logContextMenu(const QPoint &pos)
{
    QMenu *menu = log->createStandardContextMenu(pos);
    menu->setParent(this, Qt::Popup);
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/res/log_clear.svg")), tr("Clear the log window"), this,
                    &ApplControllerWidget::clearTheLogWindow);
    execOwned(*menu, log->viewport()->mapToGlobal(pos));
    delete menu;
}

// ---- the windows the panel opens ----------------------------------------------------------

void ApplControllerWidget::console()
{
    if (window && item)
        window->openConsole(QString(), item->systemName, QString());
}

void ApplControllerWidget::iftop()
{
    auto *interface = qobject_cast<TIRUVONetworkInterface *>(item.data());
    if (!interface || !window)
        return;
    // The device name is the item's parameter, not its display name. It is quoted for the command
    // line, while the window title shows it as it is.
    const QString device = interface->parameter;
    window->openConsole(QStringLiteral("iftop -PNi %1").arg(shellWord(device)), interface->systemName,
                        tr("iftop %1 (%2)").arg(interface->name, device));
}

void ApplControllerWidget::synchronize()
{
    if (!window || !item)
        return;
    // Held in a QPointer because commandConnection() runs between the lookup and the use; a system
    // removed in that time fails the test below.
    QPointer<TIRUVOSystem> system = window->findSystem(item->systemName);
    SSHConnection *connection = window->commandConnection();
    if (!connection || !system)
        return;
    auto *dialog = new SynchronizeComponentsDialog(this, connection, {system}, SyncGraceful, false);
    // show() returns at once, so the dialog outlives this call and has to delete itself when it is
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// ---- the action slots ---------------------------------------------------------------------

void ApplControllerWidget::start() { performAction(QStringLiteral("start"), QStringLiteral("start")); }
void ApplControllerWidget::stop() { performAction(QStringLiteral("stop"), QStringLiteral("stop")); }
void ApplControllerWidget::reload() { performAction(QStringLiteral("reload"), QStringLiteral("reload")); }
void ApplControllerWidget::restart() { performAction(QStringLiteral("restart"), QStringLiteral("restart")); }
void ApplControllerWidget::kill() { performAction(QStringLiteral("kill"), QStringLiteral("kill")); }
// The action goes into the command line as written, so it may hold an option: the result is "uvo
// kill -USR1" and the target. The label is only the word shown to the user.
void ApplControllerWidget::usr1() { performAction(QStringLiteral("kill -USR1"), QStringLiteral("usr1")); }
void ApplControllerWidget::usr2() { performAction(QStringLiteral("kill -USR2"), QStringLiteral("usr2")); }
// The label is markup on purpose: commandFor() puts labels into the rich-text question without
// escaping them, so only fixed texts may be passed here.
void ApplControllerWidget::clusterTake() { performAction(QStringLiteral("take"), QStringLiteral("<b>take</b>")); }
void ApplControllerWidget::clusterDrop() { performAction(QStringLiteral("drop"), QStringLiteral("<b>drop</b>")); }
// This action and the three blocklist actions below have an empty label because nothing shows it:
// commandFor() sets no question for them, and their progress window does not use the label.
void ApplControllerWidget::idsAgentRefreshRules() { performAction(QStringLiteral("ids-agent-update-rules"), QString()); }
void ApplControllerWidget::afBlacklistAdd() { performAction(QStringLiteral("af-blacklist-add"), QString()); }
void ApplControllerWidget::afBlacklistDel() { performAction(QStringLiteral("af-blacklist-del"), QString()); }
void ApplControllerWidget::afBlacklistFlush() { performAction(QStringLiteral("af-blacklist-flush"), QString()); }
void ApplControllerWidget::kavhttpdUpdateBases()
{
    // No branch of commandFor() sets a command for this action, so the general rule at its end
    // builds one from the action word and the item's target.
    performAction(QStringLiteral("kavhttpd-update-bases"), tr("Update the AV bases"));
}
void ApplControllerWidget::kavhttpdTestAV()
{
    performAction(QStringLiteral("kavhttpd-test-av"), tr("Test the basic AV functionality"));
}

// ---- the commands -------------------------------------------------------------------------

ControlCommand ApplControllerWidget::commandFor(TIRUVOBase *item, const QString &action, const QString &label,
                                                const QString &tag, bool promptCapability)
{
    // Fills in everything performAction() needs without running anything. The branches set the
    // question, the words for what is touched and the kind of progress window; those that leave
    // command empty get the general form at the end. An unset question means the command starts
    // without asking.
    ControlCommand c;
    c.action = action;
    // Appended only where a whole group is addressed: the appliance, the proxies or the system
    // components. The panel has put its own question by then, and the tool would otherwise wait
    // for an answer to a second one.
    const QString flag = promptCapability ? QStringLiteral(" -y") : QString();
    const QString program = item->program;
    // Escaped for the question, which is rich text. The words in touches keep the raw name,
    // because they are escaped later, where they are shown.
    const QString name = richEscaped(item->name);
    auto ask = [&](const QString &question) { c.question = question; };
    c.touches = tr("the component %1").arg(item->name);
    auto warnUnlessStart = [&](const QString &word) {
        if (word != QLatin1String("start"))
            c.question += connectionWarning;
    };
    // Every routing item follows the routing rule, whatever its component is named.
    const bool routing = qobject_cast<TIRUVORouting *>(item) || program == QLatin1String("routing");
    if (program == QLatin1String("firewall-root")) {
        c.action += flag;
        // A null tag stands for all the components. Only a tag that was really chosen gives "-t"
        // and the quoted tag; otherwise command stays empty here and is built at the end.
        c.touches = tag.isNull() ? tr("all the components") : tr("the components tagged by tag '%1'").arg(tag);
        if (tag.isNull()) {
            ask(tr("Do you really want to %1 all the components?").arg(label));
        } else {
            ask(tr("Do you really want to %1 all the components tagged by tag <b>'%2'</b>?")
                    .arg(label, richEscaped(tag)));
            c.command = QStringLiteral("uvo %1 -t %2").arg(c.action, shellWord(tag));
        }
        warnUnlessStart(c.action);
        c.progress = ControlCommand::Abortable;
    } else if (program == QLatin1String("proxies-root")) {
        c.action += flag;
        ask(tr("Do you really want to %1 all the proxies?").arg(label));
        c.touches = tr("all the proxies");
        c.progress = ControlCommand::Abortable;
    } else if (program == QLatin1String("system-components-root")) {
        c.action += flag;
        ask(tr("Do you really want to %1 all the system components?").arg(label));
        c.touches = tr("all the system components");
        c.progress = ControlCommand::Abortable;
    } else if (program == QLatin1String("network-root")) {
        ask(tr("Do you really want to %1 %2?").arg(label, tr("all the interfaces")));
        c.touches = tr("all the interfaces");
        warnUnlessStart(action);
    } else if (routing) {
        ask(tr("Do you really want to %1 %2?").arg(label, tr("the routing")));
        c.touches = tr("the routing");
        warnUnlessStart(action);
    } else if (program == QLatin1String("interface")) {
        ask(tr("Do you really want to %1 %2?")
                .arg(label, tr("interface %1 (device %2)").arg(name, richEscaped(deviceOf(item)))));
        c.touches = tr("interface %1 (device %2)").arg(item->name, deviceOf(item));
        warnUnlessStart(action);
    } else if (program == QLatin1String("sshd")) {
        // Starting the ssh server asks nothing. Any other action on it gets the question and the
        // connection warning together.
        if (action != QLatin1String("start"))
            ask(tr("Do you really want to %1 ssh server %2?").arg(label, name) + connectionWarning);
    } else if (program == QLatin1String("zidur") || program == QLatin1String("vuzuv")) {
        if (action != QLatin1String("start"))
            ask(tr("Do you really want to %1 the %2 service?").arg(label, name) + clusterWarning);
    } else if (program == QLatin1String("ids-agent") && action == QLatin1String("ids-agent-update-rules")) {
        // A fixed command that does not use the item's target. touchedBy() recognises the same
        // text by pattern, so the two must be changed together.
        c.command = QStringLiteral("uvo af download ids-agent-rules");
        c.touches = tr("the IDS-AGENT rules");
        c.progress = ControlCommand::Background;
        c.closeQuestion = tr("Rules download will continue in a background process.<br><br>Hide the progress window?");
    } else if (program == QLatin1String("pf-control") && action == QLatin1String("af-blacklist-flush")) {
        c.command = QStringLiteral("uvo af blacklist flush");
        c.touches = tr("the Adaptive Firewall blocklist");
        c.progress = ControlCommand::Background;
        c.closeQuestion = tr("Rules flush will continue in a background process.<br><br>Hide the progress window?");
    } else if (program == QLatin1String("pf-control")
               && (action == QLatin1String("af-blacklist-add") || action == QLatin1String("af-blacklist-del"))) {
        c.asksAddress = true;
        c.touches = tr("the Adaptive Firewall blocklist");
        c.progress = ControlCommand::Background;
        c.closeQuestion =
            tr("Action with blocklist will continue in a background process.<br><br>Hide the progress window?");
        // Leaves with an empty command on purpose: the address is not known yet. Without this
        // return the general rule below would build a line from the action word; performAction()
        // asks for the address and uses blocklistCommand() instead.
        return c;
    } else if (program == QLatin1String("doderoz")
               && (action == QLatin1String("take") || action == QLatin1String("drop"))) {
        // The test for take and drop has to stand before the general doderoz branch below, which
        // would otherwise catch them and build "uvo take doderoz" instead of "uvo cluster take".
        ask(tr("Do you really want to %1 the master role in all virtual clusters?").arg(label));
        c.command = QStringLiteral("uvo cluster %1").arg(action);
        c.touches = tr("the master role in all virtual clusters");
    } else if (program == QLatin1String("doderoz")) {
        ask(tr("Do you really want to %1 doderoz? (This may cause switch of the master/backup role of the cluster)")
                .arg(action));
        c.command = QStringLiteral("uvo %1 doderoz").arg(action);
    } else if (program == QLatin1String("kavhttpd") && action == QLatin1String("kavhttpd-test-av")) {
        // Not a uvo command, and it has no question: touchedBy() treats it as a test that changes
        // nothing.
        c.command = QStringLiteral("service kavhttpd onetest");
    }
    if (c.command.isEmpty()) {
        // "All components" has no target: no word, not an empty one.
        const QString target = targetWord(item->commandTarget());
        // Action "restart -y" with the target "-a proxy" gives "uvo restart -y -a proxy". With an
        // empty target the blank before it is left out as well.
        c.command = QStringLiteral("uvo ") + c.action + (target.isEmpty() ? QString() : QLatin1Char(' ') + target);
    }
    return c;
}

QString ApplControllerWidget::blocklistCommand(const QString &action, const QString &address)
{
    // "af-blacklist-add" becomes "uvo af blacklist add" and any other action "uvo af unblock",
    // each with the address as a quoted operand. Both values are filled in by one arg() call, so a
    // percent sign in an address such as "fe80::1%1" is not taken for a placeholder.
    const QString verb =
        action == QLatin1String("af-blacklist-add") ? QStringLiteral("blacklist add") : QStringLiteral("unblock");
    return QStringLiteral("uvo af %1 %2").arg(verb, shellQuoteOperand(address));
}

// Goes through a fixed order: build the command, ask for an address if one is needed, put the
// question, get the connection, start, then open a progress window. Leaving at any step before the
// start runs nothing. The outcome arrives later through taskDone().
void ApplControllerWidget::performAction(const QString &action, const QString &label)
{
    if (!item)
        return;
    const bool prompt = CapabilityRegistry::hasCapability(QStringLiteral("RC_D_FW_PROMPT"));
    // The window of the previous command may still be open with its result. It goes first, or
    // appendText() would write the new command's lines into it.
    delete progress.data();

    const QString tag = tagCombo ? tagCombo->currentData().toString() : QString();
    // The tag is passed only if the selected entry has data; otherwise a null string is passed,
    // which commandFor() reads as all the components.
    ControlCommand c = commandFor(item, action, label,
                                  tagCombo && tagCombo->currentData().isValid() ? tag : QString(), prompt);
    if (c.asksAddress) {
        const bool add = action == QLatin1String("af-blacklist-add");
        // Refused in its box, which keeps the text: a character the appliance's set lacks.
        const QString address = CheckedInputDialog::getText(
            this, add ? tr("Add address to blocklist") : tr("Remove address from blocklist"),
            add ? tr("IP address to add to Adaptive Firewall blocklist:")
                : tr("IP address to remove from Adaptive Firewall blocklist:"),
            QString(), [](const QString &typed) { return unsendableTextRefusal(tr("The address"), typed); });
        // The box has its own event loop, so the item may have been removed from the tree while it
        // was open. The same holds for the question below, after which item is tested again.
        if (address.isNull() || !item)
            return;
        c.command = blocklistCommand(action, address);
    }
    if (!c.question.isNull()
        && ZEVMessageBox::warning(this, title,
                                  tr("<html>%1<br/><br/>The following command is performed when 'Yes' is "
                                     "pressed:<br/><tt><b>%2</b></tt>")
                                      .arg(c.question, richEscaped(c.command)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                  QStringLiteral("autoconfirm/rcd"), QMessageBox::Yes, 1)
               != QMessageBox::Yes)
        return;
    if (!item)
        return;

    // Only after the answer: a connection started before the question would carry whatever
    // waited on it while the user still decides.
    SSHConnection *connection = window ? window->commandConnection() : nullptr;
    if (!connection || !item) {
        appendText({QStringLiteral("<i>Failed to connect.</i>")});
        busy = false;
        updateButtons();
        OwnedMsgBox::critical(this, title, tr("Failed to connect to Velkor."), QMessageBox::Ok);
        return;
    }

    // Set before start(), because a refused command ends inside that call and taskDone() ignores
    // an end that comes while busy is false. The two flags are cleared so that endText() does not
    // explain this command's end by what happened to an earlier one.
    busy = true;
    aborting = false;
    reconnected = false;
    updateButtons();
    const ChangeForm form =
        formFor(item, c, action, tagCombo && tagCombo->currentData().isValid() ? tag : QString());
    // Asked before the new command starts, since the answer is about earlier ones. If the new
    // command then gets past the refusal, the earlier one must have ended, which is logged further
    // down.
    const bool earlierMayRun = ChangingCommand::knownToMayRun(connection->parameters, form.touched);
    door = new ChangingCommand(connection, item->systemName, form, this, this);
    // The appliance's lines are shown as text, not read as markup.
    connect(door, &ChangingCommand::partialOutput, this, [this](const QStringList &lines) {
        QStringList shown;
        for (const QString &line : lines)
            shown << richEscaped(line);
        appendText(shown);
    });
    // Ended while the abort question is shown: nothing is left to abort, the question goes.
    connect(door, &ChangingCommand::endHeld, this, [this](const CommandEnd &end) {
        if (progress && progress->closing && !end.mayStillRun())
            progress->endQuestion();
    });
    const QString where = item->systemName.isEmpty() ? QString() : QStringLiteral(" (@ %1)").arg(item->systemName);
    // In bold once it goes out; one refused or never sent is shown as not run.
    auto shown = std::make_shared<bool>(false);
    connect(door, &ChangingCommand::sent, this, [this, shown, command = c.command, where] {
        *shown = true;
        appendText({QStringLiteral("<b>%1</b>%2").arg(richEscaped(command), richEscaped(where))});
    });
    connect(door, &ChangingCommand::ended, this, [this, shown, command = c.command, where] {
        if (!*shown)
            appendText({QStringLiteral("<s>%1</s>%2 <i>%3</i>")
                            .arg(richEscaped(command), richEscaped(where), richEscaped(tr("(not run)")))});
        taskDone();
    });
    emit stateLikelyChanged();
    // A refusal (another command on the same thing may run) ends it at once.
    QPointer<ChangingCommand> started = door;
    // start() can run through ended, taskDone() and finish() before it returns. The command is
    // then over and its buttons are back, so no operation is registered and no progress window
    // opened for it.
    started->start();
    if (!started || !started->isRunning())
        return;
    if (earlierMayRun)
        appendText({QStringLiteral("<i>%1</i>")
                        .arg(richEscaped(tr("What ran before on %1 has ended since.").arg(started->touchedWords())))});
    item->addOperation(started);

    // Closing this window means aborting, through progressFinished(). The Background window is not
    // connected to it, so hiding that one leaves the command running.
    if (c.progress == ControlCommand::Abortable) {
        progress = new RestartProgress(this);
        progress->setWindowTitle(tr("Command '%1' progress...").arg(label));
        progress->setFinished(true, false);
        // Only an abort while the command runs may cut the command connection: the window
        // that closes itself after success must leave the other windows' commands queued.
        connect(progress, &RestartProgress::finished, this, &ApplControllerWidget::progressFinished);
        // While the window asks whether to abort, the command's end waits for the answer.
        progress->installEventFilter(this);
        connect(progress, &RestartProgress::stayed, this, [this] {
            if (door)
                door->release();
        });
        progress->setButtonText(tr("&Abort"), tr("Do you really want to abort the '%1' operation? %2")
                                                  .arg(label, connectionWarning));
        progress->show();
    } else if (c.progress == ControlCommand::Background) {
        progress = new RestartProgress(this);
        progress->setButtonText(tr("Hide"), c.closeQuestion);
        progress->setFinished(true, false);
        progress->show();
    }
    // The window shows what it runs, as the log does.
    if (progress && (c.progress == ControlCommand::Abortable || c.progress == ControlCommand::Background))
        progress->append(QStringLiteral("<span></span><b>%1</b>%2<br/>").arg(richEscaped(c.command), richEscaped(where)));
}

// Lists the things a command works on, by which commands that collide are recognised. The first
// entry describes the command itself and has the words shown to the user. The special actions
// return one entry each; all others add the components below the item.
QList<Touched> ApplControllerWidget::touchedBy(TIRUVOBase *item, const QString &action, const QString &words,
                                               const QString &tag)
{
    const QString member = item->systemName;
    const QString program = item->program;
    // Replaces the general wording of an entry with the words commandFor() chose for this command;
    // the key stays as it is.
    auto named = [&](Touched thing) {
        thing.words = words;
        return thing;
    };
    if (program == QLatin1String("pf-control") && action.startsWith(QLatin1String("af-blacklist"))) {
        Touched table = Touched::packetFilter(QStringLiteral("blocklist"));
        // The member's name becomes part of the key, so blocklist commands on two cluster members
        // do not count as work on the same thing.
        table.key += QLatin1Char(':') + member;
        return {named(table)};
    }
    if (program == QLatin1String("kavhttpd") && action == QLatin1String("kavhttpd-update-bases"))
        return {Touched::antiVirusBases(member)};
    // A test reads and changes nothing, but a reboot would cut it.
    if (program == QLatin1String("kavhttpd") && action == QLatin1String("kavhttpd-test-av"))
        return {Touched{QStringLiteral("avtest:") + member, tr("the anti-virus test"),
                        {QStringLiteral("^service kavhttpd onetest( |$)")}}};
    if (program == QLatin1String("ids-agent") && action == QLatin1String("ids-agent-update-rules"))
        return {Touched{QStringLiteral("ids-agent-rules:") + member, words,
                        {QStringLiteral("^uvo af download ids-agent-rules( |$)")}}};
    // The cluster daemon's start, stop or restart may switch the master role: it meets a
    // take or a drop, and they meet every command on the daemon.
    auto clusterRoleOf = [](TIRUVOBase *daemon) { return ComponentLooks::clusterRole(daemon); };
    if (program == QLatin1String("doderoz") && (action == QLatin1String("take") || action == QLatin1String("drop")))
        return {named(clusterRoleOf(item))};
    // A group's command works on every component below it too: a lost restart of all the
    // components refuses a start of one of them, and the other way round.
    // A tag's command works on the components that carry it.
    auto *system = qobject_cast<TIRUVOSystem *>(item);
    // A tag matters only on a system item, whose tags map is needed to tell which components carry
    // it. In any other case the whole subtree counts.
    const bool tagged = !tag.isNull() && system;
    QList<Touched> touched{named(tagged ? Touched::component(member, QStringLiteral("-t ") + tag)
                                        : componentTouched(item))};
    // Walks the tree level by level with a queue. A node's children are queued before the tag
    // test, so a group without the tag is left out itself but does not hide a tagged component
    // beneath it.
    QList<TreeItemBase *> below{item};
    while (!below.isEmpty()) {
        TreeItemBase *at = below.takeFirst();
        auto *component = dynamic_cast<TIRUVOBase *>(at);
        for (int i = 0; i < at->childCount(); ++i)
            below << at->child(i);
        if (tagged && component && !system->tags.value(component->name).contains(tag))
            continue;
        // The item itself is already the first entry, with its words. Entries from below have
        // theirs cleared, so that the user reads one description and not a list.
        if (component && at != item) {
            Touched thing = componentTouched(component);
            thing.words.clear();
            if (!touched.contains(thing))
                touched << thing;
        }
        // Stands outside the test for the item itself, so restarting doderoz alone also touches
        // the cluster role: the result is the component and the role.
        if (component && component->program == QLatin1String("doderoz")) {
            Touched role = clusterRoleOf(component);
            role.words.clear();
            if (!touched.contains(role))
                touched << role;
        }
    }
    return touched;
}

ChangeForm ApplControllerWidget::formFor(TIRUVOBase *item, const ControlCommand &c, const QString &action,
                                         const QString &tag)
{
    return {c.command, touchedBy(item, action, c.touches, tag)};
}

Touched ApplControllerWidget::componentTouched(TIRUVOBase *item)
{
    return ComponentLooks::component(item);
}

bool ApplControllerWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The abort question is made as the window's child while it decides (RestartProgress's
    // own flag); the end is held from then until the answer.
    if (watched == progress && event->type() == QEvent::ChildAdded && progress->closing && door)
        door->hold();
    return QWidget::eventFilter(watched, event);
}

void ApplControllerWidget::progressFinished()
{
    // The command may be gone by the time its window is closed; there is nothing left to stop
    // then.
    if (!door)
        return;
    QPointer<ChangingCommand> stopping = door;
    const CommandEnd::Kind was = stopping->end().kind();
    // Only what may still run is stopped; one that has ended is told as it ended.
    aborting = stopping->isRunning() || was == CommandEnd::StillRunning || was == CommandEnd::Unknown;
    stopping->abort();
    if (stopping)
        stopping->release();
}

void ApplControllerWidget::taskDone()
{
    // finish() clears busy, so a second end signal for the same command does nothing and the
    // result is logged once.
    if (!busy || !door)
        return;
    const CommandEnd end = door->end();
    if (end.exited()) {
        finish(QStringLiteral("<i>done.</i>"), true);
        return;
    }
    // endText() is evaluated before finish() runs, and it has to be: finish() clears the aborting
    // and reconnected flags it reads. A refusal is additionally shown in a message of its own,
    // after the panel is usable again.
    finish(QStringLiteral("<i>%1</i>").arg(richEscaped(endText(end))), false);
    if (end.kind() == CommandEnd::Refused)
        ChangingCommand::tellEnd(end, this);
}

// Needs door, so it must be called before finish() gives the command up. An abort by the user is
// explained first, then a reconnect; any end that neither covers gets the command's own text.
QString ApplControllerWidget::endText(const CommandEnd &end) const
{
    const QString command = door->words();
    const QString where = LostCommand::systemName(door->relayTarget());
    const QString touches = door->touchedWords();
    if (aborting) {
        switch (end.kind()) {
        case CommandEnd::NotSent: return tr("Aborted before \"%1\" was sent; nothing was run.").arg(command);
        case CommandEnd::Stopped: return tr("Aborted: \"%1\" was stopped on %2.").arg(command, where);
        case CommandEnd::Ended:
            return tr("Aborted: \"%1\" had ended already, with an outcome that is not known.").arg(command);
        case CommandEnd::StillRunning:
            return tr("Aborted, but \"%1\" still runs on %2; it works on %3.").arg(command, where, touches);
        case CommandEnd::Unknown:
            return tr("Aborted; whether \"%1\" still runs on %2 is not known; it works on %3.")
                .arg(command, where, touches);
        // An end of another kind, such as a refusal, is not the result of the abort and falls
        // through to the general wording.
        default: break;
        }
    }
    // A reconnect explains only an end that could not be confirmed. A command whose outcome is
    // known is reported by that outcome, even if the session was closed in between.
    if (reconnected && end.unconfirmed()) {
        const QString closed = tr("File > Reconnect closed the session while %1 ran \"%2\"").arg(where, command);
        switch (end.kind()) {
        case CommandEnd::Ended:
            return tr("%1; the command has ended since, with an outcome that is not known.").arg(closed);
        case CommandEnd::Stopped: return tr("%1; the command was stopped.").arg(closed);
        case CommandEnd::StillRunning:
            return tr("%1. The command still runs on %2; it works on %3. Wait for its end before you start it again.")
                .arg(closed, where, touches);
        default:
            return tr("%1. The command may still run on %2; it works on %3. Do not start it again before it has "
                      "ended.")
                .arg(closed, where, touches);
        }
    }
    return end.text();
}

// The common end of every started command, successful or not. The closing line is written first,
// while the progress window still receives it, then the flags are cleared and the buttons
// recomputed.
void ApplControllerWidget::finish(const QString &html, bool succeeded)
{
    appendText({html});
    busy = false;
    aborting = false;
    reconnected = false;
    updateButtons();
    if (door) {
        // Cut off at once, so that nothing more from this command reaches the panel. It is deleted
        // later and not here, because this runs inside the command's own ended signal.
        door->disconnect(this);
        door->deleteLater();
    }
    if (progress) {
        // With the command over there is no end left to hold. The window stays open as "Close" so
        // that its output can be read; if it is still there, the next performAction() deletes it.
        progress->removeEventFilter(this);
        progress->setButtonText(tr("Close"), QString());
        progress->setFinished(true, succeeded);
    }
    emit stateLikelyChanged();
}
