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
        setenv("VELKOR_ROOT", dir.c_str(), 1);
        std::ofstream(dir + "/services") << "smtp 25/tcp\n";
        install_schema_tables();
        ASSERT_EQ(llcfg.init(nullptr, nullptr), 0) << all();
    }
    void TearDown() override
    {
        llcfg.setMessageCallback(nullptr, 0);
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
};

} // namespace verify_fixture
