// Opens the administration window on a display against the simulated appliance (real plink
// and sshd) with a news feed from a local server, and beside it its console menu, the
// custom console dialog and the news overview; announces them (announced_windows.h) and
// ends when its input closes. admin_screens.sh takes their pictures.
#include "gui/admin/customconsoledialog.h"
#include "gui/admin/rss.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvosystem.h"
#include "tests/admin/feed_server.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/announced_windows.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QTreeView>
#include <QtTest>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplianceSimulator sim;
    if (!sim.startServerOrSay())
        return 1;
    // An appliance of this release: its list names every component's kind.
    sim.setCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED"});
    FeedServer server(feed({{"Velkor 4.3 released: faster proxies and a new cluster monitor", "https://news.test/43",
                             "The release brings <b>faster</b> proxies."},
                            {"Security advisory VSA-2026-07", "https://news.test/vsa", "Update the anti-virus bases."},
                            {"Training dates for the spring", "https://news.test/training", "Courses in three cities."}}));
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    settings.remove(QStringLiteral("rss"));
    settings.setValue(RSS::feedAddressKey(), server.address());
    settings.setValue(QStringLiteral("rss/visitedLinks"), QStringList{"https://news.test/vsa"});
    settings.setValue(QStringLiteral("console/customCommands"),
                      QStringList{"Top", RUVOWidget::addReadEnter("top -b"), "Disks & load", "df -h && uptime",
                                  // A title of a thousand characters keeps the menu on the screen.
                                  QStringLiteral("Disk usage of every file system, ").repeated(30), "df -h"});

    QPointer<RUVOWidget> window;
    {
        ModalAnswerer trust(QMessageBox::Yes);
        window = new RUVOWidget(nullptr);
        const SSHConnectionParameters parameters("127.0.0.1", QString::number(sim.port()), QString(), true);
        if (!window->connectToFW(&parameters)
            || !QTest::qWaitFor([&] { return window && !window->systemItems(true).isEmpty(); }, 120000)) {
            std::fprintf(stderr, "the window did not connect\n");
            return 1;
        }
    }
    // Every kind of item the appliance lists, its groups open.
    const int listed = int(sim.readFile(QStringLiteral("/components")).trimmed().split('\n').size());
    TIRUVOSystem *system = window->findSystem(QString());
    if (!system || !QTest::qWaitFor([&] { return system->components.size() >= listed; }, 120000)) {
        std::fprintf(stderr, "the appliance listed not all its components\n");
        return 1;
    }
    if (auto *tree = window->findChild<QTreeView *>())
        tree->expandAll();
    window->resize(900, 600);
    window->move(20, 20);
    // A round trip of three digits after the pane was fitted to a shorter one: the appliance
    // answers slowly from now on, and the status column grows with the next poll's text.
    // The polls stop after that one, so that the time stays.
    if (!QTest::qWaitFor([&] { return system->pollTimer->isActive(); }, 120000))
        return 1;
    sim.delayAnswer(QStringLiteral("hostname"), 300);
    const QRegularExpression slow(QStringLiteral("RTT=\\d{3,} ms"));
    if (!QTest::qWaitFor([&] { return system->data(1, Qt::DisplayRole).toString().contains(slow); }, 120000)) {
        std::fprintf(stderr, "no poll took three digits\n");
        return 1;
    }
    system->pollTimer->stop();
    auto *rss = window->findChild<RSS *>();
    if (!rss || !QTest::qWaitFor([&] { return !rss->shownItems.isEmpty(); }, 120000)) {
        std::fprintf(stderr, "the ticker shows nothing\n");
        return 1;
    }
    rss->timer->stop();

    QMenu *consoles = nullptr;
    for (QAction *a : window->menuBar()->actions())
        if (a->text() == QLatin1String("&Console"))
            consoles = a->menu();
    if (!consoles)
        return 1;
    auto *dialog = new CustomConsoleDialog(nullptr, QStringLiteral("Top"), RUVOWidget::addReadEnter("top -b"));
    dialog->move(960, 400);
    dialog->show();

    auto *overview = new RSSOverview(nullptr, &rss->allItems);
    overview->move(20, 680);
    overview->show();
    QTest::qWait(1000);
    // Last: a popup closes when another window shows.
    consoles->popup(QPoint(960, 40));
    QTest::qWait(500);
    const QList<QPair<QString, QWidget *>> windows{
        {"window", window}, {"consolemenu", consoles}, {"consoledialog", dialog}, {"newsoverview", overview}};
    const int code = announceWindowsAndRun(app, windows);
    deleteAnnounced(windows);
    return code;
}
