// Whole files against their golden texts, and the lines the files leave open.
#include "tests/gen/gen_fixture.h"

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

TEST_F(Generate, RcConfMatchesItsGoldenText)
{
    ASSERT_EQ(generate(rc_system), 0) << all();
    expect_golden(file("etc/rc.conf"), "rc.conf");
}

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
    EXPECT_TRUE(has_line(rc, "network_interfaces=\"lo0 em0\"")) << rc;
    EXPECT_TRUE(has_line(rc, "cloned_interfaces=\"\"")) << rc;
    EXPECT_TRUE(has_line(rc, "static_routes=\"\"")) << rc;
    EXPECT_TRUE(has_line(rc, "defaultrouter=\"NO\"")) << rc;
}

struct somaxconn_case {
    const char *extra;
    const char *line;
};

TEST_F(Generate, SysctlListenQueueFromTheVariableTheItemAndTheProxies)
{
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
        EXPECT_TRUE(has_line(s, c.line)) << c.extra << s;
        // The variable itself is never written as it stands.
        EXPECT_FALSE(has_line(s, "kern.ipc.somaxconn=100") && std::string(c.line) != "kern.ipc.somaxconn=100")
            << c.extra;
    }
}

TEST_F(Generate, SysctlMatchesItsGoldenText)
{
    ASSERT_EQ(generate(system_text("  sysctl { variable net.inet.ip.ttl \"70\"; portrange-low 1000 700; log-in-vain tcp-udp;"
                                   " blackhole udp; }\n")),
              0)
        << all();
    expect_golden(file("etc/sysctl.conf"), "sysctl.conf");
}

TEST_F(Generate, Ip6addrctlTablesByTheResolversPreference)
{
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
        SCOPED_TRACE(r.to);
        expect_golden(file("etc/ip6addrctl.conf"), r.golden);
    }
}

TEST_F(Generate, ResolvConfAndHostsMatchTheirGoldenTexts)
{
    std::string text = system_text("  hosts-table { host [127.0.0.1] { localhost }; host [192.0.2.10] { web, www }; }\n");
    text.replace(text.find("resolver r1 { server ns [192.0.2.53]; }"), 39,
                 "resolver r1 { search { example.org, example.net }; server ns { [192.0.2.53], [192.0.2.54] };"
                 " server other [192.0.2.55] port 53; edns enable; }");
    ASSERT_EQ(generate(text), 0) << all();
    expect_golden(file("etc/resolv.conf"), "resolv.conf");
    expect_golden(file("etc/hosts"), "hosts");
}

} // namespace
