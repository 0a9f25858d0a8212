// Shared set-up of the utility tests: program identity, a root pool and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/args.h"
#include "runtime/log.h"
#include "runtime/pool.h"

namespace util_test {

inline std::vector<std::string> &messages()
{
    static std::vector<std::string> m;
    return m;
}

// Every message is kept, and also written to standard error so death tests see panics.
inline void capture(const char *text, unsigned length)
{
    messages().emplace_back(text, length);
    (void)!write(2, text, length);
    (void)!write(2, "\n", 1);
}

// The messages that begin with a code.
inline std::vector<std::string> logged(const std::string &code)
{
    std::vector<std::string> r;
    for (const auto &m : messages())
        if (m.compare(0, code.size(), code) == 0)
            r.push_back(m);
    return r;
}

struct Environment : ::testing::Environment {
    void SetUp() override
    {
        static char name[] = "/usr/bin/utiltest";
        static char *argv[] = {name, nullptr};
        initarg(1, argv);
        pool_new(nullptr, "root CML pool", -1, -1, -1, nullptr);
        setlogcallback(capture, 9);
    }
};

inline const bool registered = (::testing::AddGlobalTestEnvironment(new Environment), true);

} // namespace util_test
