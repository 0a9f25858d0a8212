// A head read once and lent to every root read after it, as every system's text begins
// with the same shared files: the roots get its very sections, its faults and its errors,
// the same as a reading of the whole text gives.
#include "cfg/access.h"
#include "cfg/prefix.h"
#include "cml/cdfcall.h"
#include "runtime/pool.h"
#include "tests/cfg/interp_fixture.h"

namespace {

using Strings = std::vector<std::string>;

const char kSchema[] = "SECTION s { SECTION * n { ITEM i { str t; } } ITEM k { uint8 a = 3; } }";

class PrefixTest : public InterpTest {
protected:
    cfg_section *fresh(const cdf_node *r)
    {
        void *block = pool_calloc(current_pool, r->size);
        initcfgreader(OPT_NO_VERSION_CHECK);
        cdf_prepare_root(r, block);
        return static_cast<cfg_section *>(block);
    }
};

TEST_F(PrefixTest, RootsReadAfterAHeadGetWhatReadingTheWholeTextGives)
{
    ASSERT_EQ(schema(kSchema), 0);
    const cdf_node *s = rec("s");
    // The third section defines the first again: a fault of the head.
    const std::string head = "cml-loc-info \"one\";\nn one { i \"a\"; }\nn two { i \"b\"; }\n"
                             "cml-loc-info \"again\";\nn one { i \"c\"; }\ncml-loc-info \".\";\n\n";
    const std::string rest = "cml-loc-info \"k\";\nk 9 10;\n";
    read_root(s, head + rest);
    const Strings whole = faults();
    const int whole_errors = errors;
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0], "CFGR-550-E again: Section 'one' redefinition");

    LogCapture::lines.clear();
    cfg_section *lender = fresh(s);
    cfg_prefix *prefix = cfg_read_prefix(head.c_str(), cdf_section_reader(s), lender);
    ASSERT_TRUE(prefix);
    // Held back until a root is read after it.
    EXPECT_TRUE(faults().empty());
    EXPECT_EQ(cfg_errors, 0);
    cfg_handle chain = cfg_resolve(s, "n");
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        LogCapture::lines.clear();
        cfg_section *root = fresh(s);
        EXPECT_EQ(readstrcfg_after(prefix, rest.c_str(), cdf_section_reader(s), root), whole_errors);
        EXPECT_EQ(cfg_errors, whole_errors);
        EXPECT_EQ(faults(), whole);
        // The very instances, not copies: nothing is read again.
        EXPECT_EQ(cfg_sections(chain, root), cfg_sections(chain, lender));
        EXPECT_EQ(cfg_uint(cfg_resolve(s, "k.a"), root), 9u);
        EXPECT_EQ(cfg_uint(cfg_resolve(s, "k.a"), lender), 3u);
    }
    cfg_section *first = cfg_sections(chain, lender), *found = nullptr;
    // The index serves the roots' readings only.
    EXPECT_FALSE(cfg_prefix_find(first, "two", &found));
    cfg_free_prefix(prefix);
}

TEST_F(PrefixTest, AHeadThatLeavesMoreThanNamedSectionsIsNotLent)
{
    ASSERT_EQ(schema(kSchema), 0);
    const cdf_node *s = rec("s");
    for (const char *head : {"k 1;\nn one { i \"a\"; }\n", "n one { i \"a\"; }", "k 1;\n", "\n\n"}) {
        SCOPED_TRACE(head);
        LogCapture::lines.clear();
        EXPECT_FALSE(cfg_read_prefix(head, cdf_section_reader(s), fresh(s)));
        // Its faults are not kept either: the whole text is read instead.
        EXPECT_TRUE(faults().empty());
        EXPECT_EQ(cfg_errors, 0);
    }
}

} // namespace
