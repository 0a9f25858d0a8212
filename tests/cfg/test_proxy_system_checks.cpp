// The system checks of the proxies' TLS use, on a small schema whose TLS parameters
// have the members the checks look at.
#include <gtest/gtest.h>

#include "cfg/globsearch.h"
#include "cfg/system.h"
#include "tests/cfg/proxy_fixture.h"

namespace {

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
        InterpTest::SetUp();
        ASSERT_EQ(schema(kSchema), 0) << LogCapture::lines.size();
        cfg_install_system_hooks(&cdf_cml_root);
    }
    void TearDown() override
    {
        globsearch_clear();
        InterpTest::TearDown();
    }
};

TEST_F(TlsChecks, FakedCertificatesAndUnverifiedServers)
{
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
        read_root(system, std::string("ssl-params fake { fake-cert; }\nssl-params plain { }\n"
                                      "ssl-params checked { verify-peer; }\n") + r.proxies);
        Lines got;
        for (const auto &l : reports())
            if (l.compare(0, 4, "HTTX") == 0 || l.compare(0, 4, "OSSL") == 0 || l.compare(0, 4, "CFGR") == 0)
                got.push_back(l);
        EXPECT_EQ(got, r.reports) << r.proxies;
        EXPECT_EQ(errors, r.errors) << r.proxies;
    }
}

} // namespace
