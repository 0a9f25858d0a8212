/*
 * Runs the main window: its menus and tool bar, the system tree with its detail pane, and the
 * dialogs reached from them. The constructor builds the actions before the splitter, and an
 * accepted close deletes the window, which in turn quits the application. Reports from the tree's
 * items drive the layout: the first one fits the tree pane, and later status changes may widen it.
 * Lookups of systems go through the cluster root when there is one and through the top item
 * otherwise. Panes, items and connections are held in QPointer and can turn null, so methods test
 * them before use.
 */
#include "gui/admin/ruvowidget.h"

#include <algorithm>
#include "gui/kit/ownedloop.h"
#include "gui/monitor/fileview.h"
#include "gui/monitor/statbrowser.h"

#include "gui/admin/adminresources.h"
#include "gui/admin/rss.h"
#include "gui/admin/tiruvobase.h"
#include "gui/admin/tiruvoroot.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/temporaryfile.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/aboutdialog.h"
#include "gui/kit/autotarget.h"
#include "gui/kit/browser.h"
#include "gui/kit/loghandler.h"
#include "gui/kit/preferences.h"
#include "gui/kit/treemodelbase.h"
#include "gui/kit/treeview.h"
#include "gui/kit/zevmessagebox.h"
#include "gui/lists/detailwidget.h"
#include "gui/lists/listview.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/logrows.h"
#include "gui/lists/periodic.h"
#include "gui/status/openremotevelkorlogdialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QHeaderView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

RUVOWidget *RUVOWidget::lastWindow = nullptr;
QString RUVOWidget::systemIdPath = QStringLiteral("/velkor_system_id");

namespace {

const QString title = QStringLiteral("Velkor GUI");

// Returned by value although QSettings cannot be copied: since C++17 the object is built directly
// at the caller. Each call opens the same store, so readers and writers share the values without
// sharing an object.
QSettings settings() { return QSettings(QStringLiteral("zev"), QStringLiteral("gui")); }

} // namespace

RUVOWidget::RUVOWidget(QWidget *parent) : QMainWindow(parent), Geom(QStringLiteral("ruvo"), this)
{
    initAdminResources();
    // A function's static is initialised once per process, so the first window installs the hooks
    // and a later one does not repeat it. The comma expression only supplies the value true.
    static const bool hooked = (installRcsHooks(), true);
    (void)hooked;
    lastWindow = this;
    createActions();
    splitter = new Splitter(this, QStringLiteral("ruvo"));
    setCentralWidget(splitter);
    show();
    // The application ends when the window object is destroyed, not when it is hidden; closeEvent
    // therefore has to schedule the deletion.
    connect(this, &QObject::destroyed, qApp, &QCoreApplication::quit);
    new RSS(this);
}

RUVOWidget::~RUVOWidget()
{
    // What ends with the children, after this part of the window (a console's process, the
    // probe whose answer its connection's end reads), must not reach the window's slots: the
    // answer would be compared with an identification already gone.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
    // The children would go after this part of the window, and the tree's items read the
    // window's texts while the closing window lays its tree out: the tree goes first.
    delete treeView.data();
    // As with the tree, a pane that is already gone reads as null through its QPointer, and
    // deleting null does nothing.
    delete details.data();
}

// Fills the menus in dependency order: the log and console menus must be complete before their
// actions are copied to the menu bar, and the shared list actions must exist before the tool bar
// and the View menu take them.
void RUVOWidget::createActions()
{
    setWindowTitle(title);
    auto *toolBar = new ToolBar(QStringLiteral("Main toolbar"), this);
    // QMainWindow::saveState and restoreState identify a tool bar by its object name, so this
    // string should stay stable between runs.
    toolBar->setObjectName(QStringLiteral("mainToolBar"));
    toolBar->setIconSize(QSize(16, 16));
    // Keeps a right click on the bar from reaching the main window, whose default popup would let
    // the user hide the bar.
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(toolBar);

    // Makes an action owned by the window and connects it to a slot. Passing nullptr leaves it
    // unconnected; that case is decided at compile time, because connect does not accept a null
    // pointer as a slot.
    auto plain = [this](const QString &text, const char *icon, auto slot) {
        auto *action = new QAction(QIcon(QLatin1String(icon)), text, this);
        if constexpr (!std::is_same_v<decltype(slot), std::nullptr_t>)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QAction *aboutAct = plain(tr("&About Velkor GUI"), ":/res/velkorlogo16.svg", &RUVOWidget::about);
    QAction *preferencesAct = plain(tr("&Preferences"), ":/res/preferences16.svg", &RUVOWidget::preferences);
    // The button and the first menu entry share openRemoteLog with the debug entry. The slot tells
    // them apart by its sender, and everything except debugLogAct opens the statistics log.
    logButtonAct = plain(tr("Analyze proxy statistics log..."), ":/res/log_file.svg", &RUVOWidget::openRemoteLog);
    statsLogAct = plain(tr("&Analyze proxy statistics log..."), ":/res/log_remote.svg", &RUVOWidget::openRemoteLog);
    statsLogAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    debugLogAct = plain(tr("&Analyze proxy debug log..."), ":/res/log_remote.svg", &RUVOWidget::openRemoteLog);
    syslogAct = plain(tr("&Analyze system log..."), ":/res/log_remote.svg", &RUVOWidget::openRemoteSyslog);
    idsAgentLogAct =
        plain(tr("&Analyze IDS-AGENT log..."), ":/res/log_remote.svg", &RUVOWidget::openRemoteIdsAgentLog);
    auto *logMenu = new QMenu(this);
    logMenu->addActions({statsLogAct, debugLogAct, syslogAct, idsAgentLogAct});
    logButtonAct->setMenu(logMenu);
    QAction *statsAct = plain(tr("&Statistics"), ":/res/stats.svg", &RUVOWidget::showStats);
    QAction *rurAct = plain(tr("&Download rules usage statistics"), ":/res/stats.svg", &RUVOWidget::downloadRURStats);

    // The string equals the name of the slot remoteCML and the start of the property
    // remoteCMLIsEnabled; keep the three in step when renaming. The same holds for openConsole and
    // reconnect below.
    configurationAct = new AutoTargetAction(QStringLiteral("remoteCML"), this);
    configurationAct->setText(tr("View Velkor &configuration"));
    configurationAct->setIcon(QIcon(QStringLiteral(":/res/configure.svg")));
    configurationMenu = new QMenu(tr("Velkor Configuration"), this);
    configurationAct->setMenu(configurationMenu);

    auto *consoleButton = new AutoTargetAction(QStringLiteral("openConsole"), this);
    consoleButton->setText(tr("Velkor console"));
    consoleButton->setIcon(QIcon(QStringLiteral(":/res/console.svg")));
    consoleButton->setData(QString());
    // openConsole is overloaded, so the empty qOverload picks the version without arguments; the
    // checked flag of triggered is dropped.
    QAction *consoleAct = plain(tr("Velkor console"), ":/res/console.svg", qOverload<>(&RUVOWidget::openConsole));
    consoleAct->setData(QString());
    addConsoleAct = plain(tr("Add custom remote command"), ":/res/add.svg", &RUVOWidget::addCustomConsole);
    consoleMenu = new QMenu(tr("Velkor console"), this);
    consoleMenu->addAction(consoleAct);
    consoleMenu->addSeparator();
    consoleMenu->addAction(addConsoleAct);
    // The setting is a flat list of title, command, title, command. Five strings give 5 / 2 = 2
    // actions, from entries 0 and 1 and entries 2 and 3; an unpaired last entry is ignored.
    const QStringList custom = settings().value(QStringLiteral("console/customCommands")).toStringList();
    for (qsizetype i = 0; i < custom.size() / 2; ++i)
        consoleMenu->addAction(createCustomConsoleAction(custom.at(2 * i), custom.at(2 * i + 1)));
    consoleButton->setMenu(consoleMenu);

    QAction *systemManagerAct = plain(tr("&Velkor systems management (backup, restore, upgrade)"),
                                      ":/res/systemmanager.svg", qOverload<>(&RUVOWidget::systemManager));
    QAction *downloadAct = plain(tr("&Download file..."), ":/res/filedownload.svg", &RUVOWidget::downloadFile);
    QAction *uploadAct = plain(tr("&Upload file..."), ":/res/fileupload.svg", &RUVOWidget::uploadFile);
    auto *reconnectAct = new AutoTargetAction(QStringLiteral("reconnect"), this);
    reconnectAct->setText(tr("&Reconnect"));
    reconnectAct->setIcon(QIcon(QStringLiteral(":/res/reconnect.svg")));
    // Has no slot of its own and starts disabled: the detail window that has the focus takes it
    // over through tearOffAction().
    tearOffAct = plain(tr("Tear off the tab..."), ":/res/tab_breakoff.svg", nullptr);
    tearOffAct->setShortcut(QKeySequence(QStringLiteral("Ctrl+T")));
    tearOffAct->setEnabled(false);
    // Quitting goes through close(), so closeEvent can still ask about an open configuration
    // editor and refuse.
    QAction *quitAct = plain(tr("&Quit"), ":/res/quit.svg", &QWidget::close);
    QAction *helpAct = plain(tr("Velkor &Help"), ":/res/help.svg", &RUVOWidget::help);
    QAction *relNotesAct = plain(tr("Velkor &Release Notes"), ":/res/help.svg", &RUVOWidget::relNotes);
    QAction *aboutQtAct = plain(tr("About &Qt"), ":/res/help.svg", &RUVOWidget::aboutQt);
    QAction *debugAct = plain(tr("Gui Debug Log"), ":/res/bug.svg", &RUVOWidget::guiDebug);

    // Makes a new action for each gap, since a widget holds a given action only once and a reused
    // separator could not stand in several places.
    auto separator = [this] {
        auto *action = new QAction(this);
        action->setSeparator(true);
        return action;
    };
    toolBarItems = {aboutAct,       preferencesAct,   separator(), logButtonAct, statsAct,   separator(),
                    configurationAct, consoleButton, separator(),  systemManagerAct, reconnectAct, separator(),
                    tearOffAct,     separator()};
    const QList<QObject *> shared = ListViewWidget::createActions(this);
    toolBarItems += shared;
    fillToolBar(toolBar, toolBarItems);

    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addActions({statsAct, rurAct});
    file->addSeparator();
    file->addActions({statsLogAct, debugLogAct, syslogAct, idsAgentLogAct});
    file->addSeparator();
    file->addActions({downloadAct, uploadAct});
    file->addSeparator();
    file->addActions({systemManagerAct, reconnectAct});
    file->addSeparator();
    file->addAction(quitAct);
    configurationMenuBarMenu = menuBar()->addMenu(tr("&Configuration"));
    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->addAction(tearOffAct);
    // The shared list holds plain QObjects because the tool bar also takes items that are not
    // actions. The cast skips those, and the start/stop action is left out of the menu as well.
    for (QObject *item : shared)
        if (auto *action = qobject_cast<QAction *>(item); action && action != DWPeriodic::lastStartStopAction)
            view->addAction(action);
    menuBar()->addMenu(tr("&Settings"))->addAction(preferencesAct);
    // This copies the list as it is now. The two menus share the action objects, but an action
    // added to consoleMenu later does not appear here by itself.
    menuBar()->addMenu(tr("&Console"))->addActions(consoleMenu->actions());
    QMenu *helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addActions({helpAct, relNotesAct});
    helpMenu->addSeparator();
    helpMenu->addAction(debugAct);
    helpMenu->addSeparator();
    helpMenu->addActions({aboutQtAct, aboutAct});
    restoreGeom(800, 600);
}

void RUVOWidget::updateAppearence()
{
    const QSettings s = settings();
    appearanceFlags = 0;
    if (s.value(QStringLiteral("ruvo/showStateIcons"), true).toBool())
        appearanceFlags |= 1;
    if (s.value(QStringLiteral("ruvo/showApplIcons"), true).toBool())
        appearanceFlags |= 2;
    stateInBackground = s.value(QStringLiteral("ruvo/showStateInBackground"), false).toBool();
    if (treeView) {
        // Counts the set bits, one 16 pixel slot per picture: flags 3 give 2 and a width of 32,
        // flags 2 give 1 and 16, and flags 0 give a width of 0.
        const int shown = (appearanceFlags & 1) + ((appearanceFlags >> 1) & 1);
        treeView->setIconSize(QSize(16 * shown, 16));
    }
    // The flags are plain members the view knows nothing about, so the rows have to be laid out
    // again for a change to show.
    if (topItem)
        topItem->emitLayoutChanged();
}

void RUVOWidget::closeEvent(QCloseEvent *event)
{
    // Ended by a signal: nobody may be there to answer.
    if (cmlEditor && !terminationRequested()
        && RichMessageBox::warning(this, title,
                                   tr("You are trying to close the main Velkor GUI application window, however, the "
                                      "configuration window is opened.<br><br>Do you really want to quit the "
                                      "application and forget the possible changes made in the configuration?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::No) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Reached only after the close has been accepted, so a refusal leaves the editor and its
    // changes untouched.
    if (cmlEditor)
        cmlEditor->kill();
    // Deferred because the window is still handling its own event; deleting it here would destroy
    // the object under the running call.
    deleteLater();
}

// Found and not found are treated alike: either one is an answer, which ends the search display. A
// null item is ignored entirely and does not count as the first answer.
void RUVOWidget::componentFoundOrNotFound(TIRUVOBase *item, bool)
{
    if (!item)
        return;
    if (!treePaneFitted) {
        treePaneFitted = true;
        // Once the first answer has filled the rows (after this report's processing).
        QTimer::singleShot(0, this, &RUVOWidget::fitTreePane);
    }
    delete searchingProgress.data();
    if (!treeView || !model)
        return;
    // A row that is already current is kept, so later reports do not move the selection; otherwise
    // the top item is selected.
    const QModelIndex current = treeView->currentIndex();
    if (current.row() >= 0 && current.column() >= 0 && current.model())
        return;
    if (topItem)
        treeView->setCurrentIndex(model->indexForItem(topItem, 0));
}

void RUVOWidget::fitTreePane()
{
    // A pane the user has sized keeps that size.
    if (settings().contains(QStringLiteral("splitter/ruvo")))
        return;
    widenTreePane();
}

void RUVOWidget::keepStatusWhole(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Column 1 holds the status. A change of columns 0 to 2 spans it and is checked; a change of
    // column 0 alone, or of columns 2 to 3, is not.
    if (topLeft.column() <= 1 && bottomRight.column() >= 1)
        keepStatusColumnWhole();
}

void RUVOWidget::keepStatusColumnWhole()
{
    // The status text (the round trip time among it) changes width with every poll: a text
    // grown past its column widens the pane, whoever sized it.
    if (!treePaneFitted || !treeView)
        return;
    const QAbstractItemView *view = treeView;  // the tree's own measure, public through its base
    // The left edge of the column plus the width its text wants gives the right edge needed. At
    // position 180 with a hint of 90 that is 270, which a viewport of 250 would cut.
    if (treeView->columnViewportPosition(1) + view->sizeHintForColumn(1) > treeView->viewport()->width())
        widenTreePane();
}

void RUVOWidget::widenTreePane()
{
    // Both panes must be present, since the width is moved from the second to the first.
    if (!treeView || !model || !splitter || splitter->count() < 2)
        return;
    // The last column is stretched over the pane: measured unstretched, its contents count.
    QHeaderView *header = treeView->header();
    // The stretch setting is saved here and put back after measuring; leaving it off would let the
    // last column end short of the pane's edge.
    const bool stretch = header->stretchLastSection();
    header->setStretchLastSection(false);
    int width = 2 * treeView->frameWidth();
    for (int c = 0; c < model->columnCount(); ++c) {
        treeView->resizeColumnToContents(c);
        width += treeView->columnWidth(c);
    }
    header->setStretchLastSection(stretch);
    if (treeView->verticalScrollBar()->isVisible())
        width += treeView->verticalScrollBar()->width();
    QList<int> sizes = splitter->sizes();
    // With a total of 900 the tree may take at most 900 - 300 = 600. If its columns need 700 and
    // it has 300 now, the panes become 600 and 300.
    const int total = sizes.value(0) + sizes.value(1);
    // The detail pane keeps a third of the window: a name wider than that is cut in the tree.
    width = std::min(width, total - total / 3);
    // Only growth is applied, so a pane the user made wider stays. A total of zero means the
    // splitter has no sizes to divide yet.
    if (width <= sizes.value(0) || total <= 0)
        return;
    splitter->setSizes({width, qMax(0, total - width)});
}

// Without a cluster the name is not compared: the single system is returned for any name. The
// result is null when the top item is missing or is not a system.
TIRUVOSystem *RUVOWidget::findSystem(const QString &systemName)
{
    if (clusterRoot)
        return clusterRoot->systemByName(systemName);
    return qobject_cast<TIRUVOSystem *>(topItem.data());
}

// The flag matters only for a cluster. A single system is returned in either case, and the list is
// empty before there is a tree.
QList<TIRUVOSystem *> RUVOWidget::systemItems(bool all)
{
    if (clusterRoot)
        return clusterRoot->systemItems(all);
    if (auto *system = qobject_cast<TIRUVOSystem *>(topItem.data()))
        return {system};
    return {};
}

TIRUVOBase *RUVOWidget::currentItem()
{
    if (!model || !treeView)
        return nullptr;
    const QModelIndex current = treeView->currentIndex();
    if (!current.isValid())
        return nullptr;
    return qobject_cast<TIRUVOBase *>(model->itemFromIndex(current));
}

RRDManager *RUVOWidget::rrdManager(const QString &systemName)
{
    if (!rrdManagers.contains(systemName)) {
        // The id is fixed when the manager is first requested: host fw1 and port 22 give fw1_22. A
        // later call for the same system returns the stored manager without looking at the
        // connection again.
        const QString id = connection ? connection->parameters.host + QLatin1Char('_') + connection->parameters.port
                                      : QString();
        rrdManagers.insert(systemName, new RRDManager(this, systemName, id));
    }
    return rrdManagers.value(systemName);
}

void RUVOWidget::about()
{
    AboutDialog dialog;
    execOwned(dialog);
}

void RUVOWidget::aboutQt() { OwnedMsgBox::aboutQt(this); }

void RUVOWidget::preferences()
{
    // The dialog is not modal and may already be open behind other windows, hence the raise after
    // show.
    Preferences *dialog = Preferences::instance(this);
    dialog->show();
    dialog->raise();
}

void RUVOWidget::guiDebug() { LogHandler::configureDebugLog(this); }

void RUVOWidget::help()
{
    openDocument(QUrl::fromLocalFile(LogDetailWidget::helpDirectory() + QStringLiteral("index.html")), nullptr, true);
}

void RUVOWidget::relNotes()
{
    FileView::execReleaseNotes(commandConnection(), this, false, FileView::releaseNotesDocuments(QString()));
}

void RUVOWidget::showStats()
{
    if (OwnedMsgBox::question(this, title, tr("Do you really want to browse the statistics?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    auto *browser = new StatBrowser(connection ? connection->parameters : SSHConnectionParameters(), this);
    browser->show();
}

void RUVOWidget::systemManager(SystemManager::Page page)
{
    // Editing needs user id 0. An unknown user id is an empty string, so it gives the read-only
    // view too.
    bool editable = isRootUser();
    // An editor opened read-only does not limit the manager. With an editable one the user must
    // agree to the read-only view; any answer but Yes cancels.
    if (cmlEditor && GCMLWidget::isEditable()) {
        if (OwnedMsgBox::warning(parentWidget(), title,
                                 tr("The configuration is being edited. The System Manager can only be used to "
                                    "view system information at the same time.\n\nSwitch to read-only mode and "
                                    "continue?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
        editable = false;
    }
    SystemManager dialog(this, editable, connection, page);
    execOwned(dialog);
}

void RUVOWidget::notInThisBuild(const QString &what) { showNotInThisBuild(this, what); }

bool RUVOWidget::isMainConnectionUp() const
{
    // The connection object can outlive its process, so the login state and the process are both
    // checked. QProcess::state is written out because the connection has a member named state that
    // hides it.
    return connection && connection->state == SSHConnection::Connected
           && connection->QProcess::state() != QProcess::NotRunning;
}

QString RUVOWidget::unreachableText() const
{
    const QString where = connection ? connection->parameters.host + QLatin1Char(':') + connection->parameters.port
                                     : QString();
    return tr("Velkor %1 cannot be reached: the connection to it is lost. Reconnect (File > Reconnect) and try "
              "again.")
        .arg(where);
}

bool RUVOWidget::requireLogConnection()
{
    if (isMainConnectionUp())
        return true;
    // Without a connection object only the general sentence is shown; with one, the address that
    // was lost and the way to reconnect are added.
    QString text = tr("You can only open remote log when connected to Velkor.");
    if (connection)
        text += QStringLiteral("\n\n") + unreachableText();
    OwnedMsgBox::information(this, title, text, QMessageBox::Ok);
    return false;
}

void RUVOWidget::openRemoteLog()
{
    if (!requireLogConnection())
        return;
    // Components name their log lines; the system and the groups offer no proxy limit.
    TIRUVOBase *item = currentItem();
    // The null test must come first, as type is read through the pointer. An empty application
    // name leaves the log command without a component.
    const bool component =
        item && !dynamic_cast<TIRUVOSystem *>(item) && !item->type.endsWith(QLatin1String("-root"));
    const QString application = component ? item->commandTarget() : QString();
    // sender() is valid only while a signal is being delivered. In a direct call it is null, which
    // selects the statistics log.
    const QString path = sender() == debugLogAct ? QStringLiteral("/var/log/velkor-debug")
                                                 : QStringLiteral("/var/log/velkor-stats");
    auto *dialog = new OpenRemoteVelkorLogDialog(path, application, connection, this);
    // Created before the answer is known: an accepted dialog passes it to the log window, and a
    // cancelled one must delete it here.
    auto *rows = new LogRowDescriptorOffl;
    if (execOwned(*dialog) == QDialog::Accepted) {
        auto *window = new ListViewWidgetFromSSHOffline(rows, connection->parameters, dialog->buildCommand(),
                                                        dialog->localCopyWanted(), dialog->localFileName(),
                                                        dialog->deleteUponExit(), nullptr);
        window->createToolBar(QStringLiteral("Toolbar"), ListViewWidget::createActions(window));
        window->focusIn();
        window->show();
    } else {
        delete rows;
    }
    // Deleted last, because the command and the local file options are read from the dialog after
    // it has closed.
    delete dialog;
}

