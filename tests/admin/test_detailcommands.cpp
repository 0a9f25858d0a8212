// The detail tabs against the simulated appliance through the fake plink: every tab's command
// reaches the appliance with the component's name as the literal text it is, the IDS tab
// shows an alert written after it opened, and the bases window runs its commands.
#include "gui/admin/detailpages.h"
#include "gui/admin/kavbases.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/periodic.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshtask.h"
#include "tests/admin/capabilities.h"
#include "tests/appliance/simulator.h"

#include <QProcess>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

const SSHConnectionParameters fw1(QStringLiteral("fw1"), QStringLiteral("22"), QStringLiteral("root"), false);

// The command log's line for a command: its name and each argument as bash's %q writes it.
QString logged(const QStringList &words)
{
    QProcess bash;
    bash.start("bash", QStringList{"-c", "printf '%s' \"$1\"; shift; printf ' %q' \"$@\"", "-"} + words);
    bash.waitForFinished(60000);
    return QString::fromUtf8(bash.readAllStandardOutput());
}

QList<Focusable *> pages(TIRUVOBase *item)
{
    QList<Focusable *> list;
    for (int i = 0; item->detail && i < item->detail->count(); ++i)
        if (auto *page = dynamic_cast<Focusable *>(item->detail->widget(i)))
            list << page;
    return list;
}

void drain(SSHConnection *connection)
{
    SSHTaskEnBlock marker(QString(), QStringLiteral("true"), nullptr, false);
    marker.exec(connection);
}

} // namespace

class TestDetailCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void namesReachTheApplianceLiterally();
    void monitorsOfANameLikeAnOption();
    void idsAlertAppears();
    void basesWindow();

private:
    bool open();

    std::unique_ptr<ApplianceSimulator> sim;
    QPointer<RUVOWidget> window;
    QList<TIRUVOBase *> items;
};

void TestDetailCommands::initTestCase()
{
    QString why;
    if (!canRunAppliance(&why))
        QSKIP(qPrintable(why));
    DWPeriodic::idleMilliseconds = 100;
}

void TestDetailCommands::cleanup()
{
    for (TIRUVOBase *item : items) {
        for (Focusable *page : pages(item))
            page->focusOut();
        delete item->detail;
        delete item;
    }
    items.clear();
    delete window.data();
    sim.reset();
}

bool TestDetailCommands::open()
{
    sim = std::make_unique<ApplianceSimulator>();
    if (!sim->isValid())
        return false;
    // A current appliance: its poll reads the time of the last bases update too.
    sim->setCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT", "CAPA PS_OUT_UNIFIED"});
    CapabilityRegistry::clear();
    window = new RUVOWidget(nullptr);
    if (!window->connectToFW(&fw1))
        return false;
    return QTest::qWaitFor([&] { return window && !window->systemItems(true).isEmpty(); }, 60000);
}

void TestDetailCommands::namesReachTheApplianceLiterally()
{
    QVERIFY(open());
    // Every read of a file and every grep pattern goes to the command log.
    sim->writeFile("/.sim/log-reads", "");
    sim->writeFile("/.sim/log-grep", "");
    // The appliance's system log, which the follows of the instances' logs read.
    sim->writeFile("/var/log/messages", "");
    const QString odd = "a'b $(x)";
    // The files the pages show, there: the bounded read reaches its count (what the log holds)
    // only for a file that is. The simulated appliance's /etc and /usr/local/etc are the
    // host's, where no file is laid out: the openvpn and sshd pages' reads (the same read of
    // another path) are not looked for.
    for (const QString &file : {"/usr/local/velkor/etc/postfix." + odd + "/main.cf", "/usr/local/velkor/etc/" + odd + ".cfg"})
        sim->writeFile(file, "# " + file.toUtf8() + "\n");
    const QString keysHostmon = "name,entity,group,target_ip,err_tot,sent_tot,rtt_tot,age1,rtt1,period,errp,sentp,rttp";
    const QString keysDoderoz =
        "name,vcname,host_prio,host_state,host_ready,host_sensors,peer_prio,peer_state,peer_ready,last_hello";
    const auto add = [this](TIRUVOBase *item) {
        items << item;
        item->createDetail();
    };
    useCapabilities({"CAPA MONITOR_HOSTMON", "CAPA MONITOR_DODEROZ", "CAPA GREP_STATS", "CAPA HAS_OOBCTL"});
    add(new TIRUVOApplication(window, QString(), odd, "doderoz", "system", ""));
    add(new TIRUVOApplication(window, QString(), odd, "openvpn", "system", ""));
    add(new TIRUVOApplication(window, QString(), odd, "postfix", "system", ""));
    add(new TIRUVOApplication(window, QString(), odd, "sshd", "system", ""));
    add(new TIRUVOPf(window, QString(), nullptr, odd, "pf-control", "networking", ""));
    add(new TIRUVOProxy(window, QString(), odd, "http-proxy", "proxy", ""));
    add(new TIRUVONetworkInterface(window, QString(), nullptr, "lan", "interface", "networking", odd));
    useCapabilities({});
    add(new TIRUVOProxy(window, QString(), odd, "ftp-proxy", "proxy", ""));

    const QList<QStringList> expected{
        {"uvo", "monitor", "-R", "hostmon", "-c", keysHostmon, odd},
        {"uvo", "monitor", "-R", "doderoz", "-c", keysDoderoz, odd},
        {"fgrep", "-e", odd},
        {"uvo", "openvpn", "status", odd},
        {"grep", "--line-buffered", "-e", "^[^[]*a'b \\$(x)\\["},
        {"postqueue", "-c", "/usr/local/velkor/etc/postfix." + odd, "-p"},
        {"qshape", "-c", "/usr/local/velkor/etc/postfix." + odd, "-s", "deferred"},
        {"qshape", "-c", "/usr/local/velkor/etc/postfix." + odd, "deferred"},
        {"stat", "-L", "-f", "%z", "/usr/local/velkor/etc/postfix." + odd + "/main.cf"},
        {"log-ts", "tail", "-a", odd},
        {"stat", "-L", "-f", "%z", "/usr/local/velkor/etc/" + odd + ".cfg"},
        {"oobctl", "-f", "/usr/local/velkor/etc/" + odd + ".cfg"},
        {"uvo", "showlog", "-a", odd},
        {"ifconfig", odd},
        {"netstat", "-nb", "-I", odd},
    };
    QStringList lines;
    for (const QStringList &words : expected)
        lines << logged(words);
    for (TIRUVOBase *item : items)
        for (Focusable *page : pages(item))
            page->focusIn();
    const auto missing = [&] {
        const QStringList log = sim->commandLog();
        QStringList absent;
        for (const QString &line : lines)
            if (!log.contains(line))
                absent << line;
        return absent;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(missing().isEmpty(), qPrintable(missing().join('\n')), 240000);
    // "$(x)" was text all along: the appliance never ran x.
    const QStringList log = sim->commandLog();
    QVERIFY2(!log.contains("x"), qPrintable(log.join('\n')));
    for (const QString &line : log)
        QVERIFY2(!line.startsWith("x "), qPrintable(line));
}

// The host and cluster peer monitors of a cluster component whose name looks like an option:
// the appliance reads the name after "--", and each tab lists that component's rows.
void TestDetailCommands::monitorsOfANameLikeAnOption()
{
    QVERIFY(open());
    useCapabilities({"CAPA MONITOR_HOSTMON", "CAPA MONITOR_DODEROZ"});
    auto *cluster = new TIRUVOApplication(window, QString(), "-vc", "doderoz", "system", "");
    items << cluster;
    cluster->createDetail();
    useCapabilities({});
    for (const QString &label : {QString("&Host Monitor"), QString("&Cluster peers monitor")}) {
        ListViewWidgetPeriodicCommand *table = nullptr;
        for (int i = 0; i < cluster->detail->count(); ++i)
            if (cluster->detail->tabText(i) == label)
                table = qobject_cast<ListViewWidgetPeriodicCommand *>(cluster->detail->widget(i));
        QVERIFY2(table, qPrintable(label));
        cluster->detail->setCurrentWidget(table);
        table->focusIn();
        // The tab's filter keeps the component's own line; the name is the first field.
        QTRY_COMPARE_WITH_TIMEOUT(table->periodicModel()->rowCount(), 1, 120000);
        QCOMPARE(table->periodicModel()->index(0, 1).data().toString(), QString("-vc"));
        table->focusOut();
    }
}

void TestDetailCommands::idsAlertAppears()
{
    QVERIFY(open());
    const QByteArray old = R"({"timestamp":"2026-12-16T08:00:00","event_type":"alert","src_ip":"10.0.0.9","src_port":1,)"
                           R"("dest_ip":"10.0.0.1","dest_port":22,"proto":"TCP","alert":{"signature_id":1,"rev":1,)"
                           R"("signature":"old","category":"Misc"}})";
    sim->writeFile("/var/log/velkor-ids-alert", old + "\n");
    useCapabilities({});
    auto *ids = new TIRUVOIps(window, QString(), "ids", "ips", "system", "");
    items << ids;
    ids->createDetail();
    QCOMPARE(ids->detail->tabText(ids->detail->count() - 1), QString("&Alerts"));
    auto *alerts = qobject_cast<ListViewWidgetFromSSH *>(ids->detail->widget(ids->detail->count() - 1));
    QVERIFY(alerts);
    ids->detail->setCurrentWidget(alerts);
    // The tail stands at the end of the log: what was there stays out.
    QTRY_VERIFY_WITH_TIMEOUT(sim->commandLog().contains("tail -f -n 0"), 120000);
    QCOMPARE(alerts->listModel()->rowCount(), 0);
    QFile log(sim->hostPath("/var/log/velkor-ids-alert"));
    QVERIFY(log.open(QIODevice::Append));
    log.write(R"({"timestamp":"2026-12-16T09:30:00.123","event_type":"alert","src_ip":"203.0.113.7","src_port":40000,)"
              R"("dest_ip":"192.0.2.1","dest_port":80,"proto":"TCP","alert":{"action":"allowed","signature_id":2001,)"
              R"("rev":3,"signature":"ET <b>POLICY</b> test","category":"Policy"}})"
              "\n");
    log.close();
    QTRY_COMPARE_WITH_TIMEOUT(alerts->listModel()->rowCount(), 1, 120000);
    const auto cell = [&](const QString &header) {
        QAbstractItemModel *model = alerts->listModel();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == header)
                return model->index(0, c).data().toString();
        return QString("(no column %1)").arg(header);
    };
    QCOMPARE(cell("Src address"), QString("203.0.113.7"));
    QCOMPARE(cell("SID"), QString("2001"));
    QCOMPARE(cell("Signature"), QString("ET <b>POLICY</b> test"));
}

void TestDetailCommands::basesWindow()
{
    QVERIFY(open());
    TIRUVOSystem *system = window->findSystem(QString());
    QVERIFY(system);
    QTRY_VERIFY_WITH_TIMEOUT(system->lastBasesUpdate.isValid(), 120000);
    useCapabilities({});
    auto *kav = new TIRUVOKavHttpd(window, QString(), system, "kav", "kavhttpd", "system", "");
    items << kav;
    kav->createDetail();
    QVERIFY(kav->bases);
    KavBases *bases = kav->bases;
    const auto count = [this](const QString &line) { return int(sim->commandLog().count(line)); };
    const QString date = "service kavhttpd onebases_date";
    // Building the tabs read nothing; switching to the bases reads both times.
    QCOMPARE(count(date), 0);
    kav->detail->setCurrentWidget(bases);
    QVERIFY(!bases->form.btnUpdateBases->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(bases->form.btnUpdateBases->isEnabled(), 120000);
    QCOMPARE(count(date), 1);
    const QString released = bases->form.basesDate->text();
    QVERIFY2(released.startsWith("<b>") && released.contains("ago") && !released.contains("red"), qPrintable(released));
    QVERIFY(released.contains(QLocale::system().toString(QDateTime(QDate(2026, 12, 15), QTime(18, 30)),
                                                          QLocale::ShortFormat).replace(' ', "&nbsp;")));
    QVERIFY(bases->form.basesLastUpdate->text().contains("ago"));

    // Another tab queues nothing.
    kav->detail->setCurrentIndex(0);
    drain(window->commandConnection());
    QCOMPARE(count(date), 1);

    // Redownload is its own command; the times are read again after it.
    bases->form.btnRedownloadBases->click();
    QVERIFY(!bases->form.btnCheckConsistency->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(count(date), 2, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(bases->form.btnCheckConsistency->isEnabled(), 120000);
    QCOMPARE(count("service kavhttpd onebases_redownload"), 1);
    QCOMPARE(count("uvo kavhttpd-update-bases"), 0);
    QVERIFY2(bases->form.console->toPlainText().contains("kavhttpd: redownload done"),
             qPrintable(bases->form.console->toPlainText()));
    bases->form.btnUpdateBases->click();
    QTRY_COMPARE_WITH_TIMEOUT(count("uvo kavhttpd-update-bases"), 1, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(bases->form.console->toPlainText().contains("kavhttpd: bases updated"), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(bases->form.btnUpdateBases->isEnabled() && count(date) == 3, 120000);
}

QTEST_MAIN(TestDetailCommands)
#include "test_detailcommands.moc"
