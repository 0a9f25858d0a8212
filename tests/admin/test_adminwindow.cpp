// The administration window against the simulated appliance through the fake plink:
// its menus and tool bar, the probe and the user's rights, the top item, reconnecting and
// a refused connection.
#include "gui/transport/changingcommand.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvoroot.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/treemodelbase.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/lists/periodic.h"
#include "gui/status/monitorviews.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/menus.h"
#include "tests/kit/patience.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>
#include <QSplitter>
#include <QtTest>

namespace {

// Host and port reappear in the expected window titles, "Velkor GUI (fw1:22)", and in the expected
// refusal texts, so changing either one here breaks those comparisons.
const SSHConnectionParameters fw1(QStringLiteral("fw1"), QStringLiteral("22"), QStringLiteral("root"), false);

// The texts of a menu's entries, "-" for a separator and "[sub]" after a submenu's title.
QStringList texts(const QList<QAction *> &actions)
{
    // An entry counts as a submenu when its menu's title equals its own text, which is how
    // QMenu::addMenu() makes it. An action that carries a menu with another title is listed as a
    // plain entry.
    QStringList list;
    for (QAction *a : actions)
        list << (a->isSeparator() ? QStringLiteral("-") : a->menu() && a->menu()->title() == a->text()
                                                            ? a->text() + QStringLiteral("[sub]")
                                                            : a->text());
    return list;
}

// The title must match with its "&" included, since QAction::text() keeps the mnemonic marker. The
// result is null if no such menu exists.
QMenu *menu(QMainWindow *window, const QString &title)
{
    for (QAction *a : window->menuBar()->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

// Runs a marker task behind whatever the window queued: once it is done, every answer
// before it has been read.
void drain(RUVOWidget *window)
{
    // The command does nothing on the appliance; what counts is its place behind the tasks queued
    // on the main connection. Work on a tab's own connection is not waited for here.
    SSHTaskEnBlock marker(QString(), QStringLiteral("true"), nullptr, false);
    marker.exec(window->mainConnection());
}

// The detail tabs of the current item, once they are shown.
QTabWidget *shownTabs(RUVOWidget *window)
{
    // The wait's condition assigns tabs as a side effect, so the wait's own result can be dropped:
    // after a timeout the last failed cast has left tabs null. Callers have to check for that.
    QTabWidget *tabs = nullptr;
    (void)QTest::qWaitFor(
        [&] { return window && (tabs = qobject_cast<QTabWidget *>(window->detailStack()->currentWidget())); },
        patience);
    return tabs;
}

QStringList tabLabels(QTabWidget *tabs)
{
    QStringList labels;
    // A null tab widget gives an empty list, because the loop condition tests the pointer before
    // asking for the count.
    for (int i = 0; tabs && i < tabs->count(); ++i)
        labels << tabs->tabText(i);
    return labels;
}

// Top-level windows of a class that were not there before.
template <class T>
QList<T *> newWindows(const QList<QWidget *> &before)
{
    // The caller takes the list of top-level widgets before the action under test and passes it
    // here. Hidden windows count too, as QApplication::topLevelWidgets() lists them as well.
    QList<T *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && !before.contains(w))
            found << t;
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot it is named after. The cases share one process, so whatever
// outlives a window, such as stored settings and the capability registry, must be put back or
// cleared, or a later case starts from a different state.
class TestAdminWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frame();
    void consoleMenuShowsTypedWordsAsTyped_data();
    void consoleMenuShowsTypedWordsAsTyped();
    void rights_data();
    void rights();
    void topItem_data();
    void topItem();
    void reconnect_data();
    void reconnect();
    void reconnectAfterAnIdentificationThatNeverCame();
    void refused();
    void detailWindowsFindTheWindow();
    void topTab();
    void treePaneHoldsItsColumns();
    void aLongNameLeavesTheDetailPaneInView();
    void packetFilterPanelAtTheDefaultSize();
    void deadConnectionFileActions();
    void unreachableReleaseNotes();
    void reconnectRestartsTheShownTab();
    void failingCommandShowsItsError();

private:
    // A window connected to the simulator, its tree built.
    QPointer<RUVOWidget> open(ApplianceSimulator &sim);
};

// Runs once before the test functions. A skip here skips them as well, so a machine that cannot
// run the simulated appliance reports the reason instead of a row of failures.
void TestAdminWindow::initTestCase()
{
    // The simulator's way to end a session, sent as a plain task.
    addKnownReadProgram(QStringLiteral("sim-die"));
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
}

// Gives null if the connection fails or the tree is still empty after 30 seconds. The caller owns
// the window and deletes it. Capabilities, answers and files that the first identification should
// see have to be set on the simulator before this call.
QPointer<RUVOWidget> TestAdminWindow::open(ApplianceSimulator &sim)
{
    // The parameter is there to make the caller have a simulator alive before a window connects;
    // nothing is read from it.
    Q_UNUSED(sim);
    // Each case plays an appliance of its own: the process forgets what the last one announced.
    CapabilityRegistry::clear();
    // A QPointer, since a window can delete itself: refused() and the closing row of reconnect()
    // both wait for that. With a raw pointer the tests in the conditions below would not notice.
    QPointer<RUVOWidget> window = new RUVOWidget(nullptr);
    if (!window->connectToFW(&fw1))
        return nullptr;
    // The event loop runs during the wait, so the window is tested again on each pass before it is
    // used.
    if (!QTest::qWaitFor([&] { return window && !window->systemItems(true).isEmpty(); }, 30000))
        return nullptr;
    return window;
}

// Checks a window that was never connected: no systems, no current item, no connection, and the
// menus and tool bar as they stand before a user's rights are known.
void TestAdminWindow::frame()
{
    {
        QSettings s(QStringLiteral("zev"), QStringLiteral("gui"));
        // The list holds titles and commands in turn. Its five strings make two pairs, Top with
        // top and Disks with df -h; "orphan" has no command and must not appear in the menu
        // compared below. The setting has to be stored before the window is made, because the
        // Console menu is filled during construction.
        s.setValue(QStringLiteral("console/customCommands"),
                   QStringList{"Top", "top", "Disks", "df -h", "orphan"});
    }
    // This window never tries to connect, so it can live on the stack. One whose connection is
    // refused deletes itself and must come from new.
    RUVOWidget window(nullptr);
    QCOMPARE(window.windowTitle(), QStringLiteral("Velkor GUI"));
    QVERIFY(window.systemItems(true).isEmpty());
    QVERIFY(!window.findSystem(QString()));
    QVERIFY(!window.currentItem());
    QVERIFY(!window.systemConnection(QString()));
    QVERIFY(!window.property("remoteCMLIsEnabled").toBool());
    QVERIFY(window.property("reconnectIsEnabled").toBool());
    QVERIFY(window.property("openConsoleIsEnabled").toBool());
    QVERIFY(!window.tearOffAction()->isEnabled());

    QStringList bar;
    auto *toolBar = window.findChild<QToolBar *>();
    QVERIFY(toolBar);
    QCOMPARE(toolBar->windowTitle(), QStringLiteral("Main toolbar"));
    QCOMPARE(toolBar->iconSize(), QSize(16, 16));
    // widgetForAction() also returns the tool buttons of ordinary actions, so the cast to QSpinBox
    // is what tells the embedded spin box from a button.
    for (QAction *a : toolBar->actions()) {
        if (auto *w = toolBar->widgetForAction(a); w && qobject_cast<QSpinBox *>(w))
            bar << QStringLiteral("[spin]");
        else
            bar << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    // These are the first 14 entries, and the comparison covers just those; for what follows it is
    // enough that the spin box and "Start/Stop" are somewhere in the bar. The configuration entry
    // sits at index 6, the position rights() uses to fetch the same button, so an entry added
    // before it means changing both places.
    const QStringList head{"&About Velkor GUI", "&Preferences", "-", "Analyze proxy statistics log...", "&Statistics",
                           "-", "View Velkor &configuration", "Velkor console", "-",
                           "&Velkor systems management (backup, restore, upgrade)", "&Reconnect", "-",
                           "Tear off the tab...", "-"};
    QCOMPARE(bar.mid(0, head.size()), head);
    QVERIFY(bar.contains("[spin]"));
    QVERIFY(bar.contains("Start/Stop"));
    for (QAction *a : toolBar->actions())
        QVERIFY2(a->isSeparator() || !a->icon().isNull() || toolBar->widgetForAction(a), qPrintable(a->text()));

    QStringList titles;
    for (QAction *a : window.menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles,
             (QStringList{"&File", "&Configuration", "&View", "&Settings", "&Console", "&Help"}));
    QCOMPARE(texts(menu(&window, "&File")->actions()),
             (QStringList{"&Statistics", "&Download rules usage statistics", "-", "&Analyze proxy statistics log...",
                          "&Analyze proxy debug log...", "&Analyze system log...", "&Analyze IDS-AGENT log...", "-",
                          "&Download file...", "&Upload file...", "-",
                          "&Velkor systems management (backup, restore, upgrade)", "&Reconnect", "-", "&Quit"}));
    // The Configuration menu stays empty until the appliance has said who the user is; rights()
    // checks what it then holds.
    QVERIFY(menu(&window, "&Configuration")->actions().isEmpty());
    const QStringList view = texts(menu(&window, "&View")->actions());
    QCOMPARE(view.value(0), QStringLiteral("Tear off the tab..."));
    // "Start/Stop" was found in the tool bar above but must not be offered in the View menu.
    QVERIFY(!view.contains("Start/Stop"));
    QVERIFY(view.size() > 3);
    QCOMPARE(texts(menu(&window, "&Settings")->actions()), QStringList{"&Preferences"});
    // The two complete pairs from the setting become submenus after the fixed entries, in their
    // stored order.
    QCOMPARE(texts(menu(&window, "&Console")->actions()),
             (QStringList{"Velkor console", "-", "Add custom remote command", "Top[sub]", "Disks[sub]"}));
    QCOMPARE(texts(menu(&window, "&Help")->actions()),
             (QStringList{"Velkor &Help", "Velkor &Release Notes", "-", "Gui Debug Log", "-", "About &Qt",
                          "&About Velkor GUI"}));
    QCOMPARE(window.tearOffAction()->shortcut(), QKeySequence("Ctrl+T"));
    // The settings outlive the window, so the entries are taken out again, or the next window
    // built would list them too.
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).remove(QStringLiteral("console/customCommands"));
}

// A custom console's title and command are the user's words: its entry in the Console
// menu and the run entry of its submenu show each "&" as typed, and neither has a mnemonic.
void TestAdminWindow::consoleMenuShowsTypedWordsAsTyped_data()
{
    // The column runShows holds what the run entry must show to the user, which is not always the
    // stored command: see the last row.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("runShows");
    QTest::newRow("and-list command") << "Top" << "a && b" << "a && b";
    QTest::newRow("and-list title") << "a && b" << "ls" << "ls";
    QTest::newRow("lone & in both") << "R&D" << "sleep 9 & top" << "sleep 9 & top";
    // The stored command is the wrapped form made by addReadEnter(), while the menu must show the
    // words the user typed, without the wrapping.
    QTest::newRow("waiting for Enter") << "Disk & load" << RUVOWidget::addReadEnter("df -h && uptime")
                                       << "df -h && uptime";
}

void TestAdminWindow::consoleMenuShowsTypedWordsAsTyped()
{
    QFETCH(QString, title);
    QFETCH(QString, command);
    QFETCH(QString, runShows);
    QSettings(QStringLiteral("zev"), QStringLiteral("gui"))
        .setValue(QStringLiteral("console/customCommands"), QStringList{title, command});
    RUVOWidget window(nullptr);
    // Removed right after construction: the menu has been built by then, and a check that fails
    // further down returns from the function without leaving the entry behind for later cases.
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).remove(QStringLiteral("console/customCommands"));
    QMenu *console = menu(&window, "&Console");
    QVERIFY(console);
    // The fixed entries of the Console menu have no submenu, so the entry with a menu is the
    // custom console. Were there several, the last one would be kept.
    QAction *entry = nullptr;
    for (QAction *a : console->actions())
        if (a->menu())
            entry = a;
    QVERIFY(entry);
    QCOMPARE(shownText(entry->text()), title);
    // Qt reads a single "&" as the marker of a mnemonic and "&&" as one literal ampersand. Put
    // into the menu unchanged, "R&D" would claim Alt+D and "a && b" would be shown with one
    // ampersand.
    QVERIFY(QKeySequence::mnemonic(entry->text()).isEmpty());
    QVERIFY(!entry->menu()->actions().isEmpty());
    // The run entry is expected to be the first one in the console's submenu.
    QAction *run = entry->menu()->actions().first();
    QCOMPARE(shownText(run->text()), runShows);
    QVERIFY(QKeySequence::mnemonic(run->text()).isEmpty());
}

// Each row gives the appliance's answer to the id command, the user id to be read from it and the
// Configuration menu that follows from that. "uid=0(root)" gives "0" and the editing menu,
// "uid=1001(ops)" gives "1001" and the viewing menu.
void TestAdminWindow::rights_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QStringList>("menu");
    const QStringList view{"View Velkor &configuration", "-", "Import configuration from a &remote example",
                           "Import configuration from a &local file", "Recent &versions of the configuration file"};
    // Root gets the same five entries with the first one turned from viewing into editing,
    // followed by a separator and a View submenu that holds the viewing set.
    QStringList edit = view;
    edit[0] = QStringLiteral("Edit Velkor &configuration");
    QTest::newRow("root") << QByteArray("uid=0(root) gid=0(wheel) groups=0(wheel),5(operator)") << "0"
                          << edit + QStringList{"-", "View[sub]"};
    QTest::newRow("operator") << QByteArray("uid=1001(ops) gid=1001(ops) groups=1001(ops)") << "1001" << view;
    // With no digits after "uid=" the user id stays empty. Such a user is not root, and the
    // actions checked at the end of rights() must stay disabled.
    QTest::newRow("no digits") << QByteArray("uid=x(odd) gid=0(wheel)") << "" << view;
}

void TestAdminWindow::rights()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, userId);
    QFETCH(QStringList, menu);
    ApplianceSimulator sim;
    // Set before open(), since the capabilities and the answer to id are read while the window
    // connects.
    sim.setCapabilities({"CAPA SHOWAPP_COLUMN TAGS STAT"});
    sim.setAnswer("id", 0, id);
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Velkor GUI (fw1:22)"));
    QCOMPARE(window->userId, userId);
    QCOMPARE(window->isRootUser(), userId == "0");
    QCOMPARE(window->hostName, QStringLiteral("fw1.velkor.test"));
    QCOMPARE(window->systemId, QStringLiteral("VSID-0001-TEST"));
    // In the announced line the first word after CAPA is the capability and the words after it are
    // its values, so TAGS is looked up as a value of SHOWAPP_COLUMN.
    QVERIFY(CapabilityRegistry::hasCapabilityValue("SHOWAPP_COLUMN", "TAGS"));
    // The fetched column menu hides the helper of the same name, hence the leading "::".
    QMenu *configuration = ::menu(window, "&Configuration");
    QCOMPARE(texts(configuration->actions()), menu);
    if (window->isRootUser()) {
        QMenu *sub = configuration->actions().last()->menu();
        QCOMPARE(texts(sub->actions()), (QStringList{"View Velkor &configuration", "-",
                                                     "Import configuration from a &remote example",
                                                     "Import configuration from a &local file",
                                                     "Recent &versions of the configuration file"}));
        // An entry's data is the edit flag: false throughout the View submenu, true on the first
        // entry of root's own menu. Both lead to the configuration, so the flag is what tells
        // viewing from editing.
        for (QAction *a : sub->actions())
            QVERIFY(a->isSeparator() || a->data() == QVariant(false));
        QCOMPARE(configuration->actions().first()->data(), QVariant(true));
    }
    // The tool-bar button carries the same form and the edit flag.
    auto *toolBar = window->findChild<QToolBar *>();
    // Index 6 is the configuration button, as in the list at the start of frame(). Its text and
    // flag change with the user's rights, so it is found by position and not by text.
    QAction *button = toolBar->actions().at(6);
    QCOMPARE(button->text(), menu.first());
    QCOMPARE(button->data(), QVariant(userId == "0"));
    window->activateWindow();
    // Enabling may come some time after the tree is built, hence the wait. For the row without
    // digits the expected state is disabled.
    QTRY_COMPARE_WITH_TIMEOUT(button->isEnabled(), !userId.isEmpty(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(configuration->actions().first()->isEnabled(), !userId.isEmpty(), 30000);
    QCOMPARE(window->property("remoteCMLIsEnabled").toBool(), !userId.isEmpty());
    QCOMPARE(window->property("openRCSIsEnabled").toBool(), !userId.isEmpty());
    QVERIFY(sim.commandLog().contains("uvo -c"));
    QVERIFY(sim.commandLog().contains("service zidur enabled"));
    // Deleted by hand while the simulator, a local of this function, still exists, so the window's
    // sessions end before their appliance does.
    delete window.data();
}

// The column enabled is the exit status of "service zidur enabled", so 0 stands for enabled and 1
// for disabled. A cluster root is expected when the capability is announced and the status is 0.
// The first row also answers 0, which shows that the status alone is not enough.
void TestAdminWindow::topItem_data()
{
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<bool>("cluster");
    QTest::newRow("not announced") << false << 0 << false;
    QTest::newRow("cluster master") << true << 0 << true;
    QTest::newRow("daemon disabled") << true << 1 << false;
}

void TestAdminWindow::topItem()
{
    QFETCH(bool, announced);
    QFETCH(int, enabled);
    QFETCH(bool, cluster);
    ApplianceSimulator sim;
    // The row without the capability still announces another one, so the appliance does send a
    // list and just lacks the entry in question.
    sim.setCapabilities(announced ? QStringList{"CAPA HAS_ZIDUR_VUZUV"} : QStringList{"CAPA OTHER"});
    sim.setAnswer("service zidur enabled", enabled, QByteArray());
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    auto *view = window->findChild<QTreeView *>();
    QVERIFY(view);
    auto *model = qobject_cast<TreeModelBase *>(view->model());
    // The model's root item is not shown; its first child is the top line of the tree. The check
    // below tells a TIRUVORoot from any other kind of item there.
    TreeItemBase *top = model->rootItem() ? model->rootItem()->child(0) : nullptr;
    QVERIFY(top);
    QCOMPARE(qobject_cast<TIRUVORoot *>(top) != nullptr, cluster);
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name"));
    QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Type"));
    // The connected appliance's item ends current: on a cluster at once, otherwise on its
    // first poll's answer.
    QTRY_VERIFY_WITH_TIMEOUT(window->currentItem(), 60000);
    // An empty name stands for the connected appliance itself, both in findSystem() and in
    // systemConnection(), where it gives the main connection.
    QCOMPARE(window->currentItem(), window->findSystem(QString()));
    // An older appliance (no SHOWAPP_COLUMN): named by its short host name once it answered.
    QTRY_COMPARE_WITH_TIMEOUT(window->currentItem()->data(0, Qt::DisplayRole).toString(), QStringLiteral("fw1"), 60000);
    QCOMPARE(window->systemConnection(QString()), window->mainConnection());
    QCOMPARE(view->iconSize(), QSize(32, 16));
    // 16 pixels per picture shown.
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    // With both pictures the icon is 32 pixels wide; without the state picture it is 16, and
    // without the application picture as well it is 0. The stored value takes effect when
    // updateAppearence() reads it again, so that call has to follow each change.
    settings.setValue(QStringLiteral("ruvo/showStateIcons"), false);
    window->updateAppearence();
    QCOMPARE(view->iconSize(), QSize(16, 16));
    QCOMPARE(window->appearanceFlags, 2);
    settings.setValue(QStringLiteral("ruvo/showApplIcons"), false);
    window->updateAppearence();
    QCOMPARE(view->iconSize(), QSize(0, 16));
    // Removing the group drops both keys set above, so the windows of later cases start with both
    // pictures again.
    settings.remove(QStringLiteral("ruvo"));
    QVERIFY(!window->stateInBackground);
    delete window.data();
}

// The column answer is the button pressed if the question comes up, asked says whether it must
// come up, and stays whether the window survives. In the last row the id is unchanged, so the
// button given there is not used.
void TestAdminWindow::reconnect_data()
{
    QTest::addColumn<QByteArray>("newId");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("stays");
    QTest::newRow("changed, ignored") << QByteArray("VSID-0002-OTHER") << int(QMessageBox::Ignore) << true << true;
    QTest::newRow("changed, closed") << QByteArray("VSID-0002-OTHER") << int(QMessageBox::Close) << true << false;
    QTest::newRow("unchanged") << QByteArray("VSID-0001-TEST") << int(QMessageBox::Ignore) << false << true;
}

void TestAdminWindow::reconnect()
{
    QFETCH(QByteArray, newId);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, stays);
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    // The first identification has to be read in full before the id file changes below. Otherwise
    // the window could take the new id as its first one and would have nothing to ask about.
    drain(window);
    const QString user = window->userId;

    sim.writeFile("/velkor_system_id", newId + "\n");
    // Has to exist before the reconnect: the question is modal and would hold up the call until
    // somebody pressed a button.
    ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
    QMetaObject::invokeMethod(window, "reconnect", Q_ARG(QVariant, QVariant()));
    // After Close the window may already be gone when the call returns, so it is drained only if
    // it still exists.
    if (window)
        drain(window);
    if (asked) {
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, 30000);
        QVERIFY2(answerer.texts.first().contains("Now connected to:\nfw1.velkor.test  (" + newId
                                                 + ")\n\nOriginaly connected to:\nfw1.velkor.test  (VSID-0001-TEST)"),
                 qPrintable(answerer.texts.first()));
        QCOMPARE(answerer.titles.value(0), QStringLiteral("Connected system changed"));
    } else {
        QCOMPARE(answerer.texts, QStringList());
    }
    if (stays) {
        QVERIFY(window);
        // Nothing of the first answer was replaced.
        QCOMPARE(window->systemId, QStringLiteral("VSID-0001-TEST"));
        QCOMPARE(window->userId, user);
        QCOMPARE(window->windowTitle(), QStringLiteral("Velkor GUI (fw1:22)"));
        delete window.data();
    } else {
        // On Close the window deletes itself, possibly after a turn of the event loop, so the test
        // waits for the QPointer to become null and does not delete it.
        QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);
    }
}

// The first identification never came: the one a reconnect reads is taken, and only a
// later change of it is asked about.
void TestAdminWindow::reconnectAfterAnIdentificationThatNeverCame()
{
    ApplianceSimulator sim;
    // The file goes before the window connects, so the first identification finds no id and
    // systemId stays empty.
    QVERIFY(QFile::remove(sim.hostPath("/velkor_system_id")));
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    drain(window);
    QCOMPARE(window->systemId, QString());
    sim.writeFile("/velkor_system_id", "VSID-0001-TEST\n");
    // One answerer covers both reconnects. No text after the first and exactly one after the
    // second show that the question belongs to the change from 0001 to 0002 and not to the first
    // id's arrival.
    ModalAnswerer answerer{QMessageBox::Ignore};
    QMetaObject::invokeMethod(window, "reconnect", Q_ARG(QVariant, QVariant()));
    drain(window);
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(window->systemId, QStringLiteral("VSID-0001-TEST"));
    sim.writeFile("/velkor_system_id", "VSID-0002-OTHER\n");
    QMetaObject::invokeMethod(window, "reconnect", Q_ARG(QVariant, QVariant()));
    drain(window);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, 30000);
    QVERIFY2(answerer.texts.first().contains("Now connected to:\nfw1.velkor.test  (VSID-0002-OTHER)\n\nOriginaly "
                                             "connected to:\nfw1.velkor.test  (VSID-0001-TEST)"),
             qPrintable(answerer.texts.first()));
    delete window.data();
}

// Does not use open(), which returns null on failure: the test needs the window itself to see that
// it goes away.
void TestAdminWindow::refused()
{
    struct Case
    {
        QString mode;
        QString text;
    };
    // The message ends with whatever reason could be taken from plink's output. In the second case
    // there is none to give, and the text stops after the host and port.
    const Case cases[] = {
        {"denied", "Cannot connect to Velkor fw1:22. Possible reason is:\nAccess denied\n"
                   "FATAL ERROR: Configured password was not accepted"},
        {"atsigns", "Cannot connect to Velkor fw1:22. "},
    };
    for (const Case &c : cases) {
        ApplianceSimulator sim;
        sim.setPlinkMode(c.mode);
        // connectToFW() shows its message before it returns, so the answerer must be in place
        // first or the call would wait for a button.
        ModalAnswerer answerer(QMessageBox::Ok);
        QPointer<RUVOWidget> window = new RUVOWidget(nullptr);
        QVERIFY(!window->connectToFW(&fw1));
        // Compares the whole list, so a second message box would fail the case as well as a wrong
        // text.
        QVERIFY2(answerer.texts == QStringList{c.text}, qPrintable(answerer.texts.join("\n--\n")));
        // A refused window deletes itself. Waiting for that here keeps it from reaching into the
        // next case, which sets up a simulator of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!window, 30000);
    }
}

namespace {
// An item belonging to cluster member fw2 but reached through fw1: its connection parameters stay
// those of fw1, and the target it names makes its commands go through the relay script fw2.sh.
class Member : public TIRUVOBase
{
public:
    explicit Member(RUVOWidget *window)
        : TIRUVOBase(window, QStringLiteral("fw2"), QStringLiteral("http"), QStringLiteral("http-proxy"),
                     QStringLiteral("proxy"), QString())
    {
    }
    QString commandTarget() override { return name; }
};
} // namespace

// A periodic window in the detail stack takes the window's tear-off action, and runs its
// command on the item's cluster member through the relay.
void TestAdminWindow::detailWindowsFindTheWindow()
{
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    Member member(window);
    QVERIFY(member.connection);
    QCOMPARE(member.connectionParameters.host, QStringLiteral("fw1"));
    // The page gets the address of member and has the detail stack as its parent. It therefore
    // goes with the window, which is deleted below while member still exists; the order must stay
    // that way.
    auto *page = new DWPeriodicCommand(&member, QStringLiteral("uvo status"), QStringLiteral("Status"),
                                       member.connectionParameters, true, true, -1, window->detailStack(), true, true);
    window->detailStack()->addWidget(page);
    QVERIFY(!window->tearOffAction()->isEnabled());
    // Being added to the stack is not enough: the page takes over the tear-off action when it is
    // told that it has come into focus, which the test does directly.
    page->focusIn();
    QVERIFY(window->tearOffAction()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(sim.commandLog().contains("uvo status"), 30000);
    const QStringList log = sim.commandLog();
    // The relay shell must be opened before the command is sent. The last "uvo status" is
    // compared, so an earlier one sent directly to fw1 would not upset the check.
    QVERIFY2(log.indexOf("fw2.sh -T bash") >= 0 && log.indexOf("fw2.sh -T bash") < log.lastIndexOf("uvo status"),
             qPrintable(log.join('\n')));
    delete window.data();
}

// The appliance's "&Top" tab, after "&Graphs": the simulated appliance's top screens, a
// snapshot of the shown one and a torn-off copy with a top of its own.
void TestAdminWindow::topTab()
{
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    QTabWidget *tabs = shownTabs(window);
    QVERIFY(tabs);
    const QStringList labels = tabLabels(tabs);
    // indexOf() gives -1 for a missing tab, and the test for more than 0 also ensures there is a
    // tab to the left. value() returns an empty string past the end, so a missing right neighbour
    // fails the check and not the program.
    const qsizetype at = labels.indexOf("&Top");
    QVERIFY2(at > 0 && labels.value(at - 1) == "&Graphs" && labels.value(at + 1) == "M&isc",
             qPrintable(labels.join('|')));
    auto *top = qobject_cast<TopViewer *>(tabs->widget(int(at)));
    QVERIFY(top);
    // Bringing the tab to the front starts its command; the screen then fills as the answer
    // arrives, hence the wait.
    tabs->setCurrentIndex(int(at));
    QTRY_VERIFY_WITH_TIMEOUT(top->view()->toPlainText().contains("last pid:"), patience);
    QVERIFY(sim.commandLog().contains("top -S -d max -s1 35"));
    QVERIFY(window->tearOffAction()->isEnabled());

    // Taken immediately before the snapshot, so that the one new QTextBrowser window can be told
    // from those already open. The list is taken afresh before the tear-off for the same reason.
    QList<QWidget *> before = QApplication::topLevelWidgets();
    top->snapshot();
    const QList<QTextBrowser *> snapshots = newWindows<QTextBrowser>(before);
    QCOMPARE(snapshots.size(), 1);
    QVERIFY(snapshots.first()->toPlainText().contains("last pid:"));
    delete snapshots.first();

    before = QApplication::topLevelWidgets();
    window->tearOffAction()->trigger();
    const QList<TopViewer *> copies = newWindows<TopViewer>(before);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(copies.first()->windowTitle(), QStringLiteral("Velkor GUI (fw1:22) top"));
    // The copy starts without a screen and fills from its own run of top, so it needs a wait of
    // its own.
    QTRY_VERIFY_WITH_TIMEOUT(copies.first()->view()->toPlainText().contains("last pid:"), patience);
    delete copies.first();
    delete window.data();
}

// At the default size, with no stored layout, the tree pane shows its columns whole and the
// appliance's tag selector its longest entry.
void TestAdminWindow::treePaneHoldsItsColumns()
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    // A layout stored earlier would be restored and would decide the pane's width, so both keys
    // must be gone before the window is made.
    settings.remove(QStringLiteral("splitter"));
    settings.remove(QStringLiteral("geometry"));
    ApplianceSimulator sim;
    sim.setCapabilities({"CAPA SHOWAPP_COLUMN TAGS STAT"});
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(800, 600));
    // The status text with "RTT=" arrives with a poll's answer and is part of what the columns
    // need. Measuring before it is there would check a narrower content.
    QTRY_VERIFY_WITH_TIMEOUT(window->currentItem()
                                 && window->currentItem()->data(1, Qt::DisplayRole).toString().contains("RTT="),
                             patience);
    auto *view = window->findChild<QTreeView *>();
    QVERIFY(view);
    // The columns' contents, measured with the last one unstretched.
    auto needed = [view] {
        // A stretched last column takes up whatever is left of the viewport, so its width would
        // say nothing about its contents. Stretching is turned on again afterwards, as the view
        // normally has it.
        view->header()->setStretchLastSection(false);
        int width = 0;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            view->resizeColumnToContents(c);
            width += view->columnWidth(c);
        }
        view->header()->setStretchLastSection(true);
        return width;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(view->viewport()->width() >= needed(),
                              qPrintable(QString("%1 < %2").arg(view->viewport()->width()).arg(needed())), patience);
    // A status text grown past its column (a pane too narrow for it, here one the user
    // sized): the next poll, whose round trip takes three digits, widens the pane again.
    settings.setValue(QStringLiteral("splitter/ruvo"), QByteArray("sized"));
    auto *splitter = window->findChild<QSplitter *>();
    QVERIFY(splitter);
    const QList<int> sizes = splitter->sizes();
    // Narrows the tree pane to 40 pixels and hands the rest to the detail pane, keeping the total:
    // sizes of 300 and 500, for example, become 40 and 760.
    splitter->setSizes({40, sizes.value(0) + sizes.value(1) - 40});
    QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->width() < needed(), patience);
    // Holding back the answer to hostname by 300 ms lengthens the measured round trip to at least
    // three digits. The status text grows by that, which is what has to trigger the widening.
    sim.delayAnswer("hostname", 300);
    const QRegularExpression slow("RTT=\\d{3,} ms");
    QTRY_VERIFY_WITH_TIMEOUT(window->currentItem()->data(1, Qt::DisplayRole).toString().contains(slow), patience);
    QTRY_VERIFY2_WITH_TIMEOUT(view->viewport()->width() >= needed(),
                              qPrintable(QString("%1 < %2").arg(view->viewport()->width()).arg(needed())), patience);
    sim.delayAnswer("hostname", 0);
    // Removes the marker set above with the rest of its group, so that later windows are not taken
    // for ones sized by the user.
    settings.remove(QStringLiteral("splitter"));
    QComboBox *tags = nullptr;
    // The selector may appear only after the window is built, so the search is repeated. The extra
    // parentheses make the assignment serve as the condition.
    QTRY_VERIFY_WITH_TIMEOUT((tags = window->findChild<QComboBox *>(QStringLiteral("tagSelector"))), patience);
    QCOMPARE(tags->itemText(0), QStringLiteral("All components"));
    QTRY_VERIFY_WITH_TIMEOUT(tags->isVisible(), patience);
    QVERIFY2(tags->width() >= tags->minimumSizeHint().width(),
             qPrintable(QString("%1 < %2").arg(tags->width()).arg(tags->minimumSizeHint().width())));
    delete window.data();
}

// A component named wider than the window: the tree pane grows no further than leaves the
// detail pane a third of the window.
void TestAdminWindow::aLongNameLeavesTheDetailPaneInView()
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.remove(QStringLiteral("splitter"));
    settings.remove(QStringLiteral("geometry"));
    ApplianceSimulator sim;
    // A name of 154 characters, four and then 150 times "x", so that its column alone is wider
    // than the window.
    const QByteArray name = "smtp" + QByteArray(150, 'x');
    // Appended to the simulator's existing components and not written in their place, so the
    // appliance keeps its usual tree.
    sim.writeFile("/components", sim.readFile("/components") + "60 " + name + " smtp-proxy proxy - - OK ready\n");
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    window->show();
    auto *view = window->findChild<QTreeView *>();
    auto *splitter = window->findChild<QSplitter *>();
    QVERIFY(view && splitter);
    QTRY_VERIFY_WITH_TIMEOUT(window->findSystem(QString()) && window->findSystem(QString())->components.value(name),
                             patience);
    QTRY_VERIFY_WITH_TIMEOUT(window->currentItem() && window->currentItem()->data(1, Qt::DisplayRole).toString().contains("RTT="),
                             patience);
    // The component's row has to be expanded into view before the tree can measure its name.
    view->expandAll();
    // sizeHintForColumn() is protected in QTreeView but public in QAbstractItemView, hence the
    // cast.
    QVERIFY(static_cast<QAbstractItemView *>(view)->sizeHintForColumn(0) > window->width());
    // A pane too narrow for the status text: the next poll widens it, as far as it may.
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    // Starts from 40 pixels so that the wait below can recognise the widening by a pane of more
    // than 100.
    splitter->setSizes({40, total - 40});
    // The widening measures each column's contents.
    QTRY_VERIFY_WITH_TIMEOUT(view->columnWidth(0) > window->width() && splitter->sizes().value(0) > 100, patience);
    // The limit is a third in whole pixels; a total of 795, for example, requires at least 265 for
    // the detail pane.
    QVERIFY2(splitter->sizes().value(1) >= total / 3,
             qPrintable(QString("%1 of %2").arg(splitter->sizes().value(1)).arg(total)));
    QVERIFY(splitter->widget(1)->isVisible());
    delete window.data();
}

// At the window's default size the packet filter's panel, chosen in the tree, shows each of
// its buttons whole inside the window.
void TestAdminWindow::packetFilterPanelAtTheDefaultSize()
{
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.remove(QStringLiteral("splitter"));
    settings.remove(QStringLiteral("geometry"));
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(800, 600));
    TIRUVOSystem *system = window->findSystem(QString());
    QVERIFY(system);
    TIRUVOApplication *pf = nullptr;
    // The components are filled in from the appliance's answer, so "pf" may be missing at first;
    // value() gives null until then.
    QTRY_VERIFY_WITH_TIMEOUT((pf = system->components.value("pf")), patience);
    auto *view = window->findChild<QTreeView *>();
    view->expandAll();
    // Sets the current index through the model, the same path as a choice in the tree. The item's
    // detail page and its panel are then waited for, as they need not exist beforehand.
    view->setCurrentIndex(qobject_cast<TreeModelBase *>(view->model())->indexForItem(pf, 0));
    ApplControllerWidget *panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(pf->detail && (panel = pf->detail->findChild<ApplControllerWidget *>()) && panel->isVisible(),
                             patience);
    for (const char *text : {"Flush AF auto-blocklist", "AF auto-blocklist add address", "AF blocklist delete address",
                             "Kill", "LogIncr", "LogDecr", "Console"}) {
        QPushButton *button = panel->button(text);
        QVERIFY2(button, text);
        // The button's rectangle in the window's coordinates, so that it can be checked against
        // the window whatever layouts and panels lie between.
        const QRect shown(button->mapTo(window, QPoint(0, 0)), button->size());
        QTRY_VERIFY2_WITH_TIMEOUT(button->width() >= button->sizeHint().width() && window->rect().contains(shown),
                                  qPrintable(QString("%1: %2 of %3 at %4")
                                                 .arg(text)
                                                 .arg(button->width())
                                                 .arg(button->sizeHint().width())
                                                 .arg(shown.right())),
                                  patience);
    }
    delete window.data();
}

// With the main connection dead the file actions say that the appliance cannot be reached
// and open no chooser, no file dialog and no log dialog.
void TestAdminWindow::deadConnectionFileActions()
{
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    drain(window);
    QCOMPARE(window->mainConnection()->runCommand(QString(), QStringLiteral("sim-die")), 1);
    // The qualified name is needed because the connection has a member of its own called state,
    // which hides the one of QProcess. The wait makes sure the process has ended before the file
    // actions are tried.
    QTRY_VERIFY_WITH_TIMEOUT(window->mainConnection()->QProcess::state() == QProcess::NotRunning, patience);
    QStringList opened;
    // Watches for dialogs other than message boxes, which the answerer deals with. One that does
    // appear is noted by class name and rejected at once, so the test fails with that name instead
    // of hanging in the dialog.
    ShownDialogs dialogs([](QWidget *w) { return qobject_cast<QDialog *>(w) && !qobject_cast<QMessageBox *>(w); },
                         [&](QWidget *w) {
                             opened << QString::fromLatin1(w->metaObject()->className());
                             static_cast<QDialog *>(w)->reject();
                         });
    for (const char *slot : {"downloadFile", "uploadFile", "openRemoteSyslog", "openRemoteIdsAgentLog",
                             "openRemoteLog"}) {
        // A new answerer for each slot, so that the count of one message applies to that slot
        // alone.
        ModalAnswerer box(QMessageBox::Ok);
        QVERIFY(QMetaObject::invokeMethod(window, slot));
        QVERIFY2(box.texts.size() == 1 && box.texts.first().contains("Velkor fw1:22 cannot be reached"),
                 qPrintable(QString(slot) + ": " + box.texts.join(" | ")));
    }
    QCOMPARE(opened, QStringList());
    delete window.data();
}

// The release notes of an appliance that cannot be reached: the window's own message, not
// the web engine's page about our internal scheme.
void TestAdminWindow::unreachableReleaseNotes()
{
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    drain(window);
    // Changed after the window has connected, so the main session stands and the refusal meets
    // connections opened from here on.
    sim.setPlinkMode("denied");
    const QList<QWidget *> before = QApplication::topLevelWidgets();
    {
        ModalAnswerer boxes(QMessageBox::Ok);
        window->relNotes();
    }
    // Windows are picked by title as well as by being new, so another main window that opens would
    // not be mistaken for the release notes.
    QList<QMainWindow *> shown;
    for (QMainWindow *w : newWindows<QMainWindow>(before))
        if (w->windowTitle() == QLatin1String("Release Notes"))
            shown << w;
    QCOMPARE(shown.size(), 1);
    QLabel *message = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((message = shown.first()->findChild<QLabel *>("failureMessage")) && message->isVisible(),
                             patience);
    QVERIFY2(message->text().contains("Release Notes could not be fetched from Velkor.")
                 && message->text().contains("Velkor cannot be reached."),
             qPrintable(message->text()));
    delete shown.first();
    delete window.data();
}

// After File > Reconnect the tab in view runs its command again on a connection of its own,
// without the user changing tabs.
void TestAdminWindow::reconnectRestartsTheShownTab()
{
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    QTabWidget *tabs = shownTabs(window);
    QVERIFY(tabs);
    // Must not be the first tab: switching to it has to be a real change, as that is what runs its
    // command.
    const int at = int(tabLabels(tabs).indexOf("&Version"));
    QVERIFY(at > 0);
    auto *page = dynamic_cast<DWPeriodic *>(tabs->widget(at));
    QVERIFY(page);
    tabs->setCurrentIndex(at);
    // Counts the log entries equal to "uvo -v": one after the tab is first shown, two after the
    // reconnect.
    auto runs = [&sim] { return sim.commandLog().count("uvo -v"); };
    QTRY_VERIFY_WITH_TIMEOUT(runs() == 1, patience);
    QTRY_VERIFY_WITH_TIMEOUT(page->currentConnection() && page->currentConnection()->state == SSHConnection::Connected,
                             patience);
    // The page runs on its own connection, so both sessions are ended. With its own one left alive
    // the page would have no need of a restart.
    page->currentConnection()->runCommand(QString(), QStringLiteral("sim-die"));
    window->mainConnection()->runCommand(QString(), QStringLiteral("sim-die"));
    QTRY_VERIFY_WITH_TIMEOUT(window->mainConnection()->QProcess::state() == QProcess::NotRunning, patience);
    // The page must have noticed its loss before the reconnect, or it could still pass for
    // connected then. It may either have dropped the connection or hold one in another state.
    QTRY_VERIFY_WITH_TIMEOUT(!page->currentConnection() || page->currentConnection()->state != SSHConnection::Connected,
                             patience);
    QVERIFY(QMetaObject::invokeMethod(window, "reconnect", Q_ARG(QVariant, QVariant())));
    // Checked without waiting: reconnect() has to return with the main connection already up.
    QCOMPARE(window->mainConnection()->state, int(SSHConnection::Connected));
    QTRY_VERIFY_WITH_TIMEOUT(runs() == 2, patience);
    // The page's background must not stay red once the command has run again.
    QTRY_VERIFY(page->palette().color(QPalette::Base) != QColor(Qt::red));
    delete window.data();
}

// A tab whose command fails shows what the command said and how it ended.
void TestAdminWindow::failingCommandShowsItsError()
{
    ApplianceSimulator sim;
    QPointer<RUVOWidget> window = open(sim);
    QVERIFY(window);
    Member member(window);
    // The interface name is one the simulated appliance does not have, so ifconfig reports an
    // error and ends with status 1. As in detailWindowsFindTheWindow(), the page goes with the
    // window before member does.
    auto *page = new DWPeriodicCommand(&member, QStringLiteral("ifconfig 'nosuch0'"), QStringLiteral("ifconfig"),
                                       member.connectionParameters, true, false, 10, window->detailStack(), true,
                                       true);
    window->detailStack()->addWidget(page);
    page->focusIn();
    QTRY_VERIFY_WITH_TIMEOUT(!page->textView()->toPlainText().isEmpty(), patience);
    const QString text = page->textView()->toPlainText();
    // Both parts are required: the command's own error output and the exit code added to it.
    QVERIFY2(text.contains("ifconfig: interface nosuch0 does not exist") && text.contains("exit code 1"),
             qPrintable(text));
    delete window.data();
}

int main(int argc, char **argv)
{
    // The release notes' web engine shares its contexts, as in the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The attribute above takes effect only if it is set before the application object is made, so
    // these lines cannot be swapped.
    QApplication app(argc, argv);
    TestAdminWindow test;
    // The arguments are passed on, so single test functions can be chosen by name, and the number
    // of failures becomes the exit status.
    return QTest::qExec(&test, argc, argv);
}
#include "test_adminwindow.moc"
