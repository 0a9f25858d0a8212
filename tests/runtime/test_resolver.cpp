#include "runtime/resolver.h"
#include "tests/runtime/lists_fixture.h"

namespace {

using ResolverTest = ListsTest;

TEST_F(ResolverTest, NameInDomain)
{
    struct Row {
        const char *name, *domain;
        int rc;
    };
    const Row rows[] = {
        {"mail.example.test", "example.test", 5},
        {"badexample.test", "example.test", -1},
        {"Example.TEST", "example.test", 0},
        {"test", "example.test", -1},
        {"a.b", nullptr, 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(name_in_domain(r.name, r.domain), r.rc) << r.name;
    EXPECT_TRUE(logged("RSLV-915-T name_in_domain(): Checking name 'mail.example.test' and domain 'example.test': 5"));
}

TEST_F(ResolverTest, UsableEntryCount)
{
    ip_addr a = ip("10.0.0.1"), n = ip("mail.example");
    EXPECT_EQ(resolver_count(&a), 0);
    const char *only[] = {"unknown"};
    resolver_entry res{};
    res.count = 1;
    res.entries = (void **)only;
    a.res = &res;
    EXPECT_EQ(resolver_count(&a), 0);
    for (const char *useless : {"broadcast", "unspecified"}) {
        only[0] = useless;
        EXPECT_EQ(resolver_count(&a), 0) << useless;
    }
    only[0] = "fw.example";
    EXPECT_EQ(resolver_count(&a), 1);

    sock_addr s[3];
    void *addrs[3] = {&s[0], &s[1], &s[2]};
    resolver_entry nres{};
    nres.count = 3;
    nres.entries = addrs;
    n.res = &nres;
    EXPECT_EQ(resolver_count(&n), 3);
}

TEST_F(ResolverTest, NameTables)
{
    EXPECT_STREQ(dnsrc2str(0), "dns_rc_none");
    EXPECT_STREQ(dnsrc2str(5), "dns_rc_found");
    EXPECT_STREQ(dnsrc2str(6), "unknown");
    EXPECT_STREQ(dnsrc2str(-1), "unknown");
    EXPECT_STREQ(resto2str(4), "res_conn_to");
    EXPECT_STREQ(resto2str(5), "unknown");
}

TEST_F(ResolverTest, StubsAnswerUnresolved)
{
    ip_addr n = ip("mail.example"), a = ip("10.0.0.1");
    EXPECT_EQ(resolve_ip(&n), 0);
    EXPECT_EQ(resolve_a(&n, 1, 0), -1);
    EXPECT_EQ(resolve_a(&a, 1, 0), 0);
    EXPECT_EQ(n.res, nullptr);
    resolver_entry *mx = resolve_mx("example.test", 0, current_pool);
    ASSERT_NE(mx, nullptr);
    EXPECT_EQ(mx->error, -1);
    EXPECT_EQ(mx->count, 0);
    EXPECT_EQ(check_json_text("{\"a\":1}"), 0);
    EXPECT_EQ(apr_init(8), -1);
    EXPECT_EQ(apr_count(1), 0);
    apr_cancel(1, nullptr);
}

ip_addr names[2];

int register_names(void *arg)
{
    ++*static_cast<int *>(arg);
    for (ip_addr &n : names)
        apr_register(&n);
    return 7;
}

TEST_F(ResolverTest, PreallocatedNamesGetSharedEntries)
{
    names[0] = ip("a.example");
    names[1] = ip("b.example");
    int passes = 0;
    EXPECT_EQ(apr_prealloc(register_names, &passes), 7);
    EXPECT_EQ(passes, 2);
    ASSERT_NE(names[0].res, nullptr);
    ASSERT_NE(names[1].res, nullptr);
    EXPECT_NE(names[0].res, names[1].res);
    EXPECT_TRUE(names[0].res->rflags & RES_SHARED);

    // A shared entry is handed on, never copied.
    EXPECT_EQ(dupres(current_pool, &names[0]), names[0].res);
    my_acr_resolve();
    EXPECT_TRUE(logged("RSLV-770-N my_acr_resolve(): Resolved 2 preallocated configuration name(s)"));

    int none = 0;
    EXPECT_EQ(apr_prealloc([](void *) { return 3; }, &none), 0);
}

TEST_F(ResolverTest, DupresCopiesOwnEntries)
{
    ip_addr a = ip("10.0.0.1");
    const char *list[] = {"fw.example", "gw.example"};
    resolver_entry res{};
    res.count = 2;
    res.expires = 1000;
    res.entries = (void **)list;
    a.res = &res;
    resolver_entry *copy = dupres(current_pool, &a);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &res);
    EXPECT_EQ(copy->count, 2);
    EXPECT_EQ(copy->expires, 1000);
    EXPECT_NE(copy->entries[1], list[1]);
    EXPECT_STREQ(static_cast<char *>(copy->entries[1]), "gw.example");

    ip_addr n = ip("mail.example");
    sock_addr s;
    ip4tosock(&s, 0x0a000001, 0);
    void *addrs[] = {&s};
    resolver_entry nres{};
    nres.count = 1;
    nres.entries = addrs;
    n.res = &nres;
    ip_addr dup;
    ASSERT_EQ(dupip(current_pool, &dup, &n), 0);
    ASSERT_NE(dup.res, &nres);
    EXPECT_NE(dup.res->entries[0], &s);
    EXPECT_EQ(uni_cmp(static_cast<sock_addr *>(dup.res->entries[0]), &s, 1), 0);
    EXPECT_TRUE(logged("RSLV-900-F IP(1): mail.example, res="));
}

TEST(ResolverDeathTest, QueryTableOfSizeZeroPanics)
{
    log_to_stderr();
    EXPECT_DEATH(apr_init(0), "VELK-001-X .*NULL argument 'size'");
}

} // namespace
