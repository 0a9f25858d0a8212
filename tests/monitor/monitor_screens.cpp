// Opens the monitoring windows on a display against the simulated appliance (real plink
// and sshd): the control panels of a proxy and of the appliance, after a command each,
// the appliance's process table, the two proxy monitors and the graphs of a proxy and of
// the appliance. Announces them for
// monitor_screen.sh, which takes their screenshots.
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvoapplication.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/progress.h"
#include "gui/kit/tableview.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/monitor/proxymonitors.h"
#include "gui/monitor/rrdimage.h"
#include "gui/monitor/rrdmanager.h"
#include "gui/monitor/rrdwidget.h"
#include "gui/status/monitorlistwidget.h"
#include "gui/status/pslistwidget.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/announced_windows.h"
#include "tests/kit/shown_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

#include <cstdio>

// Most windows are filled first and placed afterwards, while the control panels are placed before
// their commands run. Only the early steps (server, connection, proxy list) end the run with 1.
// The later waits discard their result, so a window whose content does not arrive within its time
// is still announced, as it then looks.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplianceSimulator sim;
    if (!sim.startServerOrSay())
        return 1;
    sim.setCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED",
                         "CAPA MONITOR_DIRLST"});
    const SSHConnectionParameters parameters("127.0.0.1", QString::number(sim.port()), QString(), true);
    ModalAnswerer trust(QMessageBox::Yes);
    auto *window = new RUVOWidget(nullptr);
    // A successful connect is not enough: the systems arrive later, so the event loop runs for up
    // to two minutes until the list has an entry.
    if (!window->connectToFW(&parameters)
        || !QTest::qWaitFor([&] { return !window->systemItems(true).isEmpty(); }, 120000)) {
        std::fprintf(stderr, "the administration window did not connect\n");
        return 1;
    }
    // Hidden but kept alive, and not in the list of announced windows: the panels, monitors and
    // graphs below work through its connection and its graph manager.
    window->hide();
    TIRUVOSystem *system = window->findSystem(QString());
    // The system was looked up once, above; only its components are read again on each turn. A
    // null system keeps the condition false, so it ends in the message below and is never
    // dereferenced.
    if (!QTest::qWaitFor([&] { return system && system->components.contains("http"); }, 120000)) {
        std::fprintf(stderr, "the appliance listed no proxy\n");
        return 1;
    }
    // The control commands' confirmations are answered Yes as soon as they are shown.
    ShownDialogs confirm([](QWidget *w) { return w->inherits("ZEVMessageBox"); },
                         [](QWidget *w) {
                             // The mnemonic mark is taken out before comparing, so "&Yes" matches
                             // as "Yes". The handler returns right after the click, so no further
                             // button of a dialog that was just answered is touched.
                             for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                                 if (b->text().remove('&') == "Yes") {
                                     b->click();
                                     return;
                                 }
                         });
    QList<QPair<QString, QWidget *>> windows;
    // The count before appending picks the cell, three to a row. The fifth window has n = 4, so
    // column 1 and row 1, and goes to x = 880, y = 600. The steps of 860 and 580 leave gaps
    // between windows of 820 by 520.
    auto place = [&](const QString &name, QWidget *shown, const QString &title) {
        const int n = int(windows.size());
        shown->setWindowTitle(title);
        shown->resize(820, 520);
        shown->move(20 + (n % 3) * 860, 20 + (n / 3) * 580);
        shown->show();
        windows.append({name, shown});
    };
    TIRUVOApplication *http = system->components.value("http");
    auto *proxyPanel = new ApplControllerWidget(http, window, nullptr);
    place("panel-proxy", proxyPanel, "&Manage http");
    proxyPanel->button("Stop")->click();
    (void)QTest::qWaitFor([&] { return !proxyPanel->isBusy(); }, 120000);
    // Added once the panel is no longer busy or the wait ran out, so that this line follows what
    // the Stop command printed.
    proxyPanel->appendText({"Dec 16 09:00:01 fw1 http-proxy[1060]: stopped on request"});

    auto *appliancePanel = new ApplControllerWidget(system, window, nullptr);
    place("panel-appliance", appliancePanel, "&Manage Velkor 'fw1'");
    appliancePanel->button("Start")->click();
    (void)QTest::qWaitFor([&] { return !appliancePanel->isBusy(); }, 120000);
    (void)QTest::qWaitFor([&] { return !appliancePanel->progressWindow(); }, 2000);
    // The wait above ends as soon as the progress window is gone, or after two seconds. One that
    // is still there gets a cell of its own, which moves each later window on by one.
    if (RestartProgress *progress = appliancePanel->progressWindow())
        place("progress", progress, "Command 'start' progress...");

    auto *processes = new PSListWidget(system, parameters, QString(), 2, true, nullptr);
    processes->focusIn();
    (void)QTest::qWaitFor([&] { return processes->proxy()->rowCount() > 5; }, 120000);
    place("processes", processes, processes->windowTitle());

    auto *single = new DWMonitorSingleAppl(http, nullptr, window->mainConnection(), "http", true);
    single->focusIn();
    (void)QTest::qWaitFor([&] { return single->table() && single->table()->proxy()->rowCount() == 2; }, 120000);
    place("monitor-http", single, "Monit&or http");

    auto *directory = new DWMonitorSystem(system, nullptr, window->mainConnection());
    directory->focusIn();
    (void)QTest::qWaitFor([&] { return directory->table() && directory->table()->proxy()->rowCount() == 4; }, 120000);
    place("monitor-directory", directory, "Monit&or Proxies");
    // This monitor is waited for by its message, not by table rows as the two before it.
    auto *missing = new DWMonitorSingleAppl(system->components.value("ftp"), nullptr, window->mainConnection(), "ftp",
                                            true);
    missing->focusIn();
    (void)QTest::qWaitFor([&] { return !missing->message()->text().isEmpty(); }, 120000);
    place("monitor-missing", missing, "Monit&or ftp");

    RRDManager *graphs = window->rrdManager(QString());
    auto *proxyGraphs = new RRDWidget(http, nullptr, parameters, graphs, {FamilyProxy}, "http");
    proxyGraphs->focusIn();
    (void)QTest::qWaitFor([&] {
        const QList<RRDImage *> images = proxyGraphs->imageList();
        return images.size() == 2 && !images.at(1)->label()->pixmap().isNull();
    }, 120000);
    place("graphs-http", proxyGraphs, proxyGraphs->windowTitle());
    auto *systemGraphs = new RRDSystemWidget(system, nullptr, parameters, graphs, "fw1");
    systemGraphs->focusIn();
    // Called on the spot, so cpu is the page of the first tab, and the wait below watches that
    // page's first picture only.
    auto *cpu = [&]() -> RRDWidget * {
        return qobject_cast<RRDWidget *>(systemGraphs->pageTabs()->widget(0));
    }();
    (void)QTest::qWaitFor([&] {
        const QList<RRDImage *> images = cpu->imageList();
        return images.size() == 2 && !images.at(0)->label()->pixmap().isNull();
    }, 120000);
    place("graphs-system", systemGraphs, systemGraphs->windowTitle());
    // A picture larger than any graph is not drawn, and its place says why.
    QImage huge(5600, 5600, QImage::Format_Mono);
    // A new QImage has uninitialised pixels. Filling them with one value also lets the PNG
    // compress to little: 5600 by 5600 at one bit is 3,920,000 bytes raw, so it is the dimensions
    // that are large, not the file.
    huge.fill(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    huge.save(&buffer, "PNG");
    // Written before the widget that asks for this graph exists, so the large picture is already
    // there for its first read.
    sim.writeFile("/.sim/graphs/messages.png", png);
    auto *mailGraphs = new RRDWidget(http, nullptr, parameters, graphs, {FamilySmtp}, "smtp");
    mailGraphs->focusIn();
    (void)QTest::qWaitFor([&] {
        const QList<RRDImage *> images = mailGraphs->imageList();
        return images.size() == 1 && images.at(0)->label()->text().startsWith("The picture");
    }, 120000);
    place("graphs-refused", mailGraphs, mailGraphs->windowTitle());
    // A picture that is a link to a file of endless content ends at the read's bound.
    sim.setAnswer("rrd graph netif.em0.traffic.hour", 0, "");
    // QFile::link does not replace an existing file, so an earlier picture has to go first.
    QFile::remove(sim.hostPath("/data/rrd/netif.em0.traffic.hour.png"));
    // The kernel gives this file a size of 0 although it yields far more when read, so only
    // counting the bytes read can bound it.
    QFile::link("/proc/self/pagemap", sim.hostPath("/data/rrd/netif.em0.traffic.hour.png"));
    auto *boundedGraphs = new RRDWidget(http, nullptr, parameters, graphs, {FamilyNetif}, "em0");
    boundedGraphs->focusIn();
    (void)QTest::qWaitFor([&] {
        const QList<RRDImage *> images = boundedGraphs->imageList();
        return images.size() == 1 && images.at(0)->label()->text().startsWith("The picture");
    }, 120000);
    place("graphs-bounded", boundedGraphs, boundedGraphs->windowTitle());
    // Last, for it cuts the sessions: a restart whose session went, in a narrow pane (its
    // words wrap at the pane's width).
    auto *lostPanel = new ApplControllerWidget(system->components.value("ftp"), window, nullptr);
    place("panel-lost", lostPanel, "&Manage ftp");
    // After place(), which would set the size back to 820 by 520.
    lostPanel->resize(460, 380);
    // Held before the click; otherwise the restart could finish before its session is cut.
    sim.holdAnswer("uvo restart", true);
    lostPanel->button("Restart")->click();
    (void)QTest::qWaitFor([&] {
        return lostPanel->command() && lostPanel->command()->task() && lostPanel->command()->task()->remoteGroup != 0;
    }, 120000);
    // Cut only after the wait for a nonzero remoteGroup, which gives the command time to have
    // started on the appliance.
    sim.killSessions();
    (void)QTest::qWaitFor([&] { return !lostPanel->isBusy(); }, 120000);
    // Let go only after the panel has stopped being busy or its wait ran out, so that the held
    // command cannot answer before the loss is noticed.
    sim.holdAnswer("uvo restart", false);
    const int code = announceWindowsAndRun(app, windows);
    // The administration window last: the others use its connection and its graphs.
    deleteAnnounced(windows);
    delete window;
    return code;
}
