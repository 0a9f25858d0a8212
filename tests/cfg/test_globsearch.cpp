// The relation table of global names and its closure.
#include <gtest/gtest.h>

#include "cfg/globsearch.h"
#include "tests/runtime/logcapture.h"

namespace {

struct Globsearch : ::testing::Test {
    LogCapture log{9};
    void TearDown() override { globsearch_clear(); }
};

TEST_F(Globsearch, ClosureMakesTransitiveRelations)
{
    globsearch_begin();
    globsearch_addlink("a", "b");
    globsearch_addlink("B", "c");
    EXPECT_EQ(globsearch_isrelated("a", "c"), -1);
    globsearch_warshall();
    struct Case {
        const char *from, *to;
        int related;
    } cases[] = {
        {"a", "b", 1}, {"b", "c", 1}, {"a", "c", 1}, {"A", "C", 1},
        {"c", "a", 0}, {"b", "a", 0}, {"a", "a", 0}, {"a", "unknown", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(globsearch_isrelated(c.from, c.to), c.related) << c.from << " -> " << c.to;
    EXPECT_EQ(log.with("CFGR-932-D"),
              (std::vector<std::string>{"CFGR-932-D globsearch_addlink(): Adding relation a(1) => b(2)",
                                        "CFGR-932-D globsearch_addlink(): Adding relation b(2) => c(3)",
                                        "CFGR-932-D globsearch_warshall(): Adding relation a(1) => c(3)"}));
}

TEST_F(Globsearch, NothingIsRecordedBeforeBeginOrAfterTheClosure)
{
    globsearch_addlink("a", "b");
    EXPECT_EQ(globsearch_nameid(""), 0);  // a and b were not registered
    globsearch_clear();
    globsearch_begin();
    globsearch_warshall();
    globsearch_addlink("a", "b");
    EXPECT_EQ(globsearch_isrelated("a", "b"), 0);
    EXPECT_TRUE(log.with("CFGR-932-D").empty());
}

TEST_F(Globsearch, NamesAreIndexedOnceCaseInsensitively)
{
    globsearch_begin();
    EXPECT_EQ(globsearch_nameid("Proxy"), 1);
    EXPECT_EQ(globsearch_nameid("ldap"), 2);
    EXPECT_EQ(globsearch_nameid("PROXY"), 1);
    EXPECT_EQ(globsearch_nameid(""), 0);
}

TEST_F(Globsearch, RelateAllReachesFromEveryName)
{
    globsearch_begin();
    globsearch_addlink("p", "q");
    int shared = globsearch_nameid("shared");
    globsearch_relateall(shared);  // no closure yet: nothing
    globsearch_warshall();
    EXPECT_EQ(globsearch_isrelated("q", "shared"), 0);
    globsearch_relateall(shared);
    EXPECT_EQ(globsearch_isrelated("q", "shared"), 1);
    EXPECT_EQ(globsearch_isrelated("nobody", "shared"), 1);  // the empty name too
    EXPECT_EQ(globsearch_isrelated("shared", "q"), 0);
}

TEST_F(Globsearch, ClearForgetsTheClosure)
{
    globsearch_begin();
    globsearch_addlink("a", "b");
    globsearch_warshall();
    globsearch_clear();
    EXPECT_EQ(globsearch_isrelated("a", "b"), -1);
    // The table can be begun again.
    globsearch_begin();
    globsearch_addlink("x", "y");
    globsearch_warshall();
    EXPECT_EQ(globsearch_isrelated("x", "y"), 1);
    EXPECT_EQ(globsearch_isrelated("a", "b"), 0);
}

} // namespace
