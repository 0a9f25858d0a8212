// The proxies' ACL runtime on ACLs of a read configuration.
#include "tests/gen/gen_fixture.h"

#include <arpa/inet.h>

#include "gen/acl.h"
#include "runtime/docheader.h"
#include "runtime/pool.h"

namespace {

using namespace gen_fixture;

// Loads small configurations, gathers their parsed ACL sections into a chain and puts questions to
// the ACL runtime about it: which ACL matches first, whether a time set excludes a moment, what
// header modifications leave behind. The tests on the Acl fixture first call load or load_http,
// which fill request in configuration order. getnextacl then answers with a one-based position
// counted from the ACL it was started at, 0 meaning no match, and sets its second argument to the
// matched section. Log lines collect in a list shared with loading, so a test that compares them
// clears that list just before the calls it examines.
const gen::field f_acl("", "acl"), f_http("", "http-proxy"), f_request("http-proxy", "request-acl"),
    f_pop3("", "pop3-proxy"), f_mail("pop3-proxy", "mail-acl"), f_tps("acl", "time-period-set"),
    f_icap("", "icap-server"), f_icap_request("icap-server", "request-acl");

TEST(AclRange, OutOfCyclicRange)
{
    // The expected value is 0 inside the range and 1 outside. When from is greater than till the
    // range wraps: with 5..1, 6 is inside because it is past 5, while 3 lies in the gap between 1
    // and 5. Times are plain hhmm numbers, so 559 is 05:59 and 600, the next minute, is already
    // out.
    struct row {
        int v, from, till, out;
    } rows[] = {
        // Friday to Monday wraps over the week's end.
        {6, 5, 1, 0}, {0, 5, 1, 0}, {1, 5, 1, 0}, {5, 5, 1, 0}, {3, 5, 1, 1}, {2, 5, 1, 1},
        // A plain range, inclusive at both ends.
        {2, 1, 5, 0}, {1, 1, 5, 0}, {5, 1, 5, 0}, {0, 1, 5, 1}, {6, 1, 5, 1},
        // One value only.
        {3, 3, 3, 0}, {4, 3, 3, 1},
        // Times of day: 22:00 to 05:59.
        {2330, 2200, 559, 0}, {559, 2200, 559, 0}, {600, 2200, 559, 1}, {2159, 2200, 559, 1},
    };
    for (const row &r : rows)
        EXPECT_EQ(out_of_cyclic_range(r.v, r.from, r.till), r.out) << r.v << " in " << r.from << ".." << r.till;
}

// Prepares a configuration without running the generation and keeps pointers to its ACL sections,
// which stay owned by the loaded configuration. load appends to request and does not clear it, so
// positions match indexes only when a test loads once.
struct Acl : Direct {
    std::vector<const cfg_section *> request;
    // The system's ACLs, or the ACLs of one list of the system's first proxy of a kind.
    bool load(const std::string &text, const gen::field *proxy = nullptr, const gen::field *acls = nullptr)
    {
        if (!prepare(system_text(text))) {
            ADD_FAILURE() << all();
            return false;
        }
        // Without a proxy the walk takes the ACLs that stand directly in the system. acls is
        // dereferenced as soon as a proxy section is found, so the two arguments are to be passed
        // together.
        const cfg_section *p = proxy ? gen::sections(ctx.sys, *proxy) : nullptr;
        for (const cfg_section *a = p ? gen::sections(p, *acls) : gen::sections(ctx.sys, f_acl); a; a = a->next)
            request.push_back(a);
        // An empty chain counts as failure, so ASSERT_TRUE on the load stops a test before it
        // reads request[0].
        return !request.empty();
    }
    bool load_http(const std::string &acls)
    {
        // The listen-on block is the same for each caller; only the request ACLs under test vary.
        return load("  http-proxy web {\n    listen-on { non-transparent address [192.0.2.1] port 3128; }\n" + acls +
                        "  }\n",
                    &f_http, &f_request);
    }
    static ip_addr v4(const char *text, int port = 0)
    {
        // A mask of all ones makes this a single host, and the port is stored in network byte
        // order. Callers that need no port, such as those building client addresses, leave it at
        // 0.
        ip_addr a{};
        a.type = IP_V4;
        inet_pton(AF_INET, text, &a.v4.addr);
        a.v4.mask = 0xffffffff;
        a.port = htons(static_cast<uint16_t>(port));
        return a;
    }
};

const char three_acls[] = "  acl a1 { from { [10.0.0.0/8] }; deny; }\n"
                          "  acl a2 { to non-transparent { [198.51.100.0/24] } port { 80 }; accept; }\n"
                          "  acl a3 { from { [192.0.2.0/24], [10.1.1.1] }; accept; }\n";

TEST_F(Acl, TheFirstAclWhoseConditionsHoldOfAChainOfThree)
{
    ASSERT_TRUE(load(three_acls));
    // The arguments are weekday (0 is Sunday), month, day and hhmm: a Wednesday, 15 November, at
    // noon. None of the three ACLs has a time condition, so the moment does not influence the
    // result.
    acl_time t = acl_time_pack(3, 11, 15, 1200);
    struct row {
        const char *client, *dest;
        int port, transparent;
        const char *parent;
        int position;
    } rows[] = {
        {"10.1.1.1", "198.51.100.5", 80, 0, nullptr, 1},
        {"192.0.2.7", "198.51.100.5", 80, 0, nullptr, 2},
        {"192.0.2.7", "198.51.100.5", 443, 0, nullptr, 3},
        {"192.0.2.7", "198.51.100.5", 80, 1, nullptr, 3},
        {"192.0.2.7", "203.0.113.1", 80, 0, nullptr, 3},
        {"172.16.0.1", "203.0.113.1", 80, 0, nullptr, 0},
    };
    for (const row &r : rows) {
        ip_addr c = v4(r.client), d = v4(r.dest, r.port);
        // Starts non-null on purpose: the check for nullptr after a failed search then proves that
        // getnextacl reset it.
        const cfg_section *m = request[0];
        int pos = getnextacl(request[0], &m, 0, &c, &d, r.transparent, nullptr, r.parent, nullptr, nullptr, 0, &t);
        EXPECT_EQ(pos, r.position) << r.client << " " << r.dest << ":" << r.port << " " << r.transparent;
        if (pos)
            EXPECT_EQ(m, request[static_cast<size_t>(pos - 1)]);
        else
            EXPECT_EQ(m, nullptr);
    }
}

TEST_F(Acl, TheRurRecordOfAMatchedAcl)
{
    ASSERT_TRUE(load(three_acls));
    acl_time t = acl_time_pack(3, 11, 15, 1200);
    ip_addr c = v4("192.0.2.7"), d = v4("198.51.100.5", 80);
    const cfg_section *m = nullptr;
    // The third argument is 1 here, as in the other tests that look for LIBA-810-I; the tests of
    // the bare position pass 0.
    ASSERT_EQ(getnextacl(request[0], &m, 1, &c, &d, 0, nullptr, nullptr, nullptr, nullptr, 0, &t), 2);
    verify_fixture::messages.clear();
    // For a match the record is written by this call, after the search. FROM stays empty because
    // a2 has no from condition, and #1 is the place of the matching item in its to list.
    log_acl_rur(0);
    EXPECT_EQ(texts("LIBA-810-I"), Strings{"LIBA-810-I ACL-RUR NAME=a2 FROM= TO=#1:198.51.100.0/24:80 SERVER= MATCH=1"});
}

TEST_F(Acl, TheRurRecordOfAFailedFromNamesTheExclusionThatRefused)
{
    ASSERT_TRUE(load("  acl a1 { from { [192.0.2.9] }; from { ![10.1.1.1], [10.0.0.0/8] }; accept; }\n"));
    acl_time t = acl_time_pack(3, 11, 15, 1200);
    ip_addr c = v4("10.1.1.1");
    const cfg_section *m = nullptr;
    // Cleared before the search, not after it, because the record of a failed ACL comes from
    // getnextacl itself.
    verify_fixture::messages.clear();
    EXPECT_EQ(getnextacl(request[0], &m, 1, &c, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, &t), 0);
    // The first item found nothing to name; the second was refused by its exclusion.
    EXPECT_EQ(texts("LIBA-810-I"), Strings{"LIBA-810-I ACL-RUR NAME=a1 FROM=#2:10.1.1.1/32 TO= SERVER= MATCH=0"});
}

TEST_F(Acl, ParentAclsOfARequestAcl)
{
    // q1 wants s1, q2 accepts either of two parents, and q3 names none. So s3 is found as the
    // second entry of q2, and the unknown s9 falls through to q3. Client and destination can be
    // null because none of these ACLs has a from or to condition.
    ASSERT_TRUE(load_http("    request-acl q1 { session-acl { s1 }; deny; }\n"
                          "    request-acl q2 { session-acl { s2, s3 }; accept; }\n"
                          "    request-acl q3 { accept; }\n"));
    acl_time t = acl_time_pack(3, 11, 15, 1200);
    for (auto [parent, position] : std::vector<std::pair<const char *, int>>{{"s1", 1}, {"s3", 2}, {"s9", 3}}) {
        const cfg_section *m = nullptr;
        EXPECT_EQ(getnextacl(request[0], &m, 0, nullptr, nullptr, 0, nullptr, parent, nullptr, nullptr, 0, &t),
                  position)
            << parent;
    }
}

TEST_F(Acl, ServiceAclsAreTheParentsOfAnIcapRequestAcl)
{
    // Only the request-acl list is collected, so r1 is position 1 even though two service ACLs
    // precede it. The service ACL's name goes in through the same parent argument as a session
    // ACL's: v2 does not fit r1 and ends at r2, which has no parent condition.
    ASSERT_TRUE(load("  icap-server icap {\n    listen-on { non-transparent address [192.0.2.1] port 1344; }\n"
                     "    service-acl v1 { accept; }\n"
                     "    service-acl v2 { accept; }\n"
                     "    request-acl r1 { service-acl { v1 }; deny; }\n"
                     "    request-acl r2 { accept; }\n  }\n",
                     &f_icap, &f_icap_request));
    acl_time t = acl_time_pack(3, 11, 15, 1200);
    for (auto [parent, position] : std::vector<std::pair<const char *, int>>{{"v1", 1}, {"v2", 2}}) {
        const cfg_section *m = nullptr;
        EXPECT_EQ(getnextacl(request[0], &m, 0, nullptr, nullptr, 0, nullptr, parent, nullptr, nullptr, 0, &t),
                  position)
            << parent;
    }
}

TEST_F(Acl, AclsNeedingADestinationAreSkippedWithoutOne)
{
    ASSERT_TRUE(load(three_acls));
    acl_time t = acl_time_pack(3, 11, 15, 1200);
    ip_addr c = v4("192.0.2.7");
    const cfg_section *m = nullptr;
    verify_fixture::messages.clear();
    // The search starts at a2, so a2 is position 1 and a3 position 2, though a3 is request[2].
    // With a null destination a2 is passed over with a debug message and leaves no RUR record.
    EXPECT_EQ(getnextacl(request[1], &m, 1, &c, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, &t), 2);
    EXPECT_EQ(m, request[2]);
    EXPECT_EQ(texts("LIBA-913-D"), Strings{"TO required but not given"});
    EXPECT_TRUE(texts("LIBA-810-I").empty());
}

TEST_F(Acl, UsersAndGroups)
{
    ASSERT_TRUE(load_http("    request-acl anon { user none; accept; }\n"
                          "    request-acl staff { user name { alice, bob } group { staff }; accept; }\n"
                          "    request-acl named { user name { carol }; accept; }\n"));
    acl_time t = acl_time_pack(3, 11, 15, 1200);
    // Only the position is of interest, so the matched section is dropped. groups is taken by
    // value to give each call an array of its own, passed on as pointer and count.
    auto first = [&](const char *user, std::vector<const char *> groups) {
        const cfg_section *m = nullptr;
        int pos = getnextacl(request[0], &m, 0, nullptr, nullptr, 0, nullptr, nullptr, user, groups.data(),
                             static_cast<int>(groups.size()), &t);
        return pos;
    };
    // A null user is what satisfies "user none". For staff both the name and at least one group
    // must fit: alice passes with staff in second place, while dave fails despite the right group.
    // named lists no group, so carol passes with or without one.
    EXPECT_EQ(first(nullptr, {}), 1);
    EXPECT_EQ(first("alice", {"staff"}), 2);
    EXPECT_EQ(first("alice", {"guests", "staff"}), 2);
    EXPECT_EQ(first("alice", {}), 0);      // the group set is not "*"
    EXPECT_EQ(first("carol", {}), 3);
    EXPECT_EQ(first("carol", {"x"}), 3);
    EXPECT_EQ(first("dave", {"staff"}), 0);

    verify_fixture::messages.clear();
    const char *groups[] = {"guests", "staff"};
    // The caller's groups are tried in order, so guests is passed over and staff reported. dave
    // has the same groups but is not among the ACL's names, which yields the record of no match.
    log_first_matched_group(current_pool, request[1], "alice", groups, 2);
    log_first_matched_group(current_pool, request[1], "dave", groups, 2);
    EXPECT_EQ(texts("LIBA-70"), (Strings{"LIBA-700-I ACL FIRST-MATCHED-GROUP='staff'", "LIBA-701-I ACL NO-MATCHED-GROUPS"}));
}

TEST_F(Acl, HoursDatesAndWeekdaysOfTimePeriodSets)
{
    ASSERT_TRUE(load("  acl night { time-period-set { time-spec n { hours 2200 0600; } } accept; }\n"
                     "  acl office { time-period-set { time-spec o { hours 0800 1700; weekdays mon fri; } } accept; }\n"
                     "  acl holidays { time-period-set { time-spec h { dates 20 dec 10 jan; } } accept; }\n"
                     "  acl closed { time-period-set { exclude; time-spec h { hours 0800 1700; } } accept; }\n"
                     "  acl empty { time-period-set { } accept; }\n"
                     "  acl empty-excluded { time-period-set { exclude; } accept; }\n"));
    ASSERT_EQ(request.size(), 6u);
    // excluded is 1 when the set rules the moment out. The end of hours is exclusive: 1659 is
    // inside 0800 1700 and 1700 is not. Dates include both ends across the new year: 20 December
    // and 10 January are in, 19 December and 11 January out. The exclude keyword inverts the
    // answer, so an empty set rules nothing out and an empty set with exclude rules out the moment
    // tested.
    struct row {
        size_t acl;
        unsigned wday, month, day, hhmm;
        int excluded;
    } rows[] = {
        {0, 3, 11, 15, 2330, 0}, {0, 3, 11, 15, 559, 0},  {0, 3, 11, 15, 600, 1},  {0, 3, 11, 15, 2159, 1},
        {1, 3, 11, 15, 1659, 0}, {1, 3, 11, 15, 1700, 1}, {1, 3, 11, 15, 800, 0},  {1, 0, 11, 15, 1200, 1},
        {1, 5, 11, 17, 1200, 0}, {1, 6, 11, 18, 1200, 1}, {2, 1, 1, 1, 1200, 0},   {2, 3, 12, 20, 1200, 0},
        {2, 3, 1, 10, 1200, 0},  {2, 3, 1, 11, 1200, 1},  {2, 3, 12, 19, 1200, 1}, {3, 3, 11, 15, 1200, 1},
        {3, 3, 11, 15, 1800, 0}, {4, 3, 11, 15, 1200, 0}, {5, 3, 11, 15, 1200, 1},
    };
    for (const row &r : rows) {
        acl_time t = acl_time_pack(r.wday, r.month, r.day, r.hhmm);
        const cfg_section *set = gen::section(request[r.acl], f_tps);
        EXPECT_EQ(checktimeset(set, &t, "ACL", request[r.acl]->name), r.excluded)
            << request[r.acl]->name << " " << r.wday << " " << r.month << "/" << r.day << " " << r.hhmm;
    }
}

TEST_F(Acl, TimeItemsAgainstAFixedClock)
{
    ASSERT_TRUE(load("  acl work { time { mon, tue, wed, thu, fri } { 0800-1659 }; accept; }\n"
                     "  acl rest { accept; }\n"));
    // The epoch values below stand for the commented times only in UTC, so the zone is fixed
    // before acltime converts them.
    setenv("TZ", "UTC", 1);
    tzset();
    struct row {
        time_t when;
        int position;
    } rows[] = {
        {1700038800, 1}, // Wednesday 2023-11-15 09:00
        {1700067540, 1}, // 16:59
        {1700067600, 2}, // 17:00
        {1700384400, 2}, // Sunday 2023-11-19 09:00
    };
    for (const row &r : rows) {
        // The clock is a plain function pointer, to which only a lambda without captures converts;
        // a static variable is how the row's time reaches it. Unlike the end of hours in a
        // time-period-set, the end of 0800-1659 is inclusive, so 16:59 still matches and 17:00
        // does not.
        static time_t at;
        at = r.when;
        gen_set_clock([] { return at; });
        acl_time t = acltime();
        const cfg_section *m = nullptr;
        EXPECT_EQ(getnextacl(request[0], &m, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, &t),
                  r.position)
            << r.when;
    }
    gen_set_clock(nullptr);
}

// Name=value of every header in order, the refused ones marked.
std::vector<std::string> headers_of(doc_hdr_set *h)
{
    std::vector<std::string> got;
    // Walks the list that links all headers of the set in order; doc_hdr_of_all gets from a list
    // link back to the header that holds it.
    list2_each(&h->all, [&](void *l) {
        doc_hdr *d = doc_hdr_of_all(l);
        got.push_back(std::string(d->name) + "=" + d->value + (d->hflags & DOC_HDR_INVALID ? " (refused)" : ""));
    });
    return got;
}

TEST_F(Acl, HeaderModifications)
{
    ASSERT_TRUE(load("  pop3-proxy mail {\n    listen-on { non-transparent address [192.0.2.1] port 110; }\n"
                     "    command-acl c { accept; }\n"
                     "    mail-acl m { command-acl { c }; accept;\n"
                     "      modify-header add \"Subject\" \"new subject\";\n"
                     "      modify-header add \"Comments\" \"second\";\n"
                     "      modify-header delete { \"X-Old\" };\n"
                     "      modify-header replace \"X-Tag\" \"tagged\"; }\n  }\n",
                     &f_pop3, &f_mail));
    doc_hdr_set *h = new_doc_hdr_set(current_pool, DOC_HDR_KINDS, doc_hdr_kind_find);
    for (const char *line : {"Subject: old", "Comments: first", "X-Old: 1", "X-Tag: a", "x-tag: b"})
        ASSERT_TRUE(doc_hdr_parse(h, line, static_cast<int>(strlen(line)), 0)) << line;
    verify_fixture::messages.clear();
    // Added headers go to the end. Subject may occur once, so its add drops "old" and appends the
    // new value after "Comments: first", whereas Comments may repeat and keeps both. The replace
    // removes X-Tag and x-tag alike, names being compared without case, and leaves one header.
    EXPECT_EQ(modify_doc_hdr(h, request[0]), 0);
    EXPECT_EQ(headers_of(h), (std::vector<std::string>{"Comments=first", "Subject=new subject", "Comments=second", "X-Tag=tagged"}));
    EXPECT_EQ(texts("LIBA-900-D"), Strings{"Using REPLACE instead of ADD for 'Subject'"});
}

TEST_F(Acl, AHeaderItsKindRefusesStaysMarkedAndEndsTheModifications)
{
    ASSERT_TRUE(load("  pop3-proxy mail {\n    listen-on { non-transparent address [192.0.2.1] port 110; }\n"
                     "    command-acl c { accept; }\n"
                     "    mail-acl m { command-acl { c }; accept;\n"
                     "      modify-header add \"X-Velkor-Spam-Score\" \"lots\";\n"
                     "      modify-header add \"Comments\" \"after\"; }\n  }\n",
                     &f_pop3, &f_mail));
    doc_hdr_set *h = new_doc_hdr_set(current_pool, DOC_HDR_KINDS, doc_hdr_kind_find);
    for (const char *line : {"X-Velkor-Spam-Score: 5", "Comments: first"})
        ASSERT_TRUE(doc_hdr_parse(h, line, static_cast<int>(strlen(line)), 0)) << line;
    verify_fixture::messages.clear();
    // The score header does not take "lots" as a value. The old score 5 is gone by then, the new
    // header stays in the set with its invalid flag, and -1 ends the work, so the Comments
    // addition that follows is not applied.
    EXPECT_EQ(modify_doc_hdr(h, request[0]), -1);
    EXPECT_EQ(headers_of(h), (std::vector<std::string>{"Comments=first", "X-Velkor-Spam-Score=lots (refused)"}));
    EXPECT_TRUE(texts("LIBA-900-T").empty()) << all();
}

} // namespace
