// The component items' detail tabs without a connection: which pages each item gets (labels
// and commands), the tab widgets they build, the row formats of their tables, the interface
// item's carrier, CARP and bridge marks, the routing and sysctl states and the anti-virus
// bases' times.
#include "gui/admin/adminresources.h"
#include "gui/admin/detailpages.h"
#include "gui/admin/kavbases.h"
#include "gui/admin/neighbourwindows.h"
#include "gui/admin/tabwindows.h"
#include "gui/admin/tiruvocomponents.h"
#include "gui/admin/tiruvosystem.h"
#include "gui/kit/rowdescriptor.h"
#include "gui/lists/rowparser.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/shellquote.h"
#include "gui/transport/sshtask.h"
#include "tests/admin/capabilities.h"

#include <QBrush>
#include <QProcess>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Checks the page plans as plain text and then the widgets built from them. The plan functions
// return lists of DetailPage, describe() flattens each page to one string, and the data-driven
// tests compare those strings with literal tables. Other tests make items through a TIRUVOSystem
// that has no window, call createDetail() and compare the tab labels with the same plans. Plans
// depend on the announced capabilities, so useCapabilities() has to run before a plan is asked for
// or an item builds its tabs. Item states, marks and tool tips are checked by changing the
// system's fields directly and asking the item again.
QStringList capabilityLines(const QStringList &names)
{
    QStringList lines;
    for (const QString &name : names)
        lines << "CAPA " + name;
    return lines;
}

// "label: what the page runs or shows" for every page, the control panel as its label alone.
QStringList describe(const QList<DetailPage> &pages)
{
    QStringList rows;
    for (const DetailPage &p : pages) {
        // A page without a command is described by its subject, such as the instance name of a
        // process list. Otherwise BoundedRead::shown() gives the text to compare.
        QString what = p.command.isEmpty() ? p.subject : BoundedRead::shown(p.command);
        // tail counts lines from 1, so the number is one more than the lines left out: a skipLines
        // of 1 reads as "tail -n +2".
        if (p.kind == DetailPage::FileTable)
            what = BoundedRead::shownCommand(p.command) + " | tail -n +" + QString::number(p.skipLines + 1);
        // Graph pages add their family numbers in plan order, so "vc" with the families 5 and 7
        // becomes "vc [5,7]", and a changed order fails the comparison.
        if (p.kind == DetailPage::Graphs) {
            QStringList families;
            for (int f : p.families)
                families << QString::number(f);
            what = p.subject + " [" + families.join(',') + "]";
        }
        // A page with neither command nor subject leaves only its label, without the colon. The
        // expected "&Manage ..." entries rely on this.
        rows << (what.isEmpty() ? p.label : p.label + ": " + what);
    }
    return rows;
}

// A null detail gives an empty list, so an item that built no tabs fails the label comparison
// instead of crashing the test.
QStringList tabLabels(QTabWidget *detail)
{
    QStringList labels;
    for (int i = 0; detail && i < detail->count(); ++i)
        labels << detail->tabText(i);
    return labels;
}

// Gives only the labels, in plan order, so that a plan can be compared directly with what
// tabLabels() reads from the widget.
QStringList labels(const QList<DetailPage> &pages)
{
    QStringList list;
    for (const DetailPage &p : pages)
        list << p.label;
    return list;
}

// Runs one line of command output through the table's own parser and returns the display text of
// each column. A line the format rejects still gives one entry per column, each of them empty.
QStringList cells(RowDescriptor *rows, const QString &line)
{
    std::unique_ptr<RowParser> parser(rows->createRowParser());
    // The parser is given a bare pointer into this array, so the array is a named local that lives
    // until the last columnText() call. A temporary would be gone after setLine().
    const QByteArray bytes = line.toUtf8();
    parser->setLine(bytes.constData(), 0);
    QStringList list;
    for (int c = 0; c < rows->columnCount(); ++c)
        list << parser->columnText(c, Qt::DisplayRole);
    return list;
}

// These key lists stand word for word in the expected monitor commands, so adding, dropping or
// reordering a key in the pages' code has to be repeated here.
const QString hostmonKeys = "name,entity,group,target_ip,err_tot,sent_tot,rtt_tot,age1,rtt1,period,errp,sentp,rttp";
const QString doderozKeys =
    "name,vcname,host_prio,host_state,host_ready,host_sensors,peer_prio,peer_state,peer_ready,last_hello";

} // namespace

// Qt Test runs the private slots in the order declared and feeds each test from the slot of the
// same name ending in _data. The tests that build pages or read states set the capabilities
// themselves, so they do not depend on what an earlier test left set.
class TestDetailTabs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the resources are set up before any check
    // that an icon or a ":/res/" overlay gives a real pixmap.
    void initTestCase() { initAdminResources(); }
    void applicationTabs_data();
    void applicationTabs();
    void specialisedTabs_data();
    void specialisedTabs();
    void detailWidgetsFollowThePages();
    void namesEnterCommandsAsWords();
    void headingStaysMarkup();
    void rowFormats();
    void interfaceMarks_data();
    void interfaceMarks();
    void interfaceDeviceChange();
    void interfaceState();
    void routingAndSysctlStates();
    void basesTimeTextEdges();
    void antiVirusItem();
};

// Each row gives program, name, type, the capabilities without their "CAPA " prefix, and the
// described pages in tab order. The values must be streamed in the order of the columns added
// here, with the same types.
void TestDetailTabs::applicationTabs_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QStringList>("pages");

    const QString cfg = "&Cfg: ";
    // Without the monitor capabilities both monitor tabs are missing, while the process list,
    // graphs, cluster status and configuration stay.
    QTest::newRow("doderoz, no monitor capabilities")
        << "doderoz" << "vc" << "system" << QStringList{}
        << QStringList{"&Manage vc", "&Process List: vc", "&Cluster graphs: vc [5,7]", "&Virtual Cluster Status",
                       "&Cfg: /usr/local/velkor/etc/doderoz.cfg"};
    // The capabilities put the two monitors straight after the control panel. The type is not
    // "system" here, yet the process list stays, so doderoz gets it by program. The name enters
    // each command twice, as the argument of uvo and as the fgrep pattern, and "-e" keeps a name
    // with a leading dash from being read as an option.
    QTest::newRow("doderoz, both monitors")
        << "doderoz" << "vc" << "networking" << QStringList{"MONITOR_HOSTMON", "MONITOR_DODEROZ"}
        << QStringList{"&Manage vc",
                       "&Host Monitor: uvo monitor -R hostmon -c " + hostmonKeys + " 'vc' 2>/dev/null | fgrep -e 'vc'",
                       "&Cluster peers monitor: uvo monitor -R doderoz -c " + doderozKeys +
                           " 'vc' 2>/dev/null | fgrep -e 'vc'",
                       "&Process List: vc", "&Cluster graphs: vc [5,7]", "&Virtual Cluster Status",
                       "&Cfg: /usr/local/velkor/etc/doderoz.cfg"};
    // Only MONITOR_HOSTMON matters to atrmon: the capability for the other monitor adds nothing,
    // and the type "proxy" brings no process list.
    QTest::newRow("atrmon without the host monitor") << "atrmon" << "ping" << "proxy" << QStringList{"MONITOR_DODEROZ"}
                                                     << QStringList{"&Manage ping"};
    // Two things differ from the row before: the capability adds the host monitor and the type
    // "system" adds the process list.
    QTest::newRow("atrmon with it, a system one")
        << "atrmon" << "ping" << "system" << QStringList{"MONITOR_HOSTMON"}
        << QStringList{"&Manage ping",
                       "&Host Monitor: uvo monitor -R hostmon -c " + hostmonKeys + " 'ping' 2>/dev/null | fgrep -e 'ping'",
                       "&Process List: ping"};
    // The six tabs are those beside the control panel. The two top queue tabs run the same qshape
    // command on the instance's own directory and differ only in "-s", which counts by sender
    // instead of recipient.
    QTest::newRow("postfix: six tabs")
        << "postfix" << "mail" << "mail" << QStringList{}
        << QStringList{"&Manage mail", "&Process List: mail", "&Mail queue: mail",
                       "Top queue &Sender: qshape -c '/usr/local/velkor/etc/postfix.mail' -s deferred",
                       "Top queue &Recipient: qshape -c '/usr/local/velkor/etc/postfix.mail' deferred",
                       "&Graphs: mail [3]", cfg + "/usr/local/velkor/etc/postfix.mail/main.cf"};
    // The process list comes with the program although the type is "networking". The instance name
    // is part of the file name: "ssh1" gives sshd_ssh1_config.
    QTest::newRow("sshd") << "sshd" << "ssh1" << "networking" << QStringList{}
                          << QStringList{"&Manage ssh1", "&Process List: ssh1", cfg + "/etc/ssh/sshd_ssh1_config"};
    // The log pattern lets no "[" come before the name, so the name must stand right before the
    // line's first bracket. "Dec 16 fw1 rw[12]: up" matches, while "Dec 16 fw1 cron[5]: rw[1]"
    // does not, because the match cannot pass the bracket after cron.
    QTest::newRow("openvpn, system")
        << "openvpn" << "rw" << "system" << QStringList{}
        << QStringList{"&Manage rw", "&Process List: rw", "&Connected clients: rw",
                       "&Log: tail -f -n 10 '/var/log/messages' | grep --line-buffered -e '^[^[]*rw\\['",
                       cfg + "/usr/local/etc/openvpn.rw/openvpn.conf"};
    // For openvpn the type decides everything: outside "system" only the control panel is left.
    // The pair of named rows below checks the same rule.
    QTest::newRow("openvpn, not system") << "openvpn" << "rw" << "networking" << QStringList{}
                                         << QStringList{"&Manage rw"};
    QTest::newRow("named, system") << "named" << "dns" << "system" << QStringList{}
                                   << QStringList{"&Manage dns", "&Process List: dns", cfg + "/etc/namedb.dns/named.conf"};
    QTest::newRow("named, not system") << "named" << "dns" << "dns" << QStringList{} << QStringList{"&Manage dns"};
    // The status command takes the program, not the instance: the name is "cl", but the service
    // asked is 'zidur'.
    QTest::newRow("zidur") << "zidur" << "cl" << "networking" << QStringList{}
                           << QStringList{"&Manage cl", "&Status: service 'zidur' onestatus"};
    QTest::newRow("vuzuv, system") << "vuzuv" << "vz" << "system" << QStringList{}
                                   << QStringList{"&Manage vz", "&Process List: vz",
                                                  "&Status: service 'vuzuv' onestatus"};
    // The name picks the client, birdc for "bird4" and birdc6 for "bird6", and also the
    // configuration file. Each command first echoes itself in bold as a heading, the line that
    // headingStaysMarkup expects to keep its tags.
    QTest::newRow("router bird4")
        << "router" << "bird4" << "networking" << QStringList{}
        << QStringList{"&Manage bird4",
                       "OSPF Protocol &Info: echo \"<b>birdc show ospf</b>\"; echo ; birdc show ospf",
                       "OSPF &Network State: echo \"<b>birdc show ospf state all</b>\"; echo ; birdc show ospf state all",
                       "&Routing table: echo \"<b>birdc show route all</b>\"; echo ; birdc show route all",
                       cfg + "/usr/local/velkor/etc/router.bird4.conf"};
    QTest::newRow("router bird6, system")
        << "router" << "bird6" << "system" << QStringList{}
        << QStringList{"&Manage bird6", "&Process List: bird6",
                       "OSPF Protocol &Info: echo \"<b>birdc6 show ospf</b>\"; echo ; birdc6 show ospf",
                       "OSPF &Network State: echo \"<b>birdc6 show ospf state all</b>\"; echo ; birdc6 show ospf "
                       "state all",
                       "&Routing table: echo \"<b>birdc6 show route all</b>\"; echo ; birdc6 show route all",
                       cfg + "/usr/local/velkor/etc/router.bird6.conf"};
    // Only the two known names get routing tabs. Any other router name keeps the plain control
    // panel, so no command is made up for a client that may not exist.
    QTest::newRow("router of another name") << "router" << "bird5" << "networking" << QStringList{}
                                            << QStringList{"&Manage bird5"};
    QTest::newRow("ntpd, system")
        << "ntpd" << "ntp" << "system" << QStringList{}
        << QStringList{"&Manage ntp", "&Process List: ntp",
                       "&Status: ntpq -n -c lopeers -c lpassociations -c peers -c sysinfo -c sysstats",
                       cfg + "/etc/ntp.conf"};
    QTest::newRow("racoon") << "racoon" << "ike" << "networking" << QStringList{}
                            << QStringList{"&Manage ike", cfg + "/usr/local/velkor/etc/racoon/racoon.conf"};
    QTest::newRow("snmpd, system") << "snmpd" << "snmp" << "system" << QStringList{}
                                   << QStringList{"&Manage snmp", "&Process List: snmp",
                                                  cfg + "/usr/local/velkor/etc/snmpd.conf"};
    // The leases command tests for the script first, so on an appliance without it the tab runs
    // nothing instead of showing a shell error.
    QTest::newRow("dhcpd")
        << "dhcpd" << "dhcp" << "networking" << QStringList{}
        << QStringList{"&Manage dhcp", cfg + "/usr/local/velkor/etc/dhcpd.conf",
                       "DHCPD &Leases: [ -e /usr/local/velkor/bin/dhcpd-lease-list.sh ] && "
                       "/usr/local/velkor/bin/dhcpd-lease-list.sh"};
    // A program without tabs of its own follows the general rule shown by this row and the next:
    // "system" adds a process list and another type adds nothing.
    QTest::newRow("another system program") << "cron" << "cron" << "system" << QStringList{}
                                            << QStringList{"&Manage cron", "&Process List: cron"};
    QTest::newRow("anything else") << "cron" << "cron" << "networking" << QStringList{} << QStringList{"&Manage cron"};
    // A name of "-" stands for no name, so the label falls back to the type and reads "&Manage
    // proxy" instead of "&Manage -".
    QTest::newRow("no name: the type") << "http-proxy" << "-" << "proxy" << QStringList{}
                                       << QStringList{"&Manage proxy"};
}

void TestDetailTabs::applicationTabs()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QStringList, capabilities);
    QFETCH(QStringList, pages);
    // Must come before the plan is made, because applicationPages() chooses its pages by the
    // capabilities in force at that moment.
    useCapabilities(capabilityLines(capabilities));
    QCOMPARE(describe(applicationPages(name, program, type)), pages);

    // The item builds exactly those tabs, its control panel current.
    TIRUVOApplication item(nullptr, QString(), name, program, type, QString());
    item.createDetail();
    QVERIFY(item.detail);
    // The test takes over the tab widget, so it is freed even when a later check returns early.
    // Being declared after the item, it is also destroyed before it.
    std::unique_ptr<QTabWidget> owned(item.detail);
    // The plan was compared with the literal table above, so matching its labels here ties the
    // real widgets to the same table.
    QCOMPARE(tabLabels(item.detail), labels(applicationPages(name, program, type)));
    QCOMPARE(item.detail->currentIndex(), 0);
    // The current index alone would not show which page stands first, so the first tab is also
    // compared by identity with the item's control panel.
    QVERIFY(item.controlPanel);
    QCOMPARE(item.detail->widget(0), static_cast<QWidget *>(item.controlPanel.data()));
}

// The column "item" names the plan function that specialisedTabs() calls. "program" is passed on
// only for proxies and interfaces, and for an interface it holds the device name.
void TestDetailTabs::specialisedTabs_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QStringList>("pages");

    // The pages both packet filter rows share. Keeping them in one list makes plain that
    // GREP_STATS changes only what follows.
    const QStringList pfctl{
        "&Process List: pf",
        "&all: echo \"pfctl -s all:\"; pfctl -s all",
        "&rules: echo \"pfctl -s rules:\"; pfctl -s rules",
        "&nat: echo \"pfctl -s nat:\"; pfctl -s nat",
        "&state: echo \"pfctl -s state:\"; pfctl -s state",
        "&queue: echo \"pfctl -v -s queue:\"; pfctl -v -s queue",
        "&tables: echo \"TABLES LIST:\"; pfctl -s Tables; echo ;echo \"DETAILS FOR TABLES:\"; pfctl -sT | while read "
        "X ; do echo \"$X\" ; pfctl -t \"$X\" -T show ; done",
        "AF auto-blocklist: uvo af blacklist show 2>/dev/null",
        "AF ids-agent caught: uvo af SRCT show 2>/dev/null",
        "AF honeypot caught: uvo af HPOT show 2>/dev/null",
        "AF watchdog caught: uvo af SSHD show 2>/dev/null",
        "AF AD blocklist: cat '/data/var/db/af/threats/QRT_Velkor_Rules.csv' | tail -n +2",
        "AF AD caught src: uvo af ADSB show 2>/dev/null",
        "AF AD caught dst: uvo af ADDB show 2>/dev/null"};
    QTest::newRow("packet filter without GREP_STATS")
        << "pf" << "pf-control" << QStringList{}
        << pfctl + QStringList{"&Cfg: /usr/local/velkor/etc/pf.cfg", "&pf.conf: /usr/local/velkor/etc/pf.conf"};
    // The log tab goes in before the two configuration files, not at the end, so the position of
    // those tabs depends on the capability.
    QTest::newRow("packet filter with GREP_STATS")
        << "pf" << "pf-control" << QStringList{"GREP_STATS"}
        << pfctl + QStringList{"&Log: log-ts tail -a 'pf'", "&Cfg: /usr/local/velkor/etc/pf.cfg",
                               "&pf.conf: /usr/local/velkor/etc/pf.conf"};
    // Each capability has its own effect: MONITOR_DIRLST adds the monitor, HAS_OOBCTL adds the OOB
    // tab, and GREP_STATS changes the log command from "uvo showlog -a" to "log-ts tail -a". The
    // log tab itself is there either way, as the next row shows.
    QTest::newRow("http proxy, everything announced")
        << "proxy" << "http-proxy" << QStringList{"MONITOR_DIRLST", "HAS_OOBCTL", "GREP_STATS"}
        << QStringList{"&Process List: http1", "Monit&or: http1", "OOB: http1", "&Graphs: http1 [1]",
                       "&Log: log-ts tail -a 'http1'", "&Cfg: /usr/local/velkor/etc/http1.cfg"};
    QTest::newRow("http proxy, nothing announced")
        << "proxy" << "http-proxy" << QStringList{}
        << QStringList{"&Process List: http1", "&Graphs: http1 [1]", "&Log: uvo showlog -a 'http1'",
                       "&Cfg: /usr/local/velkor/etc/http1.cfg"};
    // HAS_OOBCTL is announced here, so the missing tab is due to the program and not to the
    // capability.
    QTest::newRow("another proxy never gets OOB")
        << "proxy" << "ftp-proxy" << QStringList{"HAS_OOBCTL"}
        << QStringList{"&Process List: http1", "&Graphs: http1 [1]", "&Log: uvo showlog -a 'http1'",
                       "&Cfg: /usr/local/velkor/etc/http1.cfg"};
    // The program atrmon adds family 7 to the proxy's own family 1 on the same graphs tab, without
    // a tab of its own.
    QTest::newRow("atrmon proxy: hostmon graphs too")
        << "proxy" << "atrmon" << QStringList{}
        << QStringList{"&Process List: http1", "&Graphs: http1 [1,7]", "&Log: uvo showlog -a 'http1'",
                       "&Cfg: /usr/local/velkor/etc/http1.cfg"};
    QTest::newRow("interface")
        << "interface" << "em0" << QStringList{}
        << QStringList{"&ifconfig: ifconfig 'em0'", "netstat -&inb: netstat -nb -I 'em0' | tail -n +2",
                       "&Graphs: em0 [2]"};
    // A device of a single blank counts as no device. Otherwise the tabs would run ifconfig and
    // netstat on a blank name.
    QTest::newRow("interface without a device") << "interface" << " " << QStringList{} << QStringList{};
    QTest::newRow("routing") << "routing" << "" << QStringList{}
                             << QStringList{"&netstat -rn: netstat -rn -f inet"};
    // The grep keeps lines that begin with a dotted name and a colon, such as "kern.ostype:
    // FreeBSD". Further lines of a multi-line value seldom have that form and would otherwise turn
    // into rows with a false name.
    QTest::newRow("sysctl") << "sysctl" << "" << QStringList{}
                            << QStringList{"&sysctl -a: sysctl -a | grep '^[a-z0-9_-]\\+\\.[^:[:blank:]]\\+:'",
                                           "/etc/sysctl.&conf: /etc/sysctl.conf"};
    // "-n 0" starts the follow at the end of the log, so the tab shows only alerts written after
    // it opened.
    QTest::newRow("ids") << "ids" << "" << QStringList{} << QStringList{"&Alerts: tail -f -n 0 '/var/log/velkor-ids-alert'"};
}

void TestDetailTabs::specialisedTabs()
{
    QFETCH(QString, item);
    QFETCH(QString, program);
    QFETCH(QStringList, capabilities);
    QFETCH(QStringList, pages);
    useCapabilities(capabilityLines(capabilities));
    QList<DetailPage> plan;
    // Picks the plan by the row's item text. Whatever is not named here ends in idsPages(), so a
    // new kind of item in the table needs its own branch.
    if (item == "pf")
        plan = packetFilterPages("pf");
    else if (item == "proxy")
        plan = proxyPages("http1", program);
    else if (item == "interface")
        plan = interfacePages(program);
    else if (item == "routing")
        plan = routingPages();
    else if (item == "sysctl")
        plan = sysctlPages();
    else
        plan = idsPages();
    QCOMPARE(describe(plan), pages);
}

// Each specialised item puts its pages after the application's, the control panel current.
void TestDetailTabs::detailWidgetsFollowThePages()
{
    // One set of capabilities covers both sides: the plans stored in the cases below and the tabs
    // the items build later. Changing it between the two would make them disagree.
    useCapabilities({"CAPA GREP_STATS", "CAPA MONITOR_DIRLST", "CAPA HAS_OOBCTL"});
    TIRUVOSystem system(nullptr, nullptr, QString());
    system.createComponent("pf", "pf-control", "networking", "");
    system.createComponent("http1", "http-proxy", "proxy", "");
    system.createComponent("em0", "interface", "networking", "em0");
    // An interface with an empty device, which must end up with the application's pages alone. Its
    // case below has an empty list.
    system.createComponent("em9", "interface", "networking", "");
    system.createComponent("rt", "routing", "networking", "");
    system.createComponent("kern", "sysctl", "system", "");
    system.createComponent("ids", "ips", "system", "");
    system.createComponent("kav", "kavhttpd", "system", "");
    // The list holds only the pages the item adds itself. The application's pages are worked out
    // in the loop from the item's own name, program and type.
    struct Case
    {
        const char *name;
        QList<DetailPage> own;
    };
    const Case cases[] = {{"pf", packetFilterPages("pf")},      {"http1", proxyPages("http1", "http-proxy")},
                          {"em0", interfacePages("em0")},       {"em9", {}},
                          {"rt", routingPages()},               {"kern", sysctlPages()},
                          {"ids", idsPages()},                  {"kav", {}}};
    for (const Case &c : cases) {
        TIRUVOApplication *item = system.components.value(c.name);
        QVERIFY2(item, c.name);
        item->createDetail();
        // Frees this item's tab widget at the end of each pass, and also when one of the checks
        // returns early.
        std::unique_ptr<QTabWidget> owned(item->detail);
        QStringList expected = labels(applicationPages(item->name, item->program, item->type)) + labels(c.own);
        // The bases tab is a widget of its own and not a DetailPage, so no plan lists it and its
        // label is added by hand. The names are wrapped because comparing two plain char pointers
        // would compare addresses.
        if (QLatin1String(c.name) == QLatin1String("kav"))
            expected << "Bases";
        QCOMPARE(tabLabels(item->detail), expected);
        QCOMPARE(item->detail->currentIndex(), 0);
    }
    // Shows that the plan for kavhttpd really ends before "Bases", so the label added in the loop
    // is the item's own work.
    QCOMPARE(labels(applicationPages("kav", "kavhttpd", "system")), (QStringList{"&Manage kav", "&Process List"}));
}

// A name holding a quote, a blank, "$(x)" and pattern characters is one literal word in
// every command it enters, and a literal text inside the grep pattern.
void TestDetailTabs::namesEnterCommandsAsWords()
{
    // These capabilities make the monitor and log-ts commands appear, so more commands that take a
    // name are checked. Without them the count at the end would be lower.
    useCapabilities({"CAPA MONITOR_HOSTMON", "CAPA MONITOR_DODEROZ", "CAPA GREP_STATS"});
    const QString odd = "a'b $(x).*[";
    const QList<DetailPage> pages = applicationPages(odd, "doderoz", "system") + applicationPages(odd, "openvpn", "system")
                                    + applicationPages(odd, "postfix", "system") + packetFilterPages(odd)
                                    + proxyPages(odd, "http-proxy") + proxyPages(odd, "ftp") + interfacePages(odd);
    // Once the quoted words that hold the name are taken out, nothing of it is left.
    const QStringList words{shellQuote(odd), shellQuote("/usr/local/velkor/etc/postfix." + odd)};
    int checked = 0;
    for (const DetailPage &p : pages) {
        // Leaves out the pages that show a file and those whose command does not hold the name,
        // such as process lists and graphs. Only commands with the name in them count as checked.
        if (p.kind == DetailPage::CatFile || !p.command.contains("a'"))
            continue;
        QString rest = BoundedRead::shown(p.command);
        for (const QString &word : words)
            rest.remove(word);
        if (rest.startsWith("tail -f -n 10 '/var/log/messages'")) {
            // The pattern is a literal name: it matches the instance's own lines and nothing else.
            QProcess grep;
            // Only the part after the first pipe is run, since "tail -f" would never end; two
            // printed lines stand in for the log. The name is passed as an argument after "-",
            // which fills $0, so bash expands it as $1 and does not run the "$(x)" inside it.
            grep.start("bash", {"-c", "printf '%s\\n' \"Dec 16 fw1 $1[12]: up\" 'Dec 16 fw1 aXb $(x)..[[1]: no' | " +
                                          BoundedRead::shown(p.command).section(" | ", 1),
                                "-", odd});
            QVERIFY(grep.waitForFinished(60000));
            QCOMPARE(QString::fromUtf8(grep.readAllStandardOutput()), "Dec 16 fw1 " + odd + "[12]: up\n");
        } else {
            // With the quoted words removed, any piece of the name still in the text would be a
            // place where the shell could split or expand it.
            QVERIFY2(!rest.contains("a'") && !rest.contains("$(x)"), qPrintable(p.command));
        }
        ++checked;
    }
    // Keeps the loop from passing because it skipped everything. The ten are two monitors, the
    // openvpn log, two qshape commands, the packet filter log, two proxy logs, and ifconfig and
    // netstat for the interface.
    QCOMPARE(checked, 10);
}

// Only the heading keeps its tags. All other output is escaped, even a line that looks like bold
// markup, so what a command prints cannot format the page. Empty lines and leading tabs come
// through unchanged.
void TestDetailTabs::headingStaysMarkup()
{
    const QStringList shown = DWHeadedCommand::shownLines(
        {"<b>birdc show route all</b>", "", "BIRD 2.0.8 ready.", "\tBGP.community: <none> & more", "<b>x</b>"},
        "<b>birdc show route all</b>");
    QCOMPARE(shown, (QStringList{"<b>birdc show route all</b>", "", "BIRD 2.0.8 ready.",
                                 "\tBGP.community: &lt;none&gt; &amp; more", "&lt;b&gt;x&lt;/b&gt;"}));
}

void TestDetailTabs::rowFormats()
{
    struct Case
    {
        // The key picks the row format. The line is one raw line of output, and cells and columns
        // are what the table should show for it.
        QString key;
        QString line;
        QStringList cells;
        QStringList columns;
    };
    const QStringList seen{"IP", "Count", "Last seen"};
    const QList<Case> cases{
        {"autoblocklist", "198.51.100.1", {"198.51.100.1"}, {"IP"}},
        {"idsagent-caught", "203.0.113.5 SRCT 7 2026-12-16 08:59:00", {"203.0.113.5", "7", "2026-12-16 08:59:00"}, seen},
        {"honeypot-caught", "203.0.113.6 HPOT 1 2026-12-16 09:01:00", {"203.0.113.6", "1", "2026-12-16 09:01:00"}, seen},
        {"watchdog-caught", "203.0.113.9 SSHD 3 2026-12-16 08:30:00 root", {"203.0.113.9", "3", "2026-12-16 08:30:00"},
         seen},
        {"watchdog-caught", "203.0.113.10 SSHD 2 2026-12-16 08:30:00", {"", "", ""}, seen},
        {"ad-blocklist", "in,5,botnet,198.51.100.23", {"198.51.100.23", "5", "in"}, {"IP", "Severity", "Direction"}},
        {"ad-blocklist", "in,5,botnet,too,many", {"", "", ""}, {"IP", "Severity", "Direction"}},
        {"ad-blocklist", "in,5,bot net,198.51.100.23", {"", "", ""}, {"IP", "Severity", "Direction"}},
        {"ad-src", "203.0.113.5 ADSB 7 2026-12-16 08:59:00", {"203.0.113.5", "7", "2026-12-16 08:59:00"}, seen},
        {"ad-dst", "203.0.113.6 ADDB 1 2026-12-16 09:01:00", {"203.0.113.6", "1", "2026-12-16 09:01:00"}, seen},
    };
    for (const Case &c : cases) {
        std::unique_ptr<RowDescriptor> rows(adaptiveFirewallRows(c.key, nullptr));
        // For these tables the row type equals the view name, and both are built from the key, so
        // two keys with the same columns still have separate names.
        QCOMPARE(rows->viewName(), QString(adaptiveFirewallPrefix) + "-" + c.key);
        QCOMPARE(rows->rowType(), rows->viewName());
        QStringList columns;
        for (int i = 0; i < rows->columnCount(); ++i)
            columns << rows->columnName(i);
        QCOMPARE(columns, c.columns);
        QCOMPARE(rows->columnSortType(0), 2);
        QVERIFY2(cells(rows.get(), c.line) == c.cells, qPrintable(c.key + ": " + cells(rows.get(), c.line).join('|')));
    }
    std::unique_ptr<RowDescriptor> caught(adaptiveFirewallRows("ad-src", nullptr));
    QCOMPARE(caught->columnLongName(1), QString("Number of times this IP address was blocked"));
    std::unique_ptr<RowDescriptor> ids(adaptiveFirewallRows("idsagent-caught", nullptr));
    QCOMPARE(ids->columnLongName(2), QString("The last time this IP address was seen"));
    QCOMPARE(ids->columnSortType(1), 0);

    // Here the view name and the row type differ, so they are checked apart. The line is split at
    // the first colon only: "kern.version: FreeBSD 13.2: x" keeps "FreeBSD 13.2: x" as its value,
    // and a name with nothing after the colon gives an empty value, not a rejected line.
    std::unique_ptr<RowDescriptor> sysctl(sysctlRows(nullptr));
    QCOMPARE(sysctl->viewName(), QString("sysctlAllValues"));
    QCOMPARE(sysctl->rowType(), QString("sysctlAll"));
    QCOMPARE(cells(sysctl.get(), "kern.ostype: FreeBSD"), (QStringList{"kern.ostype", "FreeBSD"}));
    QCOMPARE(cells(sysctl.get(), "kern.empty:"), (QStringList{"kern.empty", ""}));
    QCOMPARE(cells(sysctl.get(), "kern.version: FreeBSD 13.2: x"), (QStringList{"kern.version", "FreeBSD 13.2: x"}));

    // Runs of blanks count as one separator, so the uneven spacing of netstat's output still gives
    // exactly twelve cells.
    std::unique_ptr<RowDescriptor> netstat(netstatOneInterfaceRows(nullptr));
    QCOMPARE(netstat->viewName(), QString("netstatInOneIface"));
    QCOMPARE(netstat->rowType(), QString("netstatIn"));
    QCOMPARE(netstat->columnCount(), 12);
    QCOMPARE(netstat->columnSortType(2), 2);
    QCOMPARE(cells(netstat.get(), "em0    1500 <Link#1>      52:54:00:12:34:56    12345     0     0    9876543    "
                                  "23456     0    8765432     0"),
             (QStringList{"em0", "1500", "<Link#1>", "52:54:00:12:34:56", "12345", "0", "0", "9876543", "23456", "0",
                          "8765432", "0"}));
}

// Each row pairs raw ifconfig lines with the overlay, the carrier flag and the end of the tool
// tip. Only the end is listed, because the beginning with name and device is the same for all rows
// and is checked in the test.
void TestDetailTabs::interfaceMarks_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("ifconfig");
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<bool>("carrier");
    QTest::addColumn<QString>("toolTipEnd");

    // BACKUP gives yellow. No status line is present, and the carrier then counts as there. Blanks
    // in the CARP text become "&nbsp;" so that it stays on one line.
    QTest::newRow("carp backup") << "carp0"
                                 << QStringList{"carp0: flags=49<UP,LOOPBACK,RUNNING> metric 0 mtu 1500",
                                                "\tinet 192.0.2.10 netmask 0xffffff00", "\tcarp: BACKUP vhid 1 advbase 1"}
                                 << ":/res/overlay_yellow.svg" << true
                                 << "<br>IP: <b>192.0.2.10</b><br/>Carp:&nbsp;<b>BACKUP&nbsp;vhid&nbsp;1&nbsp;advbase&nbsp;1</b>";
    // With two CARP lines MASTER decides, although BACKUP is listed first: the overlay is green
    // and the tool tip ends with the MASTER line. The blank at the end of that line is dropped.
    QTest::newRow("carp master before backup")
        << "carp0" << QStringList{"carp0: flags=49<UP> mtu 1500", "\tcarp: BACKUP vhid 2 ", "\tcarp: MASTER vhid 1 "}
        << ":/res/overlay_green.svg" << true << "<br/>Carp:&nbsp;<b>MASTER&nbsp;vhid&nbsp;1</b>";
    QTest::newRow("carp init") << "carp1" << QStringList{"carp1: flags=0<> mtu 1500", "\tcarp: INIT vhid 3 "}
                               << ":/res/overlay_red.svg" << true << "<br/>Carp:&nbsp;<b>INIT&nbsp;vhid&nbsp;3</b>";
    // A CARP device without a CARP line gets no overlay, even with no carrier. The carrier flag
    // and the tool tip still report the cable, so the crossed overlay is left to plain devices.
    QTest::newRow("carp without a state, no carrier")
        << "carp2" << QStringList{"carp2: flags=0<> mtu 1500", "\tstatus: no carrier"} << "" << false
        << "<br>Network cable:<span style='color:#ff0000'> <b>unplugged</b></span>";
    // A bridge with members is green. The tool tip ends with the last member, em4, cut off before
    // its flags.
    QTest::newRow("bridge with three members")
        << "bridge0"
        << QStringList{"bridge0: flags=8843<UP,RUNNING> mtu 1500", "\tether 02:00:00:00:00:01", "\tmember: em2 flags=3<LEARNING>",
                       "\tmember: em3 flags=3<LEARNING>", "\tmember: em4 flags=3<LEARNING>"}
        << ":/res/overlay_green.svg" << true
        << "<br>Ether: <b>02:00:00:00:00:01</b><br/>Bridge:&nbsp;<b>member:&nbsp;em4</b>";
    // A bridge without members is yellow, and its tool tip stops after the device because there is
    // no address or member to add.
    QTest::newRow("bridge without members") << "bridge1" << QStringList{"bridge1: flags=8802<BROADCAST> mtu 1500"}
                                            << ":/res/overlay_yellow.svg" << true << "<b>bridge1</b>";
    // The cable text comes before the ether address although ifconfig prints the status last, so
    // the order of the tool tip does not follow the input.
    QTest::newRow("plain, no carrier")
        << "em1" << QStringList{"em1: flags=8802<BROADCAST,SIMPLEX,MULTICAST> metric 0 mtu 1500", "\tether 52:54:00:12:34:57",
                                "\tstatus: no carrier"}
        << ":/res/crossoverlay.svg" << false
        << "<br>Network cable:<span style='color:#ff0000'> <b>unplugged</b></span><br>Ether: <b>52:54:00:12:34:57</b>";
    QTest::newRow("plain, active")
        << "em0" << QStringList{"em0: flags=8843<UP,RUNNING> mtu 1500", "\tinet6 fe80::1%em0 prefixlen 64", "\tstatus: active"}
        << "" << true << "<br>IPv6: <b>fe80::1%em0</b>";
    // Text from ifconfig lands in a rich-text tool tip, so "<i>" has to appear as characters and
    // not as formatting.
    QTest::newRow("appliance text is escaped")
        << "em7" << QStringList{"em7: flags=8843<UP> mtu 1500", "\tinet <i>x</i> netmask 0"} << "" << true
        << "<br>IP: <b>&lt;i&gt;x&lt;/i&gt;</b>";
}

void TestDetailTabs::interfaceMarks()
{
    QFETCH(QString, device);
    QFETCH(QStringList, ifconfig);
    QFETCH(QString, overlay);
    QFETCH(bool, carrier);
    QFETCH(QString, toolTipEnd);
    useCapabilities({});
    TIRUVOSystem system(nullptr, nullptr, QString());
    // The lines are parsed first, so the system already knows the device when the item for it is
    // created.
    system.parseInterfaces(ifconfig);
    system.createComponent("if1", "interface", "networking", device);
    // The cast gives null if createComponent() made some other class for the program "interface",
    // so the check after it also covers that choice.
    auto *item = qobject_cast<TIRUVONetworkInterface *>(system.components.value("if1"));
    QVERIFY(item);
    QCOMPARE(item->isCarp, device.startsWith("carp"));
    QCOMPARE(item->isBridge, device.startsWith("bridge"));
    QCOMPARE(item->overlayFile(), overlay);
    QCOMPARE(item->data(0, TIRUVONetworkInterface::CarrierRole).toBool(), carrier);
    const QString tip = item->data(0, Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith("Interface: <b>if1</b><br>Device: <b>" + device + "</b>"), qPrintable(tip));
    QVERIFY2(tip.endsWith(toolTipEnd), qPrintable(tip));
    // Holds in both directions: the cable warning is there without a carrier and absent with one.
    QCOMPARE(tip.contains("unplugged"), !carrier);
    QVERIFY(!item->icon().isNull());
    // A wrong resource path would still compare equal as text but load nothing, so the overlay is
    // also rendered once.
    if (!overlay.isEmpty())
        QVERIFY(!QIcon(overlay).pixmap(16, 16).isNull());
}

// An interface may have no device, and its device may change while the item lives. Without a
// device the carrier counts as present, so nothing is marked unplugged, and the tool tip holds
// only the name.
void TestDetailTabs::interfaceDeviceChange()
{
    useCapabilities({});
    TIRUVOSystem system(nullptr, nullptr, QString());
    system.createComponent("none", "interface", "networking", "");
    auto *empty = qobject_cast<TIRUVONetworkInterface *>(system.components.value("none"));
    QVERIFY(empty && !empty->isCarp && !empty->isBridge);
    QVERIFY(empty->data(0, TIRUVONetworkInterface::CarrierRole).toBool());
    QCOMPARE(empty->overlayFile(), QString());
    QCOMPARE(empty->data(0, Qt::ToolTipRole).toString(), QString("Interface: <b>none</b>"));
    QVERIFY(interfacePages(empty->parameter).isEmpty());

    system.createComponent("lan", "interface", "networking", "bridge0");
    auto *lan = qobject_cast<TIRUVONetworkInterface *>(system.components.value("lan"));
    QVERIFY(lan->isBridge);
    // setDevice() moves the old device into previousDevice. The angle brackets also show that the
    // new name is escaped in the tool tip while parameter keeps it raw.
    lan->setDevice("em<5>");
    QCOMPARE(lan->parameter, QString("em<5>"));
    QCOMPARE(lan->previousDevice, QString("bridge0"));
    // The flags stay those of the first device; the tool tip names both.
    QVERIFY(lan->isBridge);
    QCOMPARE(lan->data(0, Qt::ToolTipRole).toString(),
             QString("Interface: <b>lan</b><br>Device: <b>em&lt;5&gt;</b><br> <span style='color:#ff0000'>(changed "
                     "from <b>bridge0</b>)</span>"));
    // Setting the same device again is no change. If it counted as one, previousDevice would
    // become "em<5>" and the tool tip would lose the real earlier device.
    lan->setDevice("em<5>");
    QCOMPARE(lan->previousDevice, QString("bridge0"));
    // Only one step back is remembered: after bridge0, em<5> and em6 the previous device is em<5>.
    lan->setDevice("em6");
    QCOMPARE(lan->previousDevice, QString("em<5>"));
}

void TestDetailTabs::interfaceState()
{
    TIRUVOSystem system(nullptr, nullptr, QString());
    // em0 has no status line and so counts as having a carrier. em1 reports none, which is what
    // sets the two apart below.
    system.parseInterfaces({"em0: flags=8843<UP,RUNNING> mtu 1500", "em1: flags=8802<BROADCAST> mtu 1500",
                            "\tstatus: no carrier"});
    system.createComponent("em0", "interface", "networking", "em0");
    system.createComponent("em1", "interface", "networking", "em1");
    TIRUVOApplication *up = system.components.value("em0");
    TIRUVOApplication *down = system.components.value("em1");
    // Running, not in the configuration: 9 from the application state.
    system.running = {"em0", "em1"};
    useCapabilities({});
    // An interface drops the flag for a missing configuration entry and reports its carrier
    // instead. A running one without a carrier has both the running and the not running flag set.
    QCOMPARE(up->state(), int(TIRUVOBase::StateRunning));
    QCOMPARE(down->state(), int(TIRUVOBase::StateRunning | TIRUVOBase::StateNotRunning));
    // The state is worked out at each call, so changing the two lists is enough and the item needs
    // no notice.
    system.running.clear();
    system.configured = {"em1"};
    QCOMPARE(down->state(), int(TIRUVOBase::StateNotRunning));
    // With the state column the application state stands.
    useCapabilities({"CAPA SHOWAPP_COLUMN STAT"});
    system.running = {"em0", "em1"};
    system.configured.clear();
    // em1 still has no carrier, but with the STAT column that no longer counts: the result is the
    // plain application state.
    QCOMPARE(down->state(), int(TIRUVOBase::StateRunning | TIRUVOBase::StateNotInConfiguration));
}

// Routing and sysctl have no process that could stop, so "not running" is turned into running
// while the other flags stay. Each step compares the application's state with the item's own.
void TestDetailTabs::routingAndSysctlStates()
{
    useCapabilities({});
    TIRUVOSystem system(nullptr, nullptr, QString());
    system.createComponent("rt", "routing", "networking", "");
    system.createComponent("kern", "sysctl", "system", "");
    for (const char *name : {"rt", "kern"}) {
        TIRUVOApplication *item = system.components.value(name);
        QVERIFY(item);
        const int running = TIRUVOBase::StateRunning;
        system.running.clear();
        system.configured = {name};
        // The qualified call goes past the virtual override to the application's state, so both
        // values can be seen for the same input.
        QCOMPARE(item->TIRUVOApplication::state(), int(TIRUVOBase::StateNotRunning));
        QCOMPARE(item->state(), running);
        system.running = {name};
        system.configured.clear();
        // 9 is StateRunning, 1, with StateNotInConfiguration, 8. Nothing in it says "not running",
        // so the override leaves it alone.
        QCOMPARE(item->TIRUVOApplication::state(), 9);
        QCOMPARE(item->state(), 9);
        system.running.clear();
        system.configured = {name};
        item->setStateUnknown(true);
        // 6 is StateNotRunning, 2, with the unknown flag, 4. The override swaps the 2 for 1 and
        // keeps the 4, which gives 5.
        QCOMPARE(item->TIRUVOApplication::state(), 6);
        QCOMPARE(item->state(), 5);
        item->setStateUnknown(false);
        system.configured.clear();
        // Neither running nor configured gives no flags at all, and the override reports even that
        // as running.
        QCOMPARE(item->TIRUVOApplication::state(), 0);
        QCOMPARE(item->state(), running);
    }
    TIRUVOApplication *rt = system.components.value("rt");
    TIRUVOApplication *kern = system.components.value("kern");
    // Commands address these items by program and not by instance: the names are "rt" and "kern",
    // yet the targets are routing and sysctl.
    QCOMPARE(rt->commandTarget(), QString("-a routing"));
    QCOMPARE(kern->commandTarget(), QString("-a sysctl"));
    QCOMPARE(rt->data(1, Qt::ToolTipRole).toString(), QString("Routing"));
    QCOMPARE(kern->data(0, Qt::ToolTipRole).toString(), QString("Sysctl"));
    for (TIRUVOApplication *item : {rt, kern, system.components.value("rt")})
        QVERIFY(!item->icon().pixmap(16, 16).isNull());
}

void TestDetailTabs::basesTimeTextEdges()
{
    // A fixed time is passed in place of the clock, so the ages hit the limits to the second.
    const QDateTime now(QDate(2026, 12, 16), QTime(10, 0, 0));
    const auto at = [&now](qint64 age) { return now.addSecs(-age); };
    // Builds the expected date text with the system locale, as the exact form differs between
    // machines.
    const auto shown = [](const QDateTime &t) {
        return QLocale::system().toString(t, QLocale::ShortFormat).replace(' ', "&nbsp;");
    };
    struct Case
    {
        qint64 age;
        QString ageText;
        bool fresh;
    };
    // Both sides of each limit. Exactly 18000 seconds, five hours, is still fresh and 18001 is
    // not. Up to 10800 the age is in minutes, up to 86400 in hours, then in days. Division drops
    // the rest, so 59 seconds are 0 minutes, and a time 300 seconds ahead gives -5 minutes and
    // counts as fresh.
    const Case cases[] = {{18000, "5&nbsp;hour", true},  {18001, "5&nbsp;hour", false},  {10800, "180&nbsp;min", true},
                          {10801, "3&nbsp;hour", true},  {86400, "24&nbsp;hour", false}, {86401, "1&nbsp;day(s)", false},
                          {-300, "-5&nbsp;min", true},   {59, "0&nbsp;min", true}};
    for (const Case &c : cases) {
        const QDateTime time = at(c.age);
        QCOMPARE(basesAge(time, now), c.age);
        QCOMPARE(basesFresh(time, now), c.fresh);
        const QString plain = "<b>" + c.ageText + "&nbsp;ago&nbsp;(" + shown(time) + ")</b>";
        QCOMPARE(basesTimeText(time, false, now), plain);
        // The second argument asks for stale times to be marked. It changes nothing for a fresh
        // one.
        QCOMPARE(basesTimeText(time, true, now), c.fresh ? plain : "<font color='red'>" + plain + "</font>");
    }
    // A missing time has age 0, which by age alone would be fresh, so basesFresh() must test
    // validity as well.
    QCOMPARE(basesAge(QDateTime(), now), 0);
    QVERIFY(!basesFresh(QDateTime(), now));
    QCOMPARE(basesTimeText(QDateTime(), false, now), QString("<b>N/A</b>"));
    QCOMPARE(basesTimeText(QDateTime(), true, now), QString("<font color='red'><b>N/A</b></font>"));
    // Read as the window reads the release date: a minute time gets its seconds.
    QCOMPARE(QDateTime::fromString("2021-10-07T14:30:00", Qt::ISODate).time(), QTime(14, 30, 0));
}

void TestDetailTabs::antiVirusItem()
{
    useCapabilities({});
    TIRUVOSystem system(nullptr, nullptr, QString());
    system.createComponent("kav", "kavhttpd", "system", "");
    auto *kav = qobject_cast<TIRUVOKavHttpd *>(system.components.value("kav"));
    QVERIFY(kav);
    // Nothing polled yet: stale.
    QCOMPARE(kav->data(0, Qt::BackgroundRole).value<QBrush>(), QBrush(Qt::yellow));
    QVERIFY(kav->data(0, Qt::ToolTipRole).toString().endsWith(
        "<br>Last&nbsp;bases&nbsp;update:&nbsp;<font color='red'><b>N/A</b></font>"));
    // The item compares with the real clock, so the ages stay well away from the 18000 second
    // limit: 3600 is fresh and 20000 is stale however slowly the test runs.
    system.lastBasesUpdate = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(kav->data(0, Qt::BackgroundRole).isNull());
    QVERIFY(!kav->data(0, Qt::ToolTipRole).toString().contains("red"));
    system.lastBasesUpdate = QDateTime::currentDateTime().addSecs(-20000);
    // Column 1 is asked here and column 0 above, so the mark is seen in both columns.
    QCOMPARE(kav->data(1, Qt::BackgroundRole).value<QBrush>(), QBrush(Qt::yellow));

    // The bases tab: the form's widgets, the buttons enabled, the last update shown at once.
    kav->createDetail();
    std::unique_ptr<QTabWidget> owned(kav->detail);
    QVERIFY(kav->bases);
    QCOMPARE(kav->detail->tabText(kav->detail->count() - 1), QString("Bases"));
    KavBases *bases = kav->bases;
    QCOMPARE(bases->objectName(), QString("KavBases"));
    QCOMPARE(bases->form.btnRedownloadBases->text(), QString("Redownload AV bases now"));
    QCOMPARE(bases->buttons.size(), 3);
    QVERIFY(bases->form.btnUpdateBases->isEnabled());
    // The release date comes from a command that has not run yet, so its field is empty. The last
    // update is already known to the system and shows at once, in red because it is 20000 seconds
    // old.
    QVERIFY(bases->form.basesDate->text().isEmpty());
    QVERIFY(bases->form.basesLastUpdate->text().startsWith("<font color='red'>"));
    QVERIFY(!bases->form.refreshInfo->icon().isNull());
    // The order of the commands is part of the check: the release date is asked first, with its
    // error output discarded, then the last update.
    QCOMPARE(bases->infoTask->commands, (QStringList{"service kavhttpd onebases_date 2>/dev/null",
                                                     "service kavhttpd onebases_last_update"}));
    QCOMPARE(KavBases::redownloadCommand, QString("service kavhttpd onebases_redownload"));
    // Without a window there is no connection: the buttons come back, the console says why.
    bases->form.btnCheckConsistency->click();
    QVERIFY(bases->form.btnCheckConsistency->isEnabled());
    QVERIFY(bases->form.console->toPlainText().contains("cannot be reached"));
}

// Supplies main(), which creates the application object that the widgets and icons need before any
// test runs. The moc file is included after it because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_MAIN(TestDetailTabs)
#include "test_detailtabs.moc"
