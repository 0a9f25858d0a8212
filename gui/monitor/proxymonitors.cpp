/*
 * Two tab windows ask the appliance about monitored proxies over one SSH connection and show
 * either a session table or a page that says why there is none. In both, focusIn queues a task
 * made once in the constructor, and its done signal brings the answer to a handler that picks the
 * page of a stacked widget. The table is built only there, when an answer first calls for it, so
 * code using it must expect null. The single proxy window repeats its question by timer while it
 * is current; the group window asks again when it gets focus or when the reload button is pressed.
 */
#include "gui/monitor/proxymonitors.h"

#include "gui/admin/tiruvobase.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/rowformats.h"
#include "gui/monitor/monitorresources.h"
#include "gui/status/monitorlistwidget.h"
#include "gui/status/rowcommands.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshconnection.h"
#include "gui/transport/sshtask.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegExp>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A page of one word-wrapped label above a stretch.
QWidget *messagePageWith(QLabel **label)
{
    // The page has no parent yet; the stacked widget it is added to takes it over.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    *label = new QLabel(page);
    (*label)->setObjectName(QStringLiteral("monitorMessage"));
    (*label)->setWordWrap(true);
    (*label)->setTextFormat(Qt::PlainText);
    // The stretch below the label takes the spare height, so the text stays at the top.
    layout->addWidget(*label);
    layout->addStretch(1);
    return page;
}

// The proxy name as the monitor tool's last argument: one word, never an option.
QString nameWord(const QString &name)
{
    return shellOperands({name});
}

}  // namespace

// ---- DWMonitorSingleAppl ------------------------------------------------------------------

QString DWMonitorSingleAppl::checkCommand(const QString &monitorName)
{
    // Standard error is merged into the output because checkTaskDone finds its warnings by
    // searching the output lines. Both values go in with a single arg call, so a "%1" inside the
    // name is not replaced in its turn.
    return QStringLiteral("uvo monitor %1 %2 2>&1").arg(RowDescriptorMonitor::columnsOption, nameWord(monitorName));
}

// Only builds the tab: no check is queued here. The first one goes with focusIn, and the wait
// cursor set below stays until checkTaskDone gets its first answer.
DWMonitorSingleAppl::DWMonitorSingleAppl(TIRUVOBase *proxyItem, QWidget *parent, SSHConnection *connection,
                                         const QString &monitorName, bool killAllowed)
    : QMainWindow(parent), monitorName(monitorName), killAllowed(killAllowed), connection(connection),
      proxyItem(proxyItem)
{
    initMonitorResources();
    pages = new QStackedWidget(this);
    setCentralWidget(pages);
    QLabel *label = nullptr;
    messagePage = messagePageWith(&label);
    messageLabel = label;
    pages->addWidget(messagePage);
    setCursor(Qt::WaitCursor);
    checkTimer = new QTimer(this);
    checkTimer->setInterval(5000);
    // Single shot, so the 5 s count from an answer and not from the previous sending: a check that
    // takes 3 s is followed by the next one 8 s after it was sent, and slow checks do not pile up.
    checkTimer->setSingleShot(true);
    connect(checkTimer, &QTimer::timeout, this, &DWMonitorSingleAppl::runCheckTask);
    // The same task object serves every check; runCheckTask puts it into the connection's queue
    // again. Without a proxy item the system name is empty.
    checkTask = new SSHTaskEnBlock(proxyItem ? proxyItem->systemName : QString(), checkCommand(monitorName), this,
                                   false);
    connect(checkTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &DWMonitorSingleAppl::checkTaskDone);
}

// Null until a check has passed, and null again after a check that failed, since checkTaskDone
// then deletes the table.
MonitorListWidget *DWMonitorSingleAppl::table() const
{
    return sessionTable;
}

QLabel *DWMonitorSingleAppl::message() const
{
    return messageLabel;
}

QStackedWidget *DWMonitorSingleAppl::pageStack() const
{
    return pages;
}

SSHTaskEnBlock *DWMonitorSingleAppl::check() const
{
    return checkTask;
}

DWMonitorSingleAppl::~DWMonitorSingleAppl()
{
    // The administration window's connection goes on serving the others.
    RowCommands::releaseTask(checkTask, connection, this);
}

void DWMonitorSingleAppl::focusIn()
{
    Focusable::focusIn();
    if (sessionTable)
        sessionTable->focusIn();
    // A timeout still pending from before would send another check shortly after this one, so the
    // timer is stopped first; the answer starts it anew.
    checkTimer->stop();
    runCheckTask();
}

void DWMonitorSingleAppl::focusOut()
{
    Focusable::focusOut();
    if (sessionTable)
        sessionTable->focusOut();
    // Only the timer is stopped. A check already queued stays queued, and its answer still reaches
    // checkTaskDone, which must therefore cope with a tab that is no longer current.
    checkTimer->stop();
}

// Called by focusIn and by the timer. When the connection or the task is gone nothing is queued,
// and since only an answer restarts the timer, no further check is timed either.
void DWMonitorSingleAppl::runCheckTask()
{
    // Once queued, a check is answered before the next one goes.
    if (connection && checkTask && connection->indexOfTask(checkTask) < 0)
        connection->addTask(checkTask);
}

// The exit code is left unused: the text of the output alone decides whether the proxy counts as
// monitored. An output with neither of the two known messages, even an empty one, passes.
void DWMonitorSingleAppl::checkTaskDone(const QStringList &output, int)
{
    unsetCursor();
    // A check without an answer passes nothing and fails nothing: a table shown stays, and
    // without one the tab says why it has none; the next check comes as after any other.
    if (checkTask && checkTask->endedUnanswered()) {
        if (!sessionTable) {
            messageLabel->setText(tr("Whether %1 is monitored was not read: %2\n\nIt is checked again in a moment.")
                                      .arg(monitorName, checkTask->noAnswerText(checkTask->commands.value(0))));
            pages->setCurrentWidget(messagePage);
        }
        if (active)
            checkTimer->start();
        return;
    }
    const QRegExp missing(QStringLiteral("^Warning: Missing communication file for ") + monitorName);
    const QRegExp notProxy(QStringLiteral("CMLK-799-E"));
    bool failed = false;
    for (const QString &line : output) {
        if (missing.indexIn(line) >= 0) {
            messageLabel->setText(tr("Missing communication file for monitoring %1. Is the monitoring of %1 enabled "
                                     "in the configuration? Do not forget to reload/restart the proxy after applying "
                                     "the configuration.")
                                      .arg(monitorName));
            failed = true;
        } else if (notProxy.indexIn(line) >= 0) {
            messageLabel->setText(tr("Application %1 is not a configured proxy.").arg(monitorName));
            failed = true;
        }
        // The first line that matches settles the message; later lines cannot replace it.
        if (failed)
            break;
    }
    if (failed) {
        pages->setCurrentWidget(messagePage);
        // The message page is made current before the table goes, so the stack need not choose a
        // new page itself. Deleting also clears the QPointer, which makes the next check that
        // passes build a fresh table.
        delete sessionTable.data();
    } else if (!sessionTable) {
        // Built only when there is none: while checks keep passing, the same table stays and
        // refreshes on its own, undisturbed by them.
        sessionTable = new MonitorListWidget(proxyItem, connection ? connection->parameters : SSHConnectionParameters(),
                                             monitorName, 10, killAllowed, this, false);
        pages->addWidget(sessionTable);
        pages->setCurrentWidget(sessionTable);
        sessionTable->show();
        sessionTable->focusIn();
        // An answer that comes after the tab was left opens nothing that stays open.
        if (!active)
            sessionTable->focusOut();
    }
    // The checks go on only while the tab is current.
    if (active)
        checkTimer->start();
}

// ---- DWMonitorSystem ----------------------------------------------------------------------

const QString DWMonitorSystem::listCommand = QStringLiteral("uvo monitor | grep -E '^[^ ]+ [^ ]+$'");

// Keeps only lines whose second word begins with lower-case letters, possibly none, and "-proxy":
// "4711 http-proxy ..." stays, while a heading such as "PID NAME" is dropped. Error output is
// discarded, so messages written there do not turn up as rows.
QString DWMonitorSystem::sessionsCommand(const QString &directory)
{
    return QStringLiteral("uvo monitor %1 -d %2 2>/dev/null | grep -E '^[^ ]+ +[a-z]*-proxy'")
        .arg(RowDescriptorMonitor::columnsOption, shellWord(directory));
}

DWMonitorSystem::DWMonitorSystem(TIRUVOBase *rootItem, QWidget *parent, SSHConnection *connection)
    : QMainWindow(parent), rootItem(rootItem), connection(connection)
{
    initMonitorResources();
    pages = new QStackedWidget(this);
    setCentralWidget(pages);
    QLabel *label = nullptr;
    messagePage = messagePageWith(&label);
    messageLabel = label;
    pages->addWidget(messagePage);
    // Gets its parent when the stack takes it on the next line. It holds the directory row from
    // the start, while the table is added below that row by refreshListTaskDone.
    listPage = new QWidget;
    pages->addWidget(listPage);
    listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(3, 3, 3, 3);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Monitor directory: "), listPage));
    directoryCombo = new QComboBox(listPage);
    directoryCombo->setObjectName(QStringLiteral("monitorDirectory"));
    directoryCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(directoryCombo, &QComboBox::currentIndexChanged, this, &DWMonitorSystem::comboChanged);
    row->addWidget(directoryCombo);
    auto *reload = new QPushButton(QIcon(QStringLiteral(":/res/reload.svg")), tr("Reload list"), listPage);
    connect(reload, &QPushButton::clicked, this, &DWMonitorSystem::refreshList);
    row->addWidget(reload);
    row->addStretch(1);
    listLayout->addLayout(row);

    setCursor(Qt::WaitCursor);
    // Reused for every reading of the list, like the check task of the single proxy window.
    listTask = new SSHTaskEnBlock(rootItem ? rootItem->systemName : QString(), listCommand, this, false);
    connect(listTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &DWMonitorSystem::refreshListTaskDone);
}

// Null until a list with at least one line was read. Later lists, and later failures, leave the
// table in place and only change the page or the command.
ListViewWidgetPeriodicCommand *DWMonitorSystem::table() const
{
    return sessionsTable;
}

QComboBox *DWMonitorSystem::directories() const
{
    return directoryCombo;
}

QLabel *DWMonitorSystem::message() const
{
    return messageLabel;
}

QStackedWidget *DWMonitorSystem::pageStack() const
{
    return pages;
}

QWidget *DWMonitorSystem::listPageWidget() const
{
    return listPage;
}

SSHTaskEnBlock *DWMonitorSystem::list() const
{
    return listTask;
}

DWMonitorSystem::~DWMonitorSystem()
{
    RowCommands::releaseTask(listTask, connection, this);
}

// The list is read again each time the tab gets focus, as no timer does it here. A table that
// exists is woken at once and does not wait for the new list.
void DWMonitorSystem::focusIn()
{
    Focusable::focusIn();
    if (sessionsTable)
        sessionsTable->focusIn();
    refreshList();
}

void DWMonitorSystem::focusOut()
{
    Focusable::focusOut();
    if (sessionsTable)
        sessionsTable->focusOut();
}

// The four names below go to this window's parent, and so does every other action while there is
// no table to take it. Once the table exists, the remaining actions go there.
QObject *DWMonitorSystem::targetForAction(const QString &name)
{
    static const QStringList windowActions{QStringLiteral("remoteCML"), QStringLiteral("remoteExample"),
                                           QStringLiteral("remoteImport"), QStringLiteral("reconnect")};
    if (windowActions.contains(name) || !sessionsTable)
        return parent();
    return sessionsTable;
}

// A request made while the list is still queued adds nothing, so pressing the reload button
// repeatedly costs one reading.
void DWMonitorSystem::refreshList()
{
    if (connection && listTask && connection->indexOfTask(listTask) < 0)
        connection->addTask(listTask);
}

// The tests run from the least to the most usable answer: none at all, a failed command, no lines,
// and then a list. The first three show the message page and leave the combo box and the table as
// they were.
void DWMonitorSystem::refreshListTaskDone(const QStringList &output, int exitCode)
{
    unsetCursor();
    // Not read is no message of Velkor's, nor a list without proxies.
    if (listTask && listTask->endedUnanswered()) {
        messageLabel->setText(tr("The list of monitored proxies was not read: %1\n\nIt is read again when this tab is "
                                 "chosen again.")
                                  .arg(listTask->noAnswerText(listCommand)));
        pages->setCurrentWidget(messagePage);
        return;
    }
    if (exitCode != 0) {
        messageLabel->setText(tr("Unexpected message from Velkor: ") + QStringLiteral("\n\n") +
                              output.join(QLatin1Char('\n')));
        pages->setCurrentWidget(messagePage);
        return;
    }
    if (output.isEmpty()) {
        messageLabel->setText(tr("No proxy is configred for monitoring. Please, enable monitoring in some proxy and "
                                 "restart/reload it."));
        pages->setCurrentWidget(messagePage);
        return;
    }
    // Clearing and refilling the box changes its index several times. Still connected, each change
    // would send a command for a directory nobody chose; comboChanged is called once at the end
    // instead.
    disconnect(directoryCombo, &QComboBox::currentIndexChanged, this, &DWMonitorSystem::comboChanged);
    const QString chosen = directoryCombo->currentText();
    QSet<QString> found;
    for (const QString &line : output) {
        // The directory is all that follows the first blank, so blanks within it survive. A line
        // without a blank gives an empty directory.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        QString directory = blank < 0 ? QString() : line.mid(blank + 1);
        // One pass is not enough for three slashes in a row: "/var//run///mon" becomes
        // "/var/run//mon" and only then "/var/run/mon". In this one spelling, proxies that share a
        // directory give one entry in the set.
        while (directory.contains(QLatin1String("//")))
            directory.replace(QLatin1String("//"), QLatin1String("/"));
        found.insert(directory);
    }
    directoryCombo->clear();
    // A set has no fixed order, so neither have the entries. If the directory chosen before is no
    // longer listed, the first entry stays current, as the box selects it when it is added.
    for (const QString &directory : found) {
        directoryCombo->addItem(directory);
        if (directory == chosen)
            directoryCombo->setCurrentIndex(directoryCombo->count() - 1);
    }
    connect(directoryCombo, &QComboBox::currentIndexChanged, this, &DWMonitorSystem::comboChanged);
    if (!sessionsTable) {
        auto *rows = new RowDescriptorMonitor(this, QStringLiteral("MonitorMultipleProxies"),
                                              QStringLiteral("MonitorMultipleProxies"));
        sessionsTable = new ListViewWidgetPeriodicCommand(
            rootItem, rows, connection ? connection->parameters : SSHConnectionParameters(),
            sessionsCommand(directoryCombo->currentText()), false, 10, this, 2000);
        // Opened as for a current tab and closed again below if the tab was left before the answer
        // came.
        sessionsTable->focusIn();
        if (!active)
            sessionsTable->focusOut();
        listLayout->addWidget(sessionsTable);
    }
    // Called directly since no index change reported itself; it also refreshes the rows when the
    // directory is the same as before.
    comboChanged();
    pages->setCurrentWidget(listPage);
}

void DWMonitorSystem::comboChanged()
{
    if (!sessionsTable)
        return;
    // The command is replaced before runTask, so the run started here already asks for the new
    // directory and does not wait for the next period.
    if (SSHTaskEnBlock *task = sessionsTable->periodicModel()->getTask())
        task->setCommand(sessionsCommand(directoryCombo->currentText()), QString());
    sessionsTable->runTask();
}
