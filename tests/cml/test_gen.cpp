// The walker, systems with ACLs and proxies, ACL relevance, the parser facade's value
// check and the pool scope around a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cml/aclset.h"
#include "cml/cdfcall.h"
#include "cml/expand.h"
#include "cml/llcfg.h"
#include "cml/verify.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "tests/cml/fixture.h"
#include "tests/cml/reader_standin.h"

using fixture::log_capture;

namespace {

// The record is looked up by keyword at each call, so no pointer to it is carried from one test to
// the next.
cdf_node* system_rec() { return find_cdf(&cdf_cml_root, "system"); }
// The null name sets no condition, so a section is found by its record alone: top("system") gives
// gw without the caller naming it.
cml_node* top(const char* keyword) {
  return scan_node(&cml_tree, cml_sect, -1, nullptr, find_cdf(&cdf_cml_root, keyword));
}
const char* keyword_of_node(const cml_node* n) { return n->cdf ? n->cdf->keyword : ""; }
// Looks at direct sons and returns the first match in list order, whatever its kind. Nodes without
// a string are passed over before strcmp, which cannot take a null pointer; if nothing matches the
// result is null, so callers assert on it before using it.
cml_node* son(cml_node* parent, const char* name) {
  for (cml_node* s = parent->son; s; s = s->next)
    if (s->string && !strcmp(s->string, name)) return s;
  return nullptr;
}

// The text pointer starts null and comes back as "", since a std::string cannot be built from a
// null pointer. A failed expansion can therefore be compared with "", and a caller that needs the
// return code passes rc.
std::string expand(cml_node* node, int* rc = nullptr) {
  char* text = nullptr;
  int r = gen_cml_tree(current_pool, &text, node);
  if (rc) *rc = r;
  return text ? text : "";
}

// What each ACL's service list names, as a reader would have stored it.
std::map<std::string, std::vector<std::string>>& services() {
  // The map is a static that outlives a single test, which is why start_with_acls empties it
  // before a test fills in its own lists.
  static std::map<std::string, std::vector<std::string>> m;
  return m;
}

const cfg_list* make_list(const std::vector<std::string>& names) {
  cfg_list* l = makelist(TYPE_STR, LIST_SIMPLE, 0);
  for (const std::string& n : names) {
    // acl_services passes in a local vector whose strings are gone by the time its list is used,
    // so the list must hold a copy that outlives them.
    const char* text = strdup(n.c_str());  // lists keep the pointer
    addmember(l, 0, &text, nullptr);
  }
  return l;
}

const cfg_list* set_services(const cdf_node*, void* set, const char* name) {
  if (!set) return nullptr;
  // Uses find rather than the index operator, so asking for an unknown ACL adds no empty entry to
  // the map. A name that is not there gives a null list, which differs from a list without
  // members.
  auto it = services().find(name);
  return it == services().end() ? nullptr : make_list(it->second);
}

// The words of the "service" statement the reader was given last.
const cfg_list* acl_services(const cdf_node*, void* data) {
  if (!data) return nullptr;
  const std::string& text = standin::reader().text;
  // The blank in the search text matters: in a location line such as "b.service" the word is
  // followed by a quote, so the search passes over it and stops at the statement itself.
  size_t at = text.find("service ");
  if (at == std::string::npos) return nullptr;
  // The 8 is the length of "service " with its blank. For "service { tp };" the match is at 0 and
  // the semicolon at 14, so 14 - 0 - 8 = 6 characters are taken: "{ tp }". The loop below then
  // drops the braces and blanks.
  std::string list = text.substr(at + 8, text.find(';', at) - at - 8);
  std::vector<std::string> names;
  std::string word;
  // The added blank ends a word that reaches the end of the list. For "service tp;" the list is
  // "tp", and without the blank the word would never be pushed.
  for (char c : list + " ") {
    // The cast keeps the argument in the range isalnum accepts, as a plain char may be negative.
    if (isalnum((unsigned char)c) || c == '-' || c == '_') {
      word += c;
    } else if (!word.empty()) {
      names.push_back(word);
      word.clear();
    }
  }
  return make_list(names);
}

// The initialiser is positional: the lookup by ACL name comes first, the lookup in a record's data
// second. The object lives at namespace scope, so the address given to set_acl_hooks stays valid
// for the whole run.
const acl_hooks hooks = {set_services, acl_services};

// The system's "acl" record with a service list; the system and ACL records get data.
void start_with_acls() {
  // The order counts: the records must exist before they are changed, and the callers parse only
  // after this returns, so that the parser already meets the service item, the sizes and the
  // hooks.
  fixture::start();
  cdf_node* acl = find_cdf(system_rec(), "acl");
  // The item is added only where the record has none, so the acl record does not end up with two
  // service items.
  if (!find_cdf(acl, "service")) new_cdf_arg(new_cdf_node(acl, cdf_item, "service", 0), "names", "str-LIST", 0);
  // Both hooks above answer null when they are given a null set or null data, so ACL lists can be
  // told only once these two records have a size.
  system_rec()->size = 64;
  acl->size = 32;
  set_acl_hooks(&hooks);
  services().clear();
  standin::reader() = {};
}

// --- the walker

std::vector<std::string> walk(cml_node* root, int quiet = 1) {
  std::vector<std::string> seen;
  bt_state w;
  // bt_init fills the state and gives the first node, and bt_next gives null at the end, so a root
  // with nothing to give or a walk that cannot start leaves the result empty.
  for (cml_node* n = bt_init(&w, root, quiet); n; n = bt_next(&w)) {
    char* text = nullptr;
    // A node may have no id, as the members of a list do. It is shown as "?", because a
    // std::string cannot be made from null. An element then gets its value added, so the list { a,
    // $v } with v = b reads "?=a", "?=b".
    std::string id = get_node_id(n) ? get_node_id(n) : "?";
    if (n->type == cml_elem && get_str_value(current_pool, &text, n->parent, n) == 0) id += "=" + std::string(text);
    seen.push_back(id);
  }
  return seen;
}

// The loop over { 1, 2 } gives description once, since the walk goes through the body once and not
// once per value. The hidden ipv4 is left out, and with v = b one case of the switch is entered,
// so a single ipv4 remains.
TEST(Walker, EntersWhatExpansionFlattens) {
  fixture::start();
  parse_cml_text(
      "set v = b;\n"
      "system gw { interface i { mtu 1; hidden ipv4 [10.0.0.1/32]; for x in { 1, 2 } { description \"d\"; }"
      " switch $v { case a { ipv4 [10.0.0.2/32]; } case b { ipv4 [10.0.0.3/32]; } } } }\n"
      "options { names { a, $v }; }");
  cml_node* iface = son(top("system"), "i");
  ASSERT_NE(iface, nullptr) << log_capture::all();
  EXPECT_EQ(walk(iface), (std::vector<std::string>{"mtu", "description", "ipv4"}));
  // A list's members are entered, and a reference's target.
  EXPECT_EQ(walk(get_item(top("options"), "names")), (std::vector<std::string>{"?=a", "?=b"}));
}

// The walk goes through the variable t, then mtu and description inside the application $t 5, then
// ipv4. The parameter p must have its value exactly while the walk is inside the application, and
// a rewind has to restore that value as well as the position.
TEST(Walker, RewindComesBackToTheSameNodeWithItsBindings) {
  fixture::start();
  parse_cml_text(
      "system gw { set t interface { param p; mtu $p; description \"x\"; }\n"
      "interface i { $t 5; ipv4 [10.0.0.1/32]; } }");
  cml_node* iface = son(top("system"), "i");
  ASSERT_NE(iface, nullptr) << log_capture::all();
  bt_state w;
  cml_node* first = bt_init(&w, iface, 1);
  ASSERT_NE(first, nullptr) << log_capture::all();
  EXPECT_EQ(first->type, cml_vari);  // variables come as they are; expansion leaves them out
  first = bt_next(&w);
  EXPECT_STREQ(get_node_id(first), "mtu");
  cml_node* second = bt_next(&w);
  ASSERT_NE(second, nullptr);
  // The location names the application first and then the node within it, so the node is found
  // where it is applied and not where the variable t is written.
  EXPECT_EQ(bt_location(&w), "$t[1]/description");
  cml_node* param = find_var(first, nullptr, "p", cml_vari, 0, 1);
  ASSERT_NE(param, nullptr);
  EXPECT_NE(param->son, nullptr);  // bound while the walk is inside the application
  reset_params(param->parent);     // as an expansion in between would
  // Rewind gives the node that bt_next gave last, not the one after it. The walk goes on from
  // there, so the next step below leaves the application and reaches ipv4.
  EXPECT_EQ(bt_rewind(&w), second);
  EXPECT_NE(param->son, nullptr);
  EXPECT_STREQ(get_node_id(bt_next(&w)), "ipv4");
  EXPECT_EQ(param->son, nullptr);  // unbound when the walk left the application
  EXPECT_EQ(bt_next(&w), nullptr);
}

// With the walk standing on mtu in the loop body the depth is 1. The line "1 C" is then the inner
// level's current node, and "0 N" the next node of the outer level, where description is still to
// come.
TEST(Walker, DumpShowsEveryLevelWithItsCurrentAndNextNode) {
  fixture::start();
  parse_cml_text("system gw { interface i { for x in { 1 } { mtu 1; } description \"d\"; } }");
  cml_node* iface = son(top("system"), "i");
  ASSERT_NE(iface, nullptr) << log_capture::all();
  bt_state w;
  ASSERT_NE(bt_init(&w, iface, 1), nullptr);  // mtu, inside the loop
  // The tree was built with its own messages; they are dropped so that the searches below see the
  // dump alone.
  log_capture::clear();
  print_bt_state(&w, 1);
  std::string log;
  for (const std::string& l : log_capture::lines()) log += l + "\n";
  EXPECT_NE(log.find("CMLS-900-D Backtracking structure "), std::string::npos) << log;
  EXPECT_NE(log.find(", depth 1, count "), std::string::npos) << log;
  EXPECT_NE(log.find("CMLS-900-D 1 C "), std::string::npos) << log;
  EXPECT_NE(log.find("item(mtu)"), std::string::npos) << log;
  EXPECT_NE(log.find("CMLS-900-D 0 N "), std::string::npos) << log;
}

// The loop variables are numbered so that no inner loop reuses an outer name. For depth 2 the text
// is "system gw { interface i { for x0 in { 1 } { for x1 in { 1 } { mtu 1; } } } }".
std::string nested_loops(int depth) {
  std::string text = "system gw { interface i { ";
  for (int i = 0; i < depth; ++i) text += "for x" + std::to_string(i) + " in { 1 } { ";
  text += "mtu 1; ";
  for (int i = 0; i < depth; ++i) text += "} ";
  return text + "} }";
}

// The interface is a level of its own, so nine loops make ten levels and mtu is still reached. A
// tenth loop makes eleven: the walk then gives no node, not even a part of the way, and quiet
// decides only whether CMLS-321-E is logged.
TEST(Walker, TenLevelsAreTheLimit) {
  struct limit_case {
    int loops;
    int quiet;
    size_t seen;
    bool message;
  };
  const limit_case cases[] = {{9, 0, 1, false}, {10, 0, 0, true}, {10, 1, 0, false}};
  for (const auto& c : cases) {
    fixture::start();
    parse_cml_text(nested_loops(c.loops).c_str());
    cml_node* iface = son(top("system"), "i");
    ASSERT_NE(iface, nullptr) << log_capture::all();
    log_capture::clear();
    EXPECT_EQ(walk(iface, c.quiet).size(), c.seen) << c.loops;
    EXPECT_EQ(log_capture::has("CMLS-321-E"), c.message) << c.loops << " " << c.quiet;
    // The tree goes before the next round starts the fixture again and parses a deeper text.
    reset_cml();
  }
}

// --- systems with ACLs and proxies

const char* const acl_system =
    "system gw {\n"
    "  acl a { service { tp }; from [10.0.0.1]; }\n"
    "  acl b { service { other }; }\n"
    "  tcp-proxy tp { timeout 5; acl a { max-sessions 3; } }\n"
    "}\n";

// What acl_system must give for tp. ACL a is merged into the proxy: its from keeps the location
// "a.from", the proxy's own max-sessions follows the epilogue line as "tp.a.max-sessions", and the
// service item is left out. The indentation is that of a section inside a system, and the blank
// line before it is added by the tests.
const char* const tp_expanded =
    "  cml-loc-info \"tp\";\n"
    "  tcp-proxy tp {\n"
    "    cml-loc-info \"tp.timeout\";\n"
    "    timeout 5;\n"
    "    acl a {\n"
    "      cml-loc-info \"a.from\";\n"
    "      from { [10.0.0.1] };\n"
    "      ## acl 'a' epilogue ...\n"
    "      cml-loc-info \"tp.a.max-sessions\";\n"
    "      max-sessions 3;\n"
    "    }\n"
    "\n"
    "    cml-loc-info \"tp\";\n"
    "  }\n";

// Parses a text and leaves a clean start for the step under test: messages and reader counts from
// parsing are dropped before it returns, so later counts belong to the expansion alone. Tests with
// other service lists set them after this call, since start_with_acls clears the map.
cml_node* parse_acl_system(const char* text = acl_system) {
  start_with_acls();
  services()["a"] = {"tp"};
  services()["b"] = {"other"};
  parse_cml_text(text);
  cml_node* gw = top("system");
  EXPECT_NE(gw, nullptr) << log_capture::all();
  // The parser verifies each section at its close and only warns about a faulty one.
  std::string shown = log_capture::all();
  // Cuts out one warning per round, from its code through the end of its line: with the code at 20
  // and the line end at 60 it removes 60 - 20 + 1 = 41 characters. Any other CMLR message then
  // still fails the check below.
  for (size_t w; (w = shown.find("CMLR-592-W")) != std::string::npos;) shown.erase(w, shown.find('\n', w) - w + 1);
  EXPECT_EQ(shown.find("CMLR-"), std::string::npos) << log_capture::all();
  log_capture::clear();
  standin::reader() = {};
  return gw;
}

// The system record's initialiser, of the reader's own type as the records hold it.
void* initialised;
// Notes the section when it has no parent, as the set itself, and clears the note when it has one.
// The test's check for non-null thus depends on the last call having been for a section without a
// parent.
int init_set(cfg_section* parent, cfg_section* own) {
  initialised = parent ? nullptr : own;
  return 0;
}

TEST(Acl, ProxyIsWrittenWithTheAclsNamingIt) {
  cml_node* gw = parse_acl_system();
  ASSERT_NE(gw, nullptr);
  system_rec()->init = reinterpret_cast<cdf_init_fn>(reinterpret_cast<void (*)()>(init_set));
  initialised = nullptr;
  // -9 is neither the 0 of success nor the -1 of failure, so a return code that was never stored
  // would show up.
  int rc = -9;
  std::string text = expand(gw, &rc);
  EXPECT_EQ(rc, 0) << log_capture::all();
  // The ACLs stand in the system as written; the proxy comes last, with ACL a applied.
  EXPECT_NE(text.find("  acl b {\n    cml-loc-info \"b.service\";\n    service { other };\n"), std::string::npos)
      << text;
  // The expected text is tied to what surrounds it: a blank line before and the end of the system
  // right after, which proves that the proxy is written last.
  size_t at = text.find("\n" + std::string(tp_expanded) + "cml-loc-info \".\";\n}\n");
  EXPECT_NE(at, std::string::npos) << text;
  // The first and the last occurrence are the same, so the proxy appears once and is not also
  // written in its place in the system's body.
  EXPECT_EQ(text.find("tcp-proxy"), text.rfind("tcp-proxy")) << text;
  // The ACL read into the system's ACL set: the "acl" sections alone, below "_".
  EXPECT_EQ(standin::reader().reads, 1);
  // Position 0 means that the reader's text begins with this ACL; the "_" in front of the path
  // stands where the system would be.
  EXPECT_EQ(standin::reader().text.find("cml-loc-info \"_.a\";\nacl a {\n"), 0u) << standin::reader().text;
  EXPECT_EQ(standin::reader().text.find("tcp-proxy"), std::string::npos);
  EXPECT_NE(initialised, nullptr);  // the set was prepared before the read
  // The record is put back so that a later expansion does not call init_set through it.
  system_rec()->init = nullptr;
  // Only b serves nothing.
  EXPECT_EQ(log_capture::count("CMLS-540-W"), 1) << log_capture::all();
  EXPECT_TRUE(log_capture::has("CMLS-540-W b: ACL service list matches no component")) << log_capture::all();
}

// An ACL's items are written again for the ACL set and the proxy as the system's body had
// them, wherever the expansion's buffers of text happen to end.
TEST(Acl, AclItemsReadAsInTheBodyAcrossTheTextsBuffers) {
  std::string text = "system gw {\n";
  for (int i = 0; i < 300; ++i)
    text += "  acl a" + std::to_string(i) + " { service { tp }; from [10.0." + std::to_string(i % 250) + ".1]; }\n";
  text += "  tcp-proxy tp { timeout 5; }\n}\n";
  cml_node* gw = parse_acl_system(text.c_str());
  ASSERT_NE(gw, nullptr);
  // The lists are entered after the parse, because parse_acl_system clears the map and sets only a
  // and b.
  for (int i = 0; i < 300; ++i) services()["a" + std::to_string(i)] = {"tp"};
  int rc = -9;
  std::string out = expand(gw, &rc);
  EXPECT_EQ(rc, 0) << log_capture::all();
  const std::string& set = standin::reader().text;
  // Guards the test itself: with less than three buffers of text the items might never cross the
  // end of a buffer, and the checks below would prove little.
  ASSERT_GT(out.size(), 3u * OUTPUT_BUFFER_SIZE);
  // An ACL is written three times: in the system's body with the path "a7.from", in the ACL set
  // with "_.a7.from", and inside the proxy, two levels in and without its service item.
  for (int i = 0; i < 300; ++i) {
    std::string a = "a" + std::to_string(i), from = "from { [10.0." + std::to_string(i % 250) + ".1] };\n";
    EXPECT_NE(out.find("  acl " + a + " {\n    cml-loc-info \"" + a + ".service\";\n    service { tp };\n    cml-loc-info \"" +
                       a + ".from\";\n    " + from),
              std::string::npos)
        << a;
    EXPECT_NE(set.find("cml-loc-info \"_." + a + "\";\nacl " + a + " {\n  cml-loc-info \"_." + a +
                       ".service\";\n  service { tp };\n  cml-loc-info \"_." + a + ".from\";\n  " + from),
              std::string::npos)
        << a;
    EXPECT_NE(out.find("    acl " + a + " {\n      cml-loc-info \"" + a + ".from\";\n      " + from), std::string::npos) << a;
  }
}

// The ACL set reads the same text whether or not the node ids are traced: the body's text
// of a plain ACL is taken again only while they are not.
TEST(Acl, AclSetTextIsTheSameWithAndWithoutTrace) {
  // The ACLs differ in how they can be written again: a has a comment between its items, b is
  // plain, c takes its from through a variable, and d comes out of the set s.
  cml_node* gw = parse_acl_system(
      "system gw {\n"
      "  acl a { service { tp }; # who may\n from [10.0.0.1]; }\n"
      "  acl b { service { tp }; from [10.0.0.2]; }\n"
      "  set net = [10.0.0.3];\n"
      "  acl c { service { tp }; from $net; }\n"
      "  set s { acl d { service { tp }; } }\n"
      "  $s;\n"
      "  tcp-proxy tp { timeout 5; acl a { max-sessions 3; } }\n"
      "}\n");
  ASSERT_NE(gw, nullptr);
  // Expands the system at the given log level and returns the code with the reader's text, so that
  // one comparison covers both. The reader is emptied first, and the level goes back to 9 before
  // anything else is logged.
  auto acl_set = [&](int level) {
    setlogcallback(log_capture::take, level);
    standin::reader() = {};
    int rc = -9;
    std::string text = expand(gw, &rc);
    setlogcallback(log_capture::take, 9);
    return std::make_pair(rc, standin::reader().text);
  };
  auto traced = acl_set(9);
  auto plain = acl_set(4);
  EXPECT_EQ(plain, traced);
  // An ACL whose reference fails says so again from the ACL set.
  cml_node* net = scan_node(gw, cml_vari, -1, "net", nullptr);
  ASSERT_NE(net, nullptr);
  // With net gone, the reference in ACL c can no longer be resolved, which gives the failing case
  // for the same tree.
  delete_cml_node(net);
  log_capture::clear();
  auto failed_traced = acl_set(9);
  std::vector<std::string> traced_codes = log_capture::codes();
  log_capture::clear();
  EXPECT_EQ(acl_set(4), failed_traced);
  EXPECT_EQ(log_capture::codes(), traced_codes);
  // The count is two because the failure is reported once for the system's body and once more for
  // the ACL set. Taking the body's text again without evaluating it would lose the second message.
  EXPECT_EQ(std::count(traced_codes.begin(), traced_codes.end(), "CMLS-501-E"), 2) << log_capture::all();
  EXPECT_NE(traced.second.find("cml-loc-info \"_.a\";\nacl a {\n  cml-loc-info \"_.a.service\";\n"),
            std::string::npos)
      << traced.second;
  // ACL d is defined in the set s and applied by $s, so its path in the ACL set goes through that
  // application. This and the next check use the run made while net still existed.
  EXPECT_NE(traced.second.find("cml-loc-info \"_.$s[1]/d\";\n"), std::string::npos) << traced.second;
  EXPECT_NE(traced.second.find("  ## Source: from { $net };\n"), std::string::npos) << traced.second;
}

TEST(Acl, WithoutTheReadersListsNoAclIsAppliedOrJudged) {
  cml_node* gw = parse_acl_system();
  ASSERT_NE(gw, nullptr);
  set_acl_hooks(nullptr);
  int rc = -9;
  std::string text = expand(gw, &rc);
  EXPECT_EQ(rc, 0) << log_capture::all();
  // Four blanks select an ACL inside the proxy, since the system's own stands two blanks in. The
  // proxy's own acl a section is not written either when no lists can be read.
  EXPECT_EQ(text.find("    acl a {"), std::string::npos) << text;
  EXPECT_FALSE(log_capture::has("CMLS-540-W")) << log_capture::all();
  EXPECT_FALSE(log_capture::has("CMLS-541-E")) << log_capture::all();
}

// The proxy is defined in the set t and reaches the system by $t. Its locations name the
// application, and ACL a is still applied to it; the text must hold it once, as the definition
// itself writes nothing.
TEST(Acl, ProxyFromAVariableIsLocatedThroughTheApplication) {
  cml_node* gw = parse_acl_system(
      "system gw { acl a { service { tp }; } set t { tcp-proxy tp { timeout 5; } } $t; }");
  ASSERT_NE(gw, nullptr);
  int rc = -9;
  std::string text = expand(gw, &rc);
  EXPECT_EQ(rc, 0) << log_capture::all();
  EXPECT_NE(text.find("  cml-loc-info \"$t[1]/tp\";\n  tcp-proxy tp {\n    cml-loc-info \"$t[1]/tp.timeout\";\n"
                      "    timeout 5;\n    acl a {\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("tcp-proxy"), text.rfind("tcp-proxy")) << text;
  EXPECT_FALSE(log_capture::has("CMLS-540-W")) << log_capture::all();
}

TEST(Acl, ProxyAloneCarriesItsSystemsAcls) {
  cml_node* gw = parse_acl_system();
  ASSERT_NE(gw, nullptr);
  int rc = -9;
  // The proxy is expanded without its system, yet the text equals the one it has inside it. The
  // ACLs are found by going up, which shows in the path "_.^system.a".
  EXPECT_EQ(expand(son(gw, "tp"), &rc), "\n" + std::string(tp_expanded));
  EXPECT_EQ(rc, 0) << log_capture::all();
  EXPECT_EQ(standin::reader().text.find("cml-loc-info \"_.^system.a\";\n"), 0u) << standin::reader().text;
  EXPECT_FALSE(log_capture::has("CMLS-540-W"));  // counted only for a whole system
}

// The parser keeps sections out of loop bodies; a tree may still hold one there.
void move_into_loop(cml_node* system, const char* name) {
  // Unlinks the node from the system and appends it to the loop's body. The node's next link and
  // its parent both have to change, or the tree would disagree with itself about where the node
  // stands.
  cml_node* node = son(system, name);
  cml_node* loop = scan_node(system, cml_fors, -1, nullptr, nullptr);
  // In a helper this assertion ends the helper only; the calling test goes on after it.
  ASSERT_TRUE(node && loop);
  *find_node(system, node) = node->next;
  // Without this the sons that followed the node in the system would come along into the loop.
  node->next = nullptr;
  // The tail is the address of a link and not a node, so an empty body, as in these tests, needs
  // no case of its own.
  cml_link* tail = body_head(loop);
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  node->parent = loop;
}

struct misplaced_case {
  const char* text;
  const char* into_loop;  // the section moved into the loop body
  const char* message;
};

TEST(Acl, MisplacedAclsAndComponentsFail) {
  // The first text names an ACL that the system lacks, in the proxy's own section. The other two
  // have correct texts and become wrong only when the section is moved into the loop.
  const misplaced_case cases[] = {
      {"system gw { acl a { service { tp }; } tcp-proxy tp { acl zz { max-sessions 1; } } }", nullptr,
       "CMLS-541-E tp.zz: Name 'zz' not allowed for proxy phase 1 ACL"},
      {"system gw { for i in { 1 } { } acl c { service { tp }; } tcp-proxy tp { } }", "c",
       "CMLS-551-E for[1].c: Cannot define ACL in for-loop body"},
      {"system gw { for i in { 1 } { } tcp-proxy tp { } }", "tp",
       "CMLS-551-E for[1].tp: Cannot define proxy in for-loop body"},
  };
  for (const auto& c : cases) {
    cml_node* gw = parse_acl_system(c.text);
    ASSERT_NE(gw, nullptr);
    if (c.into_loop) move_into_loop(gw, c.into_loop);
    // Starts at 0, so the -1 checked below must have come from the expansion. The text must be
    // empty too: a failure gives no partial output.
    int rc = 0;
    EXPECT_EQ(expand(gw, &rc), "") << c.text;
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(log_capture::has(c.message)) << log_capture::all();
    reset_cml();
  }
}

TEST(Acl, StarAclOfTheProxyIsTheEpilogueOfEveryAcl) {
  cml_node* gw = parse_acl_system(
      "system gw { acl a { service { tp }; } acl b { service { tp, x }; } tcp-proxy tp { acl * { max-sessions 2; } } }");
  ASSERT_NE(gw, nullptr);
  // Replaces the "other" that parse_acl_system enters for b, so that both ACLs name tp and both
  // must get the proxy's "*" section.
  services()["b"] = {"tp", "x"};
  int rc = -9;
  std::string text = expand(gw, &rc);
  EXPECT_EQ(rc, 0) << log_capture::all();
  EXPECT_NE(text.find("    acl a {\n      ## acl '*' epilogue ...\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    acl b {\n      ## acl '*' epilogue ...\n"), std::string::npos) << text;
  EXPECT_FALSE(log_capture::has("CMLS-540-W")) << log_capture::all();
}

// The result has three values: 1 when the ACL's service list names the proxy, 0 when it names
// others, and -1 when there is no list to tell by.
struct relevance_case {
  const char* acl;
  int relevant;
};

TEST(Acl, AclMattersForTheProxiesItsServiceListNames) {
  const relevance_case cases[] = {{"a", 1}, {"b", 0}, {"n", -1}};  // n has no service list
  for (const auto& c : cases) {
    cml_node* gw = parse_acl_system(
        "system gw { acl a { service { tp }; } acl b { service { other }; } acl n { from [10.0.0.1]; }"
        " tcp-proxy tp { } }");
    ASSERT_NE(gw, nullptr);
    // The parse reads sections too, so the reader is emptied here to count only what the question
    // itself reads. ACL n has no service item, hence no read at all.
    standin::reader() = {};
    EXPECT_EQ(is_relevant_for(son(gw, c.acl), son(gw, "tp")), c.relevant) << c.acl;
    // The service item alone was read to learn the list.
    EXPECT_EQ(standin::reader().reads, c.relevant < 0 ? 0 : 1) << c.acl;
    reset_cml();
  }
  // Without the reader's view of the lists nothing can be told.
  cml_node* gw = parse_acl_system("system gw { acl a { service { tp }; } tcp-proxy tp { } }");
  set_acl_hooks(nullptr);
  EXPECT_EQ(is_relevant_for(son(gw, "a"), son(gw, "tp")), -1);
}

TEST(Acl, OnlyThePhaseOneAclOfAProxyGoesUnread) {
  start_with_acls();
  // A subsection whose keyword holds "acl" stands before the proxy's ACL.
  cdf_node* proxy = find_cdf(system_rec(), "tcp-proxy");
  cdf_node* oracle = find_cdf(proxy, "oracle-pool");
  if (!oracle) {
    oracle = new_cdf_node(proxy, cdf_sect, "oracle-pool", CDF_BODY);
    // Moves the new record to the front of the proxy's sons, so that it stands before the acl
    // record. Ending the list at the found link relies on nothing following the new record.
    cdf_node** link = &proxy->son;
    while (*link != oracle) link = &(*link)->next;
    *link = nullptr;
    oracle->next = proxy->son;
    proxy->son = oracle;
  }
  oracle->size = 16;
  proxy->link->size = 16;
  parse_cml_text("system gw { tcp-proxy tp { oracle-pool { } acl * { max-sessions 1; } } }");
  cml_node* tp = son(top("system"), "tp");
  ASSERT_NE(tp, nullptr) << log_capture::all();
  // The same call is made on two sections with opposite expectations: the subsection is read once,
  // while the "*" ACL passes without a read. A test on a part of the keyword would treat both
  // alike.
  struct {
    cml_node* node;
    int reads;
  } cases[] = {{scan_node(tp, cml_sect, -1, nullptr, oracle), 1}, {son(tp, "*"), 0}};
  for (const auto& c : cases) {
    ASSERT_NE(c.node, nullptr);
    standin::reader() = {};
    EXPECT_EQ(verify_cml_node(c.node, nullptr, nullptr), 0);
    EXPECT_EQ(standin::reader().reads, c.reads) << keyword_of_node(c.node);
  }
}

TEST(Component, GeneratorWritesOneComponentAndFilteredSons) {
  cml_node* gw = parse_acl_system(
      "system gw { hostname gw; interface i { mtu 1; } tcp-proxy tp { timeout 5; } }");
  ASSERT_NE(gw, nullptr);
  bt_state w;
  // The first loop passes items such as hostname, as the second compares n->string and must start
  // at a named section. After it w stands on tp, and gen_component takes the component from that
  // position.
  cml_node* n = bt_init(&w, gw, 1);
  while (n && n->type != cml_sect) n = bt_next(&w);
  while (n && strcmp(n->string, "tp")) n = bt_next(&w);
  ASSERT_NE(n, nullptr);
  cml_output out;
  open_output(&out, nullptr, nullptr);
  EXPECT_EQ(gen_component(&out, gw, &w, nullptr), 0);
  // Only the sons with this keyword are added, so hostname and tp do not come again. The expected
  // text shows the order of the two calls, not that of the system.
  EXPECT_EQ(print_named_cfg(&out, gw, "interface"), 0);
  EXPECT_EQ(std::string(buf_list_dup(&out, current_pool)),
            "\n"
            "  tcp-proxy tp {\n"
            "    cml-loc-info \"tp.timeout\";\n"
            "    timeout 5;\n"
            "  }\n"
            "  cml-loc-info \"i\";\n"
            "  interface i {\n"
            "    cml-loc-info \"i.mtu\";\n"
            "    mtu 1;\n"
            "    cml-loc-info \"i\";\n"
            "  }\n");
  close_output(&out);
}

TEST(Component, SonsThatMatterForAComponent) {
  cml_node* gw = parse_acl_system(
      "system gw { hostname gw; interface i { mtu 1; } acl a { service { tp }; } acl b { service { other }; }"
      " tcp-proxy tp { timeout 5; } }");
  ASSERT_NE(gw, nullptr);
  cml_output out;
  open_output(&out, nullptr, nullptr);
  EXPECT_EQ(print_cfg_for(&out, gw, son(gw, "tp")), 0);
  // The text is copied out before close_output, so the checks do not depend on the output's
  // buffers.
  std::string text = buf_list_dup(&out, current_pool);
  close_output(&out);
  EXPECT_NE(text.find("  acl a {"), std::string::npos) << text;
  EXPECT_NE(text.find("  tcp-proxy tp {"), std::string::npos) << text;
  for (const char* absent : {"acl b", "interface", "hostname"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}

// --- the parser facade

struct token_case {
  const char* text;
  int result;
};

// A brace or a reference counts as a value, since a list or a variable may stand there. For an
// atom that is none, the check logs one error, raises cfg_errors by one and clears the value.
TEST(ParserFacade, CheckTokenTellsWhetherTheAtomIsAValue) {
  const token_case cases[] = {{"abc", 0}, {"\"quoted\"", 0}, {"[10.0.0.1]", 0}, {"*", 0}, {"{", 0},
                              {"$v", 0},  {";", -1},         {"}", -1},        {"=", -1}};
  fixture::start();
  for (const auto& c : cases) {
    // The first atom is read at the start, and it is the last one read.
    int atom = llcfgParser.startString(c.text);
    EXPECT_EQ(atom, llcfgParser.lastToken()) << c.text;
    EXPECT_NE(atom, ATOM_EOF) << c.text;
    log_capture::clear();
    int errors = cfg_errors;
    // Set to something other than null, so that the null expected after a refusal must have been
    // stored by the check.
    void* value = &errors;
    EXPECT_EQ(llcfgParser.checkToken(&value), c.result) << c.text;
    EXPECT_EQ(log_capture::has("CMLR-550-E"), c.result < 0) << c.text;
    EXPECT_EQ(cfg_errors - errors, c.result < 0 ? 1 : 0) << c.text;
    if (c.result < 0) {
      EXPECT_EQ(value, nullptr);
    }
  }
}

TEST(PoolScope, LoadingInsideTheScopeLeavesALivePool) {
  fixture::start();
  std::string file = fixture::write_file("scope.cml", "system gw { hostname gw; }\n");
  // Kept before the load, because the loaded pool is made anew and its old address says nothing
  // afterwards; the parent is what stays to compare with.
  pool* loaded_parent = current_pool->parent;
  {
    LLCfgPoolScope scope;
    EXPECT_STREQ(current_pool->name, "GUI LLCfg");
    EXPECT_EQ(llcfg.load(file.c_str()), 0) << log_capture::all();
    // The tree the scope's shared-file list named is gone with the old loaded pool.
    EXPECT_EQ(cml_shared_list, nullptr);
  }
  // The loaded pool, made anew by the load, stays current and is the only one there.
  EXPECT_STREQ(current_pool->name, "loaded config");
  EXPECT_EQ(current_pool->parent, loaded_parent);
  // A count of one shows that neither the old loaded pool nor the scope's own pool was left behind
  // under the parent.
  EXPECT_EQ(loaded_parent->npools, 1);
  EXPECT_NE(pool_strdup(current_pool, "still usable"), nullptr);
  EXPECT_NE(top("system"), nullptr);
  // Nested scopes without a load still give back the pool before each.
  pool* before = current_pool;
  {
    LLCfgPoolScope outer;
    pool* mid = current_pool;
    { LLCfgPoolScope inner; }
    EXPECT_EQ(current_pool, mid);
  }
  EXPECT_EQ(current_pool, before);
  // Both nested scopes have given up their pools, so the pool before them has no children left.
  EXPECT_EQ(before->npools, 0);
}

}  // namespace
