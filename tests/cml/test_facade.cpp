#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cml/clipboard.h"
#include "cml/llcfg.h"
#include "cml/printer.h"
#include "cml/verify.h"
#include "tests/cml/fixture.h"
#include "tests/cml/reader_standin.h"

using fixture::log_capture;

namespace {

cdf_node* system_rec() { return find_cdf(&cdf_cml_root, "system"); }

std::string tree_text() { return fixture::printed_tree(); }

cml_node* system_named(const char* name) { return scan_node(&cml_tree, cml_sect, NAME_WORD, name, system_rec()); }

TEST(Facade, FreeSectionNameAppendsTheFirstFreeNumber) {
  fixture::start();
  parse_cml_text("system gw { } system gw_0 { }");
  cml.cur = &cml_tree;
  cml.pos = nullptr;
  EXPECT_STREQ(llcfg.freeSectionName(system_rec(), "fw"), "fw");
  EXPECT_STREQ(llcfg.freeSectionName(system_rec(), "gw"), "gw_1");
  std::string longname(60, 'n');
  parse_cml_text(("system " + longname + " { }").c_str());
  cml.cur = &cml_tree;
  cml.pos = nullptr;
  EXPECT_EQ(std::string(llcfg.freeSectionName(system_rec(), longname.c_str())), std::string(51, 'n') + "_0");
}

TEST(Facade, FreeSectionNameOfAnExistingName) {
  fixture::start();
  parse_cml_text("system name { }");
  cml.cur = &cml_tree;
  cml.pos = nullptr;
  EXPECT_STREQ(llcfg.freeSectionName(system_rec(), "name"), "name_0");
}

// A position that refuses the kind refuses every name: the search stops at the first
// refusal. A refusal of a name in use goes on to the next name.
TEST(Facade, FreeNamesStopWhereNoNameCanHelp) {
  fixture::start();
  parse_cml_text("set dv = \"a\"; set loopvar_0 = 1; system gw { interface datavar_0 { } }");
  cml_node* dv = scan_node(&cml_tree, cml_vari, NAME_WORD, "dv", nullptr);
  ASSERT_NE(dv, nullptr) << log_capture::all();
  // datavar_0 and loopvar_0 are names in use, so their refusal may be the name's: one more
  // name is tried.
  const int tries[] = {2, 1, 2, 1};
  for (int kind = 0; kind < 4; ++kind) {
    cml.cur = dv;
    cml.pos = dv->son;
    log_capture::clear();
    EXPECT_EQ(llcfg.freeName(kind), nullptr) << kind;
    EXPECT_EQ(log_capture::count("CMLT-770-E"), tries[kind]) << kind;
  }
  cml.cur = system_named("gw");
  cml.pos = nullptr;
  EXPECT_STREQ(llcfg.freeName(2), "loopvar_1");
  // Inside a system, where a system cannot stand: the wanted name and one more.
  log_capture::clear();
  EXPECT_EQ(llcfg.freeSectionName(system_rec(), "gw"), nullptr);
  EXPECT_EQ(log_capture::count("CMLT-589-E"), 2) << log_capture::all();
  cml.cur = &cml_tree;
  EXPECT_STREQ(llcfg.freeSectionName(system_rec(), "gw"), "gw_0");
}

TEST(Facade, FindPathOfAMissingPathGivesNull) {
  fixture::start();
  parse_cml_text("system gw { hostname gw; }");
  EXPECT_EQ(llcfg.findPath("gw.hostname", 0), get_item(system_named("gw"), "hostname"));
  log_capture::clear();
  EXPECT_EQ(llcfg.findPath("gw.nowhere", 0), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-549-E")) << log_capture::all();
}

TEST(Facade, CopyPasteDeleteUndeleteRestoresTheText) {
  fixture::start();
  parse_cml_text("system gw { hostname gw; interface inside { mtu 1500; } interface dmz { mtu 1400; } }");
  cml_node* gw = system_named("gw");
  ASSERT_NE(gw, nullptr) << log_capture::all();
  cml_node* inside = scan_node(gw, cml_sect, NAME_WORD, "inside", nullptr);
  ASSERT_NE(inside, nullptr);
  const std::string original = tree_text();

  ASSERT_EQ(llcfg.copy(inside, false, false), 0);
  EXPECT_EQ(llcfg.clipboard()->string, std::string("inside"));
  cml_node* first = nullptr;
  ASSERT_EQ(llcfg.paste("outside", &first), 1) << log_capture::all();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->string, "outside");
  const std::string pasted = tree_text();
  EXPECT_NE(pasted, original);
  EXPECT_NE(pasted.find("interface outside"), std::string::npos) << pasted;

  ASSERT_EQ(llcfg.remove(first, true), 0);
  EXPECT_EQ(tree_text(), original);
  ASSERT_NE(llcfg.undelete(), nullptr) << log_capture::all();
  EXPECT_EQ(tree_text(), pasted);

  // The original went away and came back in its place.
  ASSERT_EQ(llcfg.remove(inside, true), 0);
  EXPECT_EQ(tree_text().find("interface inside"), std::string::npos);
  ASSERT_NE(llcfg.undelete(), nullptr) << log_capture::all();
  EXPECT_EQ(tree_text(), pasted);
  ASSERT_EQ(llcfg.remove(first, false), 0);
  EXPECT_EQ(tree_text(), original);
}

TEST(Facade, PasteRefusals) {
  fixture::start();
  parse_cml_text("system gw { hostname gw; interface a { mtu 1; } interface b { mtu 2; } }");
  cml_node* gw = system_named("gw");
  log_capture::clear();
  cml.cb.son = nullptr;
  EXPECT_EQ(llcfg.testPaste(nullptr), -1);
  EXPECT_TRUE(log_capture::has("CMLT-722-E"));
  cml_node* a = scan_node(gw, cml_sect, NAME_WORD, "a", nullptr);
  cml_node* b = scan_node(gw, cml_sect, NAME_WORD, "b", nullptr);
  ASSERT_EQ(llcfg.copy(a, false, false), 0);
  ASSERT_EQ(llcfg.copy(b, false, true), 0);
  log_capture::clear();
  EXPECT_EQ(llcfg.testPaste("c"), -1);
  EXPECT_TRUE(log_capture::has("CMLT-774-E"));
}

TEST(Facade, HideRenameAndTheirRefusals) {
  fixture::start();
  parse_cml_text("system gw { interface a { mtu 1; } }");
  cml_node* a = scan_node(system_named("gw"), cml_sect, NAME_WORD, "a", nullptr);
  ASSERT_EQ(llcfg.setPosition(a, 0), 0);
  EXPECT_EQ(llcfg.hide(), 0);
  EXPECT_TRUE(a->flags & CML_HIDDEN);
  log_capture::clear();
  EXPECT_EQ(llcfg.testHide(), -1);
  EXPECT_TRUE(log_capture::has("CMLT-720-E"));
  EXPECT_EQ(llcfg.unhide(), a);
  EXPECT_FALSE(a->flags & CML_HIDDEN);
  EXPECT_EQ(llcfg.rename(a, "z"), 0);
  EXPECT_STREQ(a->string, "z");
  EXPECT_NE(tree_text().find("interface z"), std::string::npos);
}

// A section variable still applied is not hidden: its application would not read back.
// Once the application is hidden too, or elsewhere than its reach, the definition may be.
TEST(Facade, HideRefusesADefinitionStillApplied) {
  fixture::start();
  ASSERT_EQ(parse_cml_text("system gw { set pair interface { param first; } set other interface { param x; }"
                           " interface lan { $pair 5; } }"),
            0)
      << log_capture::all();
  cml_node* gw = system_named("gw");
  cml_node* pair = scan_node(gw, cml_vars, NAME_WORD, "pair", nullptr);
  cml_node* other = scan_node(gw, cml_vars, NAME_WORD, "other", nullptr);
  cml_node* app = scan_node(scan_node(gw, cml_sect, NAME_WORD, "lan", nullptr), cml_vapp, -1, nullptr, nullptr);
  ASSERT_TRUE(pair && other && app);
  ASSERT_EQ(llcfg.setPosition(pair, 0), 0);
  log_capture::clear();
  EXPECT_EQ(llcfg.testHide(), -1);
  EXPECT_TRUE(log_capture::has("CMLT-720-E"));
  EXPECT_EQ(llcfg.hide(), -1);
  EXPECT_FALSE(pair->flags & CML_HIDDEN);
  ASSERT_EQ(llcfg.setPosition(other, 0), 0);
  EXPECT_EQ(llcfg.testHide(), 0);
  ASSERT_EQ(llcfg.setPosition(app, 0), 0);
  ASSERT_EQ(llcfg.hide(), 0);
  ASSERT_EQ(llcfg.setPosition(pair, 0), 0);
  EXPECT_EQ(llcfg.hide(), 0);
  EXPECT_TRUE(pair->flags & CML_HIDDEN);

  // A data variable a switch or a value still names, likewise.
  for (const char* text : {"set dv = \"b\"; system gw { switch $dv { case b { } } }",
                           "set dv = \"b\"; system gw { hostname $dv; }",
                           "set dv = \"b\"; system gw { interface $dv { } }",
                           "set dv = \"b\"; system gw { for i in { 1, $dv } { } }"}) {
    SCOPED_TRACE(text);
    fixture::start();
    ASSERT_EQ(parse_cml_text(text), 0) << log_capture::all();
    cml_node* dv = scan_node(&cml_tree, cml_vari, NAME_WORD, "dv", nullptr);
    ASSERT_TRUE(dv);
    ASSERT_EQ(llcfg.setPosition(dv, 0), 0);
    EXPECT_EQ(llcfg.testHide(), -1);
  }
}

// What was added below a hidden node had the uses of its names unchecked: it is not shown
// again while one of them would not read.
TEST(Facade, UnhideRefusesWhatWouldNotReadWhenShown) {
  fixture::start();
  ASSERT_EQ(parse_cml_text("system gw { hidden interface lan { $pair 5; } }"), 0) << log_capture::all();
  cml_node* lan = system_named("gw")->son;
  ASSERT_TRUE(lan && lan->type == cml_sect && (lan->flags & CML_HIDDEN));
  ASSERT_EQ(llcfg.setPosition(lan, 0), 0);
  EXPECT_EQ(llcfg.testUnhide(), -1);
  EXPECT_EQ(llcfg.unhide(), nullptr);
  EXPECT_TRUE(lan->flags & CML_HIDDEN);
}

// A removal is undone only where what it brings back still reads: a definition it uses may
// have been hidden since, or one of its names defined again.
TEST(Facade, UndeleteRefusesWhatWouldNoLongerRead) {
  struct undelete_case {
    const char* text;
    const char* removed;  // the system's son removed
    const char* then;     // what changes meanwhile
  };
  const undelete_case cases[] = {
      {"set dv = \"b\"; system gw { interface wan { switch $dv { case b { } } } }", "wan", "hide dv"},
      {"set dy = \"c\"; system gw { interface wan { set dx = \"b\"; } }", "wan", "rename dy to dx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fixture::start();
    ASSERT_EQ(parse_cml_text(c.text), 0) << log_capture::all();
    cml_node* gw = system_named("gw");
    cml_node* removed = scan_node(gw, cml_sect, NAME_WORD, c.removed, nullptr);
    ASSERT_TRUE(removed);
    ASSERT_EQ(llcfg.remove(removed, true), 0) << log_capture::all();
    ASSERT_EQ(llcfg.testUndelete(), 0);
    if (!strcmp(c.then, "hide dv")) {
      ASSERT_EQ(llcfg.setPosition(scan_node(&cml_tree, cml_vari, NAME_WORD, "dv", nullptr), 0), 0);
      ASSERT_EQ(llcfg.hide(), 0) << log_capture::all();
    } else {
      ASSERT_EQ(llcfg.rename(scan_node(&cml_tree, cml_vari, NAME_WORD, "dy", nullptr), "dx"), 0) << log_capture::all();
    }
    log_capture::clear();
    EXPECT_EQ(llcfg.testUndelete(), -1);
    EXPECT_TRUE(log_capture::has("CMLT-720-E")) << log_capture::all();
    EXPECT_EQ(llcfg.undelete(), nullptr);
    EXPECT_EQ(scan_node(gw, cml_sect, NAME_WORD, c.removed, nullptr), nullptr);
  }
}

// Verification with the stand-in reader: the error count decides.
struct verify_case {
  int errors;
  bool erroneous;
  int result;
  const char* code;
};

TEST(Facade, VerifyAllFailsASystemWithErrors) {
  const verify_case cases[] = {
      {0, false, 0, "CZMR-719-N"},
      {2, false, -1, "CZMR-718-E"},
      {0, true, -1, "CZMR-718-E"},  // a node marked erroneous is no verified system
  };
  for (const auto& c : cases) {
    fixture::start();
    system_rec()->size = 64;
    parse_cml_text("system gw { hostname gw; }");
    cml_node* gw = system_named("gw");
    ASSERT_NE(gw, nullptr);
    if (c.erroneous) gw->flags |= CML_ERRONEOUS;
    standin::reader() = {};
    standin::reader().errors = c.errors;
    log_capture::clear();
    EXPECT_EQ(llcfg.verifyAll(), c.result) << c.errors;
    EXPECT_TRUE(log_capture::has("CZMR-711-N"));
    EXPECT_TRUE(log_capture::has(c.code)) << log_capture::all();
    EXPECT_EQ(cml.unverified, c.result ? 1 : 0);
    if (!c.erroneous) {
      // The reader got the body of the system, behind its "{".
      EXPECT_EQ(standin::reader().reads, 1);
      EXPECT_EQ(standin::reader().text.find("system gw"), std::string::npos);
      EXPECT_NE(standin::reader().text.find("hostname gw;"), std::string::npos);
    }
    system_rec()->size = 0;
    reset_cml();
  }
}

// A data variable's value is read where the variable stands, used or not: F9 fails where
// an edit left a name it uses defined only behind it, or nowhere, as the save's read-back does.
TEST(Facade, VerifyAllFailsAValueWhoseDefinitionIsBehindOrGone) {
  for (const char* edit : {"none", "move down", "remove", "rename"}) {
    SCOPED_TRACE(edit);
    fixture::start();
    system_rec()->size = 64;
    ASSERT_EQ(parse_cml_text("system gw { hostname gw; set loc = \"a\"; set datavar_0 = $loc; }"), 0)
        << log_capture::all();
    cml_node* gw = system_named("gw");
    cml_node* loc = scan_node(gw, cml_vari, NAME_WORD, "loc", nullptr);
    ASSERT_TRUE(loc && loc->next);
    if (!strcmp(edit, "move down")) {
      // As the tree's Move Down relinks the two.
      cml_node* use = loc->next;
      cml_link* link = &gw->son;
      while (*link != loc) link = &(*link)->next;
      *link = use;
      loc->next = use->next;
      use->next = loc;
    } else if (!strcmp(edit, "remove")) {
      ASSERT_EQ(llcfg.remove(loc, true), 0) << log_capture::all();
    } else if (!strcmp(edit, "rename")) {
      ASSERT_EQ(llcfg.rename(loc, "place"), 0) << log_capture::all();
    }
    standin::reader() = {};
    log_capture::clear();
    const bool intact = !strcmp(edit, "none");
    EXPECT_EQ(llcfg.verifyAll(), intact ? 0 : -1) << log_capture::all();
    EXPECT_EQ(log_capture::has("CMLS-501-E datavar_0: Variable/path '$loc' dereferencing failed"), !intact)
        << log_capture::all();
    const std::string saved = fixture::temp_dir() + "/order.cml";
    EXPECT_EQ(llcfg.save(saved.c_str(), SAVE_READ_BACK, true) >= 0, intact) << log_capture::all();
    system_rec()->size = 0;
    reset_cml();
  }
}

// At the top level too: a data variable moved behind a use, in another variable's value or
// in a system, fails F9 as it fails the save.
TEST(Facade, VerifyAllFailsATopLevelDefinitionMovedBehindItsUse) {
  const struct {
    const char* text;
    const char* moved;  // the top-level data variable moved to the end
    const char* said;
  } cases[] = {
      {"set loc = \"a\";\nset datavar_0 = $loc;\nsystem gw { hostname gw; }\n", "loc", "$loc"},
      {"set loc = \"a\";\nsystem gw { hostname $loc; }\n", "loc", "$loc"},
      {"set loc = \"a\";\nsystem gw { switch $loc { case a { hostname gw; } } }\n", "loc", "$loc"},
      {"set loc = \"a\";\nsystem gw { interface $loc { } }\n", "loc", "$loc"},
      {"set loc = \"a\";\nsystem gw { hostname gw; }\n", "loc", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fixture::start();
    system_rec()->size = 64;
    ASSERT_EQ(parse_cml_text(c.text), 0) << log_capture::all();
    // As the tree's Move Down takes it below the last node.
    cml_node* moved = scan_node(&cml_tree, cml_vari, NAME_WORD, c.moved, nullptr);
    ASSERT_TRUE(moved);
    cml_link* link = &cml_tree.son;
    while (*link != moved) link = &(*link)->next;
    *link = moved->next;
    while (*link) link = &(*link)->next;
    *link = moved;
    moved->next = nullptr;
    standin::reader() = {};
    log_capture::clear();
    const std::string saved = fixture::temp_dir() + "/order.cml";
    const bool saves = llcfg.save(saved.c_str(), SAVE_READ_BACK, true) >= 0;
    EXPECT_EQ(saves, c.said == nullptr) << log_capture::all();
    log_capture::clear();
    EXPECT_EQ(llcfg.verifyAll(), saves ? 0 : -1) << log_capture::all();
    if (c.said) {
      EXPECT_NE(log_capture::all().find(c.said), std::string::npos) << log_capture::all();
    }
    system_rec()->size = 0;
    reset_cml();
  }
}

TEST(Facade, VerifyAllOfNoSystemIsEmpty) {
  fixture::start();
  parse_cml_text("hidden system gw { hostname gw; }");
  log_capture::clear();
  EXPECT_EQ(llcfg.verifyAll(), -1);
  EXPECT_TRUE(log_capture::has("CZMR-500-W"));
}

TEST(Facade, ListWithStarBeforeAnotherMemberFails) {
  fixture::start();
  // Read as while loading: the parser's own close would verify the list and drop the item.
  cml.loading = 1;
  parse_cml_text("options { ports { *, 25 }; }");
  cml.loading = 0;
  cml_node* opts = scan_node(&cml_tree, cml_sect, -1, nullptr, find_cdf(&cdf_cml_root, "options"));
  ASSERT_NE(opts, nullptr);
  ASSERT_NE(get_item(opts, "ports"), nullptr) << log_capture::all();
  cml_node* list = get_item(opts, "ports")->son;
  log_capture::clear();
  EXPECT_EQ(verify_cml_node(list, nullptr, nullptr), 1);  // the plain form
  EXPECT_TRUE(log_capture::has("CMLT-593-E")) << log_capture::all();
  EXPECT_TRUE(list->flags & CML_ERRONEOUS);
}

TEST(Facade, PoolScopeRestoresThePoolBeforeIt) {
  fixture::start();
  pool* before = current_pool;
  pool* other = pool_new(before, "other", -1, -1, -1, nullptr);
  {
    LLCfgPoolScope scope;
    EXPECT_NE(current_pool, before);
    current_pool = other;  // someone else's pool current at the end of the scope
  }
  EXPECT_EQ(current_pool, before);
  pool_destroy(other);
  // reset_cml likewise gives back a pool that was current and survives it.
  pool* outside = pool_new(before->parent, "outside", -1, -1, -1, nullptr);
  current_pool = outside;
  reset_cml();
  EXPECT_EQ(current_pool, outside);
  pool_destroy(outside);
}

TEST(Facade, ParserStateSaveAndRestore) {
  fixture::start();
  llcfgParser.setState(7);
  llcfgParser.setName("first");
  llcfgParser.saveState();
  llcfgParser.setState(3);
  llcfgParser.setName(std::string(100, 'x').c_str());
  EXPECT_EQ(strlen(cml_pcb.name), sizeof cml_pcb.name - 1);  // cut, never overrun
  llcfgParser.restoreState();
  EXPECT_EQ(cml_pcb.state, 7);
  EXPECT_STREQ(cml_pcb.name, "first");
}

}  // namespace
