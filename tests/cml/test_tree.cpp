/*
 * Exercises the configuration tree in memory: building, walking, copying and deleting nodes, their
 * identifiers, variable and path lookup, name checks and RCS identification. A test starts from
 * the state that fixture::start or start_bare sets up and mostly builds its nodes by hand. The
 * global cursor decides where a new node lands: cml.cur is the parent and cml.pos the son it
 * follows, so tests move cml.cur before add_sect or add_item and put it back at the root when they
 * go on there. Where messages matter, the captured log is cleared before the call, so that the
 * codes found belong to that call.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "cml/lexer.h"
#include "cml/reader.h"
#include "cml/tree.h"
#include "runtime/log.h"
#include "tests/cml/fixture.h"

using fixture::add_elem;
using fixture::add_item;
using fixture::add_node;
using fixture::add_sect;
using fixture::log_capture;

namespace {

TEST(Tree, StartLeavesAnEmptyRootWithCfgpath) {
  fixture::start();
  EXPECT_EQ(cml.cur, &cml_tree);
  // No son to stand behind: with a null position the next node goes to the front of the body.
  EXPECT_EQ(cml.pos, nullptr);
  EXPECT_EQ(cml_tree.son, nullptr);
  EXPECT_EQ(std::string(cml_cfgpath), fixture::temp_dir() + "/conf/");
  EXPECT_STREQ(get_node_id(&cml_tree), "root");
  EXPECT_STREQ(current_pool->name, "loaded config");
  // Gives reset_cml something to remove.
  add_sect("options");
  EXPECT_EQ(reset_cml(), 0);
  EXPECT_EQ(cml_tree.son, nullptr);
  EXPECT_EQ(cml.modified, 0);
}

TEST(Tree, ItemIdentifiersFollowVisibility) {
  fixture::start();
  cml_node* opts = add_sect("options");
  cml.cur = opts;
  cml_node* first = add_item("keyword");
  cml_node* second = add_item("keyword");
  EXPECT_STREQ(get_node_id(first), "keyword");
  EXPECT_STREQ(get_node_id(second), "keyword[2]");
  // The first visible item of a kind goes without a number, and the others show their place among
  // all of the kind, hidden ones counted. With the first hidden, it becomes keyword[1] and the
  // second takes the plain keyword.
  first->flags |= CML_HIDDEN;
  EXPECT_STREQ(get_node_id(first), "keyword[1]");
  EXPECT_STREQ(get_node_id(second), "keyword");
}

// Ids asked for while the tree is held build on the last sibling counted: in any order of
// asking, and after the tree changed between two holds, they are what a fresh count gives.
TEST(Tree, HeldIdentifiersAreThoseOfAFreshCount) {
  fixture::start();
  cml_node* opts = add_sect("options");
  cml.cur = opts;
  // Keywords stand at 0, 2, 3, 5 and 6 and notes at 1 and 4, so each kind has to be counted past
  // the other.
  std::vector<cml_node*> items;
  for (const char* k : {"keyword", "note", "keyword", "keyword", "note", "keyword", "keyword"})
    items.push_back(add_item(k));
  // A second options section with a keyword of its own. Asking for that one in between moves the
  // counting to another parent, and the next answer must not build on it.
  cml.cur = &cml_tree;
  cml.cur = add_sect("options");
  cml_node* elsewhere = add_item("keyword");
  // Called with no hold alive, so each identifier is counted from the chain.
  auto fresh = [&] {
    std::vector<std::string> ids;
    for (cml_node* n : items) ids.push_back(get_node_id(n));
    return ids;
  };
  // The expected identifiers must be taken before the hold is made. The hold ends with the call,
  // so each order starts with a new one.
  auto check = [&](const std::vector<int>& order) {
    std::vector<std::string> want = fresh();
    cml_ids_hold hold;
    for (int i : order) {
      if (i < 0) {
        get_node_id(elsewhere);
        continue;
      }
      EXPECT_EQ(get_node_id(items[i]), want[i]) << "item " << i;
    }
  };
  // Forward, forward with gaps, backward, with a visit to the other section (-1), and with the
  // same node asked twice.
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 3, 4, 5, 6}, {0, 2, 5, 6}, {6, 5, 3, 2, 0}, {2, 3, -1, 5, 1, 4, 6}, {3, 3, 5, 2, 6}};
  for (const auto& order : orders) check(order);
  items[3]->flags |= CML_HIDDEN;
  for (const auto& order : orders) check(order);
  items[3]->flags &= ~CML_HIDDEN;
  // One more of the kind early in the chain renumbers those after it.
  cml.cur = opts;
  // The new keyword lands right behind the first one, and the vector gets it at the same place, so
  // that indexes still follow the chain. Six keywords now stand at 0, 1, 3, 4, 6 and 7, which
  // makes items[7] keyword[6].
  cml.pos = items[0];
  items.insert(items.begin() + 1, insert_cml_node(cml_item, find_cdf(opts->cdf, "keyword"), 0, 0, nullptr));
  for (const auto& order : orders) check(order);
  EXPECT_STREQ(get_node_id(items[2]), "note");
  EXPECT_STREQ(get_node_id(items[7]), "keyword[6]");
  // What one hold counted is not carried into the next, nor outside any hold.
  auto insert_keyword = [&] {
    cml.cur = opts;
    cml.pos = items[0];
    items.insert(items.begin() + 1, insert_cml_node(cml_item, find_cdf(opts->cdf, "keyword"), 0, 0, nullptr));
  };
  {
    // Leaves a count behind at the fourth keyword, which the insertion after this block makes
    // stale.
    cml_ids_hold hold;
    EXPECT_STREQ(get_node_id(items[4]), "keyword[4]");
  }
  insert_keyword();
  {
    // Seven keywords now. Building on the count of the earlier hold would give 6.
    cml_ids_hold hold;
    EXPECT_STREQ(get_node_id(items.back()), "keyword[7]");
  }
  // Asked without a hold: the keywords stand at 0, 1, 2, 4 and 5 up to here, so this is the fifth.
  EXPECT_STREQ(get_node_id(items[5]), "keyword[5]");
  insert_keyword();
  EXPECT_STREQ(get_node_id(items.back()), "keyword[8]");
}

// Held ids are kept per node: asked again, in any order and past the room first taken,
// they stay those of a fresh count; named sections with the same name included.
TEST(Tree, HeldIdentifiersAskedAgain) {
  fixture::start();
  // Every third section has a name of its own (fw0, fw3 and so on), and the rest share "fw", one
  // of them in capitals.
  std::vector<cml_node*> nodes;
  for (int i = 0; i < 700; ++i)
    nodes.push_back(add_sect("system", i == 5 ? "FW" : i % 3 ? "fw" : ("fw" + std::to_string(i)).c_str()));
  nodes[1]->flags |= CML_HIDDEN;
  // The five items go into the first section, and so come at 700 to 704 in the vector.
  cml.cur = nodes[0];
  for (int i = 0; i < 5; ++i) nodes.push_back(add_item("hostname"));
  cml.cur = &cml_tree;
  std::vector<std::string> want;
  for (cml_node* n : nodes) want.push_back(get_node_id(n));
  // Hidden, so it gets its number and leaves the name to the next "fw", nodes[2]. Later ones of
  // that name fall back to their place among the system sections, "FW" too, because names are
  // compared without regard to case.
  EXPECT_EQ(want[1], "system[2]");
  EXPECT_EQ(want[2], "fw");
  EXPECT_EQ(want[3], "fw3");
  EXPECT_EQ(want[4], "system[5]");
  EXPECT_EQ(want[5], "system[6]");
  EXPECT_EQ(want[701], "hostname[2]");
  // Made only after the expected identifiers are complete. The first round counts from the last
  // node back, and the second asks for what was kept.
  cml_ids_hold hold;
  for (int round = 0; round < 2; ++round)
    for (size_t i = nodes.size(); i-- > 0;) EXPECT_EQ(get_node_id(nodes[i]), want[i]) << "node " << i;
}

TEST(Tree, SectionAndConstructIdentifiers) {
  fixture::start();
  cml_node* a = add_sect("system", "fw1");
  cml_node* b = add_sect("system", "fw2");
  cml_node* c = add_sect("system", "fw1");
  cml_node* v = add_sect("system", "$sys");
  EXPECT_EQ(v->content, NAME_VAR);
  EXPECT_STREQ(get_node_id(a), "fw1");
  EXPECT_STREQ(get_node_id(b), "fw2");
  // The name is taken by the first section, so the keyword and the place among all system sections
  // stand in: third, although only the second fw1.
  EXPECT_STREQ(get_node_id(c), "system[3]");
  // A name that is a variable does not identify the section, so this one goes by its number.
  EXPECT_STREQ(get_node_id(v), "system[4]");
  cml_node* star = add_sect("system", "*");
  EXPECT_EQ(star->content, NAME_STAR);
  // Loops are counted apart from the sections before them, and their variable names play no part:
  // the second loop is for[2].
  add_node(&cml_tree, cml_fors, 2, "i", a->cdf);
  cml_node* f2 = add_node(&cml_tree, cml_fors, 2, "j", a->cdf);
  // Only the variable before the dot counts, so "$x.y" and "$x" are numbered together, while "$xy"
  // is another variable. Here the first one carries its [1] as well.
  cml_node* app1 = add_node(&cml_tree, cml_vapp, 14, "$x.y");
  cml_node* app2 = add_node(&cml_tree, cml_vapp, 14, "$x");
  add_node(&cml_tree, cml_vapp, 14, "$xy");
  EXPECT_STREQ(get_node_id(f2), "for[2]");
  EXPECT_STREQ(get_node_id(app1), "$x[1]");
  EXPECT_STREQ(get_node_id(app2), "$x[2]");
  // A comment has no identifier, so callers get null and not an empty text.
  EXPECT_EQ(get_node_id(add_node(&cml_tree, cml_comm, 16, "# c")), nullptr);
}

TEST(Tree, NavigationAndBodies) {
  fixture::start();
  cml_node* sys = add_sect("system", "fw");
  // Going down makes the node current and leaves the position before its first son.
  descend(sys);
  EXPECT_EQ(cml.cur, sys);
  EXPECT_EQ(cml.pos, nullptr);
  cml_node* loop = add_node(sys, cml_fors, 2, "i", sys->cdf);
  // The loop's own variables are its first sons, and the body begins behind the last of them,
  // _all_.
  add_node(loop, cml_vari, 2, "i", nullptr, CML_PARAM);
  add_node(loop, cml_vari, 2, "_run_", nullptr, CML_PARAM);
  cml_node* all = add_node(loop, cml_vari, 2, "_all_");
  descend(loop);
  EXPECT_EQ(cml.pos, nullptr);  // the body is empty
  // Although the position is null, the node goes behind _all_ and not to the front of the sons.
  // Inserting also makes the new node current.
  cml_node* inner = insert_cml_node(cml_item, find_cdf(sys->cdf, "hostname"), 0, 0, nullptr);
  EXPECT_EQ(all->next, inner);
  EXPECT_EQ(*body_head(loop), inner);
  EXPECT_EQ(cml.cur, inner);
  // Going up makes the parent current and leaves the position at the node just left, so the next
  // insertion follows it.
  ascend(1);
  EXPECT_EQ(cml.cur, loop);
  EXPECT_EQ(cml.pos, inner);
  // Two levels from the loop: past the system section to the root, with the section as position.
  ascend(2);
  EXPECT_EQ(cml.cur, &cml_tree);
  EXPECT_EQ(cml.pos, sys);
  // The result is the address of the link that leads to the node, here the one in _all_, so a
  // caller can relink the chain through it.
  EXPECT_EQ(find_node(&cml_tree, inner), &all->next);
  EXPECT_EQ(delete_cml_node(inner), nullptr);
  EXPECT_EQ(all->next, nullptr);
  // Puts the cursor right behind the given node, inside its parent. The root has no parent, so it
  // is refused below.
  EXPECT_EQ(set_cur_pos(loop, 0), 0);
  EXPECT_EQ(cml.cur, sys);
  EXPECT_EQ(cml.pos, loop);
  EXPECT_EQ(set_cur_pos(&cml_tree, 0), -1);
}

TEST(Tree, ScansSkipHiddenNodes) {
  fixture::start();
  cml_node* opts = add_sect("options");
  cml.cur = opts;
  // Stands before the visible item of the same keyword, so a scan that did not skip it would
  // return it first.
  cml_node* hidden = add_item("level", CML_HIDDEN);
  cml_node* level = add_item("level");
  add_elem(level, "value", ATOM_INT, "7");
  EXPECT_EQ(scan_node(opts, cml_item, -1, nullptr, nullptr), level);
  EXPECT_EQ(get_item(opts, "LEVEL"), level);
  EXPECT_STREQ(get_elem(level, "value")->string, "7");
  // The element has no hidden bit of its own. It counts as hidden because its item is.
  EXPECT_TRUE(is_hidden_path(add_elem(hidden, "value", ATOM_INT, "1")));
  // The copy takes the given depth and its sons go one deeper. The added flag reaches the sons
  // too, and the text is a copy with its own memory.
  cml_node* copy = clone_cml_node(level, 5, CML_COMPLETION);
  EXPECT_EQ(copy->depth, 5);
  EXPECT_EQ(copy->son->depth, 6);
  EXPECT_EQ(copy->son->parent, copy);
  EXPECT_NE(copy->son->string, level->son->string);
  EXPECT_TRUE(copy->son->flags & CML_COMPLETION);
}

TEST(Tree, RcsIdentification) {
  fixture::start();
  // With nothing parsed yet, the short form says so, and the long form gives the keywords with
  // empty values.
  EXPECT_STREQ(get_rcs_id(0), "(unknown)");
  EXPECT_STREQ(get_rcs_id(1), "$RCSfile:  $ $Revision:  $ $Date:   $ $Author:  $");
  EXPECT_EQ(parse_rcs_id("$Id: fw.cml,v 1.4 2024/05/01 10:00:00 admin Exp $"), 0);
  // The state word "Exp" is not kept.
  EXPECT_STREQ(get_rcs_id(0), "fw.cml,v 1.4 2024/05/01 10:00:00 admin");
  // The other spelling is accepted too, and it replaces what the first call stored.
  EXPECT_EQ(parse_rcs_id("$RCSfile: a.cml,v $ $Revision: 1.9 $ $Date: 2024/06/01 11:00:00 $ $Author: root $"), 0);
  EXPECT_STREQ(get_rcs_id(1), "$RCSfile: a.cml,v $ $Revision: 1.9 $ $Date: 2024/06/01 11:00:00 $ $Author: root $");
  log_capture::clear();
  EXPECT_EQ(parse_rcs_id("nothing here"), -1);
  EXPECT_TRUE(log_capture::has("CMLT-800-E"));
  // Words longer than the stored parts are cut, never written past them.
  std::string huge = "$Id: " + std::string(5000, 'f') + " 1.1 d t a";
  EXPECT_EQ(parse_rcs_id(huge.c_str()), -1);
  // Neither failed call changed anything: the values of the last good text are still there.
  EXPECT_STREQ(get_rcs_id(0), "a.cml,v 1.9 2024/06/01 11:00:00 root");
  // What a tree without identification saves, and the bare keywords, are what RCS expands
  // on check-in: read without an error, as no identification.
  for (const char* unexpanded : {"$RCSfile:  $ $Revision:  $ $Date:   $ $Author:  $",
                                 "$RCSfile$ $Revision$ $Date$ $Author$", "$Id$", "$Id:  $"}) {
    log_capture::clear();
    EXPECT_EQ(parse_rcs_id(unexpanded), 0) << unexpanded;
    EXPECT_FALSE(log_capture::has("CMLT-800-E")) << unexpanded;
    // An accepted text without values also clears the identification stored earlier.
    EXPECT_STREQ(get_rcs_id(0), "(unknown)");
    EXPECT_STREQ(get_rcs_id(1), "$RCSfile:  $ $Revision:  $ $Date:   $ $Author:  $");
  }
  // Empty values pass only when all of them are empty. A file name without a revision is an error.
  EXPECT_EQ(parse_rcs_id("$RCSfile: a.cml,v $ $Revision:  $ $Date:   $ $Author:  $"), -1);
}

TEST(Tree, ContextPaths) {
  const auto& s = fixture::start();
  EXPECT_EQ(find_context_path(nullptr), &cdf_cml_root);
  EXPECT_EQ(find_context_path("system.interface"), s.iface);
  // Not a section of the configuration root: the prototype records are searched as well.
  EXPECT_EQ(find_context_path("proxy"), s.proxy);
  log_capture::clear();
  EXPECT_EQ(find_context_path("no.such"), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-579-E"));
}

// Variables and paths.
struct var_tree {
  cml_node *sys, *v, *a, *later, *iface, *mtu;
};

// Builds v = 1500 at the root, then system fw with interface eth0, whose first mtu refers to $v
// and whose second has no value, and last the variable late. The order matters: late stands behind
// both mtu items, so a use of it from there looks forward. The cursor ends at the root.
var_tree build_vars() {
  var_tree t{};
  t.v = add_node(&cml_tree, cml_vari, 2, "v");
  add_elem(t.v, nullptr, ATOM_INT, "1500");
  t.sys = add_sect("system", "fw");
  cml.cur = t.sys;
  t.iface = add_sect("interface", "eth0");
  cml.cur = t.iface;
  t.mtu = add_item("mtu");
  add_elem(t.mtu, "value", ATOM_DOLLAR, "$v");
  add_item("mtu");
  cml.cur = t.sys;
  t.later = add_node(t.sys, cml_vari, 2, "late");
  add_elem(t.later, nullptr, ATOM_INT, "1");
  cml.cur = &cml_tree;
  return t;
}

TEST(Paths, VariablesAreFoundUpwardWithoutForwardReferences) {
  fixture::start();
  var_tree t = build_vars();
  EXPECT_EQ(find_var(t.mtu, nullptr, "$v", 0, 0, 0), t.v);
  // Only the part before the dot names the variable. The "$" may be there or not, as the calls
  // with "late" show.
  EXPECT_EQ(find_var(t.mtu, nullptr, "$v.port", cml_vari, 0, 0), t.v);
  log_capture::clear();
  EXPECT_EQ(find_var(t.mtu, nullptr, "late", 0, 0, 0), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-530-E"));
  log_capture::clear();
  // The last argument makes the lookup quiet: the same message comes as a trace and not as an
  // error.
  EXPECT_EQ(find_var(t.mtu, nullptr, "late", 0, 0, 1), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-530-T"));
  EXPECT_FALSE(log_capture::has("CMLT-530-E"));
  // Lifts the rule that a variable must stand before its use.
  EXPECT_EQ(find_var(t.mtu, nullptr, "late", 0, PATH_NO_LIMIT, 0), t.later);
  log_capture::clear();
  // The name is found but is of another kind than asked for, which gets a message of its own,
  // unlike a name that does not exist.
  EXPECT_EQ(find_var(t.mtu, nullptr, "v", cml_vars, 0, 0), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-533-E"));
  EXPECT_EQ(find_var(t.mtu, nullptr, "none", 0, 0, 0), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-534-E"));
}

TEST(Paths, HeadsComponentsAndIndexes) {
  fixture::start();
  var_tree t = build_vars();
  cml_node* out = nullptr;
  t.sys->flags |= CML_HIDDEN;
  EXPECT_EQ(get_cml_path(&out, nullptr, t.sys, nullptr, ".", 0, 0), 0);
  EXPECT_EQ(out, t.sys);  // "." is the start node, hidden or not
  t.sys->flags &= ~CML_HIDDEN;
  // Sections go by name, the item and its element by keyword.
  EXPECT_EQ(get_cml_path(&out, nullptr, &cml_tree, nullptr, "fw.eth0.mtu.value", 0, 0), 0);
  EXPECT_EQ(out, t.mtu->son);
  // From the element this passes its item and the interface around it and ends at the system.
  // "^system" gets there by keyword.
  EXPECT_EQ(get_cml_path(&out, nullptr, t.mtu->son, nullptr, "^", 0, 0), 0);
  EXPECT_EQ(out, t.sys);
  EXPECT_EQ(get_cml_path(&out, nullptr, t.mtu->son, nullptr, "^system", 0, 0), 0);
  EXPECT_EQ(out, t.sys);
  // An index is accepted only with this flag. The same path without it fails below.
  EXPECT_EQ(get_cml_path(&out, nullptr, t.iface, nullptr, "mtu[2]", PATH_EXTENDED, 0), 0);
  EXPECT_EQ(out, t.mtu->next);
  log_capture::clear();
  EXPECT_EQ(get_cml_path(&out, nullptr, t.iface, nullptr, "mtu[2]", 0, 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-548-E"));
  EXPECT_TRUE(log_capture::has("CMLT-549-E"));
  // A failed lookup clears the result, so the node found earlier does not remain in it.
  EXPECT_EQ(out, nullptr);
  // Indexes start at 1, and nothing but digits may stand between the brackets.
  for (const char* bad : {"mtu[0]", "mtu[2x]"}) {
    log_capture::clear();
    EXPECT_EQ(get_cml_path(&out, nullptr, t.iface, nullptr, bad, PATH_EXTENDED, 0), -1);
    EXPECT_TRUE(log_capture::has("CMLT-541-E")) << bad;
  }
  log_capture::clear();
  EXPECT_EQ(get_cml_path(&out, nullptr, t.iface, nullptr, "mtu[3]", PATH_EXTENDED, 1), -1);
  EXPECT_EQ(log_capture::all(), "");  // quiet
  cml_node* parent = nullptr;
  // For a path that is just a variable, the node and the parent handed back are both the
  // variable's own node.
  EXPECT_EQ(get_cml_path(&out, &parent, t.mtu->son, nullptr, "$v", 0, 0), 0);
  EXPECT_EQ(out, t.v);
  EXPECT_EQ(parent, t.v);
}

TEST(Paths, HiddenMatchIsNotFoundWithoutTheHiddenFlag) {
  fixture::start();
  var_tree t = build_vars();
  cml_node* second = t.mtu->next;
  second->flags |= CML_HIDDEN;
  // found is null where the lookup should fail. The codes are compared as a whole list, so one
  // message too many fails the row as well.
  struct row {
    const char* path;
    unsigned flags;
    std::vector<std::string> codes;
    cml_node* found;
  };
  // The first row counts to the second mtu, meets a hidden node and fails. The second allows
  // hidden nodes and gets it. The third is not affected, as the first mtu is visible.
  const row rows[] = {
      {"mtu[2]", PATH_EXTENDED, {"CMLT-544-E", "CMLT-549-E"}, nullptr},
      {"mtu[2]", PATH_EXTENDED | PATH_HIDDEN, {}, second},
      {"mtu[1]", PATH_EXTENDED, {}, t.mtu},
  };
  for (const row& r : rows) {
    log_capture::clear();
    cml_node* out = nullptr;
    EXPECT_EQ(get_cml_path(&out, nullptr, t.iface, nullptr, r.path, r.flags, 0), r.found ? 0 : -1) << r.path;
    EXPECT_EQ(out, r.found) << r.path;
    EXPECT_EQ(log_capture::codes(), r.codes) << r.path << "\n" << log_capture::all();
  }
}

TEST(Paths, UnsetParameterGivesThePlaceholder) {
  fixture::start();
  cml_node* sv = add_node(&cml_tree, cml_vars, 2, "s", find_cdf(&cdf_cml_root, "options"), CML_PARAM);
  add_elem(sv, nullptr, ATOM_STRING, "options");
  // A parameter without an element has no value yet.
  cml_node* p = add_node(sv, cml_vari, 2, "p", nullptr, CML_PARAM);
  cml_node* out = nullptr;
  EXPECT_EQ(get_cml_path(&out, nullptr, sv, nullptr, "$p", 0, 0), 0);
  EXPECT_EQ(out, p);
  // Without a value there is nothing to follow ".port" into. This is neither success nor failure:
  // the result is 1, and a parameter node stands in for the target.
  EXPECT_EQ(get_cml_path(&out, nullptr, sv, nullptr, "$p.port", 0, 0), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->type, (unsigned)cml_vari);
  EXPECT_TRUE(out->flags & CML_PARAM);
}

// Names and validity.
TEST(Names, Classes) {
  fixture::start_bare();
  // The same text can be judged differently: "$x" is refused with type 1, and "a.b" is refused for
  // kind 2 but taken as quoted for kind 11. A null message means that the log is not looked at.
  const struct {
    const char* name;
    int type, kind, cls;
    const char* message;
  } rows[] = {
      {"abc", 0, 2, NAME_WORD, nullptr},       {"*", 0, 2, NAME_STAR, nullptr},
      {"$x", 0, 2, NAME_VAR, nullptr},         {"a.b", 0, 11, NAME_QUOTED, nullptr},
      {"\"007\"", 0, 11, NAME_QUOTED, nullptr}, {"\"abc", 0, 11, NAME_BAD, "CMLT-599-E"},
      {"9lives", 0, 2, NAME_BAD, "CMLT-501-E"}, {"_x", 0, 2, NAME_BAD, "CMLT-501-E"},
      {"_x", 0, 11, NAME_WORD, nullptr},       {"a b", 0, 2, NAME_BAD, "CMLT-502-E"},
      {"a.b", 0, 2, NAME_BAD, "CMLT-502-E"},   {"$x", 1, 2, NAME_BAD, "CMLT-502-E"},
      {"\"x\"", 0, 2, NAME_BAD, "CMLT-502-E"},
      // The reader takes a leading "-" for a minus sign and an empty name for none.
      {"-rf", 0, 2, NAME_BAD, "CMLT-501-E"},   {"-", 0, 2, NAME_BAD, "CMLT-501-E"},
      {"", 0, 2, NAME_BAD, "CMLT-501-E"},      {"-a.b", 0, 11, NAME_BAD, "CMLT-501-E"},
      {"", 0, 11, NAME_BAD, "CMLT-501-E"},     {"a-b", 0, 2, NAME_WORD, nullptr},
  };
  for (const auto& r : rows) {
    log_capture::clear();
    EXPECT_EQ(check_name(r.name, r.type, r.kind), r.cls) << r.name;
    if (r.message) {
      EXPECT_TRUE(log_capture::has(r.message)) << r.name << log_capture::all();
    }
  }
  // A word of 64 characters reads back as a string: 63 is the longest name.
  std::string n63(63, 'n'), n64(64, 'n'), n65(65, 'n');
  EXPECT_EQ(check_name(n63.c_str(), 0, 2), NAME_WORD);
  log_capture::clear();
  EXPECT_EQ(check_name(n64.c_str(), 0, 2), NAME_BAD);
  EXPECT_TRUE(log_capture::has("CMLT-302-E"));
  log_capture::clear();
  EXPECT_EQ(check_name(n65.c_str(), 0, 2), NAME_BAD);
  EXPECT_TRUE(log_capture::has("CMLT-302-E"));
  // The limit on length does not hold for this kind, which takes 65 characters as a word.
  EXPECT_EQ(check_name(n65.c_str(), 0, 11), NAME_WORD);
}

TEST(Names, SectionValidity) {
  const auto& s = fixture::start();
  cml_node* sys = add_sect("system", "fw");
  // "*" only for a proxy's first ACL.
  log_capture::clear();
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "*", 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-573-E"));
  // The proxy has no ACL yet, so the one asked about would be its first.
  cml_node* proxy = add_node(sys, cml_sect, NAME_WORD, "p1", s.tcp_proxy);
  EXPECT_EQ(check_node_validity(proxy, nullptr, nullptr, cml_sect, s.tcp_proxy->link, 0, 0, "*", 0), 0);
  // The system's own ACL is no proxy phase 1 ACL.
  EXPECT_EQ(check_node_validity(sys, nullptr, nullptr, cml_sect, s.system->link, 0, 0, "*", 1), -1);
  // Duplicates, and the hidden bit that turns the test off.
  log_capture::clear();
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "fw", 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-570-E"));
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, CML_HIDDEN, 0, "fw", 0), 0);
  // The third argument is the node the check is for. Its own name does not count as a duplicate.
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, sys, cml_sect, s.system, 0, 0, "fw", 0), 0);
  // A schema keyword of the context as a name; a name for a section that takes none.
  log_capture::clear();
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "options", 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-572-E"));
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.options, 0, 0, "x", 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-772-E"));
  // A section without a name may stand once in its parent, so the second one is a duplicate.
  add_sect("options");
  log_capture::clear();
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.options, 0, 0, nullptr, 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-570-E"));
  // A section in the wrong context.
  log_capture::clear();
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.iface, 0, 0, "eth0", 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-770-E"));
  // Proxies never stand in a loop body.
  cml_node* loop = add_node(sys, cml_fors, 2, "i", s.system);
  log_capture::clear();
  EXPECT_EQ(check_node_validity(loop, nullptr, nullptr, cml_sect, s.tcp_proxy, 0, 0, "p2", 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-577-E"));
  // Quiet refusals say nothing.
  log_capture::clear();
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "fw", 1), -1);
  EXPECT_EQ(log_capture::all(), "");
}

TEST(Names, LoopVariableMayNotShadow) {
  const auto& s = fixture::start();
  // Stands at the root, while the loop is asked for inside fw: the test looks outward through the
  // enclosing nodes, not just at siblings.
  cml_node* v = add_node(&cml_tree, cml_vari, 2, "x");
  add_elem(v, nullptr, ATOM_INT, "1");
  cml_node* sys = add_sect("system", "fw");
  log_capture::clear();
  EXPECT_EQ(check_node_validity(sys, nullptr, nullptr, cml_fors, s.system, 0, 0, "x", 0), -1);
  EXPECT_TRUE(log_capture::has("CMLT-570-E"));
  EXPECT_NE(log_capture::all().find("Variable 'x' already defined"), std::string::npos) << log_capture::all();
  EXPECT_EQ(check_node_validity(sys, nullptr, nullptr, cml_fors, s.system, CML_HIDDEN, 0, "x", 0), 0);
  EXPECT_EQ(check_node_validity(sys, nullptr, nullptr, cml_fors, s.system, 0, 0, "y", 0), 0);
  // An include stands only at the root; items take no name.
  EXPECT_EQ(check_node_validity(sys, nullptr, nullptr, cml_incl, s.system, 0, 0, nullptr, 1), -1);
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_incl, &cdf_cml_root, 0, 0, nullptr, 1), 0);
  EXPECT_EQ(check_node_validity(sys, nullptr, nullptr, cml_item, find_cdf(s.system, "hostname"), 0, 0, "n", 1), -1);
}

TEST(Tree, LinksReachNodesInAndOutsideThePools) {
  fixture::start();
  cml_node* sys = add_sect("system", "fw");
  // A link is an object and not a plain pointer, and get() must give back the exact address
  // wherever the target is stored.
  cml_node local{};
  static cml_node fixed{};
  // Pool nodes, the static root, a static and a stack node, a literal text.
  sys->next = &local;
  EXPECT_EQ(sys->next.get(), &local);
  local.next = &fixed;
  local.parent = sys;
  fixed.parent = &cml_tree;
  fixed.string = cml_ptr<char>(const_cast<char*>("literal"));
  EXPECT_EQ(sys->next->next.get(), &fixed);
  EXPECT_EQ(local.parent.get(), sys);
  EXPECT_EQ(fixed.parent.get(), &cml_tree);
  EXPECT_STREQ(fixed.string, "literal");
  EXPECT_EQ(sys->parent.get(), &cml_tree);
  EXPECT_STREQ(sys->string, "fw");
  EXPECT_TRUE(sys->next);
  // The local node ends with this function, so the section, which stays in the pool, must not keep
  // a link to it.
  sys->next = nullptr;
  EXPECT_FALSE(sys->next);
  EXPECT_EQ(sys->next.get(), nullptr);
  // A null held in a variable takes the path of an ordinary pointer, not that of the literal, and
  // must still read as empty.
  cml_node* none = nullptr;
  local.son = none;
  EXPECT_FALSE(local.son);
}

TEST(Tree, HostObjectsRoomIsToldBeforeItIsMade) {
  const size_t count = 100000;
  // At least two pointers for each node, which is 1,600,000 bytes where a pointer has eight. Once
  // the room is made, the same question gives 0.
  EXPECT_GE(cml_reserve_host_items_bytes(count), count * 2 * sizeof(void*));
  cml_reserve_host_items(count);
  EXPECT_EQ(cml_reserve_host_items_bytes(count), 0u);
}

TEST(Tree, HostObjectsStayWithTheirNodeOnly) {
  fixture::start();
  // Only the addresses are used, as forty distinct marks. The values are not read.
  int items[40];
  std::vector<cml_node*> first;
  for (int i = 0; i < 40; ++i) {
    first.push_back(add_sect("system", ("s" + std::to_string(i)).c_str()));
    cml_set_host_item(first.back(), &items[i]);
  }
  EXPECT_EQ(cml_host_item(first[7]), &items[7]);
  // A copy has none of its own.
  cml_node* copy = clone_cml_node(first[7], 1, 0);
  EXPECT_EQ(cml_host_item(copy), nullptr);
  EXPECT_EQ(cml_host_item(first[7]), &items[7]);
  cml_set_host_item(first[3], nullptr);
  EXPECT_EQ(cml_host_item(first[3]), nullptr);
  // A new tree in the memory of the old one: none of its nodes has a host object.
  ASSERT_EQ(reset_cml(), 0);
  // These nodes are gone after the reset, so their addresses are only compared and not followed.
  std::set<cml_node*> old(first.begin(), first.end());
  int reused = 0;
  for (int i = 0; i < 40; ++i) {
    cml_node* n = add_sect("system", ("t" + std::to_string(i)).c_str());
    reused += old.count(n) ? 1 : 0;
    EXPECT_EQ(cml_host_item(n), nullptr) << i;
  }
  // Proves that new nodes did land on old addresses. Without that, the null results above would
  // say nothing about leftovers.
  EXPECT_GT(reused, 0);
}

TEST(Names, TheSectionIndexFindsDuplicatesAmongManySiblings) {
  const auto& s = fixture::start();
  // A process-wide switch, turned off at the end so that other tests run without it.
  cml_section_index(true);
  cml_node* hidden = nullptr;
  for (int i = 0; i < 3000; ++i) {
    cml_node* n = add_sect("system", ("gw" + std::to_string(i)).c_str(), i == 1500 ? CML_HIDDEN : 0u);
    if (i == 1500) hidden = n;
    // Asked early and often, so that later sections enter an index already kept.
    if (i % 700 == 1) {
      // Reached with i at 1, 701, 1401, 2101 and 2801. "GW0" matches gw0 because the index
      // disregards case.
      log_capture::clear();
      EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "GW0", 0), -1);
      EXPECT_TRUE(log_capture::has("CMLT-570-E"));
    }
  }
  ASSERT_NE(hidden, nullptr);
  log_capture::clear();
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "Gw2999", 0), -1);
  EXPECT_EQ(log_capture::count("CMLT-570-E"), 1);
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "gw3000", 0), 0);
  // A hidden sibling takes no name.
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "gw1500", 0), 0);
  // After a deletion the index is built again from the chain.
  delete_cml_node(cml_tree.son);
  // The deleted node was the first, gw0, so its name is free again, while gw1 is still found.
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "gw0", 0), 0);
  EXPECT_EQ(check_node_validity(&cml_tree, nullptr, nullptr, cml_sect, s.system, 0, 0, "gw1", 0), -1);
  cml_section_index(false);
}

// The text comes with its length, and the precision keeps the print within it. It goes to stderr
// because a death test matches its pattern there.
void to_stderr(const char* text, unsigned length) { fprintf(stderr, "%.*s\n", (int)length, text); }

TEST(TreeDeath, StartWithoutAReaderEndsAtOnce) {
  fixture::start_bare();
  // The block runs in a child process, so the removed reader hooks and the changed log callback do
  // not reach the tests that follow.
  EXPECT_DEATH(
      {
        set_reader_hooks(nullptr);
        setlogcallback(to_stderr, 9);
        init_cml(nullptr, nullptr);
      },
      "VELK-002-X .*flat configuration reader registered");
}

}  // namespace

// Nesting deeper than a node's depth holds is an error of the text (the load fails), not
// the end of the process; the nodes below keep the deepest depth.
TEST(Tree, NestingBeyondTheDeepestDepthIsAnError) {
  fixture::start();
  log_capture::clear();
  // The counter is global, so the test works with the difference and puts the old value back at
  // the end.
  const int errors = cfg_errors;
  cml_node* deepest = nullptr;
  // Each appended node becomes the current one, so the next goes inside it. The last three levels
  // are too deep: each adds an error, but only the first of them writes the message.
  for (int level = 1; level <= CML_MAX_DEPTH + 3; ++level)
    deepest = append_cml_node(cml_comm, nullptr, 0, 0, "#");
  EXPECT_EQ(deepest->depth, CML_MAX_DEPTH);
  EXPECT_EQ(deepest->parent->depth, CML_MAX_DEPTH);
  EXPECT_EQ(cfg_errors - errors, 3);
  // Said once, where the branch first goes too deep.
  EXPECT_EQ(log_capture::count("CMLT-571-E"), 1) << log_capture::all().substr(0, 2000);
  cfg_errors = errors;
  // The cursor is still at the bottom of the branch and has to leave it before the tree is
  // dropped.
  cml.cur = &cml_tree;
  EXPECT_EQ(reset_cml(), 0);
}
