// Opens the status windows on a display against the simulated appliance (real plink and
// sshd), prints "window NAME ID" for each once it shows its data, then "ready", and ends
// when its standard input closes. status_screen.sh takes their screenshots.
#include "gui/kit/tableview.h"
#include "gui/status/lsnatlistwidget.h"
#include "gui/status/monitorviews.h"
#include "gui/status/openremoteovpnlogdialog.h"
#include "gui/status/openremotevelkorlogdialog.h"
#include "gui/status/postqueuewidget.h"
#include "gui/status/statustables.h"
#include "gui/transport/capabilityregistry.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/announced_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <cstdio>

// Starts the simulated appliance, makes one SSH connection to it, then builds the log dialogs and
// live views with fixed example input and lays them out in a grid. The live views all work with
// the same connection parameters, so the server must be up and its first connection dealt with
// before they are created. Once the views hold their expected data, a snapshot of top is added and
// one mail queue command is run for its log. The collected list of names and windows goes to
// announceWindowsAndRun, whose result is the exit code.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplianceSimulator sim;
    sim.writeFile("/var/run/doderoz.status", "VC 3\nPMU,,SBD,0\n");
    // The config view opened last shows this file, and the wait for data looks for its word
    // "myhostname".
    sim.writeFile("/usr/local/velkor/etc/postfix.mail1/main.cf",
                  "myhostname = fw1.example.com\nmydestination = $myhostname, localhost\nrelayhost = [mx.example.com]\n");
    if (!sim.startServerOrSay())
        return 1;
    const SSHConnectionParameters parameters("127.0.0.1", QString::number(sim.port()), QString(), true);
    {
        // Answers Yes to a modal question raised by this first connection. It lives only in this
        // block, so the windows opened afterwards run without it.
        ModalAnswerer trust(QMessageBox::Yes);
        SSHConnection first(nullptr, 5);
        first.connectToHost(parameters);
        (void)QTest::qWaitFor([&] { return first.state != SSHConnection::Connecting; }, 60000);
    }
    QList<QPair<QString, QWidget *>> windows;
    auto place = [&](const QString &name, QWidget *window) {
        // Side by side: the display has no window manager to raise one for its picture.
        const int n = int(windows.size());
        window->resize(800, 600);
        // The list's size before the append is the window's index, five to a row. The eighth
        // window has n = 7 and lands at x = 20 + 2 * 840 = 1700, y = 20 + 1 * 680 = 700. The steps
        // exceed the 800 by 600 size, so neighbours don't overlap.
        window->move(20 + (n % 5) * 840, 20 + (n / 5) * 680);
        window->show();
        windows.append({name, window});
    };
    // Set before the log dialogs are built, because the form and command of the velkor dialog
    // depend on the announced capabilities.
    CapabilityRegistry::parseCapabilities({"CAPA + GREP_STATS", "CAPA + LOG_DEBUG_STATS"});
    auto *velkorLog = new OpenRemoteVelkorLogDialog("/var/log/velkor-debug", "HTTP", nullptr, nullptr);
    velkorLog->serverSideFilterCombo->setEditText("GET");
    velkorLog->timeFromCombo->setEditText("151128");
    place("velkorlog", velkorLog);
    auto *ovpnLog = new OpenRemoteOvpnLogDialog("office", nullptr, nullptr);
    ovpnLog->serverSideFilterCombo->setEditText("Initiated");
    place("ovpnlog", ovpnLog);
    auto *mail = new PostQueueWidget(nullptr, parameters, "mail1", 10, true, nullptr);
    mail->focusIn();
    place("mailqueue", mail);
    auto *cluster = new ClusterStatus(nullptr, parameters, true, nullptr);
    cluster->focusIn();
    place("cluster", cluster);
    auto *nat = new LSNatListWidget(nullptr, parameters, QString(), false, false, 10, true, nullptr);
    // The two rows awaited below are counted with this box unchecked.
    nat->cbShowTerminatedOnly->setChecked(false);
    nat->focusIn();
    place("nat", nat);
    auto *states = new LSStateWidget(nullptr, parameters, 5, true, nullptr);
    states->focusIn();
    place("states", states);
    auto *oob = new OOBTable(nullptr, parameters, "web1", 10, true, nullptr);
    oob->focusIn();
    place("oob", oob);
    auto *vpn = new OpenVpnConnectedClientsListWidget(nullptr, parameters, "vpn1", 2, nullptr);
    vpn->focusIn();
    place("openvpn", vpn);
    auto *top = new TopViewer(nullptr, parameters, nullptr);
    top->focusIn();
    place("top", top);
    auto *cat = new DWCatFile(nullptr, "/usr/local/velkor/etc/postfix.mail1/main.cf", "Cfg", parameters, nullptr);
    cat->focusIn();
    place("cfg", cat);
    (void)QTest::qWaitFor(
        [&] {
            // The counts mirror the simulator's sample data and must change with it. The result of
            // the wait is discarded, so a count that never matches costs the full two minutes and
            // the program then carries on.
            return mail->proxy()->rowCount() == 3 && cluster->proxy()->rowCount() == 2 && nat->proxyCount() == 2 &&
                   states->proxy()->rowCount() == 4 && oob->proxy()->rowCount() == 3 &&
                   vpn->proxy()->rowCount() == 3 && top->view()->toPlainText().contains("last pid") &&
                   cat->textView()->toPlainText().contains("myhostname");
        },
        120000);
    // Top's snapshot, narrower than top's lines: they stay whole lines, as in the tab.
    {
        // snapshot() hands nothing back here, so its window is found as the text browser that was
        // not among the top-level widgets before.
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        top->snapshot();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!before.contains(w) && qobject_cast<QTextBrowser *>(w)) {
                place("topsnapshot", w);
                // Comes after place(), which sets every window to 800 by 600.
                w->resize(520, 600);
            }
    }
    // The mail queue with a message shown in its details.
    mail->table()->selectRow(0);
    {
        ModalAnswerer yes(QMessageBox::Yes);
        // The menu is built for the first row and owns its actions, so it has to outlive the
        // perform() call below.
        std::unique_ptr<QMenu> menu(mail->buildRowMenu(mail->table()->visualRect(mail->proxy()->index(0, 1)).center()));
        // The confirmation is answered once it shows, however long that takes.
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [&confirm] {
            // The box is matched by class name and its button by text without the mnemonic mark,
            // so "&Yes" counts as "Yes".
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("ZEVMessageBox"))
                    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
                        if (b->text().remove('&') == "Yes") {
                            // Stopped before the click, so that events handled during the click
                            // cannot fire the timer again.
                            confirm.stop();
                            b->click();
                            return;
                        }
        });
        // Must be running before perform(), which may not return until the confirmation is
        // answered.
        confirm.start(50);
        // The command is picked by position, the third entry with separators counted, so
        // reordering the row menu changes what runs here.
        mail->perform(menu->actions().at(2));
    }
    (void)QTest::qWaitFor([&] { return mail->commandLog()->toPlainText().contains("exited"); }, 30000);
    return announceWindowsAndRun(app, windows);
}
