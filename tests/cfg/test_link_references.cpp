// Every name reference reachable from the system section of the schema must be one of the
// known references, with its target kind and its list form; known references whose item
// the schema does not have yet are listed as expected to be missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cfg/linkage.h"
#include "cfg/schema/tables.h"

namespace {

// Compares the name references found by walking the schema tree with a table of known ones read
// from a text file. collect() gathers the references below the system section; judge() matches
// them to the table and splits the differences into faults, which fail a test, and missing
// entries, which are tolerated while their item does not exist. One test judges the real schema,
// one checks the judgement on a hand-built tree, and the last allows no missing entries for
// finished sections.
struct reference {
    std::string kind, item, arg;
    bool list = false;
    // Kind and list form stay out of the key, so a reference that differs in these alone is still
    // matched and reported as of another kind, not as unknown.
    std::string key() const { return item + " " + arg; }
};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s;
}

// A row holds kind, item path, argument and an optional fourth word: "interface
// interface.aggregate iface list" gives a list reference. Rows are taken as written while
// collect() lowers what it finds, so the table has to be in lower case. A file that cannot be
// opened gives no rows, which the count of 315 in the first test catches.
std::vector<reference> known_references()
{
    std::ifstream in(LINK_REFERENCE_TABLE);
    std::vector<reference> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        reference r;
        std::string mark;
        words >> r.kind >> r.item >> r.arg >> mark;
        r.list = mark == "list";
        rows.push_back(r);
    }
    return rows;
}

// Name arguments below the record, as the walkers see them: excluded members are not walked.
void collect(const cdf_node *rec, const std::string &path, std::vector<reference> &out)
{
    for (const cdf_node *m = rec->son; m; m = m->next) {
        // Skipping before the recursion drops the whole subtree of an excluded section or item.
        if (m->flags & CDF_EXCLUDED)
            continue;
        if (rec->type == cdf_item && m->type == cdf_elem && m->vtype == TYPE_NAME)
            out.push_back({lower(link_target_kind(m)), path, lower(m->keyword), (m->flags & CDF_LIST) != 0});
        else if (m->type == cdf_sect || m->type == cdf_item)
            collect(m, path.empty() ? lower(m->keyword) : path + "." + lower(m->keyword), out);
    }
}

struct verdict {
    std::vector<std::string> faults;   // unknown, misdescribed or lost references
    std::vector<std::string> missing;  // known references whose item the schema lacks
    size_t found = 0;
};

// Faults come in a fixed order that the hand-made test relies on: repeated table rows, then found
// references in walk order, then lost ones in table order. A null system finds nothing and leaves
// the known references missing.
verdict judge(const cdf_node *system, const std::vector<reference> &known)
{
    verdict v;
    std::map<std::string, reference> by_key;
    for (const auto &r : known)
        if (!by_key.emplace(r.key(), r).second)
            v.faults.push_back("twice in the table: " + r.key());
    std::vector<reference> found;
    if (system)
        collect(system, "", found);
    v.found = found.size();
    std::set<std::string> seen;
    for (const auto &f : found) {
        seen.insert(f.key());
        auto k = by_key.find(f.key());
        if (k == by_key.end())
            v.faults.push_back("unknown reference: " + f.kind + " " + f.key());
        else if (f.kind != k->second.kind || f.list != k->second.list)
            v.faults.push_back("reference of another kind: " + f.kind + (f.list ? " list " : " ") + f.key());
    }
    for (const auto &r : known) {
        if (seen.count(r.key()))
            continue;
        // An unmatched row is a fault only when its path leads to an item; with no node there, or
        // one of another type, it counts as missing.
        const cdf_node *item = system ? find_cdf(const_cast<cdf_node *>(system), r.item.c_str()) : nullptr;
        if (item && item->type == cdf_item)
            v.faults.push_back("item without its reference: " + r.key());
        else
            v.missing.push_back(r.kind + " " + r.key() + (r.list ? " list" : ""));
    }
    return v;
}

TEST(LinkReferences, EveryReachableReferenceIsKnown)
{
    std::vector<reference> known = known_references();
    ASSERT_EQ(known.size(), 315u);
    verdict v = judge(find_cdf(schema_cml_root(), "system"), known);
    EXPECT_EQ(v.faults, std::vector<std::string>{});
    std::cout << v.found << " references in the schema, " << v.missing.size()
              << " expected to be missing until their sections are written:\n";
    for (const auto &m : v.missing)
        std::cout << "  " << m << "\n";
}

// The judgement itself, on a small hand-made schema.
TEST(LinkReferences, UnknownMisdescribedAndLostReferencesAreFaults)
{
    cdf_node *system = new_cdf_node(nullptr, cdf_sect, "system", CDF_REPEAT);
    cdf_node *resolver = new_cdf_node(system, cdf_sect, "resolver", CDF_REPEAT);
    cdf_node *iface = new_cdf_node(system, cdf_sect, "interface", CDF_REPEAT);
    auto name_arg = [](cdf_node *item, const char *keyword, cdf_node *target, unsigned flags = 0) {
        cdf_node *a = new_cdf_node(item, cdf_elem, keyword, flags);
        a->vtype = TYPE_NAME;
        a->link = target;
    };
    name_arg(new_cdf_node(system, cdf_item, "use-resolver", 0), "name", resolver);      // known
    name_arg(new_cdf_node(iface, cdf_item, "pike", 0), "iface", resolver);              // wrong kind
    name_arg(new_cdf_node(iface, cdf_item, "aggregate", 0), "iface", iface);            // not a list
    name_arg(new_cdf_node(system, cdf_item, "gateway", 0), "via", iface);               // unknown
    name_arg(new_cdf_node(system, cdf_item, "hidden", CDF_EXCLUDED), "via", iface);     // not walked
    // The element is not given TYPE_NAME, so collect() passes over it and the table row for vlan
    // stays unmatched although its item exists.
    new_cdf_node(new_cdf_node(iface, cdf_item, "vlan", 0), cdf_elem, "parent", 0);      // lost
    verdict v = judge(system, known_references());
    EXPECT_EQ(v.found, 4u);
    EXPECT_EQ(v.faults, (std::vector<std::string>{"reference of another kind: resolver interface.pike iface",
                                                  "reference of another kind: interface interface.aggregate iface",
                                                  "unknown reference: interface gateway via",
                                                  "item without its reference: interface.vlan parent"}));
    // Four rows are accounted for: use-resolver, pike and aggregate were seen, and vlan is a
    // fault. The gateway reference is not in the table, so it takes nothing off.
    EXPECT_EQ(v.missing.size(), 315u - 4u);
}

} // namespace

namespace {

// Sections whose schema is complete: none of their references may be missing.
TEST(LinkReferences, WrittenSectionsMissNoReference)
{
    static const char *const written[] = {"interface.", "ssh-server.", "local-mailer.", "packet-filter.",
                                          "pf-queue.",  "acl.",        "doderoz.",      "zidur.",
                                          "vuzuv.",     "nameserver.", "atrmon."};
    verdict v = judge(find_cdf(schema_cml_root(), "system"), known_references());
    std::vector<std::string> lost;
    // An entry reads "kind item argument", so the space put before the prefix ties it to the start
    // of a word, here the item path.
    for (const auto &m : v.missing)
        for (const char *prefix : written)
            if (m.find(std::string(" ") + prefix) != std::string::npos)
                lost.push_back(m);
    EXPECT_EQ(lost, std::vector<std::string>{});
}

} // namespace
