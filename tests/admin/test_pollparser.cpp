// The appliance item's poll parsers and component factory, the application items' states,
// the group items and the cluster root's reading of its poll, fed with the outputs the
// simulated appliance prints (no connection: the tasks' buffers are filled here).
#include "gui/admin/tiruvoapplication.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvogroups.h"
#include "gui/admin/tiruvoroot.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/lists/rowparser.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/sshtask.h"
#include "tests/admin/capabilities.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

using Outputs = QList<QPair<int, QStringList>>;

// Fills the task's buffers so that a parser slot can run without a connection. Answer i is the
// lines from outputOffsets[i] up to, but not including, outputOffsets[i + 1], and results[i] is
// its exit code. Other fields of the task, such as relayFailed, are left as they were, so a test
// that sets one keeps it over later calls.
void fill(SSHTaskEnBlock *task, const Outputs &outputs)
{
    task->results.clear();
    task->textBuffer.clear();
    // The leading 0 makes one offset more than there are answers. The first three answers of
    // tenOutputs() have 1, 3 and 11 lines and give the offsets 0, 1, 4 and 15. A failed answer
    // without lines repeats the offset before it and so reads as an empty range.
    task->outputOffsets = {0};
    for (const auto &[code, lines] : outputs) {
        task->textBuffer += lines;
        task->outputOffsets.append(int(task->textBuffer.size()));
        task->results.append(code);
    }
}

// Plays one finished poll into the appliance item. The item must own a blockPollTask, which it
// gets only when the SHOWAPP_COLUMN capability is known as it is built, so the tests that come
// through here set the capabilities before they construct the system.
void feed(TIRUVOSystem *system, const Outputs &outputs)
{
    fill(system->blockPollTask, outputs);
    // The line list passed here is empty because this parser takes its lines from the task's
    // buffers. The 0 says the task as a whole succeeded; failures of single commands travel in
    // results.
    system->refreshTaskOutputNew({}, 0);
}

// The columns are PRTY, NAME, PROG, TYPE, PARM, TAGS and STAT, the order pollCommands() checks in
// the command. Some lines are odd on purpose for the tests below: "x9" is no number, "special" is
// a type without a group, and the last line has too few fields to be a component.
const QStringList showapp{
    "10 sshd sshd system - base OK",
    "12 kav kavhttpd system - :av::mail: UPDATED",
    "13 ids ips system - - OK",
    "14 kern sysctl system - - OK",
    "20 em0 interface networking em0 - OK",
    "21 rt routing networking - - OK",
    "22 pfc pf-control networking - - OK",
    "23 dhcp dhcpd networking - - OK",
    "50 http http-proxy proxy - web:dmz OK",
    "x9 odd odd-prog special - - STOPPED",
    "30 too short",
};

// The process list overlaps the application list only in part. smtp, pf and cron appear here
// alone, so their items must come from this list, and sshd has two parent lines with different
// numbers. smtp is still "starting", which separates the running names from those not ready.
const QStringList ps{
    "  1060 root    0.0  0:01.06 http: parent: ready (http-proxy)",
    "  1061 nobody  0.0  0:00.06 http: child: ready (http-proxy)",
    "  1030 root    0.0  0:01.03 sshd: parent: running (sshd)",
    "  1032 root    0.0  0:01.03 sshd: parent: running (sshd)",
    "  1070 root    0.0  0:01.07 smtp: parent: starting (smtp-proxy)",
    "  1080 root    0.0  0:01.08 pf: parent: ready (pf)",
    "  1090 root    0.0  0:01.09 cron: parent: running (cron)",
    "not a process line",
};

// em0 carries the UP flag and em1 does not. em1 is also missing from the application list, so its
// lines are read into the interface tables but it gets no item in the tree.
const QStringList ifconfig{
    "em0: flags=8843<UP,BROADCAST,RUNNING,SIMPLEX,MULTICAST> metric 0 mtu 1500",
    "\tinet 192.0.2.1 netmask 0xffffff00 broadcast 192.0.2.255",
    "\tstatus: active",
    "em1: flags=8802<BROADCAST,SIMPLEX,MULTICAST> metric 0 mtu 1500",
    "\tstatus: no carrier",
};

// The ten answers of one poll of the simulated appliance, every one successful.
Outputs tenOutputs()
{
    // The order is the contract: answer i belongs to command i of the block task, as
    // pollCommands() lists them. laterPolls() and benchmark() replace answers 2, 3 and 4 by index,
    // so a command put in between moves the meaning of those indexes too.
    return {{0, {"fw1.velkor.test"}},
            {0, {"SYSTEM_NAME=fw1", "CONFIG_SYNC=\"\"", ""}},
            {0, showapp},
            {0, ps},
            {0, ifconfig},
            {0, {"Status: Enabled for 0 days 01:02:03           Debug: Urgent"}},
            {0, {"header", "1M-fw1,2B-fw2,", ""}},
            {0, {"040201h00", ""}},
            {0, {" 1:23PM  up 3 days,  2:01, 1 user, load averages: 0.10, 0.08, 0.05"}},
            {0, {"2026-12-15T22:00:00"}}};
}

// The meta object names the class the object was made as, not the type of the pointer, so a
// TIRUVOProxy held as a TIRUVOApplication still reads "TIRUVOProxy". The object must not be null.
QString className(QObject *object) { return QString::fromLatin1(object->metaObject()->className()); }

// "group/name:Class" of every item below the appliance, in tree order ("" for no group).
QStringList tree(TIRUVOSystem *system)
{
    QStringList rows;
    // An application directly below the appliance is a row of its own with nothing before the
    // slash, as "/pf:TIRUVOApplication". Other children are taken as groups: they add no row
    // themselves, only their members do, so an empty group leaves no trace in the result.
    for (TreeItemBase *child : system->childItems) {
        auto *item = qobject_cast<TIRUVOBase *>(child);
        if (qobject_cast<TIRUVOApplication *>(item)) {
            rows << "/" + item->name + ":" + className(item);
            continue;
        }
        const QString group = item->data(0, Qt::DisplayRole).toString();
        for (TreeItemBase *member : item->childItems)
            rows << group + "/" + qobject_cast<TIRUVOBase *>(member)->name + ":" + className(member);
    }
    return rows;
}

} // namespace

// The tests share state outside their items: the capability registry, the name of the connected
// system and the stored settings. There is no init() that resets it, so a test that builds a
// system or the cluster root first sets the capabilities it needs instead of relying on the test
// before it.
class TestPollParser : public QObject
{
    Q_OBJECT

private slots:
    void pollCommands();
    void factory_data();
    void factory();
    void tables();
    void laterPolls();
    void relayFailure();
    void applicationStates_data();
    void applicationStates();
    void applicationTexts();
    void olderParser_data();
    void olderParser();
    void olderParserFailureKeepsTheItem();
    void groups();
    void rowFormats();
    void clusterRoot();
    void benchmark();
};

// Capabilities known at construction decide which poll an item gets. With SHOWAPP_COLUMN it is a
// block task with ten separate commands, each with its own exit code; without it, one joined
// command whose whole output goes to the older parser.
void TestPollParser::pollCommands()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    QVERIFY(system.blockPollTask);
    // pollTask and blockPollTask are two views of one object, so the general polling code and the
    // block parser work on the same buffers. The cast only gives both sides of the comparison the
    // same type.
    QCOMPARE(system.pollTask.data(), static_cast<SSHTask *>(system.blockPollTask.data()));
    const QStringList commands = system.blockPollTask->commands;
    // The positions checked from here on are the ones the parser uses to find its answers. Adding,
    // removing or moving a command needs the same change in the parser and in tenOutputs().
    QCOMPARE(commands.size(), 10);
    QCOMPARE(commands.value(0), QStringLiteral("hostname"));
    // The settings and the cluster daemon's status are read bounded, never sourced or run.
    QCOMPARE(commands.value(1),
             BoundedRead::command("/etc/.velkor-apply.conf", BoundedRead::stateBound(), BoundedRead::Text));
    QCOMPARE(commands.value(2), QStringLiteral("uvo showapp -o PRTY,NAME,PROG,TYPE,PARM,TAGS,STAT"));
    QCOMPARE(commands.value(3), QStringLiteral("uvo ps 2>/dev/null"));
    QCOMPARE(commands.value(4), QStringLiteral("ifconfig"));
    QCOMPARE(commands.value(5), QStringLiteral("pfctl -s info | head -n 1"));
    QCOMPARE(commands.value(6),
             BoundedRead::command("/var/run/doderoz.status", BoundedRead::stateBound(), BoundedRead::Text));
    QCOMPARE(commands.value(7), BoundedRead::command("/velkor-version", BoundedRead::lineBound(), BoundedRead::Text));
    QCOMPARE(commands.value(8), QStringLiteral("uptime"));
    QCOMPARE(commands.value(9), QStringLiteral("service kavhttpd onebases_last_update"));
    // Before the first answer: "Connecting...", no state.
    QCOMPARE(system.data(0, Qt::DisplayRole).toString(), QStringLiteral("Connecting..."));
    QCOMPARE(system.state(), 0);

    // The set without SHOWAPP_COLUMN must be in place before the second item is built, since the
    // kind of poll task is chosen in the constructor.
    useCapabilities({"CAPA PS_OUT_UNIFIED"});
    TIRUVOSystem older(nullptr, nullptr, QString());
    QVERIFY(!older.blockPollTask);
    auto *task = qobject_cast<SSHTaskCommand *>(older.pollTask.data());
    QVERIFY(task);
    // The "&&" chain makes one failing step fail the whole poll, unlike the block task, where the
    // other answers stay usable. The two empty echoes print the blank lines that divide
    // applications, processes and interfaces; olderParser() builds its input with the same
    // dividers.
    QCOMPARE(task->commands, QStringList{"hostname -s && uvo showapp 2>/dev/null && echo '' && uvo ps 2>/dev/null "
                                         "&& echo '' && ifconfig"});
}

// One row a component: its group, the class the factory must choose, and the program and type the
// item ends up with. An empty class means that no item may be made.
void TestPollParser::factory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("itemClass");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("type");
    QTest::newRow("proxy") << "http" << "Proxies" << "TIRUVOProxy" << "http-proxy" << "proxy";
    // smtp is in no application line. Its program comes from the parentheses at the end of its
    // process line, "(smtp-proxy)", and that program leads to the type "proxy" and the Proxies
    // group.
    QTest::newRow("proxy from ps") << "smtp" << "Proxies" << "TIRUVOProxy" << "smtp-proxy" << "proxy";
    QTest::newRow("system") << "sshd" << "System Components" << "TIRUVOApplication" << "sshd" << "system";
    QTest::newRow("kavhttpd") << "kav" << "System Components" << "TIRUVOKavHttpd" << "kavhttpd" << "system";
    QTest::newRow("ips") << "ids" << "System Components" << "TIRUVOIps" << "ips" << "system";
    // The item's fields differ from the line here. "kern sysctl system" gives an item whose
    // program is "kern" and whose type is "sysctl": the name stands in the program's place and the
    // program in the type's. The routing row below follows the same rule.
    QTest::newRow("sysctl: name twice") << "kern" << "System Components" << "TIRUVOSysctl" << "kern" << "sysctl";
    QTest::newRow("system from ps") << "cron" << "System Components" << "TIRUVOApplication" << "cron" << "system";
    QTest::newRow("interface") << "em0" << "Network" << "TIRUVONetworkInterface" << "interface" << "networking";
    QTest::newRow("routing: name twice") << "rt" << "Network" << "TIRUVORouting" << "rt" << "routing";
    QTest::newRow("pf-control") << "pfc" << "Network" << "TIRUVOPf" << "pf-control" << "networking";
    QTest::newRow("networking") << "dhcp" << "Network" << "TIRUVOApplication" << "dhcpd" << "networking";
    // Known from the process list alone, pf gets a plain TIRUVOApplication. The special TIRUVOPf
    // class is expected for components of the application list, such as pfc here and pf in
    // olderParser_data().
    QTest::newRow("pf from ps") << "pf" << "Network" << "TIRUVOApplication" << "pf" << "networking";
    QTest::newRow("another type: no item") << "odd" << "" << "" << "" << "";
}

// Runs the full poll for each row and looks at one component of the result, so a row also proves
// that its component comes out right among all the others.
void TestPollParser::factory()
{
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(QString, itemClass);
    QFETCH(QString, program);
    QFETCH(QString, type);
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    feed(&system, tenOutputs());
    // The proxies first, whatever came first; the other two in the order they were needed.
    QCOMPARE(system.childCount(), 3);
    // sshd is the first line of the application list, yet its group comes second: the Proxies
    // group goes to the front even when another group was made before it.
    QCOMPARE(system.child(0)->data(0, Qt::DisplayRole).toString(), QStringLiteral("Proxies"));
    QCOMPARE(system.child(1)->data(0, Qt::DisplayRole).toString(), QStringLiteral("System Components"));
    QCOMPARE(system.child(2)->data(0, Qt::DisplayRole).toString(), QStringLiteral("Network"));
    QCOMPARE(system.child(0), static_cast<TreeItemBase *>(system.proxiesGroup.data()));
    QCOMPARE(system.child(1), static_cast<TreeItemBase *>(system.componentsGroup.data()));
    QCOMPARE(system.child(2), static_cast<TreeItemBase *>(system.networkGroup.data()));

    // value() gives a null pointer for a name without an item, which is what the rows with an
    // empty class expect.
    TIRUVOApplication *item = system.components.value(name);
    if (itemClass.isEmpty()) {
        QVERIFY(!item);
        // A type outside the groups stops only the item. The name is still entered in the tables,
        // so a later poll that reports a usable type can make the item, as laterPolls() shows.
        QVERIFY(system.configured.contains(name));
        // The default of -1 tells a missing entry from a stored 0. The line starts with "x9",
        // which does not read as a number, so the entry must exist and hold 0.
        QCOMPARE(system.priority.value(name, -1), 0);
        return;
    }
    QVERIFY(item);
    QCOMPARE(className(item), itemClass);
    // The parent is the group item, not the appliance, so the group is checked by the text the
    // user sees on it.
    QCOMPARE(qobject_cast<TIRUVOBase *>(item->parentItem())->data(0, Qt::DisplayRole).toString(), group);
    QCOMPARE(item->program, program);
    QCOMPARE(item->type, type);
    QCOMPARE(item->system(), &system);
}

// Follows one complete poll into the tables of the appliance item, then the texts built from them,
// and last the cluster status parser on its own with lines that the poll does not contain.
void TestPollParser::tables()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    int refreshed = 0, found = 0;
    // Connected before the poll, as a signal sent during feed() would otherwise be missed. The sum
    // grows by 1 only when the signal names the appliance item itself and says it was found, so
    // signals about other items do not count.
    connect(&system, &TIRUVOSystem::foundOrNotFound, this, [&](TIRUVOBase *item, bool yes) {
        found += item == &system && yes;
    });
    connect(&system, &TIRUVOSystem::refreshed, this, [&] { ++refreshed; });
    feed(&system, tenOutputs());
    QCOMPARE(found, 1);
    QCOMPARE(refreshed, 0); // not at the head of a connection's queue
    // Within a group the items from the application list come first, in its order, and those known
    // only from processes follow: http before smtp, the four listed system components before cron,
    // and dhcp before pf.
    QCOMPARE(tree(&system),
             (QStringList{"Proxies/http:TIRUVOProxy", "Proxies/smtp:TIRUVOProxy", "System Components/sshd:TIRUVOApplication",
                          "System Components/kav:TIRUVOKavHttpd", "System Components/ids:TIRUVOIps",
                          "System Components/kern:TIRUVOSysctl", "System Components/cron:TIRUVOApplication",
                          "Network/em0:TIRUVONetworkInterface", "Network/rt:TIRUVORouting", "Network/pfc:TIRUVOPf",
                          "Network/dhcp:TIRUVOApplication", "Network/pf:TIRUVOApplication"}));
    QCOMPARE(system.hostName, QStringLiteral("fw1.velkor.test"));
    QCOMPARE(system.shortHostName, QStringLiteral("fw1"));
    // "fw1" is the SYSTEM_NAME setting of the second answer, not the shortened host name. Both are
    // equal here; laterPolls() shows what happens when the setting is missing.
    QCOMPARE(system.reportedName, QStringLiteral("fw1"));
    // The appliance with an empty system name is the one the program is connected to, so its poll
    // also sets the shared connected name. relayFailure() checks that a named member does not.
    QCOMPARE(connectedSystemName(), QStringLiteral("fw1"));
    // The tags field is ":av::mail:". The colons at its ends and the doubled one would give empty
    // parts when it is split, and those must not become tags.
    QCOMPARE(system.tags.value("kav"), (QStringList{"av", "mail"}));
    QCOMPARE(system.tags.value("sshd"), QStringList{"base"});
    // "-" marks a component without tags: no tag of that name is offered.
    QCOMPARE(system.tags.value("ids"), QStringList());
    // The set joins the tags of all components: "base" from sshd, "av" and "mail" from kav, "web"
    // and "dmz" from http.
    QCOMPARE(system.allTags, (QSet<QString>{"base", "av", "mail", "web", "dmz"}));
    QCOMPARE(system.stat.value("kav"), QStringLiteral("UPDATED"));
    QCOMPARE(system.priority.value("em0"), 20);
    // "30 too short" has three fields, and "too" stands where the name would be. The line must be
    // dropped as a whole and not half entered in the tables.
    QVERIFY(!system.configured.contains("too"));
    // Two parent lines name sshd, 1030 and then 1032. The later line wins.
    QCOMPARE(system.pids.value("sshd"), 1032);
    // A parent that is "ready" or "running" counts as running, while smtp, still "starting", goes
    // to the other set. em0 has no process; it is here because of the ifconfig answer, and em1,
    // which is not up, is not.
    QCOMPARE(system.running, (QSet<QString>{"http", "sshd", "pf", "cron", "em0"}));
    QCOMPARE(system.notReady, QSet<QString>{"smtp"});
    QCOMPARE(system.interfaceParameters.value("em0"), QStringLiteral("em0"));
    QCOMPARE(system.interfaceFlags.value("em0"),
             (QSet<QString>{"UP", "BROADCAST", "RUNNING", "SIMPLEX", "MULTICAST"}));
    // The two lines are em1's header and its status line. The indented lines belong to the last
    // interface header above them.
    QCOMPARE(system.interfaceLines.value("em1").size(), 2);
    QVERIFY(system.pfEnabled);
    // The status line reads "1M-fw1,2B-fw2,". The letter M gives the role 1, and the checks
    // further down expect 2 for B and 0 when nothing can be read.
    QCOMPARE(system.clusterRole, 1);
    QCOMPARE(system.clusterStatus, QStringList{"M"});
    // "040201h00" is read in pairs of digits without their leading zeros, 04, 02 and 01, which
    // gives 4.2.1. The "h00" adds nothing to the text.
    QCOMPARE(system.version, QStringLiteral("4.2.1"));
    QVERIFY(system.uptimeText.contains("up 3 days"));
    // The answer has no time zone, so it is read as local time, the same as the QDateTime it is
    // compared with.
    QCOMPARE(system.lastBasesUpdate, QDateTime(QDate(2026, 12, 15), QTime(22, 0)));
    QVERIFY(!system.waitingForFirstPoll);
    // The row joins the reported name and the version, not the long host name, which has its place
    // in the tool tip.
    QCOMPARE(system.data(0, Qt::DisplayRole).toString(), QStringLiteral("fw1 (4.2.1)"));
    QCOMPARE(system.data(0, Qt::ToolTipRole).toString(),
             QStringLiteral("System: fw1\nHostname: fw1.velkor.test\nUptime: ") + system.uptimeText
                 + QStringLiteral("\nCluster status: M"));
    QVERIFY(system.data(1, Qt::DisplayRole).toString().startsWith("(M) RTT="));
    QVERIFY(system.data(0, Qt::FontRole).value<QFont>().bold());
    // A backup's letter; no cluster status at all.
    system.parseClusterStatus({"0 1B-fw2"});
    // The status names fw2 although this appliance is fw1, and the role is 2 all the same: the
    // letter decides, not the name after it.
    QCOMPARE(system.clusterRole, 2);
    system.parseClusterStatus({"garbage"});
    // An unreadable status has to reset the role left by the call before it. Keeping the old 2
    // would go on showing a cluster state that the appliance no longer reports.
    QCOMPARE(system.clusterRole, 0);
    QVERIFY(system.clusterStatus.isEmpty());
    system.parseClusterStatus({});
    QCOMPARE(system.clusterRole, 0);
}

// Polls the same item several times, to see what a later answer may change: a failed answer leaves
// its table alone, a successful one replaces it, and items that exist are neither moved nor
// removed.
void TestPollParser::laterPolls()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    feed(&system, tenOutputs());
    auto *em0 = qobject_cast<TIRUVONetworkInterface *>(system.components.value("em0"));
    QVERIFY(em0);
    // Counted before the later polls so that the check below can tell one added item from items
    // made twice.
    const int items = int(system.components.size());
    system.components.value("sshd")->setStateUnknown(true);

    // Only the names: every other table keeps its contents; the unknown mark goes.
    Outputs names{{0, {"fw9.example"}}, {0, {""}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}};
    // The second answer succeeds but holds no SYSTEM_NAME. The reported name therefore falls back
    // to the host name up to its first dot, "fw9" from "fw9.example", and the shared connected
    // name becomes empty instead of keeping "fw1".
    feed(&system, names);
    QCOMPARE(system.hostName, QStringLiteral("fw9.example"));
    QCOMPARE(system.reportedName, QStringLiteral("fw9"));
    QCOMPARE(connectedSystemName(), QString());
    // The other eight answers have exit code 1 and no lines. Were they parsed as empty lists, sshd
    // would drop out of the configuration and http out of the running names.
    QVERIFY(system.configured.contains("sshd"));
    QVERIFY(system.running.contains("http"));
    QCOMPARE(system.version, QStringLiteral("4.2.1"));
    QVERIFY(!system.components.value("sshd")->isStateUnknown());

    // A device that changes is set once; an unchanged one not at all. A name that moves to
    // another group keeps its first item; a type outside the groups gets its item later.
    Outputs again = tenOutputs();
    // Only answer 2 changes, and each of its lines tests one rule: em0 gets another device, http
    // claims the type "system", and odd now has a type that belongs to a group. The process list
    // stays as it was.
    again[2].second = QStringList{"20 em0 interface networking em5 - OK", "30 http http-proxy system - - OK",
                                  "40 odd odd-prog system - - OK"};
    feed(&system, again);
    QCOMPARE(em0->deviceChanges, 1);
    QCOMPARE(em0->parameter, QStringLiteral("em5"));
    QCOMPARE(em0->previousDevice, QStringLiteral("em0"));
    // The same poll again: the device is already em5, so the counter has to stay at 1.
    feed(&system, again);
    QCOMPARE(em0->deviceChanges, 1);
    // The one new item is odd. http and em0 keep the items they had, and the components missing
    // from the shorter list are not taken away.
    QCOMPARE(system.components.size(), items + 1);
    QCOMPARE(system.components.value("http")->parentItem(), static_cast<TreeItemBase *>(system.proxiesGroup.data()));
    QCOMPARE(system.components.value("odd")->parentItem(), static_cast<TreeItemBase *>(system.componentsGroup.data()));
    // The application list went: the tables lost the names, the items stay.
    QVERIFY(!system.configured.contains("sshd"));
    QVERIFY(system.components.contains("sshd"));
}

// A member of the cluster is reached through the connected system, so its poll can fail on the way
// there. The test follows the poll interval, the state and the texts through such a failure, and
// the limits of the configured period.
void TestPollParser::relayFailure()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    QSettings settings(QStringLiteral("zev"), QStringLiteral("gui"));
    // Removed first because a failed check leaves a test at once: a value left behind by an
    // earlier run would change the default of 2500 expected next.
    settings.remove(QStringLiteral("refreshRates/ruvoApplList"));
    QCOMPARE(TIRUVOSystem::pollPeriod(), 2500);
    TIRUVOSystem system(nullptr, nullptr, QStringLiteral("fw2"));
    setConnectedSystemName(QStringLiteral("master"));
    feed(&system, tenOutputs());
    QCOMPARE(system.pollTimer->interval(), 2500);
    QCOMPARE(connectedSystemName(), QStringLiteral("master")); // a member never names the connected system
    // Set after the successful poll, so the item has a name and a version to remember. fill() does
    // not reset the flag, so it also holds for the second failed poll below.
    system.blockPollTask->relayFailed = true;
    Outputs lost{{1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}, {1, {}}};
    feed(&system, lost);
    // After a relay failure the next try comes sooner: 1000 ms instead of the normal 2500. With
    // the period set to 400 below, the interval stays at 400, so the shorter time is used and a
    // fast period is not slowed down.
    QCOMPARE(system.pollTimer->interval(), 1000);
    QCOMPARE(system.state(), int(TIRUVOBase::StateUnknown));
    QCOMPARE(system.data(1, Qt::DisplayRole).toString(), QStringLiteral("(not connected)"));
    QCOMPARE(system.data(0, Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0)); // no connection at all
    // The name and version come from the last successful poll. A lost connection changes the
    // colour and the second column but does not wipe out what was known.
    QCOMPARE(system.data(0, Qt::DisplayRole).toString(), QStringLiteral("fw1 (4.2.1)"));
    QVERIFY(!system.data(0, Qt::FontRole).isValid());
    settings.setValue(QStringLiteral("refreshRates/ruvoApplList"), 400);
    feed(&system, lost);
    QCOMPARE(system.pollTimer->interval(), 400);
    settings.setValue(QStringLiteral("refreshRates/ruvoApplList"), QStringLiteral("fast"));
    // Text that is no number is read as 0, not as the default. The default applies only when the
    // setting does not exist.
    QCOMPARE(TIRUVOSystem::pollPeriod(), 0);
    settings.remove(QStringLiteral("refreshRates/ruvoApplList"));
}

// The expected number is a sum of bits: 0x01 running, 0x02 not running, 0x04 marked unknown, 0x08
// not in the configuration, 0x10 exiting, 0x20 configuration not up to date. "proxy exiting" is
// 0x02 + 0x10 = 0x12, for example.
void TestPollParser::applicationStates_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("exiting");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("text");
    QTest::newRow("running") << true << true << "" << false << false << 0x01 << "parent&nbsp;running";
    QTest::newRow("not running") << false << true << "" << false << false << 0x02 << "parent&nbsp;not&nbsp;running";
    QTest::newRow("outside the configuration")
        << true << false << "" << false << false << 0x09 << "parent&nbsp;running,&nbsp;not&nbsp;in&nbsp;configuration";
    // A component that is neither running nor configured has no bits at all. "Not running" is
    // reported only for one that is configured or has the status STOPPED.
    QTest::newRow("nowhere") << false << false << "" << false << false << 0 << "";
    // The status STOPPED outweighs the process list: the name is among the running ones, yet the
    // result is 0x02 and not 0x01.
    QTest::newRow("stopped") << true << true << "STOPPED" << false << false << 0x02 << "parent&nbsp;not&nbsp;running";
    QTest::newRow("stopped outside") << true << false << "STOPPED" << false << false << 0x0a
                                     << "parent&nbsp;not&nbsp;running,&nbsp;not&nbsp;in&nbsp;configuration";
    QTest::newRow("stopped, not running") << false << true << "STOPPED" << false << false << 0x02
                                          << "parent&nbsp;not&nbsp;running";
    QTest::newRow("updated") << true << true << "UPDATED" << false << false << 0x21
                             << "parent&nbsp;running,&nbsp;not&nbsp;with&nbsp;up-to-date&nbsp;configuration";
    // With no running or not running part, the text starts with the separator itself, so the
    // leading comma is the expected result.
    QTest::newRow("unknown status") << false << false << "UNKNOWN" << false << false << 0x20
                                    << ",&nbsp;not&nbsp;with&nbsp;up-to-date&nbsp;configuration";
    QTest::newRow("current") << true << true << "CURRENT" << false << false << 0x01 << "parent&nbsp;running";
    QTest::newRow("upd+exit") << true << true << "UPD+EXIT" << false << false << 0x01 << "parent&nbsp;running";
    QTest::newRow("proxy exiting") << false << true << "" << true << false << 0x12
                                   << "parent&nbsp;not&nbsp;running,&nbsp;parent&nbsp;exiting";
    // 0x0d is 0x01 + 0x04 + 0x08. The running bit stays in the number, but the text says "unknown"
    // in place of the parent's state.
    QTest::newRow("marked unknown") << true << false << "" << false << true << 0x0d
                                    << "unknown,&nbsp;not&nbsp;in&nbsp;configuration";
}

// Fills the appliance's tables by hand instead of through a poll, so that each combination of
// running, configured, status and exiting can be set up alone.
void TestPollParser::applicationStates()
{
    QFETCH(bool, running);
    QFETCH(bool, configured);
    QFETCH(QString, status);
    QFETCH(bool, exiting);
    QFETCH(bool, unknown);
    QFETCH(int, bits);
    QFETCH(QString, text);
    useCapabilities({"CAPA SHOWAPP_COLUMN"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    auto *item = new TIRUVOApplication(nullptr, QString(), "http", "http-proxy", "proxy", QString());
    // Without an appliance above it the item has no tables to read. It must still answer, with
    // state 0 and the default priority 40, because an item exists for a moment before it is
    // inserted.
    QCOMPARE(item->state(), 0); // not below an appliance yet
    QCOMPARE(item->priority(), 40);
    system.insertChild(item, -1, false);
    if (running)
        system.running.insert("http");
    if (configured)
        system.configured.insert("http");
    if (!status.isEmpty())
        system.stat.insert("http", status);
    // The exiting bit is driven by the notReady table, the same one that takes a parent still
    // starting in tables().
    if (exiting)
        system.notReady.insert("http");
    item->setStateUnknown(unknown);
    QCOMPARE(item->state(), bits);
    const QString tip = item->data(0, Qt::ToolTipRole).toString();
    // The state line is left out completely when there is nothing to say; an empty "State:" must
    // not appear.
    QCOMPARE(tip, QStringLiteral("Application&nbsp;Type:&nbsp;<b>proxy</b>\nApplication&nbsp;Name:&nbsp;<b>http</b>\n")
                      + (text.isEmpty() ? QString() : QStringLiteral("State:&nbsp;<b>") + text + "</b>"));
    // Reading the state adds nothing to the tables.
    QCOMPARE(system.stat.size(), status.isEmpty() ? 0 : 1);
    // Reading a missing key with operator[] on a Qt hash or map that is not const inserts an empty
    // entry. That would make the component look known to later code, so the size is checked after
    // the state and the tool tip were read.
    QCOMPARE(system.priority.size(), 0);
}

// Covers what an item shows and sends when its name is only "-", the choice of the icon by
// program, and the escaping of names in the tool tip.
void TestPollParser::applicationTexts()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    auto *dash = new TIRUVOApplication(nullptr, QString(), "-", "openvpn", "vpn", QString());
    system.insertChild(dash, -1, false);
    // A "-" tells the user nothing, so the type takes its place in the first column. The command
    // target remains the real name "-", since the appliance knows the component by that.
    QCOMPARE(dash->data(0, Qt::DisplayRole).toString(), QStringLiteral("vpn"));
    QCOMPARE(dash->data(1, Qt::DisplayRole).toString(), QStringLiteral("openvpn"));
    QCOMPARE(dash->commandTarget(), QStringLiteral("-"));
    system.priority.insert("-", 7);
    QCOMPARE(dash->priority(), 7);
    // The icon by program: the same picture for "racoon" and "ipsec", the generic one else.
    auto picture = [](const QString &program) {
        // Icons cannot be compared with each other, so each one is drawn at the same size and the
        // images are compared.
        TIRUVOApplication item(nullptr, QString(), "x", program, "system", QString());
        return item.icon().pixmap(16, 16).toImage();
    };
    QCOMPARE(picture("racoon"), picture("ipsec"));
    QVERIFY(picture("racoon") != picture("openvpn"));
    QCOMPARE(picture("unknown-daemon"), QIcon(":/res/comp.svg").pixmap(16, 16).toImage());
    QVERIFY(!picture("kavhttpd").isNull());
    QVERIFY(!picture("postfix").isNull());
    // Names from the appliance do not become markup in the tool tip.
    auto *odd = new TIRUVOApplication(nullptr, QString(), "a<b>", "x", "system", QString());
    system.insertChild(odd, -1, false);
    QVERIFY(odd->data(0, Qt::ToolTipRole).toString().contains("a&lt;b&gt;"));
    QCOMPARE(dash->system(), &system);
}

void TestPollParser::olderParser_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QStringList>("applications");
    QTest::addColumn<QStringList>("processes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QSet<QString>>("running");
    QTest::addColumn<QSet<QString>>("notReady");

    // The simulated appliance's components in the three list formats and the two process
    // formats it prints.
    const QStringList twoColumns{"pf pf", "em0 interface", "em1 interface", "sshd sshd", "syslog syslog-ng",
                                 "http http-proxy", "smtp smtp-proxy", "ftp ftp-proxy"};
    const QStringList fourColumns{"pf pf networking -",          "em0 interface networking em0",
                                  "em1 interface networking em1", "sshd sshd system -",
                                  "syslog syslog-ng system -",    "http http-proxy proxy -",
                                  "smtp smtp-proxy proxy -",      "ftp ftp-proxy proxy -"};
    const QStringList sevenColumns{"10 pf pf networking - - OK",          "20 em0 interface networking em0 - OK",
                                   "21 em1 interface networking em1 - OK", "30 sshd sshd system - base OK",
                                   "40 syslog syslog-ng system - base OK", "50 http http-proxy proxy - web:dmz OK",
                                   "51 smtp smtp-proxy proxy - mail OK",   "52 ftp ftp-proxy proxy - - STOPPED"};
    const QStringList unified{"  1010 root  0.0  0:01.01 pf: parent: ready (pf)",
                              "  1040 root  0.0  0:01.04 sshd: parent: running (sshd)",
                              "  1050 root  0.0  0:01.05 syslog: parent: running (syslog-ng)",
                              "  1060 root  0.0  0:01.06 http: parent: ready (http-proxy)",
                              "  1061 nobody  0.0  0:00.06 http: child: ready (http-proxy)",
                              "  1070 root  0.0  0:01.07 smtp: parent: starting (smtp-proxy)",
                              "  1071 nobody  0.0  0:00.07 smtp: child: starting (smtp-proxy)"};
    const QStringList legacy{"root 1010 0.0 0:01.01 pf: parent: ready (pf)",
                             "root 1040 0.0 0:01.04 /usr/sbin/sshd -f /usr/local/velkor/etc/sshd_sshd_config",
                             "root 1041 0.0 0:00.04 sshd: root@pts/0 /usr/sbin/sshd -R",
                             "root 1050 0.0 0:01.05 syslog: parent: running (syslog-ng)",
                             "root 1060 0.0 0:01.06 http: parent: ready (http-proxy)",
                             "nobody 1061 0.0 0:00.06 http: child: ready (http-proxy)",
                             "root 1070 0.0 0:01.07 smtp: parent: starting (smtp-proxy)",
                             "nobody 1071 0.0 0:00.07 smtp: child: starting (smtp-proxy)"};
    // What every format knows alike: the proxies, sshd and the interfaces in their groups.
    const QStringList common{"Proxies/http:TIRUVOProxy", "Proxies/smtp:TIRUVOProxy", "Proxies/ftp:TIRUVOProxy",
                             "System Components/sshd:TIRUVOApplication"};
    // Kept apart from the common rows because the lists are joined in different orders;
    // olderParser() sorts both sides, so the order does not matter.
    const QStringList interfaces{"Network/em0:TIRUVONetworkInterface", "Network/em1:TIRUVONetworkInterface"};
    // Unlike the block poll in tables(), the older parser does not count an interface that is up
    // as running, so em0 is missing here. ftp has no process line and is in neither set.
    const QSet<QString> runningUnified{"pf", "sshd", "syslog", "http", "smtp"};

    // Two columns: no type, so pf and syslog-ng are known only from the process list, and
    // sit under the appliance itself.
    QTest::newRow("name and program, legacy ps")
        << QStringList{"CAPA OTHER"} << twoColumns << legacy
        << QStringList{common.mid(0, 3) + interfaces + common.mid(3)}
               + QStringList{"/pf:TIRUVOApplication", "/syslog:TIRUVOApplication"}
        << QSet<QString>{"pf", "sshd", "http"} << QSet<QString>{"syslog", "smtp"};
    QTest::newRow("four columns, unified ps")
        << QStringList{"CAPA PS_OUT_UNIFIED"} << fourColumns << unified
        << QStringList{"Network/pf:TIRUVOPf"} + interfaces + common.mid(3)
               + QStringList{"System Components/syslog:TIRUVOApplication"} + common.mid(0, 3)
        << runningUnified << QSet<QString>{"smtp"};
    QTest::newRow("seven columns, unified ps")
        << QStringList{"CAPA PS_OUT_UNIFIED", "CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"} << sevenColumns
        << unified
        << QStringList{"Network/pf:TIRUVOPf"} + interfaces + common.mid(3)
               + QStringList{"System Components/syslog:TIRUVOApplication"} + common.mid(0, 3)
        << runningUnified << QSet<QString>{"smtp"};
}

// The tree an older appliance gets, listed group by group in the order the groups are
// shown (proxies first), and the tables read from its process list.
void TestPollParser::olderParser()
{
    // The item is built without SHOWAPP_COLUMN to get the older poll task. The row's own
    // capabilities follow before the parsing, because they decide how the lists are read.
    QFETCH(QStringList, capabilities);
    QFETCH(QStringList, applications);
    QFETCH(QStringList, processes);
    QFETCH(QStringList, expected);
    QFETCH(QSet<QString>, running);
    QFETCH(QSet<QString>, notReady);
    useCapabilities({"CAPA PS_OUT_UNIFIED"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    useCapabilities(capabilities);
    // The constructor ran before this capability was known, so the column names are set by hand
    // for the seven column list.
    if (CapabilityRegistry::hasCapability("SHOWAPP_COLUMN"))
        system.showappColumns = QStringList{"PRTY", "NAME", "PROG", "TYPE", "PARM", "TAGS", "STAT"};
    // The same sections, divided by empty lines, that the joined command in pollCommands() prints.
    const QStringList output = QStringList{"fw1"} + applications + QStringList{""} + processes + QStringList{""} + ifconfig;
    system.refreshTaskOutput(output, 0);
    QStringList shown = tree(&system);
    QStringList want = expected;
    std::sort(shown.begin(), shown.end());
    std::sort(want.begin(), want.end());
    QCOMPARE(shown, want);
    QCOMPARE(system.child(0)->data(0, Qt::DisplayRole).toString(), QStringLiteral("Proxies"));
    QCOMPARE(system.running, running);
    QCOMPARE(system.notReady, notReady);
    // The three application lists each name the same eight components, so the number holds for all
    // rows.
    QCOMPARE(system.configured.size(), 8);
    QCOMPARE(system.interfaceFlags.value("em0").size(), 5);
    // The row shows the reported name, never "Connecting..." for ever.
    QCOMPARE(system.data(0, Qt::DisplayRole).toString(), QStringLiteral("fw1"));
    // A second poll makes no second item.
    const int items = int(system.components.size());
    system.refreshTaskOutput(output, 0);
    QCOMPARE(int(system.components.size()), items);
}

// Takes a member item through failure, success and failure again. It must survive and keep its
// children, since a member that does not answer now may answer at the next poll.
void TestPollParser::olderParserFailureKeepsTheItem()
{
    useCapabilities({"CAPA PS_OUT_UNIFIED"});
    TIRUVOSystem top(nullptr, nullptr, QString());
    auto *system = new TIRUVOSystem(nullptr, nullptr, QStringLiteral("fw2"));
    top.insertChild(system, -1, false);
    QPointer<TIRUVOSystem> guard(system);
    // A failure before anything was known: the item stays, says so, and polls again.
    system->refreshTaskOutput({"fw2"}, 1);
    QCoreApplication::processEvents();
    // processEvents() alone does not carry out a deleteLater() called outside an event loop.
    // Sending the deferred deletions makes sure that a removal asked for during the failed poll
    // would show in the guard.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    QCOMPARE(top.childCount(), 1);
    QVERIFY(system->pollTimer->isActive());
    QCOMPARE(system->data(1, Qt::DisplayRole).toString(), QStringLiteral("(not connected)"));
    QCOMPARE(system->state(), int(TIRUVOBase::StateUnknown));
    // Then it answers; then fails again with its children.
    system->refreshTaskOutput({"fw2", "http http-proxy proxy -"}, 0);
    // The one child is the Proxies group, and http sits inside it.
    QCOMPARE(system->childCount(), 1);
    QVERIFY(system->data(1, Qt::DisplayRole).toString().startsWith("RTT="));
    system->refreshTaskOutput({}, 1);
    QCOMPARE(system->childCount(), 1);
    QVERIFY(system->components.value("http"));
    QCOMPARE(system->data(0, Qt::DisplayRole).toString(), QStringLiteral("fw2"));
}

// The groups are built without an appliance, so their state is unknown. Their command target is
// not a name but the "-a" option with a type, which addresses all components of that type at once.
void TestPollParser::groups()
{
    TIRUVOProxiesRoot proxies(nullptr, QString());
    TIRUVOSysCompsRoot components(nullptr, QString());
    TIRUVONetwork network(nullptr, QString());
    QCOMPARE(proxies.data(0, Qt::DisplayRole).toString(), QStringLiteral("Proxies"));
    QCOMPARE(components.data(0, Qt::DisplayRole).toString(), QStringLiteral("System Components"));
    QCOMPARE(network.data(0, Qt::DisplayRole).toString(), QStringLiteral("Network"));
    QCOMPARE(network.data(1, Qt::ToolTipRole).toString(), QStringLiteral("Network"));
    QCOMPARE(proxies.commandTarget(), QStringLiteral("-a proxy"));
    QCOMPARE(components.commandTarget(), QStringLiteral("-a system"));
    QCOMPARE(network.commandTarget(), QStringLiteral("-a interface"));
    QCOMPARE(proxies.type, QStringLiteral("proxies-root"));
    QCOMPARE(components.program, QStringLiteral("system-components-root"));
    QCOMPARE(network.type, QStringLiteral("network-root"));
    for (TIRUVOBase *group : {static_cast<TIRUVOBase *>(&proxies), static_cast<TIRUVOBase *>(&components),
                              static_cast<TIRUVOBase *>(&network)})
        QCOMPARE(group->state(), int(TIRUVOBase::StateUnknown));
    // Without MONITOR_DIRLST the proxies group has only its control panel.
    useCapabilities({"CAPA OTHER"});
    proxies.createDetail();
    QCOMPARE(proxies.detail->count(), 1);
    QCOMPARE(proxies.detail->tabText(0), QStringLiteral("&Manage Proxies"));
    useCapabilities({"CAPA MONITOR_DIRLST"});
    // A fresh group is used, since the first one already has its tabs from the time without the
    // capability.
    TIRUVOProxiesRoot monitored(nullptr, QString());
    monitored.createDetail();
    QCOMPARE(monitored.detail->count(), 2);
    QCOMPARE(monitored.detail->tabText(1), QStringLiteral("Monit&or"));
    QCOMPARE(monitored.detail->currentIndex(), 0);
    network.createDetail();
    QStringList tabs;
    for (int i = 0; i < network.detail->count(); ++i)
        tabs << network.detail->tabText(i);
    QCOMPARE(tabs, (QStringList{"&Manage Network", "i&fconfig", "netstat -&sn", "netstat -&inb", "s&ockstat -4"}));
    QCOMPARE(network.detail->currentIndex(), 0);
    delete proxies.detail;
    delete monitored.detail;
    delete network.detail;
}

void TestPollParser::rowFormats()
{
    struct Case
    {
        RowDescriptor *rows;
        QString line;
        QStringList cells;
    };
    std::unique_ptr<RowDescriptor> netstat(TIRUVONetwork::netstatInDescriptor(nullptr));
    std::unique_ptr<RowDescriptor> sockstat(TIRUVONetwork::sockstat4Descriptor(nullptr));
    QCOMPARE(netstat->viewName(), QStringLiteral("netstatIn"));
    QCOMPARE(sockstat->rowType(), QStringLiteral("sockstat4"));
    QCOMPARE(netstat->columnSortType(2), 2);
    QCOMPARE(sockstat->columnSortType(2), 0);
    QCOMPARE(sockstat->columnLongName(4).count('\n'), 2);
    const Case cases[] = {
        {netstat.get(), "em0    1500 <Link#1>      52:54:00:12:34:56    12345     0     0    9876543    23456     0    8765432     0",
         {"em0", "1500", "<Link#1>", "52:54:00:12:34:56", "12345", "0", "0", "9876543", "23456", "0", "8765432", "0"}},
        {netstat.get(), "lo0   16384 <Link#3>                              88     0     0       8800       88     0       8800     0",
         {"lo0", "16384", "<Link#3>", "", "88", "0", "0", "8800", "88", "0", "8800", "0"}},
        {sockstat.get(), "root     sshd       1040  4  tcp4   *:22                  *:*",
         {"root", "sshd", "1040", "4", "tcp4", "*:22", "*:*"}},
        {sockstat.get(), "root     kernel     0        udp4   *:514                 *:*",
         {"root", "kernel", "0", "", "udp4", "*:514", "*:*"}},
        // A line neither table reads says so, whole, in the first column.
        {netstat.get(), "em0: link state changed", {"Line not understood: em0: link state changed", "", "", "", "", "",
                                                    "", "", "", "", "", ""}},
        {sockstat.get(), "? ? ?", {"Line not understood: ? ? ?", "", "", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<RowParser> parser(c.rows->createRowParser());
        QStringList cells;
        // The parser is given a bare pointer to the text, so the bytes are held in a variable that
        // lives until the last cell was read.
        const QByteArray line = c.line.toLatin1();
        parser->setLine(line.constData(), 0);
        for (int i = 0; i < c.rows->columnCount(); ++i)
            cells << parser->columnText(i, Qt::DisplayRole);
        QCOMPARE(cells, c.cells);
    }
}

// Follows the cluster root from its start, with only the connected system, through a list of
// slaves, a shorter list, a failed one and the deletion of an item.
void TestPollParser::clusterRoot()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN", "CAPA HAS_ZIDUR_VUZUV"});
    TIRUVORoot root(nullptr, nullptr);
    QCOMPARE(root.data(0, Qt::DisplayRole).toString(), QStringLiteral("Velkor"));
    QCOMPARE(root.commandTarget(), QStringLiteral("root"));
    auto *task = qobject_cast<SSHTaskEnBlock *>(root.pollTask.data());
    QVERIFY(task);
    QCOMPARE(task->commands,
             (QStringList{"service zidur status", BoundedRead::command("/etc/.velkor-apply.conf",
                                                                        BoundedRead::stateBound(), BoundedRead::Text)}));
    TIRUVOSystem *master = root.systemByName(QString());
    QVERIFY(master);
    QCOMPARE(root.systemItems(true), QList<TIRUVOSystem *>{master});

    fill(task, {{0,
                 {"Connected to slave fw2 (since 10:00)", "Not connected to slave fw3", "Not connected to slave fw4 x",
                  "Connected to slave fw5", "Connected to slave  (odd)", "Connected to slave ../x/y z",
                  "Nothing here"}},
                {0, {"SYSTEM_NAME=fw1", "CONFIG_SYNC=\"fw2 fw4\"", ""}}});
    root.refreshSysList({}, 0);
    // The master and three slaves. fw3 and fw4 count though they are not connected; the
    // "Connected" line of fw5 has no text after the name and is not accepted, and neither are the
    // empty name and the one with slashes.
    QCOMPARE(root.childCount(), 4);
    QVERIFY(root.systemByName("fw2") && root.systemByName("fw3") && root.systemByName("fw4"));
    QVERIFY(!root.systemByName("fw5"));
    QVERIFY(!root.systemByName("../x/y"));
    QCOMPARE(root.systemByName("fw3")->systemName, QStringLiteral("fw3"));
    // With false, only the master and the systems named in CONFIG_SYNC are returned, so fw3 is
    // left out. The order of the slaves is not fixed, hence the comparison as sets.
    const QList<TIRUVOSystem *> synchronised = root.systemItems(false);
    QCOMPARE(synchronised.size(), 3);
    QCOMPARE(synchronised.first(), master);
    QCOMPARE(QSet<TIRUVOSystem *>(synchronised.begin() + 1, synchronised.end()),
             (QSet<TIRUVOSystem *>{root.systemByName("fw2"), root.systemByName("fw4")}));
    QCOMPARE(root.systemItems(true).size(), 4);
    QCOMPARE(root.systemItems(true).first(), master);
    QVERIFY(root.pollTimer->isActive());

    // Again with the same slaves: nothing new; a failed list keeps the items; an empty sync
    // list leaves only the master.
    fill(task, {{0, {"Connected to slave fw2 (since 10:00)"}}, {0, {""}}});
    root.refreshSysList({}, 0);
    QCOMPARE(root.childCount(), 4);
    // Splitting an empty text gives a list with one empty name, not an empty list.
    QCOMPARE(root.slaveNames, QStringList{""});
    QCOMPARE(root.systemItems(false), QList<TIRUVOSystem *>{master});
    fill(task, {{1, {}}, {1, {}}});
    root.refreshSysList({}, 0);
    QCOMPARE(root.childCount(), 4);
    QCOMPARE(root.slaveNames, QStringList{""});
    QVERIFY(!root.systemByName("unknown"));
    // Asking for "unknown" just before must not have added an entry.
    QCOMPARE(root.systemsByName.size(), 4);

    // A slave item that goes is never handed out again.
    TIRUVOSystem *gone = root.systemByName("fw3");
    gone->removeFromParent();
    delete gone;
    // The lookup has to give null here, not a pointer to the deleted item.
    QVERIFY(!root.systemByName("fw3"));
    QCOMPARE(root.systemItems(true).size(), 3);
}

// Not a timed test: the figure is printed.
void TestPollParser::benchmark()
{
    useCapabilities({"CAPA SHOWAPP_COLUMN TAGS", "CAPA SHOWAPP_COLUMN STAT"});
    Outputs outputs = tenOutputs();
    QStringList apps, procs, ifaces;
    for (int i = 0; i < 200; ++i) {
        const QString type = i % 3 == 0 ? "proxy" : i % 3 == 1 ? "system" : "networking";
        const QString prog = i % 3 == 0 ? "http-proxy" : i % 3 == 1 ? "cron" : "dhcpd";
        // For i = 1 this gives "1 c1 cron system - a:b OK". The process line made from the same i
        // names c1 too, so the process list adds no items, and 200 components and 50 interfaces
        // make the 250 checked below.
        apps << QStringLiteral("%1 c%1 %2 %3 - a:b OK").arg(i).arg(prog, type);
        procs << QStringLiteral("  %1 root 0.0 0:01.00 c%2: parent: ready (%3)").arg(1000 + i).arg(i).arg(prog);
    }
    for (int i = 0; i < 50; ++i) {
        apps << QStringLiteral("%1 if%1 interface networking em%1 - OK").arg(300 + i);
        ifaces << QStringLiteral("em%1: flags=8843<UP,BROADCAST,RUNNING,SIMPLEX,MULTICAST> metric 0 mtu 1500").arg(i)
               << "\tinet 192.0.2.1 netmask 0xffffff00" << "\tstatus: active";
    }
    outputs[2].second = apps;
    outputs[3].second = procs;
    outputs[4].second = ifaces;
    TIRUVOSystem system(nullptr, nullptr, QString());
    feed(&system, outputs); // the items are made once
    QCOMPARE(system.components.size(), 250);
    QList<qint64> rounds;
    for (int round = 0; round < 21; ++round) {
        // Filled before the clock starts, so that only the parsing is measured.
        fill(system.blockPollTask, outputs);
        QElapsedTimer clock;
        clock.start();
        system.refreshTaskOutputNew({}, 0);
        rounds << clock.nsecsElapsed();
    }
    std::sort(rounds.begin(), rounds.end());
    // With 21 rounds, index 10 of the sorted times is the exact median, which one slow round
    // hardly moves.
    qInfo("parsing one poll of 200 components and 50 interfaces: median %.3f ms over %d rounds",
          double(rounds.at(rounds.size() / 2)) / 1e6, int(rounds.size()));
}

// The application object made here is needed by the pixmaps and the tab widgets that the tests
// create.
QTEST_MAIN(TestPollParser)
#include "test_pollparser.moc"
