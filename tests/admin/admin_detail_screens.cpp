// Opens the administration window on a display against the simulated appliance (real plink
// and sshd) with an interface selected, and beside it the detail panes of the packet filter,
// the anti-virus daemon and sysctl, each on a tab that shows the appliance's answers; prints
// "window NAME ID" for each, then "ready", and ends when its standard input closes.
// admin_detail_screen.sh takes their screenshots.
#include "gui/admin/kavbases.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/treemodelbase.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/periodic.h"
#include "gui/transport/capabilityregistry.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/announced_windows.h"

#include <QApplication>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest>

#include <cstdio>

namespace {

// The label is compared with the tab text as stored, mnemonic ampersand included, so "&ifconfig"
// matches and "ifconfig" would not. A null item, an item without a detail pane and an unknown
// label all give null.
QWidget *page(TIRUVOBase *item, const QString &label)
{
    for (int i = 0; item && item->detail && i < item->detail->count(); ++i)
        if (item->detail->tabText(i) == label)
            return item->detail->widget(i);
    return nullptr;
}

} // namespace

// Setup failures up to the tab check return 1 before anything is announced; after that the exit
// code is whatever announceWindowsAndRun returns.
int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last: widgets must not outlive the QApplication.
    QApplication app(argc, argv);
    ApplianceSimulator sim;
    sim.setCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED",
                         "CAPA GREP_STATS"});
    // Nine components, the number the polling wait below compares with; adding or removing a line
    // here means changing that 9 too.
    sim.writeFile("/components", "10 pfc pf-control networking - - OK ready\n"
                                 "20 em0 interface networking em0 - OK -\n"
                                 "21 em1 interface networking em1 - OK -\n"
                                 "22 rt routing networking - - OK -\n"
                                 "30 sshd sshd system - base OK running\n"
                                 "31 kav kavhttpd system - :av: OK running\n"
                                 "32 ids ips system - - OK running\n"
                                 "33 kern sysctl system - - OK -\n"
                                 "50 http http-proxy proxy - web:dmz OK ready\n");
    if (!sim.startServerOrSay())
        return 1;
    const SSHConnectionParameters parameters("127.0.0.1", QString::number(sim.port()), QString(), true);
    auto *window = new RUVOWidget(nullptr);
    {
        // The answerer exists only in this block, around the connection attempt.
        ModalAnswerer trust(QMessageBox::Yes);
        if (!window->connectToFW(&parameters)) {
            std::fprintf(stderr, "the window did not connect\n");
            return 1;
        }
    }
    TIRUVOSystem *system = nullptr;
    // qWaitFor keeps the event loop running between tries, for at most three minutes. The lambda
    // captures system by reference, so a successful wait leaves it set for the code below. Besides
    // the full component count it wants em1's interface line, since em1 is the item shown in the
    // main window.
    if (!QTest::qWaitFor(
            [&] {
                system = window->findSystem(QString());
                return system && system->components.size() == 9 && system->interfaceLines.contains("em1");
            },
            180000)) {
        std::fprintf(stderr, "the appliance was never polled\n");
        return 1;
    }
    window->resize(1000, 640);
    window->move(20, 20);
    window->show();
    auto *tree = window->findChild<QTreeView *>();
    auto *model = qobject_cast<TreeModelBase *>(tree->model());
    tree->expandAll();
    TIRUVOApplication *em1 = system->components.value("em1");
    tree->setCurrentIndex(model->indexForItem(em1, 0));
    em1->showDetail();
    em1->detail->setCurrentWidget(page(em1, "&ifconfig"));

    QList<QPair<QString, QWidget *>> windows{{"window", window}};
    // The other panes leave the window's stack to stand beside it.
    auto detached = [&](const QString &name, TIRUVOApplication *item, const QString &label) {
        // The pane has to be shown through its item before it is taken out, because item->detail
        // is used right after. Reparenting leaves that pointer valid, so page() still finds the
        // tabs later.
        item->showDetail();
        QTabWidget *detail = item->detail;
        detail->setParent(nullptr);
        // Counted before the append, with the main window already in the list, so the first pane
        // has n = 1. That puts pf at (1040, 20), kav at (1980, 20) and sysctl one row down at
        // (1040, 640). The steps of 940 and 620 exceed the 900 by 560 size, which keeps the panes
        // apart.
        const int n = int(windows.size());
        detail->resize(900, 560);
        detail->move(1040 + ((n - 1) % 2) * 940, 20 + ((n - 1) / 2) * 620);
        // Setting a null parent hides a widget, so it needs an explicit show as a top-level
        // window.
        detail->show();
        detail->setCurrentWidget(page(item, label));
        windows.append({name, detail});
    };
    TIRUVOApplication *pf = system->components.value("pfc");
    TIRUVOApplication *kav = system->components.value("kav");
    TIRUVOApplication *kern = system->components.value("kern");
    detached("pf", pf, "AF AD blocklist");
    detached("kav", kav, "Bases");
    detached("sysctl", kern, "&sysctl -a");
    // Each cast gives null both for a missing tab and for a page of another class, so the single
    // test below covers both.
    auto *ifconfig = qobject_cast<DWPeriodicCommand *>(page(em1, "&ifconfig"));
    auto *blocklist = qobject_cast<ListViewWidgetPeriodicCommand *>(page(pf, "AF AD blocklist"));
    auto *bases = qobject_cast<KavBases *>(page(kav, "Bases"));
    auto *sysctl = qobject_cast<ListViewWidgetPeriodicCommand *>(page(kern, "&sysctl -a"));
    if (!ifconfig || !blocklist || !bases || !sysctl) {
        std::fprintf(stderr, "a tab is missing\n");
        return 1;
    }
    // Switching to the bases read their times; the buttons wait for that read.
    (void)QTest::qWaitFor([&] { return bases->form.btnCheckConsistency->isEnabled(); }, 120000);
    // click() does nothing on a disabled button, hence the wait before it.
    bases->form.btnCheckConsistency->click();
    (void)QTest::qWaitFor(
        [&] {
            // One condition for each pane, and three for the bases: the check has finished, the
            // update button is enabled and a date is shown. The result is discarded, so after two
            // minutes the windows are announced as they stand.
            return ifconfig->textView()->toPlainText().contains("no carrier") && blocklist->proxy()->rowCount() == 3 &&
                   sysctl->proxy()->rowCount() >= 5 && bases->form.console->toPlainText().contains("check done") &&
                   bases->form.btnUpdateBases->isEnabled() && !bases->form.basesDate->text().isEmpty();
        },
        120000);
    // The code is kept in a variable so the windows can be deleted after the run, while app and
    // the simulator still exist.
    const int code = announceWindowsAndRun(app, windows);
    deleteAnnounced(windows);
    return code;
}
