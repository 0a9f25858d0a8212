// Opens the synchronisation dialog, its run's progress window and the restore conflict
// dialog (read, and not read) on a display against the simulated appliance (fake plink and pscp), prints
// "window NAME ID" for each once it shows its data, then "ready", and ends when its
// standard input closes. sysmgmt_screen.sh takes their screenshots.
#include "gui/kit/progress.h"
#include "gui/sysmgmt/synchronizecomponentsdialog.h"
#include "gui/sysmgmt/systemresolveconflicts.h"
#include "tests/kit/announced_windows.h"
#include "tests/sysmgmt/sync_fixture.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTextBrowser>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString why;
    if (!canRunAppliance(&why)) {
        std::fprintf(stderr, "no appliance: %s\n", qPrintable(why));
        return 1;
    }
    Session s;
    s.sim.writeFile("/data/restore/resolve", "# Conflicts of the restore into partition /2\n"
                                             "+ f ./etc/rc.conf\n"
                                             ". f ./etc/ssh/sshd_config\n"
                                             "! d ./usr/local/etc\n"
                                             "- f ./usr/local/etc/squid/squid.conf\n"
                                             "+ f ./usr/local/etc/rc.conf\n");
    s.sim.writeFile("/2/etc/rc.conf", "distribution\n");
    s.sim.writeFile("/data/restore/conflicts/etc/rc.conf", "backup\n");
    s.sim.writeFile("/2/etc/ssh/sshd_config", "distribution\n");
    s.sim.writeFile("/2/usr/local/etc/rc.conf", "other distribution\n");
    s.sim.writeFile("/data/restore/conflicts/usr/local/etc/rc.conf", "other backup\n");
    s.sim.writeFile("/data/restore/conflicts/usr/local/etc/squid/squid.conf", "backup\n");
    if (!s.open()) {
        std::fprintf(stderr, "no session to the appliance\n");
        return 1;
    }

    QList<QPair<QString, QWidget *>> windows;
    auto place = [&](const QString &name, QWidget *window, int x) {
        // Side by side: the display has no window manager to raise one for its picture.
        window->move(x, 20);
        window->show();
        windows.append({name, window});
    };

    FakeSystems systems;
    systems.add("", "gw", {component("proxy", "squid", "http-proxy", 30, 0x21),
                           component("system", "named", "dns", 20, 0x31),
                           component("system", "dhcpd", "dhcp", 20, 0x02),
                           component("system", "sshd", "ssh", 10, 0x21),
                           component("networking", "routing", "ospf", 15, 0x21),
                           component("system", "oldd", "old-daemon", 40, 0x09, 4242),
                           component("system", "ntpd", "time", 50, 0x01)});
    systems.add("fw2", "gw2", {component("proxy", "squid", "http-proxy", 30, 0x11)});
    systems.add("fw3", "gw3", {});
    auto *sync = new SynchronizeComponentsDialog(nullptr, &s.connection, &systems, {"", "fw2"}, SyncGraceful, true);
    // After a commit that went on past a failed upload.
    sync->setCommitFailures({QStringLiteral("Failed to upload the configuration to Velkor.")});
    place("synchronize", sync, 20);
    (void)QTest::qWaitFor([&] { return sync->btnRefresh->isEnabled() && sync->model->rowCount() == 8; }, 60000);

    // A second dialog runs its actions; its progress window stays open at the end.
    FakeSystems runSystems;
    runSystems.add("", "gw", {component("system", "named", "dns", 20, 0x21), component("system", "dhcpd", "dhcp", 20, 0x02),
                              component("system", "oldd", "old-daemon", 40, 0x09, 4242)});
    auto *run = new SynchronizeComponentsDialog(nullptr, &s.connection, &runSystems, {""}, SyncGraceful, false);
    run->move(20, 660);
    run->show();
    (void)QTest::qWaitFor([&] { return run->btnRefresh->isEnabled(); }, 60000);
    {
        ScriptedAnswers yes({"Yes"});
        run->btnOk->click();
    }
    (void)QTest::qWaitFor([&] {
        return run->progress && run->progress->textEdit()->toPlainText().contains("All the actions");
    }, 60000);
    if (run->progress) {
        run->progress->resize(520, 360);
        place("syncprogress", run->progress, 620);
    }

    auto *resolve = new SystemResolveConflicts(&s.connection, nullptr);
    place("resolve", resolve, 1180);
    for (int i = 0; i < resolve->tvConflicts->topLevelItemCount(); ++i)
        if (resolve->tvConflicts->topLevelItem(i)->text(2) == "/etc/ssh/sshd_config")
            resolve->tvConflicts->setCurrentItem(resolve->tvConflicts->topLevelItem(i));
    (void)QTest::qWaitFor([&] { return resolve->fileInfo.contains("/etc/ssh/sshd_config"); }, 60000);

    // A list whose read failed, its retry declined: the line that says why, nothing to resolve.
    s.sim.writeFile("/.sim/log-reads", "");
    s.sim.setAnswer(ApplianceSimulator::readStep("/data/restore/resolve"), 1, "stat: /data/restore/resolve: Input/output error");
    SystemResolveConflicts *unread = nullptr;
    {
        ScriptedAnswers cancel({"Cancel"});
        unread = new SystemResolveConflicts(&s.connection, nullptr);
    }
    s.sim.clearAnswer(ApplianceSimulator::readStep("/data/restore/resolve"));
    unread->resize(900, 420);
    place("resolveunread", unread, 20);

    const int code = announceWindowsAndRun(app, windows);
    delete unread;
    delete resolve;
    delete run;
    delete sync;
    return code;
}
