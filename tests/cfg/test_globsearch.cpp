// The relation table of global names and its closure.
#include <gtest/gtest.h>

#include "cfg/globsearch.h"
#include "tests/runtime/logcapture.h"

namespace {

// Drives the process-wide table that says which global name leads to which. The calls have a fixed
// order: begin opens the table, nameid and addlink fill it, warshall closes it transitively, and
// only then does isrelated give an answer; clear returns to the start. TearDown clears after each
// test because the table outlives the fixture. The log is taken at level 9 so that the traces of
// added relations can be compared.
struct Globsearch : ::testing::Test {
    LogCapture log{9};
    void TearDown() override { globsearch_clear(); }
};

TEST_F(Globsearch, ClosureMakesTransitiveRelations)
{
    globsearch_begin();
    globsearch_addlink("a", "b");
    globsearch_addlink("B", "c");
    // -1 means that no closure has been made yet, which differs from 0, not related.
    EXPECT_EQ(globsearch_isrelated("a", "c"), -1);
    globsearch_warshall();
    // Relations run one way, and a name is not related to itself unless a cycle leads back to it.
    struct Case {
        const char *from, *to;
        int related;
    } cases[] = {
        {"a", "b", 1}, {"b", "c", 1}, {"a", "c", 1}, {"A", "C", 1},
        {"c", "a", 0}, {"b", "a", 0}, {"a", "a", 0}, {"a", "unknown", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(globsearch_isrelated(c.from, c.to), c.related) << c.from << " -> " << c.to;
    // The numbers are indexes in order of first use. "B" finds the entry of "b" and is traced in
    // that first spelling; the closure traces only the pair it adds.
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
    // The closure exists, so the answer is 0 and not -1, and the late link has left no trace in
    // it.
    EXPECT_EQ(globsearch_isrelated("a", "b"), 0);
    EXPECT_TRUE(log.with("CFGR-932-D").empty());
}

TEST_F(Globsearch, NamesAreIndexedOnceCaseInsensitively)
{
    globsearch_begin();
    // Indexes start at 1; 0 belongs to the empty name.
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
    // A name not in the table is treated as index 0, and that row is related to shared as well.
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
    // The new closure knows neither name, hence 0; the -1 above came from having no closure.
    EXPECT_EQ(globsearch_isrelated("a", "b"), 0);
}

// More names than a word of bits holds, with a cycle: every pair as reachability says, the
// added relations traced in the order of the plain triple loop.
TEST_F(Globsearch, ClosureOfManyNamesWithACycle)
{
    enum { N = 70 };
    std::vector<std::pair<int, int>> links;
    // Leaves three chains, 1 to 30, 31 to 50 and 51 to 69. The extra links join them, and 5 to 3
    // closes the cycle 3, 4, 5, which makes those names reach themselves.
    for (int i = 1; i + 1 < N; ++i)
        if (i != 30 && i != 50)
            links.emplace_back(i, i + 1);
    links.insert(links.end(), {{40, 2}, {69, 40}, {66, 1}, {5, 3}});
    globsearch_begin();
    // Registering the names in order makes the index of "n7" equal to 7, so the matrix and the
    // traces can use the same number.
    for (int i = 1; i < N; ++i)
        globsearch_nameid(("n" + std::to_string(i)).c_str());
    std::vector<std::vector<char>> m(N, std::vector<char>(N, 0));
    for (const auto &[a, b] : links) {
        globsearch_addlink(("n" + std::to_string(a)).c_str(), ("n" + std::to_string(b)).c_str());
        m[a][b] = 1;
    }
    std::vector<std::string> expected;
    // The middle name k has to be the outermost loop for one pass to find every path; i and j
    // inside it fix the order of the traces.
    for (int k = 0; k < N; ++k)
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                if (!m[i][j] && m[i][k] && m[k][j]) {
                    m[i][j] = 1;
                    expected.push_back("CFGR-932-D globsearch_warshall(): Adding relation n" + std::to_string(i) + "(" +
                                       std::to_string(i) + ") => n" + std::to_string(j) + "(" + std::to_string(j) +
                                       ")");
                }
    ASSERT_GT(expected.size(), 100u);
    globsearch_warshall();
    std::vector<std::string> traced;
    // addlink traces under the same code, so the lines are told apart by the function name.
    for (const std::string &t : log.with("CFGR-932-D"))
        if (t.find("globsearch_warshall") != std::string::npos)
            traced.push_back(t);
    EXPECT_EQ(traced, expected);
    for (int i = 1; i < N; ++i)
        for (int j = 1; j < N; ++j)
            ASSERT_EQ(globsearch_isrelated(("N" + std::to_string(i)).c_str(), ("n" + std::to_string(j)).c_str()),
                      m[i][j])
                << i << " -> " << j;
}

} // namespace
