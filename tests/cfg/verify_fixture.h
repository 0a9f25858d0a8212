// Verification through the library facade with the compiled schema: configuration texts
// loaded and verified, and the messages of the verification by level and code.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cfg/schema/tables.h"
#include "cfg/system.h"
#include "cml/expand.h"
#include "cml/llcfg.h"
#include "runtime/pool.h"
#include "runtime/hooks.h"
#include "tests/runtime/lists_fixture.h"
#include "tests/runtime/tempdir.h"

namespace verify_fixture {

using Strings = std::vector<std::string>;

inline Strings messages;
inline void capture(const char *text, unsigned length) { messages.emplace_back(text, length); }


struct Verify : ::testing::Test {
    TempDir root;
    const std::string dir = root.path;

    void SetUp() override
    {
        static char arg0[] = "verify-test";
        static char *argv[] = {arg0, nullptr};
        llcfg.initLibrary(argv);
        llcfg.setMessageCallback(capture, 9);
        // Regular expressions as the program's host layer gives them.
        static const zev_host_hooks hooks{lists_test::re_comp, lists_test::re_exec, lists_test::re_error,
                                          lists_test::re_free, nullptr};
        zev_set_host_hooks(&hooks);
        setenv("VELKOR_ROOT", dir.c_str(), 1);
        std::ofstream(dir + "/services") << "smtp 25/tcp\n";
        install_schema_tables();
        ASSERT_EQ(llcfg.init(nullptr, nullptr), 0) << all();
    }
    void TearDown() override
    {
        llcfg.setMessageCallback(nullptr, 0);
        zev_set_host_hooks(nullptr);
    }

    // Loads the configuration text and verifies it; the messages of the verification only.
    int verify(const std::string &text)
    {
        std::string path = dir + "/test.cml";
        std::ofstream(path) << text;
        EXPECT_EQ(llcfg.load(path.c_str()), 0) << all();
        messages.clear();
        return llcfg.verifyAll();
    }

    // Messages of the given levels (the letter after the second dash), in order.
    static Strings of_levels(const std::string &levels)
    {
        Strings out;
        for (const auto &m : messages)
            if (m.size() > 9 && levels.find(m[9]) != std::string::npos)
                out.push_back(m);
        return out;
    }
    static std::string all()
    {
        std::string s;
        for (const auto &m : of_levels("XCEWN"))
            s += m + "\n";
        return s;
    }
    // The texts of the messages with that code.
    static Strings texts(const std::string &code)
    {
        Strings out;
        for (const auto &m : messages)
            if (m.compare(0, code.size(), code) == 0)
                out.push_back(m.substr(m.find(": ") == std::string::npos ? 0 : m.find(": ") + 2));
        return out;
    }

    // Errors counted while the last system was read.
    static int errors() { return cfg_errors; }
    // Error-level messages (X, C and E) without their locations, the end-of-system line left out.
    static Strings faults()
    {
        Strings out;
        for (const auto &m : of_levels("XCE")) {
            if (m.rfind("CZMR-718-E", 0) == 0)
                continue;
            size_t colon = m.find(": ");
            out.push_back(colon == std::string::npos ? m : m.substr(0, 11) + m.substr(colon + 2));
        }
        return out;
    }
    static bool has_fault(const std::string &text)
    {
        for (const auto &m : faults())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// A system named gw of the given lines, the first occurrence of from replaced by to.
inline std::string system_of(const std::vector<std::string> &lines, const std::string &from = "",
                             const std::string &to = "")
{
    std::string body;
    for (const std::string &line : lines)
        body += line + "\n";
    if (!from.empty()) {
        size_t at = body.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            body.replace(at, from.size(), to);
    }
    return "system gw {\n" + body + "}\n";
}

} // namespace verify_fixture
