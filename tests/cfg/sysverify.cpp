/*
 * Reads whole system configurations through the library and collects their messages and error
 * counts for comparison. Each entry point runs start() once per process, points sink and
 * everything at its own result, reads, and sets them back to null. capture() fills both vectors
 * through those globals, so reads must not overlap. sysverify_flat() takes the inside of a system
 * section, while sysverify_cml() loads a full file and passes each system section on to the same
 * reader. The expect functions build on the flat form.
 */
#include "tests/cfg/sysverify.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cfg/schema/tables.h"
#include "cfg/system.h"
#include "cml/expand.h"
#include "cml/llcfg.h"
#include "cml/tree.h"
#include "runtime/hooks.h"
#include "runtime/pool.h"
#include "tests/runtime/lists_fixture.h"
#include "tests/runtime/tempdir.h"

namespace {

// Both are null outside a read, and capture() then drops what it is given.
std::vector<std::string> *sink = nullptr;
std::vector<std::string> *everything = nullptr;

// Faults and warnings only; the position ("...: ") is left out so that lines compare.
void capture(const char *text, unsigned length)
{
    std::string m(text, length);
    // The full log takes each message unfiltered and uncut.
    if (everything)
        everything->push_back(m);
    if (!sink || m.size() < 10 || !strchr("XCEW", m[9]))
        return;
    size_t colon = m.find(": ");
    // The cut is made only when no parenthesis stands before the first colon. "CONF-SYN-E a.cf:
    // bad value" becomes "CONF-SYN-E bad value", but "CONF-SYN-E odd (a: b)" stays whole, because
    // its colon belongs to the message.
    if (colon != std::string::npos && m.find('(', 11) > colon)
        m = m.substr(0, 11) + m.substr(colon + 2);
    sink->push_back(m);
}

// Empty until start() has run.
std::string workdir;

void start()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Static storage keeps the argument vector valid after start() returns.
    static char arg0[] = "sysverify";
    static char *argv[] = {arg0, nullptr};
    llcfg.initLibrary(argv);
    llcfg.setMessageCallback(capture, 9);
    // Removed when the process ends.
    static TempDir dir;
    workdir = dir.path;
    // The root directory and its services file are in place before llcfg.init() runs.
    setenv("VELKOR_ROOT", workdir.c_str(), 1);
    std::ofstream(workdir + "/services") << "smtp 25/tcp\n";
    install_schema_tables();
    llcfg.init(nullptr, nullptr);
    // Expressions and service names as the program lends them.
    static const zev_host_hooks hooks{lists_test::re_comp, lists_test::re_exec, lists_test::re_error,
                                      lists_test::re_free, lists_test::services};
    zev_set_host_hooks(&hooks);
}

void read_flat(const std::string &body, sysverify_result &r,
               const std::function<void(cfg_section *)> &inspect = nullptr)
{
    const cdf_node *rec = find_cdf(&cdf_cml_root, "system");
    if (!rec || !rec->size)
        return;
    // The structure lives in a pool of its own that is destroyed at the end, so inspect must copy
    // whatever it wants to keep.
    pool *caller = current_pool;
    pool *p = pool_new(caller, "system verification", -1, -1, -1, nullptr);
    current_pool = p;
    auto *system = static_cast<cfg_section *>(pool_calloc(p, rec->size));
    initsyscfg(system, OPT_NO_VERSION_CHECK);
    // Added, not assigned, so that several system sections of one file sum up.
    r.errors += readstrsyscfg(body.c_str(), system);
    if (inspect)
        inspect(system);
    current_pool = caller;
    pool_destroy(p);
}

} // namespace

sysverify_result sysverify_flat(const std::string &body, const std::function<void(cfg_section *)> &inspect)
{
    start();
    sysverify_result r;
    sink = &r.lines;
    everything = &r.log;
    read_flat(body, r, inspect);
    // Both point into this call's result and must not outlive it.
    sink = nullptr;
    everything = nullptr;
    return r;
}

sysverify_result sysverify_cml(const std::string &text)
{
    start();
    sysverify_result r;
    std::string path = workdir + "/sysverify.cml";
    std::ofstream(path) << text;
    sink = &r.lines;
    everything = &r.log;
    if (llcfg.load(path.c_str()) != 0) {
        // -1 marks a file that did not load, as opposed to a count of errors from reading.
        r.errors = -1;
        sink = nullptr;
        everything = nullptr;
        return r;
    }
    for (cml_node *n = cml_tree.son; n; n = n->next) {
        if (n->type != cml_sect || !cml_has_keyword(n, "system"))
            continue;
        char *flat = nullptr;
        if (gen_cml_tree(current_pool, &flat, n) != 0 || !flat)
            continue;
        // Reading starts behind the first brace: "system { a; }" is passed on as " a; }".
        const char *brace = strchr(flat, '{');
        read_flat(brace ? brace + 1 : flat, r);
    }
    sink = nullptr;
    everything = nullptr;
    return r;
}

std::string sysverify_report(const sysverify_result &r)
{
    std::string s;
    for (const auto &l : r.lines)
        s += l + "\n";
    return s + "errors=" + std::to_string(r.errors) + "\n";
}

// Replaces the first match only: "a 1; b 1;" with "1" to "2" gives "a 2; b 1;". An empty result
// means from was empty or not found.
std::string sysverify_mutate(const std::string &text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    if (from.empty() || at == std::string::npos)
        return std::string();
    return text.substr(0, at) + to + text.substr(at + from.size());
}

void sysverify_expect_clean(const std::string &text)
{
    sysverify_result r = sysverify_flat(text);
    EXPECT_EQ(r.lines, std::vector<std::string>{}) << sysverify_report(r);
    EXPECT_EQ(r.errors, 0);
}

void sysverify_expect_mutations(const std::string &valid, std::span<const sysverify_mutation> mutations)
{
    for (const auto &m : mutations) {
        std::string text = sysverify_mutate(valid, m.from, m.to);
        // A search text that no longer occurs ends the whole run here, so the rows after it are
        // not tried. Each row edits the valid text afresh, never the result of an earlier row.
        ASSERT_FALSE(text.empty()) << m.from;
        sysverify_result r = sysverify_flat(text);
        EXPECT_EQ(r.lines, m.lines) << m.from << " => " << m.to << "\n" << sysverify_report(r);
        EXPECT_EQ(r.errors, m.errors) << m.from << " => " << m.to;
    }
}
