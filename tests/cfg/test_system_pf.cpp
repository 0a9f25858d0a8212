// The ALTQ queues, the packet filter and its rule sets and the general ACL of the system
// schema, with their checks and the queue tree check.
#include <gtest/gtest.h>

#include "tests/cfg/sysverify.h"
#include "tests/cfg/system_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The numbers in the expected messages are worked out from this text, so changing a bandwidth, a
// queue name or an ALTQ name in the fixture means recalculating them. The ALTQ a1 offers 1000; its
// top queues root and q2 take 600 and 300, which makes 900 and leaves 100 unused. The tests never
// modify the string itself: each edit produces a new one.
const std::string &valid_system = system_fixture::pf_system;

TEST(SystemPf, TheValidSystemHasNoFault)
{
    sysverify_result r = sysverify_flat(valid_system);
    // The complete message list must be empty, which is stricter than an error count of 0: a
    // warning alone would fail here. The rows below rely on this, since they list the messages of
    // their edit and nothing inherited from the base text.
    EXPECT_EQ(r.lines, Lines{}) << sysverify_report(r);
    EXPECT_EQ(r.errors, 0);
}

// One row of the table: an edit of the valid system and everything the verifier must then say.
// Messages are compared without positions, so moving a block within the fixture does not by itself
// disturb a row, but their order is part of the expectation.
struct mutation {
    const char *from, *to;
    Lines lines;  // faults and warnings in order, without positions
    // This is held apart from the messages because it cannot be derived from them. Warnings add
    // nothing, as in the row with fastroute alone, and several messages may belong to one error:
    // switching a1 to priq yields six messages and a count of 1, while denying in a2 yields four
    // messages and a count of 4.
    int errors;
};

// Bandwidth rows follow from the sums. Raising q2 from 300 to 600 gives 600 + 600 = 1200 against
// 1000, and listing q2 twice gives 600 + 300 + 300 = 1200. A ratio of 101 percent of a parent with
// 600 gives 606, which breaks both the percent rule and the parent's limit, hence two errors. The
// default queue is tested from both sides: a second default and no default at all lead to the same
// message, since exactly one is required.
const mutation mutations[] = {
    {"pf-queue q2 { bandwidth 300;", "pf-queue q2 { bandwidth 600;",
     {"CZMR-565-E Bandwidth limit (1000) exceeded (1200)"},
     1},
    {"pf-queue q2 { bandwidth 300; cbq { borrow; } }", "pf-queue q2 { bandwidth 300; cbq { borrow; } }\npf-queue lone { cbq { red; } }",
     {"CZMR-562-E ALTQ queue has no parent"},
     1},
    {"cbq { borrow; }", "cbq { borrow; default; }",
     {"CZMR-563-E Exactly one default queue must be defined for ALTQ a1"},
     1},
    {"cbq { default; }", "cbq { red; }",
     {"CZMR-563-E Exactly one default queue must be defined for ALTQ a1"},
     1},
    {"bandwidth ratio 50;", "bandwidth ratio 101;",
     {"CFGR-500-E Percent value must be less 100", "CZMR-565-E Bandwidth limit (600) exceeded (606)"},
     2},
    {"bandwidth ratio 50; priority 3;", "bandwidth ratio 50; priority 8;",
     {"CZMR-567-E Maximum priority 7 allowed for this scheduler"},
     1},
    {"cbq { red; } }", "cbq { red; } hfsc { red; } priq { red; } }",
     {"CFGR-500-E CBQ, PRIQ and HFSC are mutually exclusive", "CZMR-564-E Queue must respect scheduler type of ALTQ a1"},
     2},
    {"cbq { borrow; }", "priq { borrow; }",
     {"CFGR-519-E Item 'borrow' is not allowed in this section", "CZMR-564-E Queue must respect scheduler type of ALTQ a1"},
     2},
    {"cbq { red; } }", "hfsc { realtime initial 100 10 200; } }",
     {"CZMR-564-E Queue must respect scheduler type of ALTQ a1"},
     1},
    {"scheduler cbq;", "scheduler priq;",
     {"CZMR-564-E Queue must respect scheduler type of ALTQ a1", "CZMR-566-E No bandwidth allowed for PRIQ scheduler", "CZMR-566-E No hierarchy allowed for PRIQ scheduler", "CZMR-564-E Queue must respect scheduler type of ALTQ a1", "CZMR-566-E No bandwidth allowed for PRIQ scheduler", "CZMR-569-E Queue root already has priority 1"},
     1},
    {"altq a1 { on lan;", "altq a1 {",
     {"CFGR-500-E Interface name must be defined"},
     1},
    {"queue root; queue q2; }", "queue root; queue q2; queue q2; }",
     {"CZMR-561-E Queue q2 already exists in ALTQ a1", "CZMR-565-E Bandwidth limit (1000) exceeded (1200)"},
     1},
    {"bandwidth 1000; qlimit 50; tbrsize 1500; queue root; queue q2;", "qlimit 50;",
     {"CFGR-500-E Bandwidth must be defined", "CFGR-500-E At least one queue must be defined", "CZMR-562-E ALTQ queue has no parent", "CZMR-562-E ALTQ queue has no parent", "CZMR-563-E Exactly one default queue must be defined for ALTQ a1"},
     3},
    {"accept; no-df;", "accept; deny; no-df;",
     {"CFGR-500-E Exactly one of DENY, ACCEPT, ANCHOR and RAW must be specified"},
     1},
    {"descr \"normalise\"; from *; accept;", "descr \"normalise\";",
     {"CFGR-500-E Exactly one of DENY, ACCEPT, ANCHOR and RAW must be specified"},
     1},
    {"raw \"pass quick on lo0\";", "raw \"pass quick on lo0\"; from *;",
     {"CFGR-500-E Cannot specify entry condition if RAW used"},
     1},
    {"to [192.0.2.1] port 80; protocol tcp;", "to [192.0.2.1] port 80;",
     {"CFGR-500-E Valid transport protocol required if PORT used", "CFGR-500-E Valid transport protocol required if PORT used"},
     2},
    {"to * port { 22, 443 }; protocol tcp flags \"S/SA\";", "to * port { 22, 443 }; protocol tcp flags \"S/SA\"; protocol any;",
     {"CFGR-500-E Valid transport protocol required if PORT used"},
     1},
    {"to * port { 22, 443 }; protocol tcp flags \"S/SA\";", "to * port { 22, 443 }; protocol icmp;",
     {"CFGR-500-E Valid transport protocol required if PORT used"},
     1},
    {"filter-acl f1 { from [10.0.0.0/8];", "filter-acl f1 { from {};",
     {"CFGR-500-E Host list must not be empty"},
     1},
    {"filter-acl f1 { from [10.0.0.0/8];", "filter-acl f1 { from [10.0.0.0/255.0.255.0];",
     {"CFGR-500-E Regexps and discontiguous masks not allowed in PF lists"},
     1},
    {"filter-acl f1 { from [10.0.0.0/8];", "filter-acl f1 { from /.*\\.example\\.org/;",
     {"CFGR-500-E Regexps and discontiguous masks not allowed in PF lists"},
     1},
    {"iface lan; rdr-to", "iface lan in; rdr-to",
     {"CFGR-500-E Interface direction not allowed"},
     1},
    {"protocol tcp; iface lan; rdr-to", "protocol icmp icmp-type { echoreq }; iface lan; rdr-to",
     {"CFGR-500-E ICMP type constraint not allowed", "CFGR-500-E Valid transport protocol required if PORT used", "CFGR-500-E Valid transport protocol required if PORT used"},
     3},
    {"rdr-to [192.0.2.10] port 8080; accept;", "accept;",
     {"CFGR-500-E RDR-TO must be specified if ACCEPT used"},
     1},
    {"rdr-to [192.0.2.10] port 8080; accept;", "rdr-to [192.0.2.10] port 8080; protocol any; accept;",
     {"CFGR-500-E Valid transport protocol required if PORT used", "CFGR-500-E Valid transport protocol required if PORT used"},
     2},
    {"map-to { [192.0.2.1] }; accept;", "accept;",
     {"CFGR-500-E MAP-TO must be specified if ACCEPT used"},
     1},
    {"map-to { [192.0.2.1] }; accept;", "map-to { [192.0.2.1] } port 1024; accept;",
     {"CFGR-500-E Valid transport protocol required if PORT used"},
     1},
    {"iface lan; map-to", "iface lan out; map-to",
     {"CFGR-500-E Interface direction not allowed"},
     1},
    {"scrub-acl s1 { descr \"normalise\";", "scrub-acl s1 { descr \"normalise\"; anchor \"x\";",
     {"CFGR-519-E Item 'anchor' is not allowed in this section"},
     1},
    {"rdr-acl r1 { from [10.0.0.0/8];", "rdr-acl r1 { symmetric; from [10.0.0.0/8];",
     {"CFGR-519-E Item 'symmetric' is not allowed in this section"},
     1},
    {"filter-acl f2 { deny;", "filter-acl f2 { accept;",
     {"CFGR-500-E RETURN/ANTISPOOF can be used only with DENY"},
     1},
    {"iface lan in; accept; queue child;", "iface lan in; deny; queue child;",
     {"CFGR-500-E QUEUE, PROCESS and OPTION can be used only with ACCEPT"},
     1},
    {"filter-acl f3 { raw \"pass quick on lo0\"; }", "filter-acl f3 { accept; fastroute; route-to lan; }",
     {"CFGR-500-E FASTROUTE and ROUTE-TO are mutually exclusive", "CASE-804-W FASTROUTE that includes the loopback interface may hang the system"},
     1},
    {"filter-acl f3 { raw \"pass quick on lo0\"; }", "filter-acl f3 { anchor \"a\"; log; }",
     {"CFGR-500-E ANCHOR and LOG are mutually exclusive"},
     1},
    {"antispoof loop; iface lan;", "antispoof loop; iface lan; from [10.0.0.1];",
     {"CFGR-500-E Cannot specify other entry conditions if ANTISPOOF used"},
     1},
    {"filter-acl f3 { raw \"pass quick on lo0\"; }", "filter-acl f3 { accept; fastroute; }",
     {"CASE-804-W FASTROUTE that includes the loopback interface may hang the system"},
     0},
    {"filter-acl f3 { raw \"pass quick on lo0\"; }", "filter-acl f3 { accept; iface any; iface lan; }",
     {"CZMR-550-W Cannot use IFACE ANY with other IFACEs"},
     0},
    {"filter-acl f3 { raw \"pass quick on lo0\"; }", "filter-acl f3 { accept; time-period-set { time-spec t { hours 0800 0000; } } }",
     {"CFGR-500-E Upper bound must nost be 0000 (use 2400)"},
     1},
    {"binat-acl b1 {", "binat-acl b1 { accept;",
     {"CFGR-518-E Word 'accept' is not a SECTION/ITEM name"},
     1},
    {"stats-daily { top-clients 50; }", "stats-daily { top-users 50; }",
     {"CFGR-519-E Item 'top-users' is not allowed in this section"},
     1},
    {"load-anchor ext from \"/etc/pf.anchor\";", "load-anchor ext \"/etc/pf.anchor\";",
     {"CFGR-520-E Keyword 'from' expected"},
     1},
    {"acl a1 { from [10.0.0.0/8];", "acl a1 { accept; from [10.0.0.0/8];",
     {"CFGR-500-E Exactly one of DENY and ACCEPT must be specified"},
     1},
    {"acl a1 { from [10.0.0.0/8]; to transparent * port 80; deny;", "acl a1 { from [10.0.0.0/8]; to transparent * port 80;",
     {"CFGR-500-E Exactly one of DENY and ACCEPT must be specified"},
     1},
    {"acl a2 { from [10.0.0.0/8]; accept;", "acl a2 { from [10.0.0.0/8]; deny;",
     {"CFGR-500-E DENY and AUTH are mutually exclusive", "CFGR-500-E DENY and IDLE-TIMEOUT are mutually exclusive", "CFGR-500-E DENY and SOURCE-ADDRESS are mutually exclusive", "CFGR-500-E DENY and PLUG-TO are mutually exclusive"},
     4},
    {" service { tcp-proxy };", " ",
     {"CFGR-500-E Item SERVICE must be specified"},
     1},
    {"time day { 1-10 };", "time day { 1-10 }; time-period-set { time-spec t { hours 0800 1700; } }",
     {"CFGR-500-E TIME and TIME-PERIOD-SET are mutually exclusive"},
     1},
    {"acl a1 { from [10.0.0.0/8];", "acl a1 { from /.*\\.example\\.org/;",
     {"VELK-510-W Regexps not allowed in FROM item"},
     0},
    {"to transparent * port 80;", "to transparent /.*\\.example\\.org/ port 80;",
     {"VELK-510-W Regexps not allowed in TO item"},
     0},
    {"acl a1 { from [10.0.0.0/8];", "acl a1 { user { bob }; from [10.0.0.0/8];",
     {"CFGR-519-E Item 'user' is not allowed in this section"},
     1},
    {"acl a1 { from [10.0.0.0/8];", "acl a1 { doctype-ident-order { extension, magic, content-type, extension }; from [10.0.0.0/8];",
     {"MIME-501-W Only 3 methods can be specified"},
     0},
    {"source-address addr4 [192.0.2.1];", "source-address addr4 [2001:db8::1];",
     {"VELK-515-E Address [2001:db8::1]: invalid address family", "CFGR-500-E Address family must respect the element's address family."},
     1},
    {"auth radius rad;", "auth radius norad;",
     {"CFGR-531-E No 'radius-client' section has name 'norad'"},
     1},
    {"filter-acl f1 { from [10.0.0.0/8];", "filter-acl f1 { from /.*\\.example\\.org/;",
     {"CFGR-500-E Regexps and discontiguous masks not allowed in PF lists"},
     1},
    {"acl a1 { from [10.0.0.0/8];", "acl a1 { from /.*\\.example\\.org/;",
     {"VELK-510-W Regexps not allowed in FROM item"},
     0},
    {"to transparent * port 80;", "to transparent /.*\\.example\\.org/ port 80;",
     {"VELK-510-W Regexps not allowed in TO item"},
     0},
    {"  pflog pflog0;", "monitoring { }",
     {"CFGR-519-E Section 'monitoring' is not allowed in this section"},
     1},
    {"filter-acl f2 { deny;", "filter-acl f2 { deny; accept;",
     {"CFGR-500-E Exactly one of DENY, ACCEPT, ANCHOR and RAW must be specified"},
     1},
    {"to * port { 22, 443 }; protocol tcp flags \"S/SA\";", "to * port { 22, 443 };",
     {"CFGR-500-E Valid transport protocol required if PORT used"},
     1},
    {"protocol tcp flags \"S/SA\";", "protocol udp flags \"S/SA\";",
     {"CFGR-511-E ';' expected"},
     1},
};

// Several rows repeat one message on purpose. Without its protocol, the rule that redirects port
// 80 to port 8080 uses a port in two places and gets the transport protocol message twice, with
// two errors; the filter rule for ports 22 and 443 uses it in one place and gets it once. Other
// rows fail on syntax instead of a check, such as flags after udp, where the reader expects the
// semicolon. So a change to the grammar can alter this table as well as a change to the checks.
TEST(SystemPf, EachConstraintByAOneLineChange)
{
    for (const auto &m : mutations) {
        // Each row edits the untouched base text, so edits do not add up and the order of the rows
        // does not matter.
        std::string text = sysverify_mutate(valid_system, m.from, m.to);
        // An empty string means there is no edited system to verify, so the test ends here and
        // shows the search text concerned. Being an ASSERT, it also skips the rows after this one,
        // which stay untested until the row matches the fixture again.
        ASSERT_FALSE(text.empty()) << m.from;
        sysverify_result r = sysverify_flat(text);
        // Rows have no names, so the edit itself is printed to identify the failing one, together
        // with the report actually received. EXPECT lets the remaining rows run, and one pass can
        // show every row that a changed message affects.
        EXPECT_EQ(r.lines, m.lines) << m.from << " => " << m.to << "\n" << sysverify_report(r);
        EXPECT_EQ(r.errors, m.errors) << m.from << " => " << m.to;
    }
}

// Queues that are each other's parent, one of them a top queue of an ALTQ: the walk
// through the tree stops where it comes back to a queue on its way, after the loops have
// been reported once each.
TEST(SystemPf, AParentLoopBelowAnAltqEndsTheWalk)
{
    // Making lp1 a third top queue of a1 ties the loop to the tree. This way the walk down from
    // the ALTQ enters it, and not just the check that follows parent names upwards.
    std::string text = sysverify_mutate(valid_system, "queue root; queue q2; }", "queue root; queue q2; queue lp1; }");
    // The two queues name each other as parent, which is the shortest loop with more than one
    // member. Both use cbq like a1, so the scheduler check has nothing to report, and neither is a
    // default queue, so a1 still has exactly one. That leaves the loop and its effect on the
    // bandwidth as the only messages.
    text += "pf-queue lp1 { parent lp2; cbq { red; } }\n"
            "pf-queue lp2 { parent lp1; cbq { red; } }\n";
    // The call returning at all is part of the test: a walk that did not notice a queue it had
    // already passed would go round lp1 and lp2 without end.
    sysverify_result r = sysverify_flat(text);
    // The loop messages come before the bandwidth message, one for each of the two queues. The sum
    // is 600 for root, 300 for q2 and 1000 for lp1, which makes 1900 against the limit of 1000.
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(r.lines, (Lines{"CZMR-568-E Queue parent chain loops back to 'lp2'",
                              "CZMR-568-E Queue parent chain loops back to 'lp1'",
                              // lp1 has no bandwidth of its own: it takes the whole ALTQ's
                              "CZMR-565-E Bandwidth limit (1000) exceeded (1900)"}))
        << sysverify_report(r);
    // Three messages again make a single error, as in the table rows where one check reports
    // several queues.
    EXPECT_EQ(r.errors, 1);
}

} // namespace
