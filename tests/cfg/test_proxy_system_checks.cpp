// The system checks of the proxies' TLS use, on a small schema whose TLS parameters
// have the members the checks look at.
#include <gtest/gtest.h>

#include "cfg/globsearch.h"
#include "cfg/system.h"
#include "tests/cfg/proxy_fixture.h"

namespace {

// Checks rules that span several sections of a whole system configuration: how proxies use TLS
// parameters, and whether listening sockets overlap. Each of the two fixtures loads a small schema
// of its own, whose CASE lines name the checks to run, and installs the system hooks on it. The
// tests then read complete configurations through read_root() and compare the captured reports and
// the error count. The search state behind globsearch_clear() outlives a single read, so it is
// cleared between table rows and at tear-down.
const char *const kSchema = R"(
PROTOTYPE SECTION * ssl-params {
  ITEM fake-cert { str ca = 0; }
  ITEM verify-peer;
}
SECTION * system {
  SECTION * ssl-params IS ssl-params;
  SECTION * tcp-proxy {
    SECTION * session-acl { ITEM server-ssl { ssl-params-NAME params; } }
  }
  SECTION * http-proxy {
    SECTION * session-acl {
      ITEM client-ssl { ssl-params-NAME params; }
      ITEM server-ssl { ssl-params-NAME params; }
      ITEM * server-cert-match { str subject; }
    }
    SECTION * request-acl { ITEM server-ssl { ssl-params-NAME params; } }
  }
  CASE (http_ssl_fake_cert_check());
  CASE (tcp_server_ssl_veri_check());
  CASE (http_server_ssl_veri_check());
}
)";

class TlsChecks : public ProxyTest {
protected:
    void SetUp() override
    {
        // The qualified call goes straight to the InterpTest set-up and passes over ProxyTest, so
        // the small schema loaded next is the one in use.
        InterpTest::SetUp();
        ASSERT_EQ(schema(kSchema), 0) << LogCapture::lines.size();
        // Comes after the schema is loaded, because the hooks are attached to the schema tree.
        cfg_install_system_hooks(&cdf_cml_root);
    }
    void TearDown() override
    {
        // This state is global and would otherwise carry over into the next test.
        globsearch_clear();
        InterpTest::TearDown();
    }
};

TEST_F(TlsChecks, FakedCertificatesAndUnverifiedServers)
{
    // A faked certificate on the client side requires server SSL, and the set used there must not
    // itself be a faking one. Using "fake" on the server side gives two reports but one error,
    // since it also lacks verify-peer and that is only a warning. The last row shows the warning
    // alone: "plain" is named, "checked" is not, and the count stays 0.
    static const struct {
        const char *proxies;
        Lines reports;
        int errors;
    } rows[] = {
        {"http-proxy h { session-acl a { client-ssl fake; } }",
         {"HTTX-811-C Server SSL must be defined when FAKE-CERT used"}, 1},
        {"http-proxy h { session-acl a { client-ssl fake; server-ssl fake; } }",
         {"HTTX-810-C Cannot use FAKE-CERT on server SSL", "OSSL-510-W Unsafe SSL 'fake' (without VERIFY-PEER) used on server side"}, 1},
        {"http-proxy h { session-acl a { client-ssl fake; server-ssl checked; } }", {}, 0},
        {"http-proxy h { session-acl a { client-ssl plain; server-cert-match \"x\"; } }",
         {"HTTX-812-C Cannot define server SSL when FAKE-CERT not used"}, 1},
        {"http-proxy h { session-acl a { client-ssl plain; } request-acl r { server-ssl fake; } }",
         {"HTTX-810-C Cannot use FAKE-CERT on server SSL", "OSSL-510-W Unsafe SSL 'fake' (without VERIFY-PEER) used on server side"}, 1},
        {"tcp-proxy t { session-acl a { server-ssl plain; } session-acl b { server-ssl checked; } }",
         {"OSSL-510-W Unsafe SSL 'plain' (without VERIFY-PEER) used on server side"}, 0},
    };
    for (const auto &r : rows) {
        globsearch_clear();
        const cdf_node *system = rec("system");
        ASSERT_TRUE(system);
        LogCapture::lines.clear();
        // The three parameter sets precede every row: "fake" has a certificate to fake but no peer
        // check, "plain" has neither, and "checked" only verifies the peer.
        read_root(system, std::string("ssl-params fake { fake-cert; }\nssl-params plain { }\n"
                                      "ssl-params checked { verify-peer; }\n") + r.proxies);
        Lines got;
        // CFGR lines are kept next to the two groups under test, so an unexpected complaint about
        // the text itself fails the row instead of going unnoticed.
        for (const auto &l : reports())
            if (l.compare(0, 4, "HTTX") == 0 || l.compare(0, 4, "OSSL") == 0 || l.compare(0, 4, "CFGR") == 0)
                got.push_back(l);
        EXPECT_EQ(got, r.reports) << r.proxies;
        EXPECT_EQ(errors, r.errors) << r.proxies;
    }
}

} // namespace

namespace {

// The LOCK lines tie each kind of proxy to one protocol, so equal ports on a tcp-proxy and a
// udp-proxy do not meet. The sysctl port ranges take part in the comparison too; portrange-low
// runs downwards, from 1023 to 600.
const char *const kListenSchema = R"(
ENUM listen-on-sock 8 ! { address = 0, iface = 1 };
ENUM ip-version 8 { ipv4 = 4, ipv6 = 6 };
ENUM osi4-proto 8 ! { default = 0, tcp = 1, udp = 2, tcp-udp = 3 };
PROTOTYPE SECTION * interface {
  ITEM ipv4 { host addr; }
  ITEM ipv6 { host addr; }
  SECTION * alias { ITEM ipv4 { host addr; } ITEM ipv6 { host addr; } }
}
PROTOTYPE SECTION listen {
  ITEM * non-transparent {
    SELECT listen-on-sock mode = address;
    host addr BRANCH { address };
    interface-NAME iface BRANCH { iface };
    key str-SET alias = {} BRANCH { iface };
    key ip-version version = 0;
    key port port;
    key port to = 0;
    key osi4-proto proto = 0;
  }
  ITEM * transparent {
    SELECT listen-on-sock mode = address;
    host addr BRANCH { address };
    interface-NAME iface BRANCH { iface };
    key ip-version version = 0;
    key port port;
    key port to = 0;
    key osi4-proto proto = 0;
    key host server-addr = [0.0.0.0];
  }
}
SECTION * system {
  SECTION * interface IS interface;
  SECTION sysctl {
    ITEM portrange-default { port first = 49152; port last = 65535; }
    ITEM portrange-high { port first = 49152; port last = 65535; }
    ITEM portrange-low { port first = 1023; port last = 600; }
  }
  SECTION * tcp-proxy { SECTION listen-on IS listen { LOCK non-transparent.proto = tcp; LOCK transparent.proto = tcp; } }
  SECTION * udp-proxy { SECTION listen-on IS listen { LOCK non-transparent.proto = udp; LOCK transparent.proto = udp; } }
  CASE (listen_collision());
}
)";

class ListenCollision : public ProxyTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        ASSERT_EQ(schema(kListenSchema), 0) << LogCapture::lines.size();
        cfg_install_system_hooks(&cdf_cml_root);
    }
    void TearDown() override
    {
        globsearch_clear();
        InterpTest::TearDown();
    }
};

TEST_F(ListenCollision, OverlapsAreReportedOnBothSidesOnce)
{
    const std::string lan = "interface lan { ipv4 [10.0.0.1]; alias a1 { ipv4 [10.0.0.2]; } }\n";
    static const struct {
        const char *proxies;
        size_t reported;
    } rows[] = {
        {"tcp-proxy a { listen-on { non-transparent [127.0.0.1] port 8080; } }"
         "tcp-proxy b { listen-on { non-transparent [127.0.0.1] port 8080; } }", 2},
        {"tcp-proxy a { listen-on { non-transparent [127.0.0.1] port 8080; } }"
         "tcp-proxy b { listen-on { non-transparent [127.0.0.1] port 8080; } }"
         "tcp-proxy c { listen-on { non-transparent [127.0.0.1] port 8000 to 9000; } }", 3},
        {"tcp-proxy a { listen-on { non-transparent [127.0.0.1] port 8080; } }"
         "udp-proxy b { listen-on { non-transparent [127.0.0.1] port 8080; } }", 0},
        {"tcp-proxy a { listen-on { non-transparent [127.0.0.1] port 50000 to 50010; } }", 3},
        {"tcp-proxy a { listen-on { non-transparent [127.0.0.1] port 50000; non-transparent [127.0.0.1] port 700 to 800; } }", 2},
        {"tcp-proxy a { listen-on { non-transparent iface lan port 80; } }"
         "tcp-proxy b { listen-on { non-transparent [10.0.0.1] port 80; non-transparent [10.0.0.2] port 80; } }", 2},
        {"tcp-proxy a { listen-on { non-transparent iface lan alias { a1 } port 80; } }"
         "tcp-proxy b { listen-on { non-transparent [10.0.0.1] port 80; non-transparent [10.0.0.2] port 80; } }", 2},
        {"tcp-proxy a { listen-on { non-transparent iface lan version ipv6 port 80; } }"
         "tcp-proxy b { listen-on { non-transparent [10.0.0.1] port 80; } }", 0},
        {"tcp-proxy a { listen-on { transparent [10.0.0.1] port 80; } }"
         "tcp-proxy b { listen-on { transparent iface lan port 80; non-transparent [0.0.0.0] port 80; } }", 2},
        {"tcp-proxy a { listen-on { transparent [10.0.0.1] port 80; } }"
         "tcp-proxy b { listen-on { transparent [10.0.0.9] port 80; transparent [0.0.0.0] port 80; } }", 0},
    };
    for (const auto &r : rows) {
        globsearch_clear();
        LogCapture::lines.clear();
        // The interface definition is put before every row, so that "iface lan" and alias a1 have
        // addresses to resolve to.
        read_root(rec("system"), lan + r.proxies);
        size_t overlaps = 0;
        for (const auto &l : reports())
            if (l.compare(0, 10, "CZMR-587-E") == 0)
                ++overlaps;
        EXPECT_EQ(overlaps, r.reported) << r.proxies;
        // However many sockets are reported, the check as a whole adds one error.
        EXPECT_EQ(errors, r.reported ? 1 : 0) << r.proxies;
    }
    LogCapture::lines.clear();
    read_root(rec("system"), lan + rows[0].proxies);
    // The full text is compared once, for the first row. A single port is printed as a range with
    // equal ends, 8080-8080.
    EXPECT_EQ(reports()[0], "CZMR-587-E Overlaping socket: tcp-proxy listen-on [127.0.0.1]:8080-8080/TCP");
}

} // namespace
