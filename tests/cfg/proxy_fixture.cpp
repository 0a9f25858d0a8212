/*
 * Reads a proxy section and keeps its record and instance in the fixture, where u() and s() look
 * values up by path. Those two therefore need a read() before them and answer for the latest one.
 * reports() and texts() work on the shared log, which read() clears first.
 */
#include "tests/cfg/proxy_fixture.h"

void ProxyTest::SetUp()
{
    InterpTest::SetUp();
    authored_schema();
}

cfg_section *ProxyTest::read(const char *section, const std::string &body)
{
    record = rec((std::string("system.") + section).c_str());
    EXPECT_TRUE(record) << section;
    LogCapture::lines.clear();
    // A section the schema lacks gives a null instance instead of a read.
    instance = record ? read_root(record, body) : nullptr;
    return instance;
}

Lines ProxyTest::reports()
{
    Lines out;
    for (const auto &l : LogCapture::lines) {
        // X counts here as well as C, E and W.
        if (l.size() < 11 || l[4] != '-' || l[8] != '-' || !strchr("XCEW", l[9]))
            continue;
        size_t colon = l.find(": ");
        out.push_back(l.substr(0, 10) + " " + (colon == std::string::npos ? l.substr(11) : l.substr(colon + 2)));
    }
    return out;
}

Lines ProxyTest::texts()
{
    Lines out;
    for (const auto &r : reports())
        out.push_back(r.substr(11));
    return out;
}

uint64_t ProxyTest::u(const char *path) const
{
    cfg_handle h = cfg_resolve(record, path);
    EXPECT_TRUE(h.target) << path;
    return cfg_uint(h, instance);
}

const char *ProxyTest::s(const char *path) const
{
    cfg_handle h = cfg_resolve(record, path);
    EXPECT_TRUE(h.target) << path;
    return cfg_str(h, instance);
}

void ProxyTest::check(const char *section, const std::string &base, std::initializer_list<proxy_row> rows)
{
    for (const proxy_row &r : rows) {
        // Every row starts again from base in a fresh instance and a cleared log, so no row sees
        // the messages of the one before.
        read(section, base + r.body);
        EXPECT_EQ(reports(), r.reports) << section << ": " << r.body;
        EXPECT_EQ(errors, r.errors) << section << ": " << r.body;
    }
}
