// Whole files against their golden texts, and the lines the files leave open.
#include "tests/gen/gen_fixture.h"

#include <sys/stat.h>

namespace {

using namespace gen_fixture;

// Interfaces of every kind, routes, variables and the services the start-up leaves alone.
const std::string rc_system = system_text(
    "  interface lan2 { dev em1; ipv4 [198.51.100.1/24]; ipv6 [2001:db8::1/64]; mac \"00:11:22:33:44:55\";\n"
    "    alias a1 { ipv4 [198.51.100.2/24]; } alias a2 { ipv6 [2001:db8::2/64]; } }\n"
    "  interface m1 { dev em3; }\n"
    "  interface agg { dev lagg0; aggregate proto lacp { m1 }; ipv4 [10.7.0.1/24]; }\n"
    "  interface vl { dev vlan5; vlan 5 lan; dhcp-client; }\n"
    "  interface tn { dev gif0; ipv4 [10.9.0.1/30] [10.9.0.2]; tunnel [203.0.113.1] [203.0.113.2]; }\n"
    "  interface vv { dev em9 virtual; ipv4 [10.1.1.1/24]; }\n"
    "  routes { default6 [2001:db8::fe]; static a { dest [2001:db8:5::/48]; gw [2001:db8::fe]; }\n"
    "    static b-net { dest [10.20.0.0/16]; gw [192.0.2.253]; flags { static, cloning }; } }\n"
    "  rc-conf { set-env GREETING \"it's here\"; append-env PATH \"/opt/bin\"; }\n"
    "  oob-auth sso { method html-form; file \"/tmp/sso-a\"; }\n"
    "  ntp { server [192.0.2.123]; }\n");

// The whole file is compared, header included, so a change of order or spacing counts as much as a
// changed value. A wanted change has to be made in the golden text too.
TEST_F(Generate, RcConfMatchesItsGoldenText)
{
    ASSERT_EQ(generate(rc_system), 0) << all();
    expect_golden(file("etc/rc.conf"), "rc.conf");
}

// A value goes into single quotes, where the shell expands nothing. A single quote inside it
// closes the quoting, is written with a backslash and opens it again: it's here becomes 'it'\''s
// here'. An appended value keeps the old one in double quotes, so that it is expanded, and adds
// the new one after a blank and not after a colon.
TEST_F(Generate, RcConfQuotesEveryVariableValueForTheShell)
{
    ASSERT_EQ(generate(rc_system), 0) << all();
    std::string rc = file("etc/rc.conf");
    EXPECT_TRUE(has_line(rc, "GREETING='it'\\''s here'")) << rc;
    EXPECT_TRUE(has_line(rc, "PATH=\"$PATH\"' /opt/bin'")) << rc;
}

TEST_F(Generate, RcConfWithoutInterfacesOfItsOwnKind)
{
    // Only lan: lo0 and em0, nothing cloned, no route lists but no routes either.
    ASSERT_EQ(generate(system_text("")), 0) << all();
    std::string rc = file("etc/rc.conf");
    // The lists are written even when they have nothing to name: an empty assignment replaces a
    // value set earlier, which a line left out would not do.
    EXPECT_TRUE(has_line(rc, "network_interfaces=\"lo0 em0\"")) << rc;
    EXPECT_TRUE(has_line(rc, "cloned_interfaces=\"\"")) << rc;
    EXPECT_TRUE(has_line(rc, "static_routes=\"\"")) << rc;
    EXPECT_TRUE(has_line(rc, "defaultrouter=\"NO\"")) << rc;
}

// Pairs the text added to the system with the line that sysctl.conf must then have.
struct somaxconn_case {
    const char *extra;
    const char *line;
};

TEST_F(Generate, SysctlListenQueueFromTheVariableTheItemAndTheProxies)
{
    // The variable alone gives 100. The somaxconn item with 200 wins over it, and a proxy with
    // max-children 1500 wins over the variable and over both together. With none of them given,
    // 16384 is written.
    const somaxconn_case cases[] = {
        {"  sysctl { variable kern.ipc.somaxconn \"100\"; }\n", "kern.ipc.somaxconn=100"},
        {"  sysctl { variable kern.ipc.somaxconn \"100\"; somaxconn 200; }\n", "kern.ipc.somaxconn=200"},
        {"  sysctl { variable kern.ipc.somaxconn \"100\"; }\n"
         "  acl a { service { relay }; from { [192.0.2.0/24] }; accept; }\n"
         "  tcp-proxy relay { listen-on { non-transparent address [192.0.2.1] port 2222; } tcpserver { max-children 1500; } }\n",
         "kern.ipc.somaxconn=1500"},
        {"  sysctl { variable kern.ipc.somaxconn \"100\"; somaxconn 200; }\n"
         "  acl a { service { relay }; from { [192.0.2.0/24] }; accept; }\n"
         "  tcp-proxy relay { listen-on { non-transparent address [192.0.2.1] port 2222; } tcpserver { max-children 1500; } }\n",
         "kern.ipc.somaxconn=1500"},
        {"", "kern.ipc.somaxconn=16384"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(generate(system_text(c.extra)), 0) << c.extra << all();
        std::string s = file("etc/sysctl.conf");
        // The check after this one looks for the variable's own 100 beside the winning line, since
        // two assignments of one name would leave the result to their order. The first case is
        // exempt because 100 is its expected value.
        EXPECT_TRUE(has_line(s, c.line)) << c.extra << s;
        // The variable itself is never written as it stands.
        EXPECT_FALSE(has_line(s, "kern.ipc.somaxconn=100") && std::string(c.line) != "kern.ipc.somaxconn=100")
            << c.extra;
    }
}

TEST_F(Generate, SysctlMatchesItsGoldenText)
{
    // The first bound of the low port range is the higher one, as in FreeBSD's own default, where
    // these ports are handed out downwards. The variable has no item of its own here, so it comes
    // through as given, next to the settings made from items.
    ASSERT_EQ(generate(system_text("  sysctl { variable net.inet.ip.ttl \"70\"; portrange-low 1000 700; log-in-vain tcp-udp;"
                                   " blackhole udp; }\n")),
              0)
        << all();
    expect_golden(file("etc/sysctl.conf"), "sysctl.conf");
}

TEST_F(Generate, Ip6addrctlTablesByTheResolversPreference)
{
    // Each row replaces one piece of the plain system text; an empty first member leaves it as it
    // is. The plain text and the preference with ipv4 first share a golden text, so IPv4 is what a
    // resolver without a preference gets. The last row gives rules of its own, which have a golden
    // text to themselves.
    struct row {
        const char *from, *to, *golden;
    } rows[] = {
        {"", "", "ip6addrctl-ipv4.conf"},
        {"resolver r1 { server", "resolver r1 { preference { ipv6, ipv4 }; server", "ip6addrctl-ipv6.conf"},
        {"resolver r1 { server", "resolver r1 { preference { ipv4, ipv6 }; server", "ip6addrctl-ipv4.conf"},
        {"  crontab { }\n", "  crontab { }\n  ipv6-addrctl { rule [::1/128] 50 0; rule [2002::/16] 30 2; }\n",
         "ip6addrctl-rules.conf"},
    };
    for (const row &r : rows) {
        std::string text = system_text("");
        if (*r.from)
            text.replace(text.find(r.from), strlen(r.from), r.to);
        ASSERT_EQ(generate(text), 0) << r.to << all();
        // The golden comparison takes no message of its own, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(r.to);
        expect_golden(file("etc/ip6addrctl.conf"), r.golden);
    }
}

TEST_F(Generate, ResolvConfAndHostsMatchTheirGoldenTexts)
{
    std::string text = system_text("  hosts-table { host [127.0.0.1] { localhost }; host [192.0.2.10] { web, www }; }\n");
    // The new resolver has two search names, a server with two addresses and one with its port
    // written out. A nameserver line has no place for a port: 53 is the DNS default, in contrast
    // to 5353 in the last test of this file, which gets no such line. The 39 is the length of the
    // replaced text.
    text.replace(text.find("resolver r1 { server ns [192.0.2.53]; }"), 39,
                 "resolver r1 { search { example.org, example.net }; server ns { [192.0.2.53], [192.0.2.54] };"
                 " server other [192.0.2.55] port 53; edns enable; }");
    ASSERT_EQ(generate(text), 0) << all();
    expect_golden(file("etc/resolv.conf"), "resolv.conf");
    expect_golden(file("etc/hosts"), "hosts");
}

} // namespace

namespace {

using namespace gen_fixture;

// The examples cover the three ways to give a job: every, which counts minutes, weekly, which
// takes a day and a time, and plan, which holds a raw line.
TEST_F(Generate, CrontabOfTheEveryWeeklyAndMailtoExamples)
{
    // The position of the crontab section is looked up in the plain text but used in the longer
    // one. It fits as long as the added admin line goes in behind that section; if the template
    // moved it in front, the replacement would hit the wrong place.
    ASSERT_EQ(generate(system_text("  admin \"tech@example.org\";\n").replace(
                  system_text("").find("  crontab { }"), 13,
                  "  crontab { mailto \"ops@example.org\"; set-env PATH \"/bin:/usr/bin\"; every 15 at 5 by root \"true\" report all;"
                  " weekly on mon at 2330 \"/bin/weekly.sh\"; plan \"1 2 3 4 5 root raw-line\"; }")),
              0)
        << all();
    expect_golden(file("etc/crontab"), "crontab");
    std::string c = file("etc/crontab");
    // Every 15 at 5 becomes 05-59/15, that is the minutes 5, 20, 35 and 50. With report all the
    // command keeps its output, so cron can mail it, and the line ends in a blank where a
    // redirection would stand.
    EXPECT_TRUE(has_line(c, "05-59/15  *  *  *  * root     true ")) << c;
    // The time 2330 is split into minute 30 and hour 23, and mon becomes 1. No user and no report
    // are given, so the job runs as root and both output streams go to /dev/null.
    EXPECT_TRUE(has_line(c, "30       23  *  *  1 root     /bin/weekly.sh > /dev/null 2>&1")) << c;
    // The MAILTO lines are collected to check their order as well. Cron uses the latest assignment
    // above a job, so the crontab's own address has to come after that of admin to count for the
    // jobs below it.
    std::vector<std::string> mailto;
    for (const auto &l : lines(c))
        if (l.rfind("MAILTO=", 0) == 0)
            mailto.push_back(l);
    EXPECT_EQ(mailto, (std::vector<std::string>{"MAILTO='tech@example.org'", "MAILTO='ops@example.org'"}));
}

TEST_F(Generate, RotationTablesOfAGroupWithoutRotateAndWithAPidFile)
{
    ASSERT_EQ(generate(system_text("  rotate-log plain { file \"/var/log/a.log\"; }\n"
                                   "  rotate-log sig { rotate size 100; file \"/var/log/b.log\" \"/var/run/b.pid\" 30; }\n")),
              0)
        << all();
    std::string t = body("usr/local/velkor/etc/newsyslog.master");
    // Without a rotate item the size field is a star and the time is $D0, daily at midnight. In
    // the second group the size 100 takes over and the time becomes the star, so size and time are
    // not both set.
    EXPECT_TRUE(has_line(t, "/var/log/a.log\troot:wheel\t640\t31\t*\t$D0\tJC")) << t;
    // The pid file and the signal number are the last two fields. A group without them ends at the
    // flags, as the line above shows.
    EXPECT_TRUE(has_line(t, "/var/log/b.log\troot:wheel\t640\t31\t100\t*\tJC\t/var/run/b.pid\t30")) << t;
    // Neither group asks for this log, yet it has its line. The owner field is empty, and its two
    // tabs in a row have to stay, or the mode would move into its place.
    EXPECT_TRUE(has_line(t, "/var/log/velkor-ids-agent\t\t644\t31\t*\t@T00\tJ")) << t;
    // The closing comment must be the last line, with no entry written after it.
    EXPECT_EQ(lines(t).back(), "# End of file");
}

// An http-proxy with everything its component line shows.
const std::string web_proxy =
    "  shared-dir www { path \"www\"; }\n"
    "  acl staff { service { web }; from { [192.0.2.0/24] }; accept; auth none; }\n"
    "  http-proxy web { phase 3; tag a; tag b; log-debug { file \"/var/log/web\"; rotate daily gzip; }\n"
    "    monitoring { comm-dir \"/tmp\"; } stats-daily { top-clients 5; activity-report { } }\n"
    "    listen-on { non-transparent address [192.0.2.1] port 3128; } document-root www;\n"
    "    request-acl pages { accept; } doc-acl documents { accept; } }\n";

TEST_F(Generate, ComponentLineOfAnHttpProxy)
{
    ASSERT_EQ(generate(system_text(web_proxy)), 0) << all();
    std::string list = body("usr/local/velkor/etc/component.lst");
    // The proxy has to come first in the list, hence the index. Its fields are divided by tabs:
    // the phase 3 in front, the two tags joined as :a:b: and the monitoring directory at the end.
    // The interface below shows the fillers for a component without these: -1, a lone colon and a
    // dash.
    EXPECT_EQ(lines(list)[0], "3\tproxy\thttp-proxy\tweb\tRLFZ\t:a:b:\t/tmp") << list;
    EXPECT_TRUE(has_line(list, "-1\tnetworking\tinterface\tlan\tem0\t:\t-")) << list;
    std::string script = body("usr/local/velkor/etc/reporter_stats.cfg");
    // The client limit of 5 comes from top-clients; the other limits are not in the section and
    // have their defaults of 20 and 10.
    EXPECT_TRUE(has_line(script, "period daily web --name=web --type=http-proxy --limit client=5 --limit server=20"
                                 " --limit user=20 --limit group=10 --limit category=10")) << script;
    // The empty activity-report section is enough to get this line, with 40 servers as its
    // default. Its range goes from one day before $ISO_DATE to $ISO_DATE.
    EXPECT_TRUE(has_line(script, "user_http_activity web_ACTIVITY \"User activity in HTTP proxy web\" \"$ISO_DATE-1d\""
                                 " \"$ISO_DATE\" --name=web --server-max=40")) << script;
    // The daily section alone was given.
    EXPECT_EQ(script.find("period weekly web"), std::string::npos) << script;
}

TEST_F(Generate, ReporterFilesOfASystemWithoutProxies)
{
    // The two flags move independently. Setting keep-days to 0 drops the clean-up of old data but
    // keeps the reporter component, while disabling the statistics drops the component and keeps
    // the clean-up.
    struct row {
        const char *extra;
        bool retention, reporter;
    } rows[] = {
        {"  stats-daily { top-clients 20; }\n", true, true},
        {"  stats { keep-days 0; }\n  stats-daily { }\n", false, true},
        {"  stats { disable; }\n  stats-daily { }\n", true, false},
    };
    for (const row &r : rows) {
        ASSERT_EQ(generate(system_text(r.extra)), 0) << r.extra << all();
        std::string list = body("usr/local/velkor/etc/component.lst"), script = body("usr/local/velkor/etc/reporter_stats.cfg"),
                    settings = body("usr/local/velkor/etc/reporter.cfg");
        // Sysctl and routing are listed in all three rows, whatever the statistics settings say.
        EXPECT_TRUE(has_line(list, "-1\tsystem\tsysctl\tSYSCTL\t-\t:\t-")) << list;
        EXPECT_TRUE(has_line(list, "-1\tnetworking\trouting\tROUTES\t-\t:\t-")) << list;
        // Comparing the search result with the flag checks both directions: the line must be there
        // in the first two rows and absent in the third.
        EXPECT_EQ(has_line(list, "50\tsystem\treporter\tREPORTER\t-\t:\t-"), r.reporter) << r.extra << list;
        EXPECT_EQ(script.find("# Leave only last") != std::string::npos, r.retention) << r.extra << script;
        EXPECT_EQ(settings.find("$Cfg::db_keep_days") != std::string::npos, r.retention) << r.extra << settings;
        EXPECT_NE(settings.find("$Cfg::program_whitelist = [ qw( gw )];"), std::string::npos) << settings;
        // Without proxies the period line is made for the system itself, with neither a name nor a
        // type option. The client limit is 20 in all rows, so that is also the default when
        // top-clients is not given.
        EXPECT_TRUE(has_line(script, "period daily gw --limit client=20 --limit server=20 --limit user=20")) << script;
    }
}

TEST_F(Generate, ServiceSettingsFiles)
{
    // The three ssl-params cover the possible mixes of certificates: a file alone, velkor-dist
    // alone, and both.
    std::string text = system_text("  usb-auto-setup disable;\n  periodic-conf { set-env daily_clean \"YES\"; }\n"
                                   "  feedback { sorvia { enabled yes; } errors no; }\n"
                                   "  shared-file ca { path \"ca.pem\"; }\n"
                                   "  ssl-params one { auth-cert file ca; }\n"
                                   "  ssl-params dist { auth-cert velkor-dist; }\n"
                                   "  ssl-params two { auth-cert file ca; auth-cert velkor-dist; }\n");
    // A replacement of length 0 inserts the users in front of the interface and removes nothing.
    text.replace(text.find("  interface lan"), 0,
                 "  users { user Admin { role admin; full-name \"Jan\"; } user aud { role audit; } }\n");
    ASSERT_EQ(generate(text), 0) << all();
    EXPECT_EQ(body("usr/local/velkor/etc/usb.conf"), "");
    EXPECT_EQ(body("etc/periodic.conf"), "daily_clean='YES'\n");
    expect_golden(body("usr/local/velkor/etc/sv-uri.conf"), "sv-uri.conf");
    std::string apply = body("etc/.velkor-apply.conf");
    // The login Admin is written in lower case. A user without a full name gets & in that field,
    // which BSD account tools read as the login name.
    EXPECT_NE(apply.find("VELKOR_USERS=\"admin:+:admin:Jan:\naud:+:audit:&:\n\""), std::string::npos) << apply;
    // The entry dist follows directly on the opening quote, so the section one, which has just a
    // file, must not be listed. A plus stands for velkor-dist: alone for dist, after the file name
    // for two.
    EXPECT_NE(apply.find("AUTH_CERT=\"\ndist:+\ntwo:ca.pem:+\"\n"), std::string::npos) << apply;
    EXPECT_TRUE(has_line(apply, "SYSTEM_NAME=gw")) << apply;
    EXPECT_TRUE(has_line(apply, "HOST_NAME=localhost")) << apply;
    EXPECT_TRUE(has_line(apply, "VELKOR_ROOT=\"/usr/local/velkor\"")) << apply;
    EXPECT_EQ(body("usr/local/etc/smartd.conf"), "DEVICESCAN -a -m root -M daily -s L/../../7/02\n");
    EXPECT_EQ(body("etc/velkor-system"), "");
    struct stat st;
    ASSERT_EQ(stat((system_dir() + "/etc/.sorvia-db-update.conf").c_str(), &st), 0);
    // This file is readable by its owner alone, while rc.conf below has 0444. The mask 0777 cuts
    // off the file type that st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    ASSERT_EQ(stat((system_dir() + "/etc/rc.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(Generate, FeedbackSwitchOfTheUrlDatabaseEvents)
{
    // Of the three settings, always is the one that switches the events on; yes gives the same
    // empty value as no.
    struct row {
        const char *extra, *line;
    } rows[] = {
        {"  feedback { sorvia { enabled yes; } }\n", "CFG_VARIABLE_SV_EVENTS=''"},
        {"  feedback { sorvia { enabled always; } }\n", "CFG_VARIABLE_SV_EVENTS='1'"},
        {"  feedback { sorvia { enabled no; } }\n", "CFG_VARIABLE_SV_EVENTS=''"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(generate(system_text(r.extra)), 0) << r.extra << all();
        EXPECT_TRUE(has_line(file("usr/local/velkor/etc/sv-uri.conf"), r.line)) << r.extra;
    }
}

TEST_F(Direct, ResolverServedOnlyOnAnotherPortWritesNoNameserverLine)
{
    // The verification refuses such a system resolver; the file generator itself skips it.
    std::string text = system_text("");
    text.replace(text.find("resolver r1 { server ns [192.0.2.53]; }"), 39,
                 "resolver r1 { search { example.org }; server ns [192.0.2.53] port 5353; }");
    // The preparation takes the configuration without refusing this resolver, which is what lets
    // the test reach the generator with it.
    ASSERT_TRUE(prepare(text)) << all();
    static const cfg_field use("use-resolver");
    // The system's use-resolver leads to the resolver item that is handed over. The result is 0
    // although the one server was skipped, so a resolver without a usable server is not a failure
    // here.
    ASSERT_EQ(gen_resolver_file(&ctx, static_cast<cfg_item *>(cfg_at(use.on(ctx.sys), ctx.sys)), 0, "etc/resolv.conf",
                                nullptr),
              0);
    // The single search name supplies both the domain and the search line.
    EXPECT_EQ(body("etc/resolv.conf"), "domain example.org\nsearch example.org\n");
}

} // namespace
