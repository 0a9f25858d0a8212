// The SSL parameter checks on a small schema of the test's own that has the members they
// read: the deprecated protocol, the distrusted certificates and the failure CA of faking.
#include <cstring>

#include "cfg/globsearch.h"
#include "cfg/system.h"
#include "tests/cfg/interp_fixture.h"

namespace {

// Reads short system bodies and compares the lines the SSL checks log, and the errors they count,
// with a table. SetUp compiles this schema first and then installs the system hooks on the
// resulting tree. A condition marked "never shown" relies on its check to report under its own
// code; were that text printed, it would turn up as an extra line.
const char *const kSchema = R"(
ENUM ssl-ver 8 ! { SSLv3 = 0, TLSv12 = 1 };
ENUM cert-type 8 ! { file = 0, velkor-dist = 1 };
ENUM fake-action 8 ! { pass = 0, fail = 1 };
PROTOTYPE SECTION * fake-cert { ITEM fail-ca { str file; } }
SECTION * system {
  SECTION * fake-cert IS fake-cert;
  SECTION * ssl-params {
    ITEM versions { ssl-ver-LIST ver; CASE (obsoleted_ssl_versions()) "never shown"; }
    ITEM * auth-cert { SELECT cert-type type; }
    ITEM distrusted-certs { str file; }
    ITEM fake-cert { SELECT fake-action action; fake-cert-NAME faking; }
    CASE (distrusted()) "never shown";
  }
  CASE (ssl_params_fake_cert_check());
}
)";

class SslChecks : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        ASSERT_EQ(schema(kSchema), 0);
        cfg_install_system_hooks(&cdf_cml_root);
    }
    void TearDown() override
    {
        // The table of global names is shared by the whole process, so it is emptied before the
        // next test.
        globsearch_clear();
        InterpTest::TearDown();
    }
    // The checks' own lines, without positions.
    std::vector<std::string> reported(const std::string &body)
    {
        // Lines of the previous body would otherwise be counted with this one.
        LogCapture::lines.clear();
        read_root(rec("system"), body);
        std::vector<std::string> out;
        // In "OSSL-511-W " the level letter stands at index 9, and the first 11 characters are the
        // code with its space. What lies between them and the first ": " is the position, which is
        // cut out. Traces drop out by their letter.
        for (const auto &l : LogCapture::lines)
            if (l.size() > 11 && strchr("ECW", l[9]) &&
                (l.compare(0, 5, "OSSL-") == 0 || l.compare(0, 5, "HTTX-") == 0 || l.compare(0, 5, "CFGR-") == 0))
                out.push_back(l.substr(0, 11) + l.substr(l.find(": ") + 2));
        return out;
    }
};

TEST_F(SslChecks, WarnOrFailAsTheirRulesSay)
{
    // A row whose line ends its code in W expects 0 errors, the one with E expects 1. The last two
    // rows show that a missing fail-ca matters for pass but not for fail.
    struct row {
        const char *body;
        std::vector<std::string> lines;
        int errors;
    } rows[] = {
        {"ssl-params p { versions { TLSv12 }; auth-cert file; }", {}, 0},
        {"ssl-params p { versions { TLSv12, SSLv3 }; }",
         {"OSSL-511-W Using of SSL protocols was deprecated by RFC 7568"}, 0},
        {"ssl-params p { auth-cert file; auth-cert velkor-dist; }",
         {"OSSL-516-W DISTRUSTED-CERTS should be specified when AUTH-CERT is VELKOR-DIST"}, 0},
        {"ssl-params p { auth-cert velkor-dist; distrusted-certs \"d\"; }", {}, 0},
        {"fake-cert f { }\nssl-params p { fake-cert pass f; }",
         {"HTTX-540-E FAIL-CA must be defined if FAKE-CERT with PASS is used (in SSL-PARAMS 'p' section)"}, 1},
        {"fake-cert f { fail-ca \"ca\"; }\nssl-params p { fake-cert pass f; }", {}, 0},
        {"fake-cert f { }\nssl-params p { fake-cert fail f; }", {}, 0},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(reported(r.body), r.lines) << r.body;
        // The count belongs to the read that reported() has just made, so this has to come second.
        EXPECT_EQ(errors, r.errors) << r.body;
    }
}

} // namespace
