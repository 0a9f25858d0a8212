/*
 * Checks the schema tree: lookup by dotted path, enum values, prototype chains, copied records,
 * address forms, argument types and dependency lists. Each test first calls fixture::start_bare or
 * fixture::start, and where it needs known records it takes the pointers they return, which lie in
 * the shared schema. Where a test needs a shape the fixture lacks, it builds a few records of its
 * own with new_cdf_node and leaves the shared ones alone. The keyword table is a process-wide
 * switch, so the test that turns it on turns it off again, and the other lookups go by the walk.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cml/cdf.h"
#include "runtime/util.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

TEST(Schema, FixtureIsSmallAndShapedLikeTheTables) {
  const auto& s = fixture::start_bare();
  EXPECT_GE(s.records, 50);
  EXPECT_LE(s.records, 150);
  EXPECT_EQ(cdf_cml_root.type, cdf_sect);
  EXPECT_EQ(s.system->parent, &cdf_cml_root);
  EXPECT_EQ(s.iface->parent, s.system);
}

TEST(Schema, FindCdfFollowsDottedPaths) {
  const auto& s = fixture::start_bare();
  // An empty path and a null one both give the start record itself, not a miss.
  EXPECT_EQ(find_cdf(s.system, ""), s.system);
  EXPECT_EQ(find_cdf(s.system, nullptr), s.system);
  EXPECT_EQ(find_cdf(&cdf_cml_root, "SYSTEM.Interface"), s.iface);
  cdf_node* mtu = find_cdf(s.iface, "mtu");
  ASSERT_NE(mtu, nullptr);
  // An element is a son of its item, so a path can go one step below the item.
  EXPECT_EQ(find_cdf(&cdf_cml_root, "system.interface.mtu.value"), mtu->son);
  EXPECT_EQ(find_cdf(&cdf_cml_root, "system.interface.mtu.nothing"), nullptr);
  EXPECT_EQ(find_cdf(&cdf_cml_root, "system.interface mtu"), s.iface);  // a blank ends the path
  // A keyword must match in full: "sys" is not taken as short for "system".
  EXPECT_EQ(find_cdf(&cdf_cml_root, "sys"), nullptr);
}

// While a file loads, the sons of records are found through a table: it finds what the walk
// through the sons finds, the first of sons that share a keyword, and a son added meanwhile.
TEST(Schema, KeywordTableFindsWhatTheWalkFinds) {
  const auto& s = fixture::start_bare();
  const char* const paths[] = {"system",      "SYSTEM.Interface", "system.interface.mtu.value", "system.interface.MTU",
                               "system.nothing", "sys",           "system.interface mtu",       "",
                               "Syst\xc3\xa8me", "options"};
  // The answers of the walk are taken before the table is switched on, as the reference for the
  // second pass.
  std::vector<cdf_node*> walked;
  for (const char* p : paths) walked.push_back(find_cdf(&cdf_cml_root, p));
  cdf_keyword_index(true);
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(find_cdf(&cdf_cml_root, paths[i]), walked[i]) << paths[i];
  EXPECT_EQ(enum_value(s.mode_type, "Auto"), 7);
  EXPECT_EQ(enum_value(s.mode_type, "none"), -1);

  // This parent stands outside the fixture's schema and gets its sons while the table is on.
  // "Twin" and "twin" differ in case only, so they share a keyword, with "other" between them in
  // the chain.
  cdf_node parent{};
  cdf_node* twin = new_cdf_node(&parent, cdf_item, "Twin", 0);
  new_cdf_node(&parent, cdf_elem, "other", 0);
  cdf_node* second = new_cdf_node(&parent, cdf_sect, "twin", 0);
  // Set to true when a later son has the same keyword, and back to false when the son found is the
  // last one: true for "TWIN", false for "other".
  bool more = false;
  EXPECT_EQ(cdf_son_by_keyword(&parent, "TWIN", &more), twin);
  EXPECT_TRUE(more);
  EXPECT_EQ(twin->next->next, second);
  EXPECT_EQ(cdf_son_by_keyword(&parent, "other", &more), twin->next);
  EXPECT_FALSE(more);
  // The miss is asked for before the son exists, so a table that remembered the miss would fail
  // the lookup that follows.
  EXPECT_EQ(cdf_son_by_keyword(&parent, "late", &more), nullptr);
  cdf_node* late = new_cdf_node(&parent, cdf_item, "late", 0);
  EXPECT_EQ(find_cdf(&parent, "LATE"), late);
  cdf_keyword_index(false);
  EXPECT_EQ(find_cdf(&parent, "twin"), twin);
}

TEST(Schema, EnumValues) {
  const auto& s = fixture::start_bare();
  EXPECT_EQ(enum_value(s.mode_type, "AUTO"), 7);
  EXPECT_EQ(enum_value(s.mode_type, "none"), -1);
  EXPECT_EQ(enum_value(nullptr, "on"), -1);
  // Digits are a number, whether or not a member has it.
  cdf_node empty{};
  // Only the type is set and there are no members, so the 7 can come from the digits alone.
  empty.type = cdf_enum;
  EXPECT_EQ(enum_value(&empty, "007"), 7);
  EXPECT_EQ(enum_value(s.mode_type, "007"), 7);
  // The function takes the address of a pointer, hence a variable to point at. A number no member
  // has gives null.
  const cdf_node* holder = s.mode_type;
  EXPECT_STREQ(enum_value_name(&holder, 1), "on");
  EXPECT_EQ(enum_value_name(&holder, 5), nullptr);
}

TEST(Schema, DerivesFromFollowsThePrototypeChain) {
  const auto& s = fixture::start_bare();
  // A configuration record: its chain, not its own keyword.
  EXPECT_EQ(cdf_derives_from(s.tcp_proxy, "proxy"), 0);
  EXPECT_EQ(cdf_derives_from(s.tcp_proxy, "tcp-proxy"), -1);
  // Unlike find_cdf, this comparison heeds case: "proxy" matches and "Proxy" does not.
  EXPECT_EQ(cdf_derives_from(s.tcp_proxy, "Proxy"), -1);
  // A prototype record: its own keyword first.
  EXPECT_EQ(cdf_derives_from(s.proxy, "proxy"), 0);
  // Two links: the copied ACL came from the proxy's ACL, which came from "acl".
  cdf_node* acl = s.tcp_proxy->link;
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(cdf_derives_from(acl, "acl"), 0);
  EXPECT_EQ(cdf_derives_from(s.system, "proxy"), -1);
}

TEST(Schema, PrototypeCopiesAndPhaseOneAclItems) {
  const auto& s = fixture::start();
  cdf_node* acl = s.tcp_proxy->link;
  ASSERT_NE(acl, nullptr);
  EXPECT_STREQ(acl->keyword, "acl");
  EXPECT_EQ(acl->parent, s.tcp_proxy);
  // Parent and depth are those of the copy's new place, and the prototype mark and the link are
  // not carried over.
  EXPECT_EQ(acl->depth, s.tcp_proxy->depth + 1);
  EXPECT_EQ(acl->flags & CDF_PROTO, 0u);
  EXPECT_EQ(acl->link, nullptr);
  for (const char* kw : {"from", "to", "time", "accept", "deny", "time-period-set"})
    EXPECT_TRUE(find_cdf(acl, kw)->flags & CDF_EXCLUDED) << kw;
  EXPECT_FALSE(find_cdf(acl, "max-sessions")->flags & CDF_EXCLUDED);
  // The copied item points back one step, to the item in the proxy's ACL, and not to the start of
  // the chain.
  EXPECT_EQ(find_cdf(acl, "from")->proto->parent, s.proxy->link);
  // Header items of the configuration root.
  cdf_node* origin = find_cdf(&cdf_cml_root, "origin");
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(origin->flags, (unsigned)CDF_HEADER);
  EXPECT_STREQ(origin->son->keyword, "time");
  EXPECT_STREQ(origin->son->next->keyword, "host");
  EXPECT_EQ(origin->son->vtype, TYPE_STR);
  EXPECT_STREQ(find_cdf(&cdf_cml_root, "version.tag")->tname, "STR");
  EXPECT_STREQ(cdf_cml_root.keyword, "root");
}

TEST(Schema, AddressFormsPropagate) {
  fixture::start_bare();
  cdf_node* top = new_cdf_node(nullptr, cdf_sect, "t", 0);
  cdf_node* a = new_cdf_node(top, cdf_item, "a", 0);
  cdf_node* b = new_cdf_node(top, cdf_item, "b", 0);
  // This bit is set before the call. It makes the record keep its own IPv6 and take over only the
  // name bit, not IPv4, while b has no bits and takes both.
  a->denyaf = DENYAF_IPV6;
  propagate_denyaf(top, DENYAF_NAME | DENYAF_IPV4);
  EXPECT_EQ(top->denyaf, (unsigned)(DENYAF_NAME | DENYAF_IPV4));
  EXPECT_EQ(a->denyaf, (unsigned)(DENYAF_NAME | DENYAF_IPV6));
  EXPECT_EQ(b->denyaf, (unsigned)(DENYAF_NAME | DENYAF_IPV4));
}

TEST(Schema, NewArgTakesTypeAndListKind) {
  fixture::start_bare();
  cdf_node* item = new_cdf_node(nullptr, cdf_item, "i", 0);
  // Only the word before the blank counts. It is kept as written for the type name, its first part
  // gives the value type, and "-SET" sets the list bit as well as the set bit.
  cdf_node* e = new_cdf_arg(item, "ports", "port-SET trailing", 0);
  EXPECT_STREQ(e->tname, "port-SET");
  EXPECT_EQ(e->vtype, TYPE_PORT);
  EXPECT_EQ(e->flags & (CDF_LIST | CDF_SET), (unsigned)(CDF_LIST | CDF_SET));
  EXPECT_EQ(e->branch, -1);
  EXPECT_EQ(e->depth, 1);
  EXPECT_EQ(item->son, e);
}

TEST(Schema, DependencyListsAreSortedWithKinds) {
  const auto& s = fixture::start_bare();
  build_depend_list(s.options);
  std::string names;
  for (cdf_dep* d = s.options->deplist; d && d->name; d = d->next)
    names += std::string(d->name) + ":" + std::to_string(d->kind) + " ";
  // "peer" names "system"; the dependency reference adds "interface" with kind 2.
  EXPECT_EQ(names, "interface:2 system:0 ");
  // The list closes with an entry that has no name, so a walk has to test the name as well as the
  // pointer.
  cdf_dep* last = s.options->deplist;
  while (last->next) last = last->next;
  EXPECT_EQ(last->name, nullptr);
}

TEST(Schema, TypeNamesAndDump) {
  const auto& s = fixture::start_bare();
  char buf[32];
  format_cdf_type(buf, sizeof buf, cdf_item);
  EXPECT_STREQ(buf, "3=cdf_item");
  // A number outside the known types still gives a text, with "unknown" after it.
  format_cdf_type(buf, sizeof buf, 9);
  EXPECT_STREQ(buf, "9=unknown");
  log_capture::clear();
  dump_cdf(s.iface, 1);
  EXPECT_GE(log_capture::count("CIBR-900-D"), 8);
  EXPECT_NE(log_capture::lines().front().find("interface"), std::string::npos);
}

TEST(Schema, FindRepeatableAndProto) {
  const auto& s = fixture::start_bare();
  EXPECT_EQ(find_repeatable("Interface", s.system), s.iface);
  // The system has a hostname item, but it is not repeatable, so this is a miss even though the
  // keyword exists.
  EXPECT_EQ(find_repeatable("hostname", s.system), nullptr);
  EXPECT_EQ(find_proto(&cdf_proto_root, "PROXY"), s.proxy);
  EXPECT_EQ(find_proto(&cdf_proto_root, "nothing"), nullptr);
}

}  // namespace
