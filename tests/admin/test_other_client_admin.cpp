// Another client's command (a second workstation, or the administrator's new client after the
// first one died) beside the administration windows' changes, through the real plink and
// sshd: the mail queue's delete and send, the cluster's take and drop, the bases update and the
// rules usage generator are refused beside a command of another client on the same thing, naming
// it, and go out beside one on another thing.
#include "gui/admin/kavbases.h"
#include "gui/kit/treemodelbase.h"
#include "gui/monitor/applcontrollerwidget.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/status/postqueuewidget.h"
#include "gui/status/pslistwidget.h"
#include "gui/status/statustables.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/changingcommand.h"
#include "tests/admin/connected_window.h"
#include "tests/appliance/first_connection.h"
#include "tests/appliance/simulator.h"
#include "tests/kit/patience.h"
#include "tests/kit/shown_dialogs.h"
#include "tests/status/rowmenus.h"

#include <QInputDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString mailDir = QStringLiteral("/usr/local/velkor/etc/postfix.mail1");
const QString mailX = QStringLiteral("4B7C81A2F3");
const QString mailY = QStringLiteral("5D0E93B4A1");

QString deleteOf(const QString &id) { return "postsuper -c " + mailDir + " -d " + id; }
QString sendOf(const QString &id) { return "postqueue -c " + mailDir + " -i " + id; }

// Client 2's window, open while a row runs; what it said (boxes, the bases' console).
struct Client2
{
    Answerer boxes{QMessageBox::Yes};
    std::unique_ptr<ListViewWidget> table;
    QPointer<RUVOWidget> admin;
    TIRUVOKavHttpd *kav = nullptr;
    QPointer<ApplControllerWidget> panel;

    QString said() const
    {
        QString text = boxes.texts.join('\n');
        if (kav && kav->bases)
            text += '\n' + kav->bases->form.console->toPlainText();
        return text;
    }
    ~Client2()
    {
        table.reset();
        if (kav) {
            delete kav->detail;
            delete kav;
        }
        delete admin.data();
    }
};

// The window's own action in client 2.
using Action = std::function<bool(const ApplianceSimulator &, Client2 &)>;

template <class Window>
bool shown(Window &window, int rows)
{
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.focusIn();
    return QTest::qWaitFor(
        [&] {
            return window.proxy()->rowCount() == rows && window.currentConnection()
                   && window.currentConnection()->state == SSHConnection::Connected;
        },
        patience);
}

// The mail queue's row menu on that mail.
Action onMail(int row, const QString &choice)
{
    return [row, choice](const ApplianceSimulator &sim, Client2 &c) {
        auto *window = new PostQueueWidget(nullptr, applianceParameters(sim), "mail1", 10, true, nullptr);
        c.table.reset(window);
        if (!shown(*window, 3))
            return false;
        window->table()->selectRow(row);
        return chooseInRowMenu(*window, row, choice);
    };
}

// The cluster status's row menu on virtual cluster 2.
Action onCluster(const QString &choice)
{
    return [choice](const ApplianceSimulator &sim, Client2 &c) {
        auto *window = new ClusterStatus(nullptr, applianceParameters(sim), true, nullptr);
        c.table.reset(window);
        if (!shown(*window, 2))
            return false;
        return chooseInRowMenu(*window, 1, choice);
    };
}

// The administration window's polled tree of the appliance; null when it does not come.
TIRUVOSystem *polledTree(const ApplianceSimulator &sim, Client2 &c)
{
    if (!c.admin)
        c.admin = connectedWindow(sim);
    TIRUVOSystem *system = c.admin ? c.admin->findSystem(QString()) : nullptr;
    if (!system || !QTest::qWaitFor([&] { return system->components.contains("http"); }, patience))
        return nullptr;
    return system;
}

// The process list of a component, opened from the administration window's tree, the entry of
// the row's menu chosen.
Action onProcesses(const QString &component, int row, const QString &choice)
{
    return [component, row, choice](const ApplianceSimulator &sim, Client2 &c) {
        // Process lines that carry their numbers, as today's appliances print them.
        sim.setCapabilities({"CAPA PS_OUT_UNIFIED"});
        TIRUVOSystem *system = polledTree(sim, c);
        if (!system)
            return false;
        auto *window = new PSListWidget(system->components.value(component), applianceParameters(sim), component, 10,
                                        true, nullptr);
        c.table.reset(window);
        if (!shown(*window, 2))
            return false;
        return chooseInRowMenu(*window, row, choice);
    };
}

// The cluster status opened from the cluster daemon's item of the administration window's tree.
Action onClusterOfTree(const QString &choice)
{
    return [choice](const ApplianceSimulator &sim, Client2 &c) {
        TIRUVOSystem *system = polledTree(sim, c);
        if (!system)
            return false;
        // The simulated appliance runs no cluster daemon: the tree gets one, as a poll makes it.
        if (!system->components.contains("vc"))
            system->createComponent("vc", "doderoz", "system", "");
        auto *window = new ClusterStatus(system->components.value("vc"), applianceParameters(sim), true, nullptr);
        c.table.reset(window);
        if (!shown(*window, 2))
            return false;
        return chooseInRowMenu(*window, 1, choice);
    };
}

// A button of the bases window of the administration window's appliance.
Action onBases(QPushButton *Ui_KavBases::*button)
{
    return [button](const ApplianceSimulator &sim, Client2 &c) {
        c.admin = connectedWindow(sim);
        if (!c.admin)
            return false;
        TIRUVOSystem *system = c.admin->findSystem(QString());
        if (!system)
            return false;
        c.kav = new TIRUVOKavHttpd(c.admin, QString(), system, "kav", "kavhttpd", "system", "");
        c.kav->createDetail();
        KavBases *bases = c.kav->bases;
        if (!bases)
            return false;
        c.kav->detail->setCurrentWidget(bases);
        if (!QTest::qWaitFor([&] { return (bases->form.*button)->isEnabled(); }, patience))
            return false;
        (bases->form.*button)->click();
        return true;
    };
}

// A button of a component's panel in the administration window, the component chosen in its tree.
Action onPanel(const QString &component, const QString &text)
{
    return [component, text](const ApplianceSimulator &sim, Client2 &c) {
        if (!c.admin)
            c.admin = connectedWindow(sim);
        TIRUVOSystem *system = c.admin ? c.admin->findSystem(QString()) : nullptr;
        TIRUVOApplication *item = nullptr;
        if (!system || !QTest::qWaitFor([&] { return (item = system->components.value(component)); }, patience))
            return false;
        auto *view = c.admin->findChild<QTreeView *>();
        view->expandAll();
        view->setCurrentIndex(qobject_cast<TreeModelBase *>(view->model())->indexForItem(item, 0));
        if (!QTest::qWaitFor([&] { return item->detail && (c.panel = item->detail->findChild<ApplControllerWidget *>()); },
                             patience))
            return false;
        QPushButton *button = c.panel->button(text);
        if (!button || !QTest::qWaitFor([&] { return button->isEnabled(); }, patience))
            return false;
        button->click();
        return true;
    };
}

// File > Download rules usage statistics of the administration window, for 7 days.
Action onRulesUsage()
{
    return [](const ApplianceSimulator &sim, Client2 &c) {
        sim.setCapabilities({"CAPA PS_OUT_UNIFIED", "CAPA CMD_RUR_XMLGEN"});
        if (!c.admin)
            c.admin = connectedWindow(sim);
        if (!c.admin)
            return false;
        ShownDialogs days([](QWidget *w) { return qobject_cast<QInputDialog *>(w) != nullptr; },
                          [](QWidget *w) {
                              static_cast<QInputDialog *>(w)->setIntValue(7);
                              static_cast<QInputDialog *>(w)->accept();
                          });
        c.admin->downloadRURStats();
        return true;
    };
}

} // namespace
Q_DECLARE_METATYPE(Action)

class TestOtherClientAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplianceSimulator> sim;

    int starts(const QString &words) const
    {
        return int(sim->steps(QRegularExpression("^" + QRegularExpression::escape(words) + "$")).size());
    }
    bool ended(const QString &words) const
    {
        const auto found = sim->steps(QRegularExpression("^" + QRegularExpression::escape(words) + "$"));
        return !found.isEmpty() && found.last().ended();
    }

private slots:
    void initTestCase()
    {
        START_SIMULATED_APPLIANCE(sim, sim->writeFile("/var/run/doderoz.status", "VC 3\nPMU,,SBD,0\n"));
        QSettings("zev", "gui").clear();
        // The first connection trusts the server's key; the windows' own find it cached.
        QVERIFY(connectTrusting(*sim, patience));
    }
    void init()
    {
        ChangingCommand::forgetAll();
        CapabilityRegistry::clear();
    }
    void anotherClientsCommandRefuses_data();
    void anotherClientsCommandRefuses();
    void aQueuedCommandLooksWhenItIsWritten();
};

// One row a thing: client 1's command held (client 1 alive, or crashed), client 2's window
// action on the same thing refused naming it, on another thing not refused.
void TestOtherClientAdmin::anotherClientsCommandRefuses_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("refused");
    const QString deleteX = "Delete from queue (" + mailX + ")";
    const QString take2 = "uvo cluster take 2";
    const QString drop2 = "Drop master role for virtual cluster 2";
    struct Row {
        const char *name;
        QString first;
        Action action;
        QString second;
        bool refused;
    };
    const QList<Row> rows{
        {"mail: delete beside its delete", deleteOf(mailX), onMail(0, deleteX), deleteOf(mailX), true},
        {"mail: send beside its delete", deleteOf(mailX), onMail(0, "Send now (" + mailX + ")"), sendOf(mailX), true},
        {"cluster: drop beside a take", take2, onCluster(drop2), "uvo cluster drop 2", true},
        {"bases: redownload beside an update", KavBases::updateCommand, onBases(&Ui_KavBases::btnRedownloadBases),
         KavBases::redownloadCommand, true},
        {"bases: update beside a redownload", KavBases::redownloadCommand, onBases(&Ui_KavBases::btnUpdateBases),
         KavBases::updateCommand, true},
        {"unrelated mail: another mail's delete", deleteOf(mailX), onMail(1, "Delete from queue (" + mailY + ")"),
         deleteOf(mailY), false},
        {"unrelated: cluster drop beside a bases update", KavBases::updateCommand, onCluster(drop2),
         "uvo cluster drop 2", false},
        {"unrelated: bases update beside a mail's delete", deleteOf(mailX), onBases(&Ui_KavBases::btnUpdateBases),
         KavBases::updateCommand, false},
        {"component: a proxy's start beside the proxies' restart", "uvo restart -a proxy", onPanel("ftp", "Start"),
         "uvo start ftp", true},
        {"component: a proxy's start beside the proxies' restart with the prompt flag", "uvo restart -y -a proxy",
         onPanel("ftp", "Start"), "uvo start ftp", true},
        {"component: a proxy's start beside the restart of all", "uvo restart -y", onPanel("ftp", "Start"),
         "uvo start ftp", true},
        {"unrelated component: a proxy's start beside the system components' restart", "uvo restart -a system",
         onPanel("ftp", "Start"), "uvo start ftp", false},
        // A kill of a component's process and a command on the component are one thing, both ways.
        {"kill: a component's parent process beside its restart", "uvo restart http",
         onProcesses("http", 0, "http: Kill parent process 1060     (uvo kill http=1060)"), "uvo kill http=1060", true},
        {"kill: a component's child process beside its group's restart", "uvo restart -y -a proxy",
         onProcesses("http", 1, "http: Kill child process 1061     (uvo kill http=1060 1061)"), "uvo kill http=1060 1061",
         true},
        {"kill: a component's restart beside the kill of its process", "uvo kill http=1060", onPanel("http", "Restart"),
         "uvo restart http", true},
        // The process the tree knows the component by (its child, the last line of its process
        // table), killed as the synchronisation kills a component no longer configured.
        {"kill: a component's restart beside a kill of its process by number", "kill 1061",
         onPanel("http", "Restart"), "uvo restart http", true},
        {"unrelated kill: a component's parent process beside another's restart", "uvo restart smtp",
         onProcesses("http", 0, "http: Kill parent process 1060     (uvo kill http=1060)"), "uvo kill http=1060", false},
        // The rules usage report's generator writes the report it names.
        {"rules usage: a generation beside another client's", "uvo rur xmlgen 30", onRulesUsage(), "uvo rur xmlgen 7",
         true},
        {"unrelated: a rules usage generation beside a bases update", KavBases::updateCommand, onRulesUsage(),
         "uvo rur xmlgen 7", false},
        // The cluster window's take is the panel's: refused beside a restart of the daemon's group.
        {"cluster: the window's take beside the system components' restart", "uvo restart -y -a system",
         onClusterOfTree("Take master role for virtual cluster 2"), "uvo cluster take 2", true},
    };
    for (const Row &r : rows)
        for (bool crashed : {false, true}) {
            if (crashed && !r.refused)
                continue;
            QTest::newRow(qPrintable(QString::fromLatin1(r.name) + (crashed ? " / client 1 crashed" : "")))
                << r.first << crashed << r.action << r.second << r.refused;
        }
}

void TestOtherClientAdmin::anotherClientsCommandRefuses()
{
    QFETCH(QString, first);
    QFETCH(bool, crashed);
    QFETCH(Action, action);
    QFETCH(QString, second);
    QFETCH(bool, refused);
    const int firstBefore = starts(first);
    const int secondBefore = starts(second);
    sim->holdAnswer(first, true);
    auto release = qScopeGuard([&] { sim->holdAnswer(first, false); });
    auto client1 = runAsAnotherClient(*sim, first, patience);
    QVERIFY(client1);
    if (crashed)
        client1->crash();
    QVERIFY(!sim->runningCommands().filter(first).isEmpty());

    {
        Client2 client2;
        QVERIFY(action(*sim, client2));
        if (refused) {
            const QString named = "Velkor still runs \"" + first + "\".";
            QTRY_VERIFY2_WITH_TIMEOUT(client2.said().contains(named), qPrintable(client2.said()), patience);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(starts(second) == secondBefore + 1 && ended(second), patience);
            QVERIFY2(!client2.said().contains("still runs"), qPrintable(client2.said()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(client2.table   ? client2.table->findChildren<ChangingCommand *>().isEmpty()
                                 : client2.panel ? client2.panel->findChildren<ChangingCommand *>().isEmpty()
                                 : client2.kav   ? !client2.kav->bases->basesCommand
                                                 : client2.admin->findChildren<ChangingCommand *>().isEmpty(),
                                 patience);
    }
    sim->holdAnswer(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(ended(first), patience);
    // One run of each; a refused one none.
    QCOMPARE(starts(first), firstBefore + 1);
    if (first != second)
        QCOMPARE(starts(second), secondBefore + (refused ? 0 : 1));
}

// A bases update queued behind the window's own component start is looked at when it is
// written, after the start: another client's update begun meanwhile refuses it.
void TestOtherClientAdmin::aQueuedCommandLooksWhenItIsWritten()
{
    const QString start = "uvo start ftp";
    const QString update = KavBases::updateCommand;
    const int updates = starts(update);
    sim->holdAnswer(start, true);
    auto releaseStart = qScopeGuard([&] { sim->holdAnswer(start, false); });
    Client2 client1;
    client1.admin = connectedWindow(*sim);
    QVERIFY(client1.admin);
    TIRUVOSystem *system = client1.admin->findSystem(QString());
    QVERIFY(system);
    client1.kav = new TIRUVOKavHttpd(client1.admin, QString(), system, "kav", "kavhttpd", "system", "");
    client1.kav->createDetail();
    KavBases *bases = client1.kav->bases;
    QVERIFY(bases);
    client1.kav->detail->setCurrentWidget(bases);
    QTRY_VERIFY_WITH_TIMEOUT(bases->form.btnUpdateBases->isEnabled(), patience);
    QVERIFY(onPanel("ftp", "Start")(*sim, client1));
    QTRY_VERIFY_WITH_TIMEOUT(!sim->runningCommands().filter(start).isEmpty(), patience);
    QVERIFY(bases->form.btnUpdateBases->isEnabled());
    bases->form.btnUpdateBases->click();
    QVERIFY(bases->basesCommand && bases->basesCommand->isRunning());

    sim->holdAnswer(update, true);
    auto releaseUpdate = qScopeGuard([&] { sim->holdAnswer(update, false); });
    auto client2 = runAsAnotherClient(*sim, update, patience);
    QVERIFY(client2);
    sim->holdAnswer(start, false);
    const QString named = "Velkor still runs \"" + update + "\".";
    QTRY_VERIFY2_WITH_TIMEOUT(client1.said().contains(named), qPrintable(client1.said()), patience);
    sim->holdAnswer(update, false);
    QTRY_VERIFY_WITH_TIMEOUT(ended(update), patience);
    QCOMPARE(starts(update), updates + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!bases->basesCommand && client1.panel->findChildren<ChangingCommand *>().isEmpty(),
                             patience);
}

QTEST_MAIN(TestOtherClientAdmin)
#include "test_other_client_admin.moc"
