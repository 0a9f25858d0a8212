// What the engine lets an edit make reads back: names the lexer takes as words, comment
// lines it reads as one token, and nothing among a loop's fixed sons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cml/edit.h"
#include "cml/llcfg.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

std::string tree_text() {
  const std::string s = fixture::printed_tree();
  // The root's own line, which a read would take for a comment of the file.
  const std::string head = "## Beginning of file\n";
  return s.compare(0, head.size(), head) == 0 ? s.substr(head.size()) : s;
}

// The printed tree read again: no error, and it prints the same.
::testing::AssertionResult reads_back() {
  const std::string printed = tree_text();
  reset_cml();
  log_capture::clear();
  if (int errors = parse_cml_text(printed.c_str()))
    return ::testing::AssertionFailure() << errors << " errors reading\n"
                                         << printed.substr(0, 2000) << log_capture::all().substr(0, 2000);
  if (tree_text() != printed) return ::testing::AssertionFailure() << "read back as\n" << tree_text().substr(0, 2000);
  return ::testing::AssertionSuccess();
}

// The engine started, its parser at the start of a statement whatever a test before left.
void start() {
  fixture::start();
  llcfgParser.setState(0);
}

cdf_node* system_rec() { return find_cdf(&cdf_cml_root, "system"); }
cml_node* gw() { return scan_node(&cml_tree, cml_sect, NAME_WORD, "gw", system_rec()); }

const char* const sample =
    "set dv = a;\n"
    "set dw = 1;\n"
    "set ss system { }\n"
    "system gw {\n"
    "  hostname gw;\n"
    "  set sv interface { param p; }\n"
    "  interface lan { mtu 1; }\n"
    "  for i in { 1, 2 } { dns-server [10.0.0.2]; }\n"
    "  switch $dv { param q; case a { hostname y; } }\n"
    "}\n";

cml_node* first_of(cml_node* parent, unsigned kind) {
  for (cml_node* n = parent ? parent->son : nullptr; n; n = n->next)
    if (n->type == kind) return n;
  return nullptr;
}

// The nodes that are renamed in the editor, by what renames them.
struct renamed {
  const char* what;
  cml_node* (*node)();
};

const renamed renamed_nodes[] = {
    {"section", [] { return scan_node(gw(), cml_sect, NAME_WORD, "lan", nullptr); }},
    {"data variable", [] { return scan_node(&cml_tree, cml_vari, NAME_WORD, "dw", nullptr); }},
    {"section variable", [] { return first_of(gw(), cml_vars); }},
    {"loop", [] { return first_of(gw(), cml_fors); }},
    {"switch parameter", [] { return first_of(first_of(gw(), cml_swis), cml_vari); }},
};

TEST(ReadsBack, NamesAreWordsOfAtMost63Characters) {
  for (const renamed& r : renamed_nodes)
    for (size_t length : {63u, 64u, 65u, 80u}) {
      start();
      ASSERT_EQ(parse_cml_text(sample), 0) << log_capture::all();
      cml_node* node = r.node();
      ASSERT_NE(node, nullptr) << r.what;
      const std::string before = node->string.get(), printed = tree_text();
      const std::string name = "n" + std::string(length - 1, 'x');
      log_capture::clear();
      const int tested = llcfg.testRename(node, name.c_str());
      const int renamed = llcfg.rename(node, name.c_str());
      if (length == 63) {
        EXPECT_EQ(tested, 0) << r.what << log_capture::all();
        EXPECT_EQ(renamed, 0) << r.what;
        EXPECT_EQ(node->string.get(), name) << r.what;
        EXPECT_NE(tree_text().find(name), std::string::npos) << r.what;
        EXPECT_TRUE(reads_back()) << r.what;
      } else {
        EXPECT_NE(tested, 0) << r.what << " " << length;
        EXPECT_NE(renamed, 0) << r.what << " " << length;
        EXPECT_TRUE(log_capture::has("CMLT-302-E")) << r.what << " " << length << log_capture::all();
        EXPECT_EQ(node->string.get(), before) << r.what << " " << length;
        EXPECT_EQ(tree_text(), printed) << r.what << " " << length;
      }
    }
}

// The reader's own limit, which a name of a variable behind "$" keeps too.
TEST(ReadsBack, TheNameTestIsTheLexers) {
  start();
  const std::string word63 = "v" + std::string(62, 'x');
  const std::string word64 = word63 + "x";
  EXPECT_EQ(check_name(word63.c_str(), 0, NAME_WORD), NAME_WORD);
  EXPECT_EQ(check_name(word64.c_str(), 0, NAME_WORD), NAME_BAD);
  EXPECT_EQ(check_name(("$" + word63).c_str(), 0, NAME_WORD), NAME_VAR);
  EXPECT_EQ(check_name(("$" + word64).c_str(), 0, NAME_WORD), NAME_BAD);
  // The lexer takes the first as a word and the second as a string.
  ASSERT_EQ(parse_cml_text(("system " + word63 + " { }").c_str()), 0) << log_capture::all();
  EXPECT_NE(parse_cml_text(("system " + word64 + " { }").c_str()), 0);
  // A wanted name too long is refused, never cut into one that would do.
  start();
  cml.cur = &cml_tree;
  cml.pos = nullptr;
  EXPECT_STREQ(llcfg.freeSectionName(system_rec(), word63.c_str()), word63.c_str());
  log_capture::clear();
  EXPECT_EQ(llcfg.freeSectionName(system_rec(), word64.c_str()), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-302-E")) << log_capture::all();
}

TEST(ReadsBack, CommentLinesAreOneTokenOfTheLexer) {
  start();
  ASSERT_EQ(parse_cml_text("system gw {\n  # short\n  hostname gw;\n}\n"), 0);
  cml_node* comment = first_of(gw(), cml_comm);
  ASSERT_NE(comment, nullptr);
  // The stored line is "# " and the text.
  const std::string longest = "# " + std::string(CML_COMMENT_MAX - 2, 'c');
  const std::string longer = longest + "c";
  ASSERT_EQ(llcfg.changeComment(comment, longest.c_str()), 0) << log_capture::all();
  EXPECT_EQ(comment->string.get(), longest);
  EXPECT_TRUE(reads_back());

  comment = first_of(gw(), cml_comm);
  const std::string printed = tree_text();
  for (const std::string& refused : {longer, longest + std::string(900, 'c'), std::string("# two\nlines")}) {
    log_capture::clear();
    EXPECT_EQ(llcfg.changeComment(comment, refused.c_str()), -1) << refused.size();
    EXPECT_EQ(llcfg.testComment(comment, refused.c_str()), -1) << refused.size();
    ASSERT_EQ(llcfg.setPosition(comment, 0), 0);
    EXPECT_EQ(llcfg.addComment(refused.c_str()), nullptr) << refused.size();
    EXPECT_FALSE(log_capture::codes().empty());
    EXPECT_EQ(tree_text(), printed) << refused.size();
  }
  ASSERT_EQ(llcfg.setPosition(comment, 0), 0);
  EXPECT_EQ(llcfg.testComment(comment, longest.c_str()), 0);
  ASSERT_NE(llcfg.addComment(longest.c_str()), nullptr) << log_capture::all();
  EXPECT_TRUE(reads_back());
}

// A line the lexer read keeps loading after the engine put its blank behind the "#".
TEST(ReadsBack, TheLongestCommentReadKeepsItsLength) {
  start();
  const std::string line = "#" + std::string(CML_COMMENT_MAX - 1, 'c');
  ASSERT_EQ(parse_cml_text(("system gw {\n" + line + "\n  hostname gw;\n}\n").c_str()), 0) << log_capture::all();
  EXPECT_TRUE(reads_back());
  EXPECT_NE(tree_text().find(line), std::string::npos);
}

// A structured comment's text is cut into lines that each read back.
TEST(ReadsBack, StructuredCommentLinesAreCutToTokens) {
  start();
  ASSERT_EQ(parse_cml_text("system gw {\n  hostname gw;\n}\n"), 0);
  ASSERT_EQ(llcfg.setPosition(gw(), 1), 0);
  cml_node* group = llcfg.addCommentGroup();
  ASSERT_NE(group, nullptr);
  llcfg.setComment(group, (std::string(5000, 'g') + "\n").c_str());
  int lines = 0;
  for (cml_node* n = group->son; n; n = n->next, ++lines) EXPECT_LE(strlen(n->string.get()), CML_COMMENT_MAX);
  EXPECT_EQ(lines, 2);
  EXPECT_TRUE(reads_back());
}

// One insertion of each kind the editor offers, at the engine's position.
struct insertion {
  const char* kind;
  bool (*insert)();
};

cdf_node* record_in_system(const char* keyword) { return find_cdf(system_rec(), keyword); }

const insertion insertions[] = {
    {"section", [] { return llcfg.addSection(record_in_system("interface"), NAME_WORD, "wan") == 0; }},
    {"item", [] { return llcfg.addItem(record_in_system("hostname")) == 0; }},
    {"data variable", [] { return llcfg.addDataVar("dx") != nullptr; }},
    {"section variable", [] { return llcfg.addSectVar("sw", "interface", record_in_system("interface")) == 0; }},
    {"section variable application", [] { return llcfg.addVarApp("$ss") == 0; }},
    {"loop", [] { return llcfg.addFor("j") != nullptr; }},
    {"switch", [] { return llcfg.addSwitch("$dv") != nullptr; }},
    {"comment", [] { return llcfg.addComment("# note") != nullptr; }},
    {"comment group", [] { return llcfg.addCommentGroup() != nullptr; }},
    {"paste", [] {
       cml_node* at_cur = llcfg.current();
       cml_node* at_pos = llcfg.position();
       if (llcfg.copy(scan_node(gw(), cml_sect, NAME_WORD, "lan", nullptr), false, false) != 0) return false;
       cml.cur = at_cur;
       cml.pos = at_pos;
       return llcfg.paste("wan", nullptr) == 1;
     }},
};

TEST(ReadsBack, NothingGoesAmongALoopsFixedSons) {
  // Behind the control variable, behind "_run_", and behind "_all_" where the body begins.
  for (int behind = 0; behind < 3; ++behind)
    for (const insertion& i : insertions) {
      start();
      ASSERT_EQ(parse_cml_text(sample), 0) << log_capture::all();
      cml_node* loop = first_of(gw(), cml_fors);
      cml_node* fixed = loop->son;
      for (int k = 0; k < behind; ++k) fixed = fixed->next;
      const std::string printed = tree_text();
      ASSERT_EQ(llcfg.setPosition(fixed, 0), 0);
      log_capture::clear();
      const bool inserted = i.insert();
      if (behind < 2) {
        EXPECT_FALSE(inserted) << i.kind << " behind " << fixed->string.get();
        EXPECT_TRUE(log_capture::has("CMLT-770-E")) << i.kind << log_capture::all();
        EXPECT_EQ(tree_text(), printed) << i.kind << " behind " << fixed->string.get();
      } else {
        EXPECT_TRUE(inserted) << i.kind << log_capture::all();
        EXPECT_NE(tree_text(), printed) << i.kind;
        EXPECT_TRUE(reads_back()) << i.kind;
      }
    }
}

// A definition ahead of one of the same name further down would make that one read as
// defined twice; the loop's control variable is seen in its body only.
TEST(ReadsBack, NoDefinitionAheadOfOneOfTheSameName) {
  start();
  ASSERT_EQ(parse_cml_text(sample), 0) << log_capture::all();
  const std::string printed = tree_text();
  ASSERT_EQ(llcfg.setPosition(gw(), 1), 0);
  log_capture::clear();
  EXPECT_EQ(llcfg.addDataVar("i"), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-570-E")) << log_capture::all();
  cml_node* dw = scan_node(&cml_tree, cml_vari, NAME_WORD, "dw", nullptr);
  EXPECT_NE(llcfg.rename(dw, "p"), 0);
  EXPECT_EQ(tree_text(), printed);
  // The switch's parameter stands behind the loop, not in it.
  cml_node* loop = first_of(gw(), cml_fors);
  EXPECT_EQ(llcfg.rename(loop, "q"), 0) << log_capture::all();
  ASSERT_EQ(llcfg.setPosition(gw(), 1), 0);
  EXPECT_NE(llcfg.addDataVar("j"), nullptr);
  EXPECT_TRUE(reads_back());
}

// A loop keeps its fixed sons: none is removed, cut or hidden.
TEST(ReadsBack, ALoopKeepsItsFixedSons) {
  start();
  ASSERT_EQ(parse_cml_text(sample), 0);
  cml_node* loop = first_of(gw(), cml_fors);
  const std::string printed = tree_text();
  for (cml_node* fixed = loop->son; fixed != *body_head(loop); fixed = fixed->next) {
    log_capture::clear();
    EXPECT_NE(llcfg.testDelete(fixed), 0) << fixed->string.get();
    EXPECT_NE(llcfg.remove(fixed, true), 0) << fixed->string.get();
    EXPECT_NE(llcfg.testCopy(fixed, true), 0) << fixed->string.get();
    ASSERT_EQ(llcfg.setPosition(fixed, 0), 0);
    EXPECT_NE(llcfg.testHide(), 0) << fixed->string.get();
    EXPECT_NE(llcfg.hide(), 0) << fixed->string.get();
    EXPECT_FALSE(fixed->flags & CML_HIDDEN) << fixed->string.get();
    EXPECT_TRUE(log_capture::has("CMLT-720-E"));
  }
  EXPECT_EQ(tree_text(), printed);
}

// Nothing but values stands in an item: a comment behind its value would be part of it.
TEST(ReadsBack, NoCommentBehindAValue) {
  start();
  ASSERT_EQ(parse_cml_text(sample), 0);
  cml_node* hostname = get_item(gw(), "hostname");
  ASSERT_NE(hostname, nullptr);
  const std::string printed = tree_text();
  ASSERT_EQ(llcfg.setPosition(hostname->son, 0), 0);
  log_capture::clear();
  EXPECT_EQ(llcfg.addComment("# behind"), nullptr);
  EXPECT_EQ(llcfg.addCommentGroup(), nullptr);
  EXPECT_TRUE(log_capture::has("CMLT-770-E"));
  EXPECT_EQ(tree_text(), printed);
}

}  // namespace

// Where it is hidden a definition is not checked against what it stands among, yet its
// name must still read back: a "$" or "*" ahead of it does not.
TEST(ReadsBack, AHiddenDefinitionHasAWordForItsName) {
  const struct {
    const char* kind;
    bool (*define)(const char* name);
  } definitions[] = {
      {"data variable", [](const char* name) { return llcfg.addDataVar(name) != nullptr; }},
      {"section variable",
       [](const char* name) { return llcfg.addSectVar(name, "interface", record_in_system("interface")) == 0; }},
  };
  for (const auto& d : definitions)
    for (const char* name : {"$dv", "*dv", "nv"}) {
      SCOPED_TRACE(std::string(d.kind) + " " + name);
      start();
      ASSERT_EQ(parse_cml_text("set dv = a;\nhidden system gw { hostname gw; }\n"), 0) << log_capture::all();
      const std::string printed = tree_text();
      cml_node* hidden = first_of(&cml_tree, cml_sect);
      ASSERT_TRUE(hidden && (hidden->flags & CML_HIDDEN));
      ASSERT_EQ(llcfg.setPosition(hidden->son, 0), 0);
      log_capture::clear();
      const bool defined = d.define(name);
      if (name[0] == 'n') {
        EXPECT_TRUE(defined) << log_capture::all();
        EXPECT_TRUE(reads_back());
      } else {
        EXPECT_FALSE(defined);
        EXPECT_TRUE(log_capture::has("CMLT-502-E")) << log_capture::all();
        EXPECT_EQ(tree_text(), printed);
      }
    }
}

// A paste takes along what the copy holds: a section that no loop's body may hold stays
// out of one, hidden or not, as the reader keeps it out.
TEST(ReadsBack, APasteIntoALoopTakesNoSectionALoopMayNotHold) {
  for (const char* hidden : {"", "hidden "}) {
    SCOPED_TRACE(hidden);
    start();
    const std::string text = std::string("set dv = a;\n") + hidden +
                             "system gw {\n  switch $dv { case a { tcp-proxy lan { } } }\n"
                             "  for i in { 1, 2 } { hostname x; }\n}\n";
    ASSERT_EQ(parse_cml_text(text.c_str()), 0) << log_capture::all();
    cml_node* system = first_of(&cml_tree, cml_sect);
    ASSERT_EQ(llcfg.copy(first_of(system, cml_swis), false, false), 0) << log_capture::all();
    cml_node* body = first_of(first_of(system, cml_fors), cml_item);
    ASSERT_TRUE(body);
    const std::string printed = tree_text();
    ASSERT_EQ(llcfg.setPosition(body, 0), 0);
    log_capture::clear();
    EXPECT_NE(llcfg.testPaste(nullptr), 0);
    EXPECT_TRUE(log_capture::has("CMLT-720-E")) << log_capture::all();
    EXPECT_EQ(llcfg.paste(nullptr, nullptr), 0);
    EXPECT_EQ(tree_text(), printed);
  }
  // Nor does a switch inside it go where its control variable is not defined.
  start();
  ASSERT_EQ(parse_cml_text("system gw {\n  set lv = a;\n  interface lan { switch $lv { case a { } } }\n}\n"
                           "system hw { hostname hw; }\n"),
            0)
      << log_capture::all();
  cml_node* gwNode = first_of(&cml_tree, cml_sect);
  ASSERT_EQ(llcfg.copy(first_of(gwNode, cml_sect), false, false), 0) << log_capture::all();
  const std::string printed = tree_text();
  ASSERT_EQ(llcfg.setPosition(first_of(gwNode->next, cml_item), 0), 0);
  log_capture::clear();
  EXPECT_NE(llcfg.testPaste(nullptr), 0);
  EXPECT_TRUE(log_capture::has("CMLT-720-E")) << log_capture::all();
  EXPECT_EQ(tree_text(), printed);
}

// A switch's body takes its cases, its parameters and comments, as the reader does; a
// copy of anything else is not pasted beside a case.
TEST(ReadsBack, APasteBesideACaseIsACase) {
  const struct {
    unsigned kind;
    const char* newname;
    bool fits;
  } copies[] = {{cml_vars, nullptr, false}, {cml_sect, nullptr, false}, {cml_item, nullptr, false}, {cml_case, "b", true}};
  for (const auto& c : copies) {
    SCOPED_TRACE(c.kind);
    start();
    ASSERT_EQ(parse_cml_text(sample), 0) << log_capture::all();
    cml_node* sw = first_of(gw(), cml_swis);
    cml_node* copied = c.kind == cml_case ? first_of(sw, cml_case) : first_of(gw(), c.kind);
    ASSERT_TRUE(copied);
    ASSERT_EQ(llcfg.copy(copied, false, false), 0) << log_capture::all();
    const std::string printed = tree_text();
    ASSERT_EQ(llcfg.setPosition(first_of(sw, cml_case), 0), 0);
    log_capture::clear();
    if (c.fits) {
      EXPECT_EQ(llcfg.paste(c.newname, nullptr), 1) << log_capture::all();
      EXPECT_TRUE(reads_back());
    } else {
      EXPECT_NE(llcfg.testPaste(c.newname), 0);
      EXPECT_TRUE(log_capture::has("CMLT-770-E")) << log_capture::all();
      EXPECT_EQ(tree_text(), printed);
    }
  }
}

namespace {

// What the reader builds in a loop and a section variable with a parameter, and a whole
// system holding both.
const char* const holding =
    "set dv = a;\n"
    "system gw {\n"
    "  hostname gw;\n"
    "  for i in { 1, 2 } { dns-server [10.0.0.2]; interface lp { mtu 3; } }\n"
    "  set sv interface { param p; mtu 1; }\n"
    "  interface lan { mtu 2; $sv 5; }\n"
    "}\n"
    "system hw { hostname hw; }\n";

struct moved {
  const char* what;
  cml_node* (*node)();
};

const moved moved_nodes[] = {
    {"loop", [] { return first_of(gw(), cml_fors); }},
    {"section variable with a parameter", [] { return first_of(gw(), cml_vars); }},
    {"system", [] { return gw(); }},
};

}  // namespace

// Cut and pasted where it stood, removed and its removal undone, copied and pasted beside
// itself under a new name: a loop, a section variable with a parameter and a system holding
// both come back as the reader reads them.
TEST(ReadsBack, LoopsAndParametrisedVariablesComeBack) {
  for (const moved& m : moved_nodes)
    for (const char* how : {"cut", "remove", "copy"}) {
      SCOPED_TRACE(std::string(m.what) + ", " + how);
      start();
      ASSERT_EQ(parse_cml_text(holding), 0) << log_capture::all();
      const std::string printed = tree_text();
      cml_node* node = m.node();
      ASSERT_TRUE(node);
      log_capture::clear();
      if (!strcmp(how, "copy")) {
        ASSERT_EQ(llcfg.copy(node, false, false), 0) << log_capture::all();
        ASSERT_EQ(llcfg.setPosition(node, 0), 0);
        // A loop's name is its control variable's, seen in its body alone.
        const char* name = node->type == cml_fors ? nullptr : "other";
        if (name) {
          EXPECT_NE(llcfg.testPaste(nullptr), 0);
        }
        EXPECT_EQ(llcfg.testPaste(name), 0) << log_capture::all();
        EXPECT_EQ(llcfg.paste(name, nullptr), 1) << log_capture::all();
        EXPECT_NE(tree_text(), printed);
        EXPECT_TRUE(reads_back());
        continue;
      }
      cml_node* const parent = node->parent;
      cml_node* before = *body_head(parent) == node ? nullptr : parent->son.get();
      while (before && before->next != node) before = before->next;
      if (!strcmp(how, "cut"))
        ASSERT_EQ(llcfg.copy(node, true, false), 0) << log_capture::all();
      else
        ASSERT_EQ(llcfg.remove(node, true), 0) << log_capture::all();
      EXPECT_NE(tree_text(), printed);
      log_capture::clear();
      if (!strcmp(how, "cut")) {
        if (before)
          ASSERT_EQ(llcfg.setPosition(before, 0), 0);
        else
          ASSERT_EQ(llcfg.setPosition(parent, 1), 0);
        EXPECT_EQ(llcfg.testPaste(nullptr), 0) << log_capture::all();
        EXPECT_EQ(llcfg.paste(nullptr, nullptr), 1) << log_capture::all();
      } else {
        EXPECT_EQ(llcfg.testUndelete(), 0) << log_capture::all();
        EXPECT_NE(llcfg.undelete(), nullptr) << log_capture::all();
      }
      EXPECT_EQ(tree_text(), printed);
      EXPECT_TRUE(reads_back());
    }
}
