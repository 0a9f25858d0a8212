/*
 * Runs the launcher window: it starts the program again as child processes for connections,
 * editors and logs, and counts which live processes use which SSH key. Key-use messages enter
 * through keyUseMessage() and change the tables in handleKeyUse(), which then runs
 * refreshApplicationList(); the same pass also runs on a timer and before a close. That pass drops
 * ended processes and unloads keys that were idle long enough. Waiting for the agent runs the
 * event loop, so the busy flag turns away nested passes and closes, and messages that arrive
 * meanwhile wait in a queue.
 */
#include "gui/shell/mainwindow.h"

#include "gui/kit/ownedloop.h"
#include "gui/kit/temporaryfile.h"
#include "gui/transport/appdir.h"
#include "gui/kit/dialoghelpers.h"
#include "gui/kit/localfiles.h"
#include "gui/kit/plaintext.h"
#include "gui/shell/connectiondialog.h"
#include "gui/shell/shellresources.h"
#include "gui/shell/startup.h"
#include "gui/transport/keyuse.h"
#include "gui/transport/sshagent.h"
#include "platform/windowmessage.h"
#include "platform/winpsmgmt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowMinimizeButtonHint), Geom(QStringLiteral("MainWindow"), this)
{
    // Other processes find the launcher by its title from now on, hidden or not. It listens
    // before its first text is set, which waits for the session bus (accessibility).
    receiver = new WindowMessageReceiver(instanceWindowName(), this);
    connect(receiver, &WindowMessageReceiver::showRequested, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(receiver, &WindowMessageReceiver::copyDataReceived, this, &MainWindow::keyUseMessage);
    // One that lost the title to a launcher started with it says nothing: it hands over and ends.
    if (!receiver->listen() && !receiver->nameTaken()) {
        std::fprintf(stderr, "velkor-gui: the launcher cannot take its title: %s\n",
                     qPrintable(receiver->errorString()));
        // Without its socket no process reaches it: their keys stay loaded, and every start
        // makes another launcher. Said once the window is up (a hidden one ends unasked).
        // Without the private folder the agent cannot start either: one box says both.
        QString mend;
        if (windowmessage::privateDirectory().isEmpty()) {
            const QString place = windowmessage::privateDirectoryPlace();
            mend = place.isEmpty() ? tr("\n\nSet XDG_RUNTIME_DIR to a folder of your own.")
                                   : tr("\n\nMake %1 a folder of your own that only you can use (mode 0700).").arg(place);
            // The agent is mentioned only when the environment names none. The flag comes back by
            // reference, so setting it marks the missing folder as told to the user.
            if (qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK") && !windowmessage::privateDirectoryReported()) {
                windowmessage::privateDirectoryReported() = true;
                mend += tr(" Until then the ssh agent (pageant) cannot be started either, and Velkor GUI will be "
                           "unable to connect to Velkor.");
            }
        }
        // With this as context the box is dropped if the launcher is deleted before the event loop
        // runs, as velkorMain() does with a hidden one that cannot listen.
        QTimer::singleShot(0, this, [this, mend] {
            OwnedMsgBox::warning(
                this, tr("Velkor GUI"),
                tr("The launcher cannot receive the messages of the other Velkor GUI processes (%1).\n\n"
                   "Keys loaded for connections are not unloaded when they end, and starting the program "
                   "again starts another launcher.")
                        .arg(receiver->errorString())
                    + mend);
        });
    }

    initShellResources();
    setupUi(this);

    // The window shows without its tray icon, whose docking takes as long as the rest of the
    // window: the icon and its menu come right after.
    QTimer::singleShot(0, this, &MainWindow::showTrayIcon);

    refreshTimer = new QTimer(this);
    // Single shot: each pass starts the timer again at its end, so the ten seconds count from
    // there and a slow pass is not followed at once by another.
    refreshTimer->setSingleShot(true);
    refreshTimer->setInterval(10000);
    connect(refreshTimer, &QTimer::timeout, this, &MainWindow::refreshApplicationList);
    refreshTimer->start();

    connect(btnConnectToFirewall, &QPushButton::clicked, this, &MainWindow::connectToFirewall);
    connect(btnOpenLocalLog, &QPushButton::clicked, this, &MainWindow::openLocalLog);
    connect(btnOpenLocalCml, &QPushButton::clicked, this, &MainWindow::openLocalCml);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(btnHide, &QPushButton::clicked, this, &QWidget::hide);
    connect(btnAbout, &QPushButton::clicked, this, &MainWindow::about);
    btnConnectToFirewall->setEnabled(SSHAgent::toolsPresent());

    restoreGeom(0, 0);
    // The tag is empty until initialiseLibrary() has run; velkorMain() calls that before it makes
    // this window.
    lblVersion->setText(tr("GUI Version: %1").arg(QString::fromLatin1(libraryVersionTag())));
    lblVersion->hide();
    setWindowTitle(tr(instanceWindowName()));
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTrayMenu()
{
    trayMenu = new QMenu(this);
    trayMenu->addAction(tr("Show Launcher"), this, &MainWindow::show_and_rise);
    trayMenu->addSeparator();
    quickConnectMenu = new QMenu(tr("Quick Connect"), this);
    quickConnectMenu->setIcon(QIcon(QStringLiteral(":/res/connect.svg")));
    connect(quickConnectMenu, &QMenu::aboutToShow, this, &MainWindow::refreshQuickConnectMenu);
    // An empty submenu never opens, so it is also filled whenever the tray menu opens.
    connect(trayMenu, &QMenu::aboutToShow, this, &MainWindow::refreshQuickConnectMenu);
    refreshQuickConnectMenu();
    trayMenu->addMenu(quickConnectMenu);
    trayMenu->addSeparator();
    trayMenu->addAction(QIcon(QStringLiteral(":/res/key.svg")), tr("Manage keys loaded in pageant"), this,
                        &MainWindow::showKeysInPageant);
    autoUnloadAction = trayMenu->addAction(tr("Automatically unload keys after..."));
    autoUnloadAction->setCheckable(true);
    // Sets the check mark and the text from the stored delay without asking. The action must exist
    // by now, or the call would return before touching it.
    autoUnloadKeyAfterTriggered(autoUnloadKeysDelay() != -1, false);
    connect(autoUnloadAction, &QAction::triggered, this, qOverload<bool>(&MainWindow::autoUnloadKeyAfterTriggered));
    trayMenu->addSeparator();
    trayMenu->addAction(QIcon(QStringLiteral(":/res/velkorlogo16.svg")), tr("&About Velkor GUI"), this,
                        &MainWindow::about);
    trayMenu->addAction(QIcon(QStringLiteral(":/res/quit.svg")), tr("&Exit"), this, &QWidget::close);
}

void MainWindow::showTrayIcon()
{
    // Built before the tray is looked for, so the menu and its actions exist on a desktop without
    // one too.
    buildTrayMenu();
    // Without a tray the launcher still keeps the key bookkeeping; a second start shows it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon = new QSystemTrayIcon(this);
        trayIcon->setToolTip(tr("Velkor GUI Tray Icon"));
        trayIcon->setIcon(QIcon(QStringLiteral(":/res/velkorlogo16.svg")));
        trayIcon->setContextMenu(trayMenu);
        trayIcon->setVisible(true);
        connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::sysTrayIconActivated);
    }
}

bool MainWindow::isListening() const
{
    // Reads what the listen() in the constructor left behind; velkorMain() ends a hidden launcher
    // for which this is false.
    return receiver->errorString().isEmpty();
}

bool MainWindow::lostToAnotherLauncher() const
{
    return receiver->nameTaken();
}

void MainWindow::show_and_rise()
{
    // Unlike show(), this also brings back a minimised window.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::sysTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Trigger is the single click. A request for the context menu is left to the menu set on the
    // icon.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        show_and_rise();
}

void MainWindow::exit()
{
}

void MainWindow::keyUseMessage(quint32 kind, const QByteArray &bytes)
{
    const QString text = KeyUseMessage::decode(bytes);
    // A pass or a close is under way and may be waiting for the agent. Changing the tables now
    // would pull them from under it, so the message is queued in order of arrival.
    if (busy) {
        deferred.append({kind, text});
        return;
    }
    handleKeyUse(kind, text);
}

// A malformed message, or one of an unknown kind, is dropped: ending the launcher would
// leave every key it looks after loaded.
void MainWindow::handleKeyUse(quint32 kind, const QString &text)
{
    // A registration reads pid;exe;key;flag. For example "4711;gui;/home/u/k.ppk;1" gives four
    // fields, and the first two are joined again to the identity "4711;gui". An unregistration
    // needs just those two.
    const QStringList fields = text.split(QLatin1Char(';'));
    if (fields.size() < 2 || (kind == KeyUseMessage::Register && fields.size() < 4)
        || (kind != KeyUseMessage::Register && kind != KeyUseMessage::Unregister)) {
        std::fprintf(stderr, "velkor-gui: dropped a malformed key-use message\n");
        return;
    }
    const QString identity = fields.at(0) + QLatin1Char(';') + fields.at(1);
    if (kind == KeyUseMessage::Register) {
        const QString key = fields.at(2);
        applications.insert(identity, key);
        keyUsage[key] += 1;
        // Only a key sent with flag "1" whose file exists is marked for unloading. Other keys are
        // counted, but this launcher leaves them in the agent.
        if (fields.at(3) == QLatin1String("1") && !key.isEmpty() && QFile::exists(key))
            unloadOnIdle.insert(key, 1);
    } else {
        // An identity that is not registered gives an empty key, so a repeated unregistration
        // changes no count.
        const QString key = applications.value(identity);
        // The entry stays in the table at 0: that is how the next pass recognises a key as idle
        // and starts its clock.
        if (!key.isEmpty())
            keyUsage[key] -= 1;
        applications.remove(identity);
    }
    // Run at once instead of at the next timeout, so that with a delay of 0 a released key is
    // unloaded straight away.
    refreshApplicationList();
}

void MainWindow::refreshApplicationList()
{
    if (busy)
        return;
    busy = true;
    const QStringList list = WinPsMgmt::processList();
    // The entries must have the same "pid;exe" form as the registered identities, as they are
    // compared as whole strings.
    const QSet<QString> live(list.begin(), list.end());
    // keys() returns a copy, which lets the loop remove entries from the table it walks.
    for (const QString &identity : applications.keys()) {
        if (live.contains(identity))
            continue;
        // Ended without unregistering: its key is left for the close.
        const QString key = applications.value(identity);
        // Taken out at 0, unlike in handleKeyUse(), so the idle loop below does not see the key,
        // while its mark in unloadOnIdle stays for closeEvent(). With two users, one crash takes
        // the count from 2 to 1; if the other then unregisters, the count stays at 0 and the key
        // goes idle normally.
        if (keyUsage.contains(key) && --keyUsage[key] <= 0)
            keyUsage.remove(key);
        applications.remove(identity);
    }
    QStringList forget;
    for (const QString &key : keyUsage.keys()) {
        if (keyUsage.value(key) != 0) {
            // In use again: the clock is dropped, so the next idle period counts from its own
            // start.
            idleSince.remove(key);
            continue;
        }
        // First pass that finds the key unused. An unmarked key needs no clock and is forgotten; a
        // marked one starts counting here.
        if (!idleSince.contains(key)) {
            if (unloadOnIdle.value(key) != 1) {
                forget.append(key);
                continue;
            }
            idleSince[key].start();
        }
        const int delay = autoUnloadKeysDelay();
        // The clock keeps running while unloading is switched off, so switching it on later counts
        // the idle time already passed.
        if (delay == -1)
            continue;
        // Whole minutes must exceed the delay: with 5, an idle time of 359999 ms gives 5 and
        // waits, while 360000 ms gives 6 and goes on to unload.
        if (delay != 0 && idleSince.value(key).elapsed() / 60000 <= delay)
            continue;
        if (unloadOnIdle.value(key) == 1 && !SSHAgent::unloadKey(key, this))
            showCritical(this, tr("Failed to unload SSH key '%1' from the pageant.exe. Please, remove it manually.")
                                   .arg(key));
        // Forgotten after a failed unload as well, so the box above does not come back at every
        // pass.
        forget.append(key);
    }
    for (const QString &key : forget) {
        keyUsage.remove(key);
        unloadOnIdle.remove(key);
        idleSince.remove(key);
    }
    if (refreshTimer)
        refreshTimer->start();
    busy = false;
    // Busy is cleared first, or handleKeyUse() could not run its own pass. That nested pass may
    // empty the queue itself, hence the fresh test on each turn.
    while (!deferred.isEmpty() && !busy) {
        const auto [kind, text] = deferred.takeFirst();
        handleKeyUse(kind, text);
    }
}

int MainWindow::autoUnloadKeysDelay()
{
    // The store is opened on each call, so a changed delay takes effect at the next pass. -1 means
    // never, 0 at once, other values are minutes; 5 applies when nothing is stored.
    return QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
        .value(QStringLiteral("options/autoKeysUnloadDelay"), 5)
        .toInt();
}

void MainWindow::autoUnloadKeyAfterTriggered(bool checked, bool ask)
{
    Q_UNUSED(checked);
    if (ask) {
        bool ok = false;
        const int value = OwnedInputDialog::getInt(
            this, tr("Velkor GUI: SSH Key management"),
            tr("Velkor can automatically unload SSH keys after certain time of being ununsed.\nPlease, specify the "
               "idle period in minutes.\nUse -1 for disabling this feature."),
            autoUnloadKeysDelay(), -1, 960, 1, &ok);
        // Cancelling leaves ok false and the stored delay as it was.
        if (ok)
            QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
                .setValue(QStringLiteral("options/autoKeysUnloadDelay"), value);
    }
    // Null until buildTrayMenu() has made the action.
    if (!autoUnloadAction)
        return;
    const int delay = autoUnloadKeysDelay();
    // The click has already toggled the check mark by itself; setting it from the stored delay
    // puts it right after a cancel. setChecked() does not emit triggered(), so the question is not
    // asked again.
    autoUnloadAction->setChecked(delay != -1);
    if (delay == -1)
        autoUnloadAction->setText(tr("Automatically unload keys after... (never)"));
    else if (delay == 0)
        autoUnloadAction->setText(tr("Automatically unload keys after... (immediately)"));
    else
        autoUnloadAction->setText(tr("Automatically unload keys after ... (%1 min)").arg(delay));
}

void MainWindow::autoUnloadKeyAfterTriggered(bool checked)
{
    autoUnloadKeyAfterTriggered(checked, true);
}

void MainWindow::refreshQuickConnectMenu()
{
    if (!quickConnectMenu)
        return;
    quickConnectMenu->clear();
    const QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    const QStringList hosts = connectionHistory(settings, QStringLiteral("host"));
    const QStringList ports = connectionHistory(settings, QStringLiteral("port"));
    for (int i = 0; i < hosts.size(); ++i) {
        QString text = hosts.at(i);
        // The two lists are matched by position and the ports may be fewer. Host "fw1" with port
        // "2222" shows as "fw1:2222"; with "22", a blank or no port it shows as "fw1".
        if (i < ports.size() && !ports.at(i).trimmed().isEmpty() && ports.at(i) != QLatin1String("22"))
            text += QLatin1Char(':') + ports.at(i);
        QAction *action = quickConnectMenu->addAction(QIcon(QStringLiteral(":/res/comp.svg")), withoutMnemonics(text));
        // Only the host is passed: the child looks up port, user, key and forwarding in the same
        // history, in connectionOptions(). The raw name is kept here, not the menu text.
        action->setData(QStringList{QStringLiteral("-c"), hosts.at(i)});
        connect(action, &QAction::triggered, this, &MainWindow::quickConnect);
    }
}

void MainWindow::quickConnect()
{
    // The action that was clicked; null when the slot is called directly and not through a signal.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    const QStringList arguments = action->data().toStringList();
    if (arguments.size() == 2)
        startChild(arguments);
}

// Children run detached: they outlive the launcher and write to its output.
void MainWindow::startChild(const QStringList &arguments)
{
    // The arguments go as a list without a shell, so a file name with spaces stays one argument.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

void MainWindow::connectToFirewall()
{
    if (!sshAgent && SSHAgent::starting()) {
        // The agent starts after the window shows; ask again once it answers.
        QTimer::singleShot(100, this, &MainWindow::connectToFirewall);
        return;
    }
    if (!sshAgent) {
        std::fprintf(stderr, "velkor-gui: the launcher has no SSH agent\n");
        std::exit(1);
    }
    const QStringList arguments = runConnectionDialog(this);
    // An empty list means there is no connection to start.
    if (!arguments.isEmpty())
        startChild(arguments);
}

void MainWindow::openLocalCml()
{
    openLocalFile(tr("Open configuration file"), QStringLiteral("*.cml"), QStringLiteral("-f"));
}

void MainWindow::openLocalLog()
{
    openLocalFile(tr("Select the log file"), QString(), QStringLiteral("-l"));
}

void MainWindow::openLocalFile(const QString &caption, const QString &filter, const QString &option)
{
    const QString file = getOpenFileNameRemembered(this, caption, QStringLiteral("?$program"), filter);
    if (file.isEmpty())
        return;
    // The child makes these checks too, but here the box belongs to the launcher and no process is
    // started in vain.
    if (!QFile::exists(file)) {
        showCritical(this, tr("File does not exist\n(") + file + QLatin1Char(')'));
        return;
    }
    // Not a regular file, or not readable: the child would show an empty window or wait.
    if (QString refusal; !canBeRead(file, &refusal)) {
        showCritical(this, refusal);
        return;
    }
    startChild({option, file});
}

// The agent has no window of its own here: list its keys in a small dialog, once the
// agent has answered (the window keeps working meanwhile).
void MainWindow::showKeysInPageant()
{
    auto *list = new QProcess(this);
    auto *timeout = new QTimer(list);
    timeout->setSingleShot(true);
    // A killed process does not exit normally, so an agent silent for ten seconds ends in the same
    // message as a missing one.
    connect(timeout, &QTimer::timeout, list, &QProcess::kill);
    auto report = [this, list] {
        // Both signals below can arrive for one process, for instance after the kill; the property
        // lets only the first one report.
        if (list->property("reported").toBool())
            return;
        list->setProperty("reported", true);
        // The deletion waits for the event loop, so the error, exit code and output can still be
        // read below. The timer is a child of the process object and goes with it.
        list->deleteLater();
        if (list->error() == QProcess::FailedToStart || list->exitStatus() != QProcess::NormalExit
            || list->exitCode() != 0) {
            showCritical(this, tr("Pageant not detected."));
            return;
        }
        QDialog dialog(this);
        dialog.setWindowTitle(tr("Keys loaded in the SSH agent"));
        auto *layout = new QVBoxLayout(&dialog);
        auto *keys = new QListWidget(&dialog);
        keys->addItems(
            QString::fromLocal8Bit(list->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        layout->addWidget(keys);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        dialog.resize(560, 240);
        execOwned(dialog);
    };
    connect(list, &QProcess::finished, this, report);
    connect(list, &QProcess::errorOccurred, this, [list, report](QProcess::ProcessError error) {
        // A program that could not be started never emits finished(), so this signal has to report
        // it.
        if (error == QProcess::FailedToStart || list->state() == QProcess::NotRunning)
            report();
    });
    timeout->start(10000);
    list->start(puttyTool(QStringLiteral("pageant")), {QStringLiteral("-l")});
}

void MainWindow::about()
{
    showAbout();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Unloading keys runs the event loop, in which a second close can arrive; it must not start
    // over in the middle of the first.
    if (closing || busy) {
        event->ignore();
        return;
    }
    // Drops processes that ended without unregistering, which would otherwise block the close
    // below.
    refreshApplicationList();
    // Ended by a signal while other programs run: their keys stay loaded, and nobody may
    // be there to read a box.
    if (!applications.isEmpty() && terminationRequested()) {
        closing = true;
        // Busy stays set until the deletion, so late messages are only queued and the timer's pass
        // returns at once.
        busy = true;
        deleteLater();
        event->accept();
        return;
    }
    if (!applications.isEmpty()) {
        showCritical(this, tr("There is some Velkor GUI application running. Close the application first."));
        event->ignore();
        return;
    }
    closing = true;
    busy = true; // key-use messages from now on find the launcher gone
    QStringList failed;
    // What is still marked here: keys whose delay has not run out, and those whose last process
    // ended without unregistering.
    for (const QString &key : unloadOnIdle.keys()) {
        if (!SSHAgent::unloadKey(key, this))
            failed.append(key);
    }
    // Connections without a key of their own load this one; it is in no table here, so it is
    // unloaded by name.
    SSHAgent::unloadKey(SSHAgent::dummyKey(), this);
    if (!failed.isEmpty())
        showCritical(this, tr("Some keys failed to be unloaded from the ssh agent. For security reasons, you should "
                              "unload them manually.\nThe list of the the keys that failed to be unload follows:\n")
                               + failed.join(QLatin1Char('\n')));
    // Deleted from the event loop, as Qt is still delivering this event to the window.
    // velkorMain() quits the application once the launcher is destroyed.
    deleteLater();
    event->accept();
}
