/*
 * Binds a schema, either the compiled tables or one parsed from text, and reads configuration
 * bodies into structures of its records. A test calls authored_schema() or schema() first, because
 * rec() searches the shared cdf_cml_root that both work on. Both end by clearing the captured log,
 * so later checks see only what came after the schema was loaded.
 */
#include "tests/cfg/interp_fixture.h"

#include "cfg/schema/tables.h"
#include "cfg/seams.h"
#include "cml/cdfcall.h"
#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "runtime/pool.h"

int InterpTest::authored_schema()
{
    install_schema_tables();
    install_cdf_roots();
    LogCapture::lines.clear();
    return 0;
}

int InterpTest::schema(const std::string &text)
{
    cfg_install_reader_hooks();
    std::string path;
    temp_file(text, &path);
    EXPECT_EQ(initfileparser(path.c_str(), nullptr, CFG_MODE_FLAT, nullptr), 0);
    int e = readcdf(path.c_str());
    closeallcfgfiles();
    cfg_interp_bind(&cdf_cml_root, &cdf_proto_root);
    LogCapture::lines.clear();
    return e;
}

const cdf_node *InterpTest::rec(const char *path) { return find_cdf(&cdf_cml_root, path); }

const cdf_node *InterpTest::ntp()
{
    const cdf_node *r = rec("system.ntp");
    return r ? r : rec("ntp");
}

cfg_section *InterpTest::read_root(const cdf_node *r, const std::string &body)
{
    // Static, so the text outlasts this call; the next read replaces it.
    static std::string kept;
    kept = body;
    EXPECT_TRUE(r && r->size);
    void *block = pool_calloc(current_pool, r->size);
    initcfgreader(OPT_NO_VERSION_CHECK);
    cdf_prepare_root(r, block);
    errors = readstrcfg(kept.c_str(), cdf_section_reader(r), static_cast<cfg_section *>(block));
    return static_cast<cfg_section *>(block);
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int InterpTest::faults_with(const std::string &text) const
{
    int n = 0;
    for (const auto &l : faults())
        if (l.find(text) != std::string::npos)
            ++n;
    return n;
}
