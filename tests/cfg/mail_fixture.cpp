/*
 * Reads one section body at a time against the compiled schema and hands back its messages and
 * values. body() clears the log and reads, said() then picks the messages out of that log, and
 * number() and text() resolve a member against the record at the same path the structure was read
 * with.
 */
#include "tests/cfg/mail_fixture.h"

#include <cstring>

#include "cfg/access.h"
#include "runtime/lists.h"

void ProxySchema::SetUp()
{
    InterpTest::SetUp();
    authored_schema();
}

const cdf_node *ProxySchema::at(const std::string &path)
{
    const cdf_node *r = rec(("system." + path).c_str());
    EXPECT_TRUE(r) << path;
    return r;
}

cfg_section *ProxySchema::body(const std::string &path, const std::string &text)
{
    LogCapture::lines.clear();
    return read_root(at(path), text);
}

std::vector<std::string> ProxySchema::said() const
{
    // The length test keeps the index 9 and substr(11) in range. "CONF-SYN-E a.cf: bad value" has
    // dashes at 4 and 8 and its class letter at 9, and becomes "CONF-SYN-E bad value".
    std::vector<std::string> out;
    for (const auto &l : LogCapture::lines) {
        if (l.size() < 11 || l[4] != '-' || l[8] != '-' || !strchr("CEW", l[9]))
            continue;
        size_t colon = l.find(": ");
        out.push_back(l.substr(0, 10) + " " + (colon == std::string::npos ? l.substr(11) : l.substr(colon + 2)));
    }
    return out;
}

uint64_t ProxySchema::number(const std::string &path, const void *structure, const char *member)
{
    return cfg_uint(cfg_resolve(at(path), member), structure);
}

const char *ProxySchema::text(const std::string &path, const void *structure, const char *member)
{
    return cfg_str(cfg_resolve(at(path), member), structure);
}

// A null list gives an empty vector, the same as a list without members.
std::vector<unsigned> ProxySchema::members(const cfg_list *list)
{
    std::vector<unsigned> out;
    for (const cfg_list_member *m = list ? list->head : nullptr; m; m = m->next)
        out.push_back(m->value.n.lo);
    return out;
}

void ProxySchema::expect_said(const said_case &c)
{
    // The returned structure is not needed: the read leaves its results in the log and in errors.
    body(c.path, c.body);
    EXPECT_EQ(said(), c.messages) << c.path << ": " << c.body;
    EXPECT_EQ(errors, c.errors) << c.path << ": " << c.body;
}
