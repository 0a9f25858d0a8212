/*
 * Decides which detail tabs a component, interface or system item gets, and turns that decision
 * into windows. The functions returning lists build plain DetailPage values from names, the
 * program and the registry's capabilities, and make no window. addDetailPages walks such a list
 * and createDetailPage maps each page's kind to a widget; table kinds also get a row format from
 * createPageRows, chosen by the page's rows value and, for the firewall tables, its rowKey. Text
 * that lands in a remote command must be quoted while the page is being built, because the builder
 * passes the command on unchanged.
 */
#include "gui/admin/detailpages.h"

#include "gui/kit/plaintext.h"
#include "gui/admin/ruvowidget.h"
#include "gui/admin/tabwindows.h"
#include "gui/admin/tiruvobase.h"
#include "gui/admin/tiruvogroups.h"
#include "gui/lists/listvariants.h"
#include "gui/lists/logrows.h"
#include "gui/lists/rowformats.h"
#include "gui/status/monitorviews.h"
#include "gui/status/postqueuewidget.h"
#include "gui/status/statustables.h"
#include "gui/transport/boundedread.h"
#include "gui/transport/capabilityregistry.h"
#include "gui/transport/shellquote.h"

#include <QCoreApplication>
#include <QTabWidget>

#include <memory>

// A const array at namespace scope would be local to this file; the extern declaration in the
// header is what lets other files link to it, so the two must stay in step.
const char adaptiveFirewallPrefix[] = "adaptiveFirewall";

namespace {

// Stands in for QObject::tr in the free functions here, with a fixed context. Without a matching
// translation the source text comes back unchanged, which is how the command templates passed
// through it reach the shell as written.
QString tr(const char *text) { return QCoreApplication::translate("TIRUVOApplication", text); }

DetailPage page(DetailPage::Kind kind, const QString &label)
{
    DetailPage p;
    p.kind = kind;
    p.label = label;
    return p;
}

// escaped goes on to DWPeriodicCommand. birdPage passes false, as its output carries a markup
// heading; the other callers here show plain output and pass true.
DetailPage commandPage(const QString &label, const QString &command, const QString &title, int period, bool escaped,
                       bool tearOff = false)
{
    DetailPage p = page(DetailPage::Command, label);
    p.command = command;
    p.title = title;
    p.period = period;
    p.escaped = escaped;
    p.tearOff = tearOff;
    return p;
}

DetailPage catPage(const QString &label, const QString &path, const QString &title = QStringLiteral("Cfg"),
                   int period = -1, bool tearOff = false)
{
    DetailPage p = page(DetailPage::CatFile, label);
    p.command = path;
    p.title = title;
    p.period = period;
    p.tearOff = tearOff;
    return p;
}

DetailPage subjectPage(DetailPage::Kind kind, const QString &label, const QString &subject, int period)
{
    DetailPage p = page(kind, label);
    p.subject = subject;
    p.period = period;
    return p;
}

// The title stays empty. A live table hands its title to the window, so a caller that wants one
// sets it on the returned page, as the openvpn log does.
DetailPage tablePage(DetailPage::Kind kind, const QString &label, const QString &command, DetailPage::Rows rows,
                     int period, int maxLines)
{
    DetailPage p = page(kind, label);
    p.command = command;
    p.rows = rows;
    p.period = period;
    p.maxLines = maxLines;
    return p;
}

DetailPage graphsPage(const QString &label, const QString &subject, const QList<int> &families)
{
    DetailPage p = page(DetailPage::Graphs, label);
    p.subject = subject;
    p.families = families;
    return p;
}

// The monitor's lines of one component: asked for by name, and kept only when they hold it
// (fixed-string match, so the name is never read as a pattern or an option).
QString monitorCommand(const QString &monitor, const QStringList &keys, const QString &name)
{
    // The name is quoted twice for two readers: as an operand of uvo, and as the word after -e,
    // which fgrep takes as its pattern even when it begins with a dash.
    const QString quoted = shellQuote(name);
    // All four values go into one arg call, which replaces the marks in a single pass. With
    // chained calls a name holding "%2" would itself be filled in by the next call.
    return tr("uvo monitor -R %1 -c %2 %3 2>/dev/null | fgrep -e %4")
        .arg(monitor, keys.join(QLatin1Char(',')), shellQuoteOperand(name), quoted);
}

// A birdc page: its heading, echoed in bold by the command, then the command's output.
DetailPage birdPage(const QString &label, const QString &tool, const QString &what, const QString &title)
{
    // For the tool birdc and "show ospf" the page runs: echo "<b>birdc show ospf</b>"; echo ;
    // birdc show ospf. Both parts stand unquoted in that shell line, so they must be fixed words
    // from this file and not text from the appliance.
    const QString shown = tool + QLatin1Char(' ') + what;
    const QString heading = QStringLiteral("<b>") + shown + QStringLiteral("</b>");
    DetailPage p = commandPage(label, QStringLiteral("echo \"") + heading + QStringLiteral("\"; echo ; ") + shown,
                               title, 10, false);
    // This must equal the echoed line character for character: DWHeadedCommand::shownLines finds
    // the heading by comparing whole lines, and a heading that differs would be escaped and appear
    // with its tags visible. A heading that is not empty also makes createDetailPage choose
    // DWHeadedCommand.
    p.heading = heading;
    return p;
}

void addRouterPages(QList<DetailPage> &pages, const QString &tool, const QString &config)
{
    pages << birdPage(QStringLiteral("OSPF Protocol &Info"), tool, QStringLiteral("show ospf"),
                      QStringLiteral("OSPF Protocol Info"))
          << birdPage(QStringLiteral("OSPF &Network State"), tool, QStringLiteral("show ospf state all"),
                      QStringLiteral("OSPF Network State"))
          << birdPage(QStringLiteral("&Routing table"), tool, QStringLiteral("show route all"),
                      QStringLiteral("Routing Table"))
          << catPage(QStringLiteral("&Cfg"), config);
}

QString componentConfigPath(const QString &name)
{
    return QStringLiteral("/usr/local/velkor/etc/") + name + QStringLiteral(".cfg");
}

QString applianceLogCommand(const QString &name)
{
    return QStringLiteral("log-ts tail -a ") + shellQuote(name);
}

} // namespace

// Builds the list by a series of independent tests on the program, so one item can collect pages
// from several of them: doderoz may get both monitors, the process list, and then its graphs, node
// status and configuration. The order of the tests is the order of the tabs.
QList<DetailPage> applicationPages(const QString &name, const QString &program, const QString &type)
{
    const auto is = [&program](const char *text) { return program == QLatin1String(text); };
    QList<DetailPage> pages;
    // This entry keeps the control panel at the head of the list, but createDetailPage returns
    // null for it, so addDetailPages adds no tab. An item named "-" is labelled with its type
    // instead.
    pages << page(DetailPage::ControlPanel,
                  // A "&" of the name is shown, not taken for a shortcut mark.
                  QStringLiteral("&Manage %1")
                      .arg(withoutMnemonics(name == QLatin1String("-") ? type : name)));

    // The registry is asked on each call, so a list built before the capabilities are known lacks
    // these pages and has to be built again to gain them.
    if (CapabilityRegistry::hasCapability(QStringLiteral("MONITOR_HOSTMON")) && (is("atrmon") || is("doderoz")))
        pages << tablePage(DetailPage::PeriodicTable, QStringLiteral("&Host Monitor"),
                           monitorCommand(QStringLiteral("hostmon"), RowDescriptorMonitorHostmon::fieldNames, name),
                           DetailPage::HostmonRows, 2, 2000);
    if (CapabilityRegistry::hasCapability(QStringLiteral("MONITOR_DODEROZ")) && is("doderoz"))
        pages << tablePage(DetailPage::PeriodicTable, QStringLiteral("&Cluster peers monitor"),
                           monitorCommand(QStringLiteral("doderoz"), RowDescriptorMonitorDoderoz::fieldNames, name),
                           DetailPage::DoderozRows, 2, 2000);

    // openvpn and named are not named in this test, so their branches below are reached when the
    // type is "system". With the type "system", a program without a branch of its own still gets
    // the process list.
    if (is("sshd") || is("postfix") || is("doderoz") || type == QLatin1String("system")) {
        pages << subjectPage(DetailPage::ProcessList, QStringLiteral("&Process List"), name, 2);
        if (is("openvpn")) {
            // grep holds back its output in blocks when it does not write to a terminal, so
            // --line-buffered is what lets each log line reach the table as it comes. For the name
            // vpn1 the pattern is ^[^[]*vpn1\[, where [^[]* cannot pass a bracket: the name has to
            // stand directly before the first one in the line.
            pages << subjectPage(DetailPage::OpenVpnClients, QStringLiteral("&Connected clients"), name, 2);
            // The instance's syslog lines: "NAME[" at the start of the message, the name
            // matched literally.
            DetailPage log = tablePage(
                DetailPage::LiveTable, QStringLiteral("&Log"),
                BoundedRead::followCommand(QStringLiteral("/var/log/messages"), 10) + QStringLiteral(" | grep --line-buffered -e ")
                    + shellQuote(QStringLiteral("^[^[]*") + basicRegexEscape(name) + QStringLiteral("\\[")),
                DetailPage::OvpnLogRows, -1, 10000);
            log.title = QStringLiteral("Openvpn %1 log").arg(name);
            pages << log << catPage(QStringLiteral("&Cfg"), QStringLiteral("/usr/local/etc/openvpn.%1/openvpn.conf").arg(name));
        } else if (is("postfix")) {
            // The directory and the name are joined before quoting, so the whole path is one shell
            // word in both qshape commands below. They differ by -s, which makes qshape count by
            // sender instead of by recipient.
            const QString queue = shellQuote(QStringLiteral("/usr/local/velkor/etc/postfix.") + name);
            pages << subjectPage(DetailPage::MailQueue, QStringLiteral("&Mail queue"), name, 10)
                  << commandPage(QStringLiteral("Top queue &Sender"),
                                 QStringLiteral("qshape -c ") + queue + QStringLiteral(" -s deferred"),
                                 QStringLiteral("Top queue sender"), 60, true)
                  << commandPage(QStringLiteral("Top queue &Recipient"),
                                 QStringLiteral("qshape -c ") + queue + QStringLiteral(" deferred"),
                                 QStringLiteral("Top queue recipient"), 60, true)
                  << graphsPage(QStringLiteral("&Graphs"), name, {3})
                  << catPage(QStringLiteral("&Cfg"), QStringLiteral("/usr/local/velkor/etc/postfix.%1/main.cf").arg(name));
        } else if (is("sshd")) {
            pages << catPage(QStringLiteral("&Cfg"), QStringLiteral("/etc/ssh/sshd_%1_config").arg(name));
        } else if (is("named")) {
            pages << catPage(QStringLiteral("&Cfg"), QStringLiteral("/etc/namedb.%1/named.conf").arg(name));
        }
    }

    // The period of -1 runs the status command once each time the page connects, with no repeats
    // after that.
    if (is("zidur") || is("vuzuv"))
        pages << commandPage(QStringLiteral("&Status"), QStringLiteral("service ") + shellQuote(program) +
                                                            QStringLiteral(" onestatus"),
                             QStringLiteral("Status"), -1, true);

    if (is("doderoz")) {
        pages << graphsPage(QStringLiteral("&Cluster graphs"), name, {5, 7})
              << page(DetailPage::ClusterNodes, QStringLiteral("&Virtual Cluster Status"))
              << catPage(QStringLiteral("&Cfg"), QStringLiteral("/usr/local/velkor/etc/doderoz.cfg"));
    }

    // Program and name must both match, as each of the two routers has its own client and
    // configuration file. A router with another name gets no pages from here.
    if (is("router") && name == QLatin1String("bird4"))
        addRouterPages(pages, QStringLiteral("birdc"), QStringLiteral("/usr/local/velkor/etc/router.bird4.conf"));
    if (is("router") && name == QLatin1String("bird6"))
        addRouterPages(pages, QStringLiteral("birdc6"), QStringLiteral("/usr/local/velkor/etc/router.bird6.conf"));

    if (is("ntpd")) {
        pages << commandPage(QStringLiteral("&Status"),
                             QStringLiteral("ntpq -n -c lopeers -c lpassociations -c peers -c sysinfo -c sysstats"),
                             QStringLiteral("Status"), 10, true)
              << catPage(QStringLiteral("&Cfg"), QStringLiteral("/etc/ntp.conf"));
    } else if (is("racoon")) {
        pages << catPage(QStringLiteral("&Cfg"), QStringLiteral("/usr/local/velkor/etc/racoon/racoon.conf"));
    } else if (is("snmpd")) {
        pages << catPage(QStringLiteral("&Cfg"), QStringLiteral("/usr/local/velkor/etc/snmpd.conf"));
    } else if (is("dhcpd")) {
        // arg fills both %1 marks with the script's path, giving "[ -e path ] && path": where the
        // script does not exist the command prints nothing and the table stays empty, with no
        // shell error among its rows.
        pages << catPage(QStringLiteral("&Cfg"), QStringLiteral("/usr/local/velkor/etc/dhcpd.conf"))
              << tablePage(DetailPage::PeriodicTable, QStringLiteral("DHCPD &Leases"),
                           tr("[ -e %1 ] && %1").arg(QStringLiteral("/usr/local/velkor/bin/dhcpd-lease-list.sh")),
                           DetailPage::DhcpdRows, 60, 2000);
    }
    return pages;
}

QList<DetailPage> interfacePages(const QString &device)
{
    // A blank device gives an empty list and so no tabs. It must be caught before the commands are
    // built, since they all need a device.
    if (device.trimmed().isEmpty())
        return {};
    const QString quoted = shellQuote(device);
    // ifconfig would take such a device for an option, and ends none with "--".
    const QString ifconfig = device.startsWith(QLatin1Char('-')) ? optionRefusal(device)
                                                                 : QStringLiteral("ifconfig ") + quoted;
    // tail -n +2 starts at the second line and so drops netstat's column titles. What is left is
    // meant for the twelve-column pattern of netstatOneInterfaceRows.
    return {commandPage(QStringLiteral("&ifconfig"), ifconfig, QStringLiteral("ifconfig"), 10, true),
            tablePage(DetailPage::PeriodicTable, QStringLiteral("netstat -&inb"),
                      QStringLiteral("netstat -nb -I ") + quoted + QStringLiteral(" | tail -n +2"),
                      DetailPage::NetstatIfaceRows, 10, 2000),
            graphsPage(QStringLiteral("&Graphs"), device, {2})};
}

QList<DetailPage> packetFilterPages(const QString &name)
{
    QList<DetailPage> pages;
    pages << subjectPage(DetailPage::ProcessList, QStringLiteral("&Process List"), name, 2);
    // Here the echoed title is ordinary text ending in a colon, so the output can be escaped as a
    // whole and needs no heading. The argument text is pasted into the shell line twice without
    // quotes, so it has to be a constant like those below.
    const auto pfctl = [&pages](const char *label, const QString &what, int period) {
        const QString shown = QStringLiteral("pfctl ") + what;
        pages << commandPage(QLatin1String(label), QStringLiteral("echo \"") + shown + QStringLiteral(":\"; ") + shown,
                             shown, period, true, true);
    };
    pfctl("&all", QStringLiteral("-s all"), 30);
    pfctl("&rules", QStringLiteral("-s rules"), 30);
    pfctl("&nat", QStringLiteral("-s nat"), 30);
    pfctl("&state", QStringLiteral("-s state"), 30);
    pfctl("&queue", QStringLiteral("-v -s queue"), 5);
    // The table names are the appliance's: each is one quoted word to pfctl.
    pages << commandPage(QStringLiteral("&tables"),
                         QStringLiteral("echo \"TABLES LIST:\"; pfctl -s Tables; echo ;echo \"DETAILS FOR TABLES:\"; "
                                        "pfctl -sT | while read X ; do echo \"$X\" ; pfctl -t \"$X\" -T show ; done"),
                         QStringLiteral("Tables"), 30, true, true);

    struct Table
    {
        // The key becomes the page's rowKey, which adaptiveFirewallRows compares with its own
        // literals. A key it does not know is not refused but read with the four-field pattern, so
        // a table with another line layout needs a branch there too.
        const char *label, *key, *command;
        int period, maxLines;
        // The command is a file (read bounded), its header line left out.
        bool file;
    };
    static const Table tables[] = {
        {"AF auto-blocklist", "autoblocklist", "uvo af blacklist show 2>/dev/null", 10, 2000, false},
        {"AF ids-agent caught", "idsagent-caught", "uvo af SRCT show 2>/dev/null", 10, 2000, false},
        {"AF honeypot caught", "honeypot-caught", "uvo af HPOT show 2>/dev/null", 10, 2000, false},
        {"AF watchdog caught", "watchdog-caught", "uvo af SSHD show 2>/dev/null", 10, 2000, false},
        {"AF AD blocklist", "ad-blocklist", "/data/var/db/af/threats/QRT_Velkor_Rules.csv", 600, 100000, true},
        {"AF AD caught src", "ad-src", "uvo af ADSB show 2>/dev/null", 10, 2000, false},
        {"AF AD caught dst", "ad-dst", "uvo af ADDB show 2>/dev/null", 10, 2000, false},
    };
    for (const Table &t : tables) {
        // For a file table the command is a plain path and createDetailPage wraps it in a
        // TableFile; for the others it is a shell command run at each period. The file flag has to
        // agree with what the command holds.
        DetailPage p = tablePage(t.file ? DetailPage::FileTable : DetailPage::PeriodicTable, QLatin1String(t.label),
                                 QLatin1String(t.command), DetailPage::AdaptiveFirewallRows, t.period, t.maxLines);
        p.rowKey = QLatin1String(t.key);
        p.skipLines = t.file ? 1 : 0;
        pages << p;
    }

    // Without this capability the firewall gets no log tab at all, whereas proxyPages falls back
    // to another command.
    if (CapabilityRegistry::hasCapability(QStringLiteral("GREP_STATS")))
        pages << tablePage(DetailPage::LiveTable, QStringLiteral("&Log"), applianceLogCommand(name),
                           DetailPage::ApplLogRows, -1, 10000);
    pages << catPage(QStringLiteral("&Cfg"), componentConfigPath(name))
          << catPage(QStringLiteral("&pf.conf"), QStringLiteral("/usr/local/velkor/etc/pf.conf"));
    return pages;
}

QList<DetailPage> routingPages()
{
    return {commandPage(QStringLiteral("&netstat -rn"), QStringLiteral("netstat -rn -f inet"),
                        QStringLiteral("netstat -rn"), 10, true, true)};
}

QList<DetailPage> sysctlPages()
{
    // The grep keeps lines that begin with a dotted name and a colon, such as "kern.ostype:
    // FreeBSD". Further lines of a value that spans several lines have no such start and are
    // dropped, so each row has a name.
    return {tablePage(DetailPage::PeriodicTable, QStringLiteral("&sysctl -a"),
                      QStringLiteral("sysctl -a | grep '^[a-z0-9_-]\\+\\.[^:[:blank:]]\\+:'"), DetailPage::SysctlRows, 60,
                      2000),
            catPage(QStringLiteral("/etc/sysctl.&conf"), QStringLiteral("/etc/sysctl.conf"),
                    QStringLiteral("/etc/sysctl.conf"), 60, true)};
}

QList<DetailPage> proxyPages(const QString &name, const QString &program)
{
    QList<DetailPage> pages;
    pages << subjectPage(DetailPage::ProcessList, QStringLiteral("&Process List"), name, 2);
    // The period given here has no effect: createDetailPage does not pass it to the proxy monitor.
    if (CapabilityRegistry::hasCapability(QStringLiteral("MONITOR_DIRLST")))
        pages << subjectPage(DetailPage::ProxyMonitor, QStringLiteral("Monit&or"), name, -1);
    if (program == QLatin1String("http-proxy") && CapabilityRegistry::hasCapability(QStringLiteral("HAS_OOBCTL")))
        pages << subjectPage(DetailPage::OutOfBand, QStringLiteral("OOB"), name, 10);
    // The graph families are collected first because they share one tab: atrmon shows {1, 7},
    // other programs {1}.
    QList<int> families{1};
    if (program == QLatin1String("atrmon"))
        families << 7;
    pages << graphsPage(QStringLiteral("&Graphs"), name, families);
    // Both commands feed the same ApplLogRows format, so the lines of either have to suit it.
    const QString log = CapabilityRegistry::hasCapability(QStringLiteral("GREP_STATS"))
                            ? applianceLogCommand(name)
                            : QStringLiteral("uvo showlog -a ") + shellQuote(name);
    pages << tablePage(DetailPage::LiveTable, QStringLiteral("&Log"), log, DetailPage::ApplLogRows, -1, 10000)
          << catPage(QStringLiteral("&Cfg"), componentConfigPath(name));
    return pages;
}

QList<DetailPage> idsPages()
{
    return {tablePage(DetailPage::LiveTable, QStringLiteral("&Alerts"),
                      BoundedRead::followCommand(QStringLiteral("/var/log/velkor-ids-alert"), 0), DetailPage::SnortRows,
                      -1, 10000)};
}

// ---- row formats ----------------------------------------------------------------------

RowDescriptor *adaptiveFirewallRows(const QString &key, QObject *parent)
{
    // The same text serves as view name and as row type, for example "adaptiveFirewall-ad-src", so
    // each table has its own of both.
    const QString view = QLatin1String(adaptiveFirewallPrefix) + QLatin1Char('-') + key;
    const QString ip = QStringLiteral("IP Addresss");
    const QString fourFields = QStringLiteral("^([^ ]+) ([^ ]+) ([^ ]+) ([^ ]+ [^ ]+)$");
    if (key == QLatin1String("autoblocklist"))
        return new RowDescriptorREList(parent, view, view, {"IP"}, QStringLiteral("^(.*)$"), {1}, {ip}, {2});
    // Four comma-separated fields: a field may hold no comma either, or a longer line would
    // put its last field in the address column.
    if (key == QLatin1String("ad-blocklist"))
        return new RowDescriptorREList(
            parent, view, view, {"IP", "Severity", "Direction"},
            QStringLiteral("^([^ ,]+),([^ ,]+),([^ ,]+),([^ ,]+)$"),
            {4, 2, 1},
            {ip, "Severity of the IP address. Higher number means more severe.",
             "What direction to block the IP address when it is being communicated with."},
            {2, 0, 1});
    // The watchdog's lines carry one more word at the end. The pattern is anchored by $, so the
    // four-field form would not match them; the extra group takes the word and no column shows it.
    QString pattern = fourFields;
    QString seen = QStringLiteral("seen");
    if (key == QLatin1String("watchdog-caught"))
        pattern = QStringLiteral("^([^ ]+) ([^ ]+) ([^ ]+) ([^ ]+ [^ ]+) ([^ ]+)$");
    else if (key == QLatin1String("ad-src") || key == QLatin1String("ad-dst"))
        seen = QStringLiteral("blocked");
    return new RowDescriptorREList(parent, view, view, {"IP", "Count", "Last seen"}, pattern, {1, 3, 4},
                                   {ip, QStringLiteral("Number of times this IP address was %1").arg(seen),
                                    QStringLiteral("The last time this IP address was %1").arg(seen)},
                                   {2, 0, 1});
}

// Group 2 takes the colon and the blanks after it, so "kern.ostype: FreeBSD" becomes "kern.ostype"
// and "FreeBSD" from groups 1 and 3. The value may be empty, and [\S\s] lets it hold line breaks
// as well.
RowDescriptor *sysctlRows(QObject *parent)
{
    return new RowDescriptorREList(parent, QStringLiteral("sysctlAllValues"), QStringLiteral("sysctlAll"),
                                   {"Name", "Value"}, QStringLiteral("^(\\S+)(:\\s*)([\\S\\s]*)$"), {1, 3},
                                   {"Sysctl variable name", "Sysctl value"}, {1, 1});
}

RowDescriptor *netstatOneInterfaceRows(QObject *parent)
{
    // The network group's columns; only the pattern differs (Network and Address may be empty).
    std::unique_ptr<RowDescriptor> group(TIRUVONetwork::netstatInDescriptor(nullptr));
    // The network group's format is made without a parent and deleted by the unique_ptr on return,
    // so its texts and sort types are copied into lists that the new format can keep.
    QStringList names, longNames;
    QList<int> groups, sorts;
    for (int c = 0; c < group->columnCount(); ++c) {
        names << group->columnName(c);
        longNames << group->columnLongName(c);
        sorts << group->columnSortType(c);
        // Column 0 shows group 1, and so on. The pattern below has twelve groups, so a column
        // added to the network group's format needs a group here at the same position.
        groups << c + 1;
    }
    return new RowDescriptorREList(parent, QStringLiteral("netstatInOneIface"), group->rowType(), names,
                                   QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S*)\\s+(\\S*)\\s+(\\S+)\\s+"
                                                  "(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)$"),
                                   groups, longNames, sorts);
}

// Gives the row format for the page's rows value, or null for NoRows. The parent passed differs by
// format: the window for the monitors and leases, the item or null for the rest. A null item is
// accepted here and leaves the window null too.
RowDescriptor *createPageRows(const DetailPage &page, TIRUVOBase *item)
{
    QObject *window = item ? static_cast<QObject *>(item->window.data()) : nullptr;
    switch (page.rows) {
    case DetailPage::HostmonRows:
        return new RowDescriptorMonitorHostmon(window);
    case DetailPage::DoderozRows:
        return new RowDescriptorMonitorDoderoz(window);
    case DetailPage::DhcpdRows:
        return new RowDescriptorDHCPDList(window);
    case DetailPage::OvpnLogRows:
        return new SyslogRowDescriptor(nullptr, QStringLiteral("OvpnLogOneInstance"), QStringLiteral("OvpnLog"));
    case DetailPage::ApplLogRows:
        return new LogRowDescriptorAppl(item);
    case DetailPage::SnortRows:
        return new RowDescriptorSnort(nullptr, QStringLiteral("snortAlert"), QStringLiteral("snortAlert"));
    case DetailPage::NetstatIfaceRows:
        return netstatOneInterfaceRows(item);
    case DetailPage::SysctlRows:
        return sysctlRows(item);
    case DetailPage::AdaptiveFirewallRows:
        return adaptiveFirewallRows(page.rowKey, item);
    case DetailPage::NoRows:
        break;
    }
    return nullptr;
}

// ---- the pages' windows -----------------------------------------------------------------

QWidget *createDetailPage(TIRUVOBase *item, const DetailPage &page, QTabWidget *detail)
{
    const SSHConnectionParameters &parameters = item->connectionParameters;
    RUVOWidget *window = item->window;
    // Without a window the user counts as not root, and the pages that take this flag are made
    // that way.
    const bool root = window && window->isRootUser();
    switch (page.kind) {
    case DetailPage::ControlPanel:
        return nullptr;
    case DetailPage::PeriodicTable:
        return new ListViewWidgetPeriodicCommand(item, createPageRows(page, item), parameters, page.command, false,
                                                 page.period, detail, page.maxLines);
    case DetailPage::FileTable: {
        const int skip = page.skipLines;
        // The lambda copies the number of lines because the table calls it on later reads, when
        // the page it came from may be gone. mid returns an empty list when the file has no more
        // lines than are skipped.
        const TableFile file{page.command, BoundedRead::partBound(),
                             [skip](const QStringList &lines) { return lines.mid(skip); }};
        return new ListViewWidgetPeriodicCommand(item, createPageRows(page, item), parameters, file, page.period, detail,
                                                 page.maxLines);
    }
    case DetailPage::LiveTable:
        return new ListViewWidgetFromSSH(item, createPageRows(page, item), parameters, page.command, false,
                                         page.maxLines, detail, page.title);
    case DetailPage::Command:
        // The headed window escapes the output itself, so the page's escaped flag is not passed to
        // it.
        if (!page.heading.isEmpty())
            return new DWHeadedCommand(item, page.command, page.heading, page.title, parameters, page.tearOff,
                                       page.period, detail);
        return new DWPeriodicCommand(item, page.command, page.title, parameters, true, page.tearOff, page.period,
                                     detail, true, page.escaped);
    case DetailPage::CatFile:
        return new DWCatFile(item, page.command, page.title, parameters, detail, page.period, page.tearOff);
    case DetailPage::ProcessList:
        return createProcessListPage(item, parameters, page.subject, page.period, root, detail);
    case DetailPage::OpenVpnClients:
        return new OpenVpnConnectedClientsListWidget(item, parameters, page.subject, page.period, detail);
    case DetailPage::MailQueue:
        return new PostQueueWidget(item, parameters, page.subject, page.period, root, detail);
    case DetailPage::OutOfBand:
        return new OOBTable(item, parameters, page.subject, page.period, root, detail);
    case DetailPage::ProxyMonitor:
        // This page gets the item's live connection instead of the parameters, and is not handed
        // the tab widget; addTab makes it a child of the tabs afterwards.
        return createSingleProxyMonitorPage(item, nullptr, item->connection, page.subject, root);
    case DetailPage::Graphs:
        return createGraphsPage(item, detail, parameters, window ? window->rrdManager(item->systemName) : nullptr,
                                page.families, page.subject);
    case DetailPage::ClusterNodes:
        return new ClusterStatus(item, parameters, root, detail);
    }
    return nullptr;
}

// Appends the tabs in list order. An item without a detail widget is left as it is, and a page for
// which no window is made is skipped without leaving a gap.
void addDetailPages(TIRUVOBase *item, const QList<DetailPage> &pages)
{
    if (!item->detail)
        return;
    for (const DetailPage &p : pages)
        if (QWidget *widget = createDetailPage(item, p, item->detail))
            item->detail->addTab(widget, p.label);
}

// ---- DWHeadedCommand ----------------------------------------------------------------------

DWHeadedCommand::DWHeadedCommand(TIRUVOBase *item, const QString &command, const QString &heading,
                                 const QString &title, const SSHConnectionParameters &parameters,
                                 bool useTearOffAction, int frequency, QWidget *owner)
    : DWPeriodicCommand(item, command, title, parameters, true, useTearOffAction, frequency, owner, true, false),
      commandText(command), heading(heading), titleText(title)
{
}

// A line equal to the heading passes unchanged and the rest are escaped, so "a < b" is shown as
// typed and not read as a tag. The comparison covers the whole line, so a heading inside a longer
// line is escaped with it.
QStringList DWHeadedCommand::shownLines(const QStringList &output, const QString &heading)
{
    QStringList shown;
    shown.reserve(output.size());
    for (const QString &line : output)
        shown << (line == heading ? line : richEscaped(line));
    return shown;
}

// The constructor tells the base class not to escape, so the escaping has to happen here, before
// the base shows the lines. Doing it in both places would make "&lt;" appear on the page.
void DWHeadedCommand::taskDone(const QStringList &output, int code)
{
    DWPeriodicCommand::taskDone(shownLines(output, heading), code);
}

// Opens a second, independent window of the same command. It is built from the command, heading
// and title kept by the constructor and has no owner, so it stands as a window of its own and does
// not close with the tab.
void DWHeadedCommand::tearOff()
{
    auto *copy = new DWHeadedCommand(item, commandText, heading, titleText, parameters, useTearOffAction, frequency,
                                     nullptr);
    copy->createToolBar(QStringLiteral("Toolbar"), periodicToolBarItems(copy));
    copy->focusIn();
    copy->show();
}
