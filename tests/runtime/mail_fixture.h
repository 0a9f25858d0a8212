// Shared set-up of the mail syntax tests: a message capture, a root pool as the current
// pool and the address printers of the formatter.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "runtime/iputil.h"
#include "runtime/pool.h"
#include "tests/runtime/logcapture.h"

class MailTest : public ::testing::Test {
protected:
    LogCapture log{9};

    void SetUp() override
    {
        if (!root_pool)
            pool_new(nullptr, "test", -1, -1, -1, nullptr);
        install_address_printers();
    }

    bool logged(const std::string &code) const { return !log.with(code).empty(); }
    std::string first(const std::string &code) const
    {
        auto l = log.with(code);
        return l.empty() ? std::string() : l.front();
    }
};
