/*
 * Keeps windows on a remote appliance current over SSH. focusIn opens the connection, its success
 * emits connected(), and that calls runTask, which queues the command; taskDone shows the output
 * and calls restartTimer, whose single-shot timer leads to the next runTask. focusOut only starts
 * the idle timer, whose timeout closes the connection, so refreshing rests until the next focusIn.
 * The flags active and running, shared through the base classes, decide whether a change of
 * frequency or start/stop acts at once and whether another run follows.
 */
#include "gui/lists/periodic.h"
#include "gui/kit/plaintext.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QRegularExpression>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>

#include "gui/kit/autotarget.h"
#include "gui/kit/findbox.h"
#include "gui/kit/geom.h"
#include "gui/kit/inerttext.h"
#include "gui/kit/progress.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvobase.h"
#include "gui/lists/listresources.h"
#include "gui/kit/findbox.h"
#include "gui/transport/sshtask.h"

QAction *DWPeriodic::lastStartStopAction = nullptr;
int DWPeriodic::idleMilliseconds = 5000;

// A frequency of -1 means no periodic runs: running starts false, and DWPeriodicTimered creates no
// refresh timer.
DWPeriodic::DWPeriodic(TIRUVOBase *item, bool useTearOffAction, int frequency, bool ownConnection,
                       const SSHConnectionParameters &parameters, QWidget *owner)
    : QMainWindow(nullptr), running(frequency != -1), frequency(frequency), useTearOffAction(useTearOffAction),
      item(item), ownConnection(ownConnection), parameters(parameters)
{
    initListResources();
    for (QObject *o = owner; o; o = o->parent()) {
        // By class name: this library lies below the window's and links none of it.
        if (o->inherits("RUVOWidget")) {
            auto *admin = static_cast<RUVOWidget *>(o);
            administrationWindow = admin;
            if (useTearOffAction)
                tearOffAction = admin->tearOffAction();
            break;
        }
    }
    if (ownConnection) {
        idleTimer = new QTimer(this);
        // focusOut passes idleMilliseconds to start() again, so a value changed after construction
        // still takes effect at the next focusOut.
        idleTimer->setInterval(idleMilliseconds);
        idleTimer->setSingleShot(true);
        connect(idleTimer, &QTimer::timeout, this, &DWPeriodic::disconnectConnectionToFW);
    }
    resize(800, 600);
}

DWPeriodic::~DWPeriodic()
{
    // The children go after this part of the window: a connection that ends meanwhile
    // must not reach it.
    if (connection)
        disconnect(connection, nullptr, this, nullptr);
}

QList<QObject *> DWPeriodic::periodicToolBarItems(QObject *owner)
{
    initListResources();
    auto *spin = new AutoTargetSpinBox(QStringLiteral("frequency"), owner);
    spin->setToolTip(tr("Refresh Frequency"));
    spin->setSuffix(QStringLiteral("s"));
    auto *startStop = new AutoTargetActionCheckable(QStringLiteral("startStop"), owner);
    startStop->setText(tr("Start/Stop"));
    startStop->setIcon(QIcon(QStringLiteral(":/res/player_play.svg")));
    auto *snapshot = new AutoTargetAction(QStringLiteral("snapshot"), owner);
    snapshot->setIcon(QIcon(QStringLiteral(":/res/camera.svg")));
    snapshot->setText(tr("Tear off a snapshot..."));
    for (QObject *item : std::initializer_list<QObject *>{spin, startStop, snapshot})
        item->setObjectName(item == spin ? QStringLiteral("frequency")
                                         : item == startStop ? QStringLiteral("startStop") : QStringLiteral("snapshot"));
    lastStartStopAction = startStop;
    return {spin, startStop, snapshot};
}

void DWPeriodic::createToolBar(const QString &title, const QList<QObject *> &items)
{
    auto *bar = new ToolBar(title, this);
    bar->setIconSize(QSize(16, 16));
    fillToolBar(bar, items);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(bar);
}

void DWPeriodic::focusIn()
{
    active = true;
    if (tearOffAction) {
        // focusIn can run again while the window is active, as from reopenDeadConnection; without
        // UniqueConnection each extra call would make one trigger tear off one more copy.
        connect(tearOffAction, &QAction::triggered, this, &DWPeriodic::tearOff, Qt::UniqueConnection);
        tearOffAction->setEnabled(true);
    }
    if (!ownConnection)
        return;
    // Coming back within the idle delay cancels the pending close, and a live connection is kept
    // below. connected() is not emitted then, so this path starts no run by itself.
    idleTimer->stop();
    if (connection) {
        if (connection->state == SSHConnection::Connecting || connection->state == SSHConnection::Connected)
            return;
        connection->close(false, 0);
        delete connection.data();
    }
    setPalette(QPalette());
    connection = new SSHConnection(this, 5);
    connect(connection, &QProcess::finished, this, &DWPeriodic::connectionDied);
    connection->connectToHost(parameters, false);
    statusBar()->setVisible(true);
    auto *bar = new ProgressBar(statusBar(), true);
    bar->setRange(0, 0);
    bar->setValue(0);
    bar->setText(tr("Connecting to ") + parameters.host + QLatin1Char(':') + parameters.port);
    statusBar()->addWidget(bar, 1);
    QStatusBar *status = statusBar();
    // The bar goes on success, on error or with the connection itself, whichever comes first, and
    // its destruction hides the status bar.
    connect(connection, &SSHConnection::successfullyConnected, bar, &QObject::deleteLater);
    connect(connection, &SSHConnection::connectionError, bar, &QObject::deleteLater);
    connect(connection, &QObject::destroyed, bar, &QObject::deleteLater);
    connect(bar, &QObject::destroyed, status, &QWidget::hide);
    connect(connection, &SSHConnection::successfullyConnected, this, &DWPeriodic::connected);
}

// The action is shared with the administration window, so leaving removes only this window's
// handler. The connection stays open for the idle delay, which spares a new login on a quick
// return.
void DWPeriodic::focusOut()
{
    active = false;
    if (tearOffAction) {
        disconnect(tearOffAction, &QAction::triggered, this, &DWPeriodic::tearOff);
        tearOffAction->setEnabled(false);
    }
    if (ownConnection)
        idleTimer->start(idleMilliseconds);
}

void DWPeriodic::frequencyChanged(int value)
{
    frequency = value;
}

void DWPeriodic::startStop(bool on)
{
    running = on;
}

void DWPeriodic::disconnectConnectionToFW()
{
    if (!connection)
        return;
    connection->close(true, 0);
    delete connection.data();
    connection = nullptr;
}

void DWPeriodic::connectionDied(int exitCode, QProcess::ExitStatus)
{
    if (exitCode == 0)
        return;
    QPalette pal = palette();
    pal.setBrush(QPalette::Base, QBrush(Qt::red));
    pal.setBrush(QPalette::AlternateBase, QBrush(QColor(Qt::red).lighter(130)));
    setPalette(pal);
}

bool DWPeriodic::reopenDeadConnection()
{
    // A null connection was never opened or was closed by the idle timer. It does not count as
    // dead: only focusIn brings it back.
    if (!ownConnection || !active || !connection)
        return false;
    if (connection->state == SSHConnection::Connecting || connection->state == SSHConnection::Connected)
        return false;
    // The qualified call skips DWPeriodicCommand::focusIn, which would pull the keyboard focus
    // into the view at a mere refresh.
    DWPeriodic::focusIn();
    return true;
}

void DWPeriodic::closeEvent(QCloseEvent *event)
{
    deleteLater();
    QMainWindow::closeEvent(event);
}

// ---- DWPeriodicTimered -----------------------------------------------------------------

DWPeriodicTimered::DWPeriodicTimered(TIRUVOBase *item, bool useTearOffAction, bool carriedFlag, int frequency,
                                     bool ownConnection, const SSHConnectionParameters &parameters, QWidget *owner,
                                     int unitSeconds)
    : DWPeriodic(item, useTearOffAction, frequency, ownConnection, parameters, owner), carriedFlag(carriedFlag),
      unitSeconds(unitSeconds)
{
    if (frequency != -1) {
        refreshTimer = new QTimer(this);
        refreshTimer->setSingleShot(true);
        // Milliseconds: a frequency of 5 with unitSeconds 1 gives 5000.
        refreshTimer->setInterval(unitSeconds * 1000 * frequency);
        connect(refreshTimer, &QTimer::timeout, this, &DWPeriodicTimered::runTask);
    }
    // This gives the first run after each connect, also with frequency -1, where no timer follows
    // it up.
    connect(this, &DWPeriodic::connected, this, &DWPeriodicTimered::runTask);
}

void DWPeriodicTimered::frequencyChanged(int value)
{
    frequency = value;
    if (active && refreshTimer) {
        // The elapsed part of the current wait is dropped: going from 60 to 5 with unitSeconds 1
        // puts the next run 5 seconds from now.
        refreshTimer->stop();
        refreshTimer->setInterval(value * unitSeconds * 1000);
        refreshTimer->start();
    }
}

// An inactive window only notes the flag. In an active one, switching on runs the task at once,
// and switching off cancels the waiting run; one already under way may finish, and restartTimer
// then sees running false.
void DWPeriodicTimered::startStop(bool on)
{
    running = on;
    if (!active)
        return;
    if (on)
        runTask();
    else if (refreshTimer)
        refreshTimer->stop();
}

void DWPeriodicTimered::connectionDied(int exitCode, QProcess::ExitStatus status)
{
    DWPeriodic::connectionDied(exitCode, status);
    if (exitCode != 0)
        restartTimer();
}

void DWPeriodicTimered::restartTimer()
{
    // A run that ends after Stop does not start the next one.
    if (refreshTimer && running)
        refreshTimer->start();
}

// ---- DWPeriodicCommand -----------------------------------------------------------------

DWPeriodicCommand::DWPeriodicCommand(TIRUVOBase *item, const QString &command, const QString &title,
                                     const SSHConnectionParameters &parameters, bool carriedFlag,
                                     bool useTearOffAction, int frequency, QWidget *owner, bool createView,
                                     bool escapeHtml)
    : DWPeriodicTimered(item, useTearOffAction, carriedFlag, frequency, true, parameters, owner, 1), command(command),
      title(title), escapeHtml(escapeHtml)
{
    // Without a parent it is a window of its own, so the destructor has to delete it.
    findBox = new FindBox(nullptr);
    findBox->startsWith->hide();
    connect(findBox, &FindBox::find, this, qOverload<bool>(&DWPeriodicCommand::findNext));
    connect(findBox, &FindBox::hideMe, findBox, &QWidget::hide);
    task = new SSHTaskEnBlock(item ? item->systemName : QString(), command, this, false);
    connect(task, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, &DWPeriodicCommand::taskDone);
    if (createView) {
        view = new InertTextBrowser(this);
        // Output is the appliance's: nothing in it leads anywhere, least of all to local files.
        view->setOpenLinks(false);
        setCentralWidget(view);
    }
    // The headings the command itself echoes are its markup; every other line is output.
    static const QRegularExpression echoed(QStringLiteral("echo \"(<b>[^\"]*)\""));
    // Each capture runs from the opening bold tag to the closing quote. When escaping is on,
    // taskDone lets an output line through as markup only if it equals one of these entirely.
    for (auto m = echoed.globalMatch(command); m.hasNext();)
        headings << m.next().captured(1);
    setWindowTitle(QStringLiteral("Velkor GUI (") + parameters.host + QLatin1Char(':') + parameters.port +
                   QStringLiteral(") ") + title);
    resize(800, 600);
}

DWPeriodicCommand::~DWPeriodicCommand()
{
    delete findBox.data();
}

void DWPeriodicCommand::focusIn()
{
    if (centralWidget())
        centralWidget()->setFocus(Qt::OtherFocusReason);
    DWPeriodic::focusIn();
}

bool DWPeriodicCommand::isStartStopEnabled()
{
    return frequency != -1;
}

bool DWPeriodicCommand::isFrequencyEnabled()
{
    return frequency != -1 && running;
}

// While a dead session is reopened nothing is queued here, since connected() calls this method
// again. With no connection, as after the idle close, the run is dropped and no timer is armed.
void DWPeriodicCommand::runTask()
{
    if (reopenDeadConnection())
        return;
    if (connection)
        connection->addTask(task);
}

void DWPeriodicCommand::taskDone(const QStringList &output, int code)
{
    if (view) {
        // setHtml puts the view back to the top, so the scroll position is kept here and restored
        // below.
        const int h = view->horizontalScrollBar()->value();
        const int v = view->verticalScrollBar()->value();
        QString text;
        if (escapeHtml) {
            QStringList lines;
            // The ampersand goes first: x < y becomes x &lt; y, whereas the other order would
            // escape the new ampersand too and give x &amp;lt; y.
            for (const QString &line : output)
                lines << (headings.contains(line) ? line : QString(line).replace(QLatin1Char('&'), QLatin1String("&amp;"))
                                                               .replace(QLatin1Char('<'), QLatin1String("&lt;")));
            text = lines.join(QLatin1Char('\n'));
        } else {
            text = output.join(QLatin1Char('\n'));
        }
        // A zero byte would end the page's text there: it shows as the replacement character.
        text.replace(QChar(0), QChar(0xFFFD));
        // A failed command says so below what it printed: an empty page tells nothing. A lost
        // session is no failure of the command: it is said as what it is.
        QString note;
        const QString where = item && !item->systemName.isEmpty() ? item->systemName : QStringLiteral("Velkor");
        // RunNotSent also differs from RunExited, so it has to be tested first. The exit code
        // counts only for a run that really ended.
        if (task && task->runEnd() == SSHTaskCommand::RunNotSent)
            note = tr("(The connection to %1 was lost before the command was sent.)").arg(where);
        else if (task && task->runEnd() != SSHTaskCommand::RunExited)
            note = tr("(The connection to %1 was lost before the command ended.)").arg(where);
        else if (code != 0)
            note = tr("(The command failed with exit code %1.)").arg(code);
        if (!note.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + richEscaped(note);
        view->setHtml(QStringLiteral("<pre>") + text + QStringLiteral("</pre>"));
        view->horizontalScrollBar()->setValue(h);
        view->verticalScrollBar()->setValue(v);
    }
    // Reached without a view and after a failure too, so one bad run does not end the refreshing.
    restartTimer();
}

void DWPeriodicCommand::snapshot()
{
    if (!view)
        return;
    // A parentless window that deletes itself on close. It holds the HTML of this moment, so later
    // refreshes do not reach it.
    auto *copy = new InertTextBrowser;
    copy->setAttribute(Qt::WA_DeleteOnClose);
    copy->setOpenLinks(false);
    copy->setHtml(view->document()->toHtml());
    copy->resize(size());
    copy->show();
}

// The copy has a null owner, hence no administration window or tear-off action, and opens its own
// connection. It starts out running unless frequency is -1, even if this window is stopped.
void DWPeriodicCommand::tearOff()
{
    // The copy escapes like its source: appliance output is never taken as markup.
    auto *copy = new DWPeriodicCommand(item, command, title, parameters, carriedFlag, useTearOffAction, frequency,
                                       nullptr, true, escapeHtml);
    copy->createToolBar(QStringLiteral("Toolbar"), periodicToolBarItems(copy));
    copy->focusIn();
    copy->show();
}

bool DWPeriodicCommand::isFindEnabled()
{
    return view != nullptr;
}

bool DWPeriodicCommand::isFindNextEnabled()
{
    return findBox && !findBox->text().trimmed().isEmpty();
}

bool DWPeriodicCommand::isFindPrevEnabled()
{
    return isFindNextEnabled();
}

void DWPeriodicCommand::find()
{
    if (findBox)
        findBox->show();
}

void DWPeriodicCommand::findNext(bool skipCurrent, bool backwards)
{
    if (!view || !findBox)
        return;
    // The box's direction applies only to its own signal; findNext and findPrev called from
    // elsewhere keep the direction they were given.
    if (sender() == findBox && findBox->checkBackwards->isChecked())
        backwards = true;
    QTextDocument::FindFlags flags;
    if (backwards)
        flags |= QTextDocument::FindBackward;
    if (findBox->caseSensitive->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    const QString text = findBox->text();
    // On a miss the search wraps once: it restarts from the opposite end, and a second miss leaves
    // the cursor there.
    if (!view->find(text, flags)) {
        view->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
        if (!view->find(text, flags))
            return;
    }
    // A forward search begins behind the selection: with match 2 selected it lands on match 3, and
    // this backward step returns to match 2.
    if (!skipCurrent) {
        QTextDocument::FindFlags back = QTextDocument::FindBackward;
        if (findBox->caseSensitive->isChecked())
            back |= QTextDocument::FindCaseSensitively;
        view->find(text, back);
    }
}
