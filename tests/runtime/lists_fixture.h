// Shared set-up of the address and list tests: a program identity with a message
// capture, a root pool as the current pool, and host hooks backed by std::regex with
// a two-entry service table.
#pragma once
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <regex>
#include <string>
#include <cstring>

#include "runtime/hooks.h"
#include "runtime/iputil.h"
#include "runtime/pool.h"
#include "tests/runtime/logcapture.h"

namespace lists_test {

inline int re_comp(zev_regex_t *handle, const char *pattern, int flags)
{
    try {
        auto opts = std::regex::extended;
        if (flags & ZEV_REG_ICASE)
            opts |= std::regex::icase;
        *handle = new std::regex(pattern, opts);
        return 0;
    } catch (const std::regex_error &) {
        *handle = nullptr;
        return -1;
    }
}
inline int re_exec(const zev_regex_t *handle, const char *text)
{
    return *handle && std::regex_search(text, *static_cast<std::regex *>(*handle)) ? 0 : 1;
}
inline size_t re_error(int, const zev_regex_t *, char *buffer, size_t size)
{
    const char text[] = "bad pattern";
    if (size)
        snprintf(buffer, size, "%s", text);
    return sizeof text;
}
inline void re_free(zev_regex_t *handle)
{
    delete static_cast<std::regex *>(*handle);
    *handle = nullptr;
}
inline int services(const char *name, const char *protocol)
{
    if (!strcmp(protocol, "tcp") && !strcmp(name, "smtp"))
        return 25;
    if (!strcmp(protocol, "tcp") && !strcmp(name, "http"))
        return 80;
    return 0;
}

// An ip_addr from text with an optional prefix length ("10.0.0.0/24"), as the reader
// builds it.
inline ip_addr ip(const std::string &text, uint16_t port = 0)
{
    ip_addr a;
    auto slash = text.find('/');
    host2ip(current_pool, text.substr(0, slash).c_str(), &a);
    if (slash != std::string::npos) {
        int bits = std::stoi(text.substr(slash + 1));
        if (a.type == IP_V4)
            a.v4.mask = bits == 0 ? 0 : htonl(0xffffffffu << (32 - bits));
        else
            a.prefix = (uint8_t)bits;
    }
    a.port = htons(port);
    return a;
}

} // namespace lists_test

class ListsTest : public ::testing::Test {
protected:
    LogCapture log{9};

    void SetUp() override
    {
        if (!root_pool)
            pool_new(nullptr, "test", -1, -1, -1, nullptr);
        static const zev_host_hooks hooks{lists_test::re_comp, lists_test::re_exec, lists_test::re_error,
                                          lists_test::re_free, lists_test::services};
        zev_set_host_hooks(&hooks);
    }
    void TearDown() override { zev_set_host_hooks(nullptr); }

    bool logged(const std::string &code) const { return !log.with(code).empty(); }
};

using lists_test::ip;
