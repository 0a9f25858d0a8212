// The appliance item's poll the real way: the administration window through the real plink
// to an OpenSSH server on 127.0.0.1 whose sessions run in the simulated appliance. The
// appliance's answers change while the window polls: a slow answer, a component that
// stops, a failing poll, a cluster slave that goes away.
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvoapplication.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvoroot.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/treemodelbase.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listvariants.h"
#include "gui/sysmgmt/ruvosynchronization.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshtask.h"
#include "tests/appliance/simulator.h"
#include "tests/monitor/hostile_reads.h"

#include <QColor>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

QString text(TreeItemBase *item, int column) { return item ? item->data(column, Qt::DisplayRole).toString() : QString(); }

const int period = 400;

} // namespace

class TestSystemPoll : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollShowsTheAppliance();
    void failedPollKeepsTheItem();
    void clusterSlaves();
    void hostileVersionAndIdentity_data();
    void hostileVersionAndIdentity();
    void hostileStatusAndSettings_data();
    void hostileStatusAndSettings();
    void hostileBlocklist_data();
    void hostileBlocklist();

private:
    QPointer<RUVOWidget> open(const QStringList &capabilities);

    std::unique_ptr<ApplianceSimulator> sim;
    QPointer<RUVOWidget> window;
};

void TestSystemPoll::initTestCase()
{
    START_SIMULATED_APPLIANCE(sim);
    QSettings(QStringLiteral("zev"), QStringLiteral("gui")).setValue(QStringLiteral("refreshRates/ruvoApplList"), period);
}

void TestSystemPoll::init() { TIRUVOSystem::clockSkew = 0; }

void TestSystemPoll::cleanup()
{
    delete window.data();
    // What a failed case left scripted.
    sim->holdAnswer("uvo ps", false);
    for (const char *command : {"hostname", "service zidur status", "service zidur enabled"})
        sim->clearAnswer(command);
    TIRUVOSystem::clockSkew = 0;
}

void TestSystemPoll::hostileStatusAndSettings_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QByteArray>("sane");    // what the file holds once it is mended
    QTest::addColumn<QString>("mended");     // and the column it then shows in
    QTest::addColumn<int>("column");
    const QString status = "/var/run/doderoz.status";
    const QString settings = "/etc/.velkor-apply.conf";
    QTest::newRow("status: link to a device") << status << false << QByteArray("header\n0M-fw1,1B-fw2,\n") << "(M) RTT=" << 1;
    QTest::newRow("status: FIFO") << status << true << QByteArray("header\n0M-fw1,1B-fw2,\n") << "(M) RTT=" << 1;
    QTest::newRow("settings: link to a device") << settings << false << QByteArray("SYSTEM_NAME='gw one'\n") << "gw one" << 0;
    QTest::newRow("settings: FIFO") << settings << true << QByteArray("SYSTEM_NAME='gw one'\n") << "gw one" << 0;
}

// The cluster daemon's status and the appliance's settings as a link to an endless device
// or a FIFO nobody writes: every poll ends, refused with a word in the item's tooltip, nothing
// of its reads runs on, and the poll goes on: the mended file shows.
void TestSystemPoll::hostileStatusAndSettings()
{
    QFETCH(QString, path);
    QFETCH(bool, fifo);
    QFETCH(QByteArray, sane);
    QFETCH(QString, mended);
    QFETCH(int, column);
    const QByteArray kept = sim->readFile(path);
    const QString host = sim->hostPath(path);
    const auto restore = qScopeGuard([&] {
        delete window.data();
        QFile::remove(host);
        if (kept.isNull())
            sim->setClusterStatus(QByteArray());
        else
            sim->writeFile(path, kept);
    });
    QFile::remove(host);
    if (fifo)
        QCOMPARE(QProcess::execute("mkfifo", {host}), 0);
    else
        QVERIFY(QFile::link("/dev/zero", host));

    window = open({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED"});
    QVERIFY(window);
    TIRUVOSystem *system = window->findSystem(QString());
    QVERIFY(system && system->blockPollTask);
    int polls = 0;
    QStringList left;
    connect(system->blockPollTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, [&] {
        ++polls;
        for (const QString &line : sim->runningCommands())
            if (line.contains(path))
                left << line;
    });
    QTRY_VERIFY_WITH_TIMEOUT(polls >= 2, 90000);
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
    const QString said = "Not fetched: " + path + " is no regular file.";
    QVERIFY2(system->data(0, Qt::ToolTipRole).toString().contains(said),
             qPrintable(system->data(0, Qt::ToolTipRole).toString()));
    QVERIFY(!text(system, 1).startsWith("(M)"));

    QFile::remove(host);
    sim->writeFile(path, sane);
    QTRY_VERIFY_WITH_TIMEOUT(text(system, column).startsWith(mended), 90000);
    QVERIFY(!system->data(0, Qt::ToolTipRole).toString().contains(said));
}

void TestSystemPoll::hostileBlocklist_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("link to a device") << false;
    QTest::newRow("FIFO") << true;
}

// The packet filter's threat list as a link to an endless device or a FIFO nobody writes:
// its table is refused at the bound with a word, nothing of its read runs on, and the table
// read again shows the mended list without the word.
void TestSystemPoll::hostileBlocklist()
{
    QFETCH(bool, fifo);
    const QString path = "/data/var/db/af/threats/QRT_Velkor_Rules.csv";
    const QString host = sim->hostPath(path);
    QVERIFY(QDir().mkpath(QFileInfo(host).path()));
    QFile::remove(host);
    if (fifo)
        QCOMPARE(QProcess::execute("mkfifo", {host}), 0);
    else
        QVERIFY(QFile::link("/dev/zero", host));
    const int idle = DWPeriodic::idleMilliseconds;
    DWPeriodic::idleMilliseconds = 0;
    std::unique_ptr<TIRUVOPf> pf;
    const auto restore = qScopeGuard([&] {
        DWPeriodic::idleMilliseconds = idle;
        if (pf)
            delete pf->detail;
        pf.reset();
        delete window.data();
        QFile::remove(host);
    });
    window = open({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED"});
    QVERIFY(window);
    pf = std::make_unique<TIRUVOPf>(window, QString(), nullptr, "pfc", "pf-control", "networking", "");
    pf->createDetail();
    ListViewWidgetPeriodicCommand *table = nullptr;
    for (int i = 0; pf->detail && i < pf->detail->count(); ++i)
        if (pf->detail->tabText(i) == QLatin1String("AF AD blocklist"))
            table = qobject_cast<ListViewWidgetPeriodicCommand *>(pf->detail->widget(i));
    QVERIFY(table);
    pf->detail->setCurrentWidget(table);
    table->focusIn();
    const QString said = "Not fetched: " + path + " is no regular file.";
    QTRY_COMPARE_WITH_TIMEOUT(table->note(), said, 90000);
    QCOMPARE(table->periodicModel()->rowCount(), 0);
    QVERIFY2(sim->runningCommands().filter(path).isEmpty(), qPrintable(sim->runningCommands().join('\n')));

    // Mended, and the tab left and shown again: the rows below the list's header line.
    QFile::remove(host);
    sim->writeFile(path, "ip,severity,direction,name\n10.0.0.1,5,in,a\n10.0.0.2,3,out,b\n");
    table->focusOut();
    QTRY_VERIFY_WITH_TIMEOUT(!table->currentConnection() || table->currentConnection()->state != SSHConnection::Connected,
                             90000);
    table->focusIn();
    QTRY_COMPARE_WITH_TIMEOUT(table->periodicModel()->rowCount(), 2, 90000);
    QCOMPARE(table->note(), QString());
}

QPointer<RUVOWidget> TestSystemPoll::open(const QStringList &capabilities)
{
    CapabilityRegistry::clear();
    sim->setCapabilities(capabilities);
    ModalAnswerer trust(QMessageBox::Yes);
    QPointer<RUVOWidget> opened = new RUVOWidget(nullptr);
    const SSHConnectionParameters parameters(QStringLiteral("127.0.0.1"), QString::number(sim->port()), QString(),
                                             true);
    if (!opened->connectToFW(&parameters))
        return nullptr;
    if (!QTest::qWaitFor([&] { return opened && !opened->systemItems(true).isEmpty(); }, 60000))
        return nullptr;
    return opened;
}

void TestSystemPoll::pollShowsTheAppliance()
{
    // The first poll is held at its process list: the row says it is connecting, and the
    // window goes on answering meanwhile.
    sim->holdAnswer("uvo ps", true);
    window = open({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED"});
    QVERIFY(window);
    TIRUVOSystem *system = window->findSystem(QString());
    QVERIFY(system);
    QTRY_COMPARE_WITH_TIMEOUT(window->mainConnection()->lastIndexOfTask(system->pollTask), 0, 90000);
    QCOMPARE(text(system, 0), QStringLiteral("Connecting..."));
    QCOMPARE(system->state(), 0);
    bool answered = false;
    QTimer::singleShot(0, window, [&answered] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(window->isVisible());
    QCOMPARE(text(system, 0), QStringLiteral("Connecting..."));

    sim->holdAnswer("uvo ps", false);
    QTRY_COMPARE_WITH_TIMEOUT(text(system, 0), QStringLiteral("fw1 (4.2.1)"), 90000);
    const QString rtt = text(system, 1);
    QVERIFY2(QRegularExpression("^\\(M\\) RTT=\\d+ ms$").match(rtt).hasMatch() ||
                 QRegularExpression("^RTT=\\d+ ms$").match(rtt).hasMatch(),
             qPrintable(rtt));
    QCOMPARE(text(system->child(0), 0), QStringLiteral("Proxies"));
    QCOMPARE(system->childCount(), 3);
    TIRUVOApplication *http = system->components.value("http");
    QVERIFY(http);
    QCOMPARE(http->parentItem(), system->child(0));
    QCOMPARE(http->state(), int(TIRUVOBase::StateRunning));
    QCOMPARE(system->components.value("smtp")->state(), int(TIRUVOBase::StateNotRunning | TIRUVOBase::StateExiting));
    QCOMPARE(system->components.value("ftp")->state(), int(TIRUVOBase::StateNotRunning));
    QCOMPARE(system->hostName, QStringLiteral("fw1.velkor.test"));
    QVERIFY(system->pfEnabled);
    QCOMPARE(system->interfaceFlags.value("em0").size(), 5);
    QVERIFY(system->lastBasesUpdate.isValid());

    // The synchronisation dialog reads the same items: the connected appliance under the
    // empty node name and its reported name, each component with its state and parent.
    RUVOSynchronizationSystems source(window, nullptr);
    const auto systems = source.systems();
    QCOMPARE(systems.size(), 1);
    QCOMPARE(systems[0].nodeName, QString());
    QCOMPARE(systems[0].systemName, QStringLiteral("fw1"));
    const QList<SyncComponent> components = source.components(QString());
    QCOMPARE(components.size(), system->components.size());
    bool hasParent = false;
    for (const SyncComponent &component : components) {
        TIRUVOApplication *item = system->components.value(component.name);
        QVERIFY2(item, qPrintable(component.name));
        QCOMPARE(component.state, item->state());
        QCOMPARE(component.kind, item->type);
        QCOMPARE(component.program, item->program);
        QCOMPARE(component.priority, item->priority());
        QCOMPARE(component.parentPid, system->pids.value(component.name));
        hasParent = hasParent || component.parentPid > 0;
    }
    QVERIFY(hasParent);

    // A component stops on the appliance: the next polls see it.
    QByteArray table = sim->readFile("/components");
    table.replace("web:dmz OK ready", "web:dmz OK -");
    sim->writeFile("/components", table);
    QTRY_COMPARE_WITH_TIMEOUT(http->state(), int(TIRUVOBase::StateNotRunning), 90000);

    // Late past the period and 5 s, stale past the period and 20 s.
    TIRUVOSystem::clockSkew = period + 6000;
    QTRY_VERIFY_WITH_TIMEOUT(text(system, 1).contains(QRegularExpression("^RTT=\\d+ ms, age=\\d+ s$")), 30000);
    QVERIFY(system->data(0, Qt::BackgroundRole).isNull());
    TIRUVOSystem::clockSkew = period + 21000;
    QTRY_COMPARE_WITH_TIMEOUT(system->data(0, Qt::BackgroundRole).value<QColor>(), QColor(255, 228, 35), 30000);
    TIRUVOSystem::clockSkew = 0;
    QTRY_VERIFY_WITH_TIMEOUT(!text(system, 1).contains("age="), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(system->data(0, Qt::BackgroundRole).isNull(), 30000);
    sim->writeFile("/components", sim->readFile("/components").replace("web:dmz OK -", "web:dmz OK ready"));
}

// An older appliance whose combined poll fails once and then answers, twice: the item
// stays in the tree, shows it is not connected, keeps its children, and polls again.
void TestSystemPoll::failedPollKeepsTheItem()
{
    sim->setAnswer("hostname", 1, QByteArray());
    window = open({"CAPA PS_OUT_UNIFIED"});
    QVERIFY(window);
    QPointer<TIRUVOSystem> system = window->findSystem(QString());
    QVERIFY(system);
    QTRY_COMPARE_WITH_TIMEOUT(text(system, 1), QStringLiteral("(not connected)"), 90000);
    QCOMPARE(system->state(), int(TIRUVOBase::StateUnknown));
    auto *view = window->findChild<QTreeView *>();
    auto *model = qobject_cast<TreeModelBase *>(view->model());
    QCOMPARE(model->rootItem()->child(0), static_cast<TreeItemBase *>(system.data()));

    sim->clearAnswer("hostname");
    QTRY_COMPARE_WITH_TIMEOUT(text(system, 0), QStringLiteral("fw1"), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(text(system, 1).startsWith("RTT="), 90000);
    const int children = system->childCount();
    QVERIFY(children >= 3);
    QCOMPARE(text(system->child(0), 0), QStringLiteral("Proxies"));

    sim->setAnswer("hostname", 1, QByteArray());
    QTRY_COMPARE_WITH_TIMEOUT(text(system, 1), QStringLiteral("(not connected)"), 90000);
    QVERIFY(system);
    QCOMPARE(system->childCount(), children);
    QVERIFY(system->components.value("http"));
    sim->clearAnswer("hostname");
    QTRY_VERIFY_WITH_TIMEOUT(text(system, 1).startsWith("RTT="), 90000);
    QCOMPARE(model->rootItem()->child(0), static_cast<TreeItemBase *>(system.data()));
}

void TestSystemPoll::clusterSlaves()
{
    sim->setAnswer("service zidur enabled", 0, QByteArray());
    sim->setAnswer("service zidur status", 0, "Connected to slave fw2 (since 10:00)\nNot connected to slave fw3\n");
    sim->addSlave("fw3");
    const QByteArray apply = sim->readFile("/etc/.velkor-apply.conf");
    sim->writeFile("/etc/.velkor-apply.conf", "SYSTEM_NAME=fw1\nCONFIG_SYNC=\"fw2\"\n");
    sim->setClusterStatus("header\n0M-fw1,1B-fw2,\n");
    window = open({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED",
                   "CAPA HAS_ZIDUR_VUZUV"});
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->systemItems(true).size(), 3, 90000);
    TIRUVOSystem *master = window->findSystem(QString());
    TIRUVOSystem *fw2 = window->findSystem("fw2");
    QPointer<TIRUVOSystem> fw3 = window->findSystem("fw3");
    QVERIFY(master && fw2 && fw3);
    QTRY_COMPARE_WITH_TIMEOUT(window->systemItems(false), (QList<TIRUVOSystem *>{master, fw2}), 90000);
    QCOMPARE(text(master->parentItem(), 0), QStringLiteral("Velkor"));
    // Each member polls itself through the master's relay and shows its own name.
    QTRY_COMPARE_WITH_TIMEOUT(text(master, 0), QStringLiteral("fw1 (4.2.1)"), 90000);
    QTRY_COMPARE_WITH_TIMEOUT(text(fw2, 0), QStringLiteral("fw2 (4.2.1)"), 90000);
    QTRY_COMPARE_WITH_TIMEOUT(text(fw3, 0), QStringLiteral("fw3 (4.2.1)"), 90000);
    QTRY_VERIFY_WITH_TIMEOUT(text(master, 1).startsWith("(M) RTT="), 90000);
    QVERIFY(master->data(0, Qt::ToolTipRole).toString().endsWith("Cluster status: M"));
    QVERIFY(sim->commandLog().contains("fw3.sh -T bash"));
    {
        // The synchronisation knows each member by its relay name and shows its own name.
        RUVOSynchronizationSystems source(window, nullptr);
        QStringList members;
        for (const auto &system : source.systems())
            members << system.nodeName + QLatin1Char('=') + system.systemName;
        members.sort();
        QCOMPARE(members, (QStringList{"=fw1", "fw2=fw2", "fw3=fw3"}));
        QVERIFY(source.contains("fw3"));
        QVERIFY(!source.components("fw2").isEmpty());
        QCOMPARE(source.components("fw2").size(), fw2->components.size());
    }

    // The slave goes away: its item stays, marked, and comes back with it.
    sim->setSlaveConnected("fw3", false);
    QTRY_COMPARE_WITH_TIMEOUT(text(fw3, 1), QStringLiteral("(not connected)"), 90000);
    QVERIFY(fw3);
    QCOMPARE(window->systemItems(true).size(), 3);
    QCOMPARE(fw3->state(), int(TIRUVOBase::StateUnknown));
    QCOMPARE(fw3->data(0, Qt::BackgroundRole).value<QColor>(), QColor(255, 228, 35));
    QCOMPARE(text(fw3, 0), QStringLiteral("fw3 (4.2.1)"));
    QVERIFY(text(fw2, 1).contains("RTT="));
    sim->setSlaveConnected("fw3", true);
    QTRY_VERIFY_WITH_TIMEOUT(text(fw3, 1).startsWith("(M) RTT="), 90000);

    sim->clearAnswer("service zidur status");
    sim->clearAnswer("service zidur enabled");
    sim->writeFile("/etc/.velkor-apply.conf", apply);
    sim->setClusterStatus(QByteArray());
}

void TestSystemPoll::hostileVersionAndIdentity_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("link to /dev/zero") << int(hostile_reads::LinkToZero) << "is no regular file";
    QTest::newRow("link to a large file") << int(hostile_reads::LinkToLargeFile) << "is larger than 4 KiB";
}

// The version and the identity as links to an endless device or a huge file: the probe and
// every poll end, the values stay unknown, the version page says why, and nothing of the
// reads runs on.
void TestSystemPoll::hostileVersionAndIdentity()
{
    QFETCH(int, kind);
    QFETCH(QString, said);
    const QString versionPath = QStringLiteral("/velkor-version");
    const QString idPath = RUVOWidget::systemIdPath;
    const QByteArray version = sim->readFile(versionPath);
    const QByteArray id = sim->readFile(idPath);
    const auto restore = qScopeGuard([&] {
        delete window.data();
        for (const QString &path : {versionPath, idPath})
            hostile_reads::clear(*sim, path);
        sim->writeFile(versionPath, version);
        sim->writeFile(idPath, id);
    });
    QVERIFY(hostile_reads::prepare(*sim, kind, versionPath));
    QVERIFY(hostile_reads::prepare(*sim, kind, idPath));

    window = open({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED"});
    QVERIFY(window);
    QCOMPARE(window->systemId, QString());
    TIRUVOSystem *system = window->findSystem(QString());
    QVERIFY(system && system->blockPollTask);
    int polls = 0;
    QStringList left;
    connect(system->blockPollTask, qOverload<QStringList, int>(&SSHTaskEnBlock::done), this, [&] {
        ++polls;
        // The poll's reads have ended with it; the next is not sent yet.
        left << hostile_reads::stillRunning(*sim, versionPath) << hostile_reads::stillRunning(*sim, idPath);
    });
    QTRY_VERIFY_WITH_TIMEOUT(polls >= 2, 90000);
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
    QCOMPARE(text(system, 0), QStringLiteral("fw1"));
    QVERIFY(system->version.isNull());

    // The version page: the refusal in place of the build number, and the rest of the page.
    auto *view = window->findChild<QTreeView *>();
    auto *model = qobject_cast<TreeModelBase *>(view->model());
    view->setCurrentIndex(model->indexForItem(system, 0));
    QTabWidget *tabs = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((tabs = qobject_cast<QTabWidget *>(window->detailStack()->currentWidget())), 90000);
    int at = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String("&Version"))
            at = i;
    QVERIFY(at > 0);
    tabs->setCurrentIndex(at);
    auto *page = tabs->widget(at)->findChild<QTextBrowser *>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->toPlainText().contains("Operating System:"), 90000);
    const QString shown = page->toPlainText();
    QVERIFY2(shown.contains("Velkor build number: (cat /velkor-version)\nNot fetched: /velkor-version " + said + ".\n"),
             qPrintable(shown));
}

QTEST_MAIN(TestSystemPoll)
#include "test_systempoll.moc"
