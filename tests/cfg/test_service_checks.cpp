// The service checks of routes, DHCP, resolvers, the name server and the cluster monitor,
// on a small schema of the test's own that carries the members they read; the text of a
// DNS response code and the kernel's port range.
#include <cstring>
#include <string>
#include <vector>

#include "cfg/checks.h"
#include "cfg/system.h"
#include "tests/cfg/interp_fixture.h"

namespace {

// The CASE entries attach the rules under test to the section or item they stand in. The rows
// below for route_family_consistency and bad_ip_version_list, which carry a quoted text, expect
// CFGR-500-E; nonstd_resolver_port carries one too, yet its row expects CZMR-580-E, so the code of
// a finding cannot be told from the schema alone.
const char *const kSchema = R"(
ENUM lmode 8 ! { address = 0, iface = 1 };
PROTOTYPE SECTION * interface { ITEM ipv4 { addr addr; } SECTION * alias { ITEM ipv4 { addr addr; } } }
PROTOTYPE SECTION * resolver {
  ITEM * server { str name; host-LIST addr; key port port = 53; }
  CASE (resolver_servers_check());
}
SECTION * system {
  ITEM hostname { str name; }
  ITEM domain { str name; }
  SECTION * interface IS interface;
  SECTION * resolver IS resolver;
  ITEM use-resolver { resolver-NAME name; }
  SECTION routes {
    SECTION * static {
      ITEM dest { net dst; }
      ITEM gw { host gw; }
      CASE (route_family_consistency()) "Dest and gateway must be of the same internet family";
    }
  }
  SECTION dhcp-server {
    SECTION * subnet {
      ITEM address { net net; }
      ITEM * range { host lo; host hi; }
      ITEM disable-failover;
      CASE (bad_dhcp_range());
    }
    SECTION failover { ITEM primary { host addr; } ITEM secondary { host addr; } }
    CASE (conflicting_dhcp_failover());
  }
  ITEM preference {
    uint8-LIST versions;
    CASE (bad_ip_version_list()) "Version list must contain one or two items of ipv4/ipv6";
  }
  SECTION hosts-table { ITEM * host { addr address; str-LIST names; } }
  SECTION * nameserver {
    SECTION * zone {
      ITEM name { str zone; }
      ITEM reverse { net zone; CASE (zone_mask_oob()); }
      SECTION generate { }
    }
  }
  SECTION doderoz {
    ITEM hmac { key optional = 0; str shared-secret; CASE (hmac_misconfigured()); }
    SECTION listen-on {
      ITEM * socket { SELECT lmode mode = address; host addr BRANCH { address }; interface-NAME iface BRANCH { iface }; }
      CASE (duplicite_heart_beat());
    }
    SECTION * virtual-cluster {
      ITEM id { uint8 id = 0; }
      ITEM * interface { interface-NAME virt; }
      CASE (void_virtual_cluster());
    }
    CASE (duplicite_virtual_cluster_id());
  }
  CASE (nonstd_resolver_port()) "System name resolvers must use standard port";
  CASE (unknown_dhcp_failover_identity());
  CASE (missing_primary_nameserver());
}
)";

class ServiceChecks : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        // The schema has to be in place before the hooks, which are installed on its root. A
        // failure here ends SetUp, and the test body is then not run; the number printed is how
        // many lines the log holds.
        ASSERT_EQ(schema(kSchema), 0) << LogCapture::lines.size();
        cfg_install_system_hooks(&cdf_cml_root);
    }
    // Lines of the log with that code.
    int count(const std::string &code) const
    {
        int n = 0;
        // Only the start of a line is compared, so a code quoted later in a message is not
        // counted. The comparison yields 0 or 1, which is added as a number.
        for (const auto &l : LogCapture::lines)
            n += l.compare(0, code.size(), code) == 0;
        return n;
    }
    void read(const std::string &body) { read_root(rec("system"), "interface lan { ipv4 [10.0.0.1/24]; }\n" + body); }
};

TEST_F(ServiceChecks, EachRuleWithItsMessagesAndCount)
{
    static const struct {
        const char *body;
        const char *code;  // of the finding, or null for none
        int lines;         // of that code
        int errors;        // counted
    } rows[] = {
        {"routes { static r { dest [10.1.0.0/16]; gw [10.0.0.254]; } }", nullptr, 0, 0},
        {"routes { static r { dest [10.1.0.0/16]; gw [2001:db8::1]; } }", "CFGR-500-E", 1, 1},
        // DHCP ranges: bounds out of order, out of the subnet, or of the other family.
        {"dhcp-server { subnet s { address [10.0.0.0/24]; range [10.0.0.10] [10.0.0.20]; } }", nullptr, 0, 0},
        {"dhcp-server { subnet s { address [10.0.0.0/24]; range [10.0.0.20] [10.0.0.10]; } }", "DHCP-522-E", 1, 1},
        {"dhcp-server { subnet s { address [10.0.0.0/24]; range [10.0.0.10] [10.0.1.20]; } }", "DHCP-523-E", 1, 1},
        {"dhcp-server { subnet s { address [10.0.0.0/24]; range [20.0.0.9] [10.0.1.20]; "
         "range [10.0.0.9] [10.0.0.1]; } }",
         "DHCP-523-E", 2, 1},
        {"dhcp-server { subnet s { address [10.0.0.0/24]; range [2001:db8::1] [2001:db8::9]; } }", nullptr, 0, 0},
        // Failover: ranges needed, and exactly one of the two peers local.
        {"dhcp-server { subnet s { address [10.0.0.0/24]; } subnet t { address [10.0.1.0/24]; disable-failover; } "
         "failover { primary [10.0.0.1]; secondary [10.0.0.2]; } }",
         "DHCP-540-E", 1, 1},
        {"dhcp-server { failover { primary [10.0.0.1]; secondary [10.0.0.2]; } }", nullptr, 0, 0},
        {"dhcp-server { failover { primary [10.0.0.3]; secondary [10.0.0.2]; } }", "DHCP-550-E", 1, 1},
        {"interface wan { ipv4 [10.0.0.2/24]; } dhcp-server { failover { primary [10.0.0.1]; secondary [10.0.0.2]; } }",
         "DHCP-551-E", 1, 1},
        // Resolvers.
        {"use-resolver r; resolver r { server \"a\" { [10.0.0.53] }; server \"b\" { [10.0.0.54] } port 5353; }",
         "CZMR-580-E", 1, 1},
        {"resolver r { server \"a\" { [10.0.0.53], [10.0.0.54] }; server \"b\" { [10.0.0.55] }; }", nullptr, 0, 0},
        {"resolver r { server \"a\" { [10.0.0.53], [10.0.0.54] }; server \"b\" { [10.0.0.55], [10.0.0.56] }; }",
         "RSLI-523-W", 1, 0},
        {"preference { 6, 4 };", nullptr, 0, 0},
        {"preference { 4, 4 };", "CFGR-500-E", 1, 1},
        {"preference { 4, 6, 4 };", "CFGR-500-E", 1, 1},
        {"preference { };", "CFGR-500-E", 1, 1},
        // Reverse zones.
        {"nameserver n { zone z { reverse [10.0.0.0/24]; } }", nullptr, 0, 0},
        {"nameserver n { zone z { reverse [10.0.0.0/25]; } }", "CZMR-584-E", 1, 1},
        {"nameserver n { zone z { reverse [2001:db8::/128]; } }", "CZMR-584-E", 1, 1},
        {"nameserver n { zone z { reverse [2001:db8::/64]; } }", nullptr, 0, 0},
        // The primary name server of the system's domain needs the host in the host table.
        {"hostname gw; domain example.org; nameserver n { zone z { name \"EXAMPLE.org\"; generate { } } }",
         "CZMR-578-E", 1, 1},
        {"hostname gw; domain example.org; hosts-table { host [10.0.0.1] { \"gw.example.org\" }; } "
         "nameserver n { zone z { name \"example.org\"; generate { } } }",
         nullptr, 0, 0},
        {"hostname gw; domain example.org; nameserver n { zone z { name \"example.org\"; } }", nullptr, 0, 0},
        // Cluster monitor: warnings, and colliding cluster identifiers.
        {"doderoz { hmac \"\"; }", "PIKE-550-W", 1, 0},
        {"doderoz { hmac optional \"s3cret\"; }", "PIKE-551-W", 1, 0},
        {"doderoz { listen-on { socket [10.0.0.1]; socket [10.0.0.2]; } }", "PIKE-501-W", 1, 0},
        {"doderoz { listen-on { socket [10.0.0.1]; } }", nullptr, 0, 0},
        {"doderoz { virtual-cluster a { id 3; } }", "PIKE-519-W", 1, 0},
        {"doderoz { virtual-cluster a { id 3; interface lan; } virtual-cluster b { id 3; interface lan; } "
         "virtual-cluster c { id 3; interface lan; } }",
         "PIKE-510-C", 2, 1},
    };
    for (const auto &r : rows) {
        // The captured lines are static and outlive a row, so without this the findings of earlier
        // rows would be counted again.
        LogCapture::lines.clear();
        read(r.body);
        if (r.code) {
            // Only the expected code is counted here, so a further finding under another code
            // shows up only if it changes the error count.
            EXPECT_EQ(count(r.code), r.lines) << r.body;
        } else {
            // A row without a code is stricter: the whole list of faults must be empty, whatever
            // their codes.
            EXPECT_EQ(faults(), std::vector<std::string>{}) << r.body;
        }
        // The loop does not reset this counter. Rows expecting 0 follow rows expecting 1, so the
        // table relies on every read starting the count afresh.
        EXPECT_EQ(errors, r.errors) << r.body;
    }
}

} // namespace

namespace {

TEST(DnsRcodeText, CodeAndName)
{
    // The capture must exist before the first call, or the message about the cut text would be
    // missed by the count at the end.
    LogCapture log;
    static const struct {
        // The size is what the formatter is told, not the real length of the buffer, which is 32;
        // a row must not name a larger one.
        int rcode, size;
        const char *text;
        int result;
    } rows[] = {
        {0, 32, "0=dns_rc_none", 13},
        {5, 32, "5=dns_rc_found", 14},
        {6, 32, "6=unknown", 9},
        {-1, 32, "-1=unknown", 10},
        {5, 4, "5=d", 4},  // cut to the buffer: the formatter answers its size
    };
    for (const auto &r : rows) {
        char buf[32];
        // Uncut text answers its length without the terminator, 13 for "0=dns_rc_none". With size
        // 4 there is room for three characters and the terminator, and the answer is 4, so a
        // result equal to the size means that text was lost.
        EXPECT_EQ(dns_rcode_text(buf, r.size, r.rcode), r.result) << r.rcode;
        EXPECT_STREQ(buf, r.text);
    }
    EXPECT_EQ(log.with("LIBU-320-W").size(), 1u);  // the cut text
}

// The kernel's answers for the port range, by variable name.
struct sysctl_answer {
    // An rc of 0 stands for a successful read and -1 for a failed one, separately for each end of
    // the range.
    int first_rc, first, last_rc, last;
};
// The fake is passed as a plain function and can carry no state, so its answers and the names it
// was asked for live at namespace scope.
sysctl_answer answer;
std::vector<std::string> asked;

int fake_sysctl(const char *name, int *value)
{
    asked.push_back(name);
    // Any name other than this one is answered as the last port.
    bool first = !strcmp(name, "net.inet.ip.portrange.first");
    *value = first ? answer.first : answer.last;
    // The value has been written even when the answer is a failure. A caller that ignored the
    // result would take over 5000 or 6000, which the failing rows would reveal.
    return first ? answer.first_rc : answer.last_rc;
}

TEST(PortRange, RefreshedOnlyWhenBothEndsAreRead)
{
    // The starting range runs from 49152 to 65535, both ends included, which makes 16384 ports. It
    // can be seen only before a refresh has succeeded in this process.
    EXPECT_EQ(ephemeral_ports().first, 49152);
    EXPECT_EQ(ephemeral_ports().count, 16384);
    // The system's variables do not exist on this platform.
    EXPECT_EQ(refresh_port_range(), -1);
    EXPECT_EQ(ephemeral_ports().first, 49152);
    // The order of the rows matters, because the range persists between calls: the two failing
    // rows expect what the second row left behind. The count includes both ends, so 10000 to 20000
    // gives 10001, 1024 to 30000 gives 28977, and equal ends give 1.
    static const struct {
        sysctl_answer answer;
        int result, first, count;
    } rows[] = {
        {{0, 10000, 0, 20000}, 0, 10000, 10001},
        {{0, 30000, 0, 1024}, 0, 1024, 28977},  // the smaller end is the first
        {{-1, 5000, 0, 6000}, -1, 1024, 28977},  // nothing changes
        {{0, 5000, -1, 6000}, -1, 1024, 28977},
        {{0, 40000, 0, 40000}, 0, 40000, 1},
    };
    for (const auto &r : rows) {
        answer = r.answer;
        asked.clear();
        EXPECT_EQ(refresh_port_range(fake_sysctl), r.result) << r.answer.first << " " << r.answer.last;
        EXPECT_EQ(ephemeral_ports().first, r.first);
        EXPECT_EQ(ephemeral_ports().count, r.count);
        // Indexing an empty vector is undefined, so the test stops here if the fake was never
        // called.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0], "net.inet.ip.portrange.first");
    }
}

} // namespace
