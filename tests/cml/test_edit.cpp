/*
 * Exercises changes to the global parse tree: each case calls fixture::start(), builds nodes from
 * text or through direct exec_ calls, then checks links, flags and logged codes. The cases share
 * cml_tree, cml and cml_undelete_stack. Text without an enclosing section lands where cml.cur and
 * cml.pos point, so both are set before such a parse.
 */
#include <gtest/gtest.h>
#include <string>

#include "cml/parser.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

cml_node* options_node() { return scan_node(&cml_tree, cml_sect, -1, nullptr, find_cdf(&cdf_cml_root, "options")); }

TEST(Edit, SelectMasksTheOtherBranches) {
  fixture::start();
  cml_node* opts = fixture::add_sect("options");
  cml.cur = opts;
  exec_item(1, find_cdf(opts->cdf, "service"), 0);
  cml_node* item = cml.cur;
  cml_node* kind = item->son;
  EXPECT_FALSE(kind->flags & CML_MASKED);
  EXPECT_TRUE(kind->next->flags & CML_MASKED);        // no default: masked until chosen
  EXPECT_TRUE(kind->next->next->flags & CML_MASKED);
  reset_cml();
  parse_cml_text("options { service on 80; }");
  cml_node* svc = get_item(options_node(), "service");
  ASSERT_NE(svc, nullptr) << log_capture::all();
  EXPECT_EQ(svc->content, 1);
  // Choosing "on" lifts the mask of the son right behind the kind, which takes the 80; the son
  // after it stays masked.
  EXPECT_FALSE(svc->son->next->flags & CML_MASKED);
  EXPECT_TRUE(svc->son->next->next->flags & CML_MASKED);
  EXPECT_STREQ(svc->son->next->string, "80");
}

TEST(Edit, ReplacedItemComesBackWhenTheNewValueIsWrong) {
  fixture::start();
  parse_cml_text("options { level 5; }");
  cml_node* opts = options_node();
  ASSERT_NE(opts, nullptr);
  cml_node* old = get_item(opts, "level");
  cml.cur = opts;
  cml.pos = nullptr;
  log_capture::clear();
  parse_cml_text("level 300;");
  EXPECT_TRUE(log_capture::has("CMLT-560-E"));
  // Pointers are compared, so the old node itself has to return; a new node holding an equal 5
  // would not do.
  EXPECT_EQ(get_item(opts, "level"), old);
  EXPECT_STREQ(old->son->string, "5");
  EXPECT_EQ(cml_undelete_stack, nullptr);
  cml.cur = opts;
  cml.pos = nullptr;
  parse_cml_text("level 6;");
  cml_node* now = get_item(opts, "level");
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);
  EXPECT_STREQ(now->son->string, "6");
  EXPECT_TRUE(now->flags & CML_REUSED);
  EXPECT_EQ(cml_undelete_stack, nullptr);  // dropped at the item's close
  int items = 0;
  // Each comparison adds 1 or 0. A total of 1 shows that the replaced level did not stay linked
  // beside the new one.
  for (cml_node* n = opts->son; n; n = n->next) items += n->type == cml_item;
  EXPECT_EQ(items, 1);
}

TEST(Edit, NonRepeatableSectionIsReopened) {
  fixture::start();
  parse_cml_text("options { level 5; } options { time 1200; }");
  cml_node* opts = options_node();
  ASSERT_NE(opts, nullptr);
  EXPECT_EQ(opts->next, nullptr);
  EXPECT_TRUE(opts->flags & CML_REUSED);
  EXPECT_NE(get_item(opts, "time"), nullptr);
  EXPECT_NE(get_item(opts, "level"), nullptr);
}

TEST(Edit, LongCommentLinesAreSplit) {
  fixture::start();
  exec_comment_group(1, "#{ notes");
  cml_node* group = cml.cur;
  ascend(1);
  EXPECT_EQ(cml.pos, group);
  exec_comment_lines((std::string(5000, 'c') + "  \nshort").c_str());
  int n = 0;
  size_t lengths[3] = {};
  for (cml_node* c = group->son; c; c = c->next) lengths[n++] = strlen(c->string);
  // The 5000 letters split into 4097 and 903, each piece gets its own "# ", and the two trailing
  // blanks count nowhere. "short" is the third line.
  ASSERT_EQ(n, 3);
  // Each line with its "# " is one the lexer reads: 4,099 characters at most.
  EXPECT_EQ(lengths[0], 2u + 4097);
  EXPECT_EQ(lengths[1], 2u + 903);
  EXPECT_STREQ(group->son->next->next->string, "# short");
  exec_comment(1, "##two");
  EXPECT_STREQ(cml.pos->string, "## two");
}

TEST(Edit, UndeleteRestoresWhereTheNodeWas) {
  fixture::start();
  parse_cml_text("options { level 5; time 1200; }");
  cml_node* opts = options_node();
  cml_node* level = get_item(opts, "level");
  cml.cur = opts;
  // level is both the first son and the current position, so the restore has to mend opts->son as
  // well as cml.pos.
  cml.pos = level;
  push_undelete(level);
  delete_cml_node(level);
  EXPECT_EQ(get_item(opts, "level"), nullptr);
  EXPECT_EQ(restore_undeleted(), 0);
  EXPECT_EQ(opts->son, level);
  EXPECT_EQ(cml.pos, level);
  log_capture::clear();
  // The first restore emptied the stack, so a second one fails with a message.
  EXPECT_EQ(restore_undeleted(), -1);
  EXPECT_TRUE(log_capture::has("CMLT-723-E"));
}

}  // namespace
