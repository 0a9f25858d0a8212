/*
 * Checks how values are measured against the records of the items of "options", first through a
 * table of single values, then through small trees built by hand for compounds, references,
 * address conversions and switches. Each test calls fixture::start() before it adds nodes, because
 * the nodes go into the shared tree cml_tree and the shared state cml. check_value answers twice,
 * by its return code and by a message code in log_capture, so the log is cleared before a call
 * whose messages are looked up.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "cml/tree.h"
#include "tests/cml/fixture.h"

using fixture::add_elem;
using fixture::add_item;
using fixture::add_node;
using fixture::add_sect;
using fixture::log_capture;

namespace {

// The element record of an item of "options".
const cdf_node* elem_of(const char* item) { return find_cdf(find_cdf(&cdf_cml_root, "options"), item)->son; }

struct value_row {
  const char* item;
  int atom;
  const char* text;
  int rc;
  uint64_t number;      // checked when rc is 0 and number is not 0
  const char* message;  // expected code for a refusal
};

const value_row value_rows[] = {
    {"time", ATOM_INT, "2400", 0, 2400, nullptr},
    {"time", ATOM_INT, "2359", 0, 2359, nullptr},
    {"time", ATOM_INT, "2401", -1, 0, "CMLT-560-E"},
    {"time", ATOM_INT, "2360", -1, 0, "CMLT-560-E"},
    {"ratio", ATOM_INT, "2147483", 0, 2147483000ull, nullptr},
    {"ratio", ATOM_INT, "2147484", -1, 0, "CMLT-560-E"},
    {"ratio", ATOM_FRACT, "1.5", 0, 1500, nullptr},
    {"level", ATOM_INT, "255", 0, 255, nullptr},
    {"level", ATOM_INT, "256", -1, 0, "CMLT-560-E"},
    {"level", ATOM_FRACT, "1.5", -1, 0, "CMLT-560-E"},
    {"count", ATOM_INT, "2147483648", -1, 0, "CMLT-560-E"},
    {"word", ATOM_INT, "4294967295", 0, 4294967295ull, nullptr},
    {"size", ATOM_INT, "10Ki", 0, 10240, nullptr},
    {"port", ATOM_INT, "65535", 0, 65535, nullptr},
    {"port", ATOM_INT, "65536", -1, 0, "CMLT-560-E"},
    {"port", ATOM_STRING, "smtp", 0, 25, nullptr},
    {"port", ATOM_WORD, "nosuchservice", -1, 0, "CMLT-561-E"},
    {"mode", ATOM_WORD, "Auto", 0, 7, nullptr},
    {"mode", ATOM_WORD, "7", 0, 7, nullptr},
    {"mode", ATOM_WORD, "sometimes", -1, 0, "CMLT-561-E"},
    {"mode", ATOM_INT, "8", -1, 0, "CMLT-560-E"},
    {"flag", ATOM_WORD, "ON", 0, 0, nullptr},
    {"flag", ATOM_WORD, "off", -1, 0, "CMLT-564-E"},
    {"note", ATOM_INT, "5", -1, 0, "CMLT-569-E"},
    {"note", ATOM_STRING, "\"text\"", 0, 0, nullptr},
    {"host", ATOM_STRING, "mail.example", 0, 0, nullptr},
    {"nohost", ATOM_STRING, "mail.example", -1, 0, "CMLT-567-E"},
    {"net", ATOM_NET, "[10.0.0.0/24]", 0, 0, nullptr},
    {"net", ATOM_NET, "[10.0.0.1/24]", -1, 0, "CMLT-562-E"},
    {"addr", ATOM_NET, "[10.0.0.1/24]", 0, 0, nullptr},
    {"addr", ATOM_NET, "[10.0.0.0/24]", -1, 0, "CMLT-562-E"},
    {"net", ATOM_STRING, "x", -1, 0, "CMLT-569-E"},
    {"pattern", ATOM_REGEXP, "/a/", 0, 0, nullptr},
    {"note", ATOM_REGEXP, "/a/", -1, 0, "CMLT-569-E"},
    {"ports", ATOM_STAR, "*", 0, 0, nullptr},
    {"level", ATOM_STAR, "*", -1, 0, "CMLT-569-E"},
    {"level", ATOM_EMPTY, "''", 0, 0, nullptr},
};

class ValueTable : public ::testing::TestWithParam<value_row> {};

TEST_P(ValueTable, ChecksAgainstTheRecord) {
  const value_row& r = GetParam();
  fixture::start();
  cml_node* opts = add_sect("options");
  cml.cur = opts;
  cml_node* item = add_item(r.item);
  cml_node* v = add_elem(item, nullptr, r.atom, r.text);
  uint64_t number = 0;
  // Cleared after the tree is built, so that the message looked up below can only come from
  // check_value.
  log_capture::clear();
  EXPECT_EQ(check_value(item, v, elem_of(r.item), &number, 0, nullptr), r.rc) << r.item << " " << r.text
                                                                              << "\n" << log_capture::all();
  // A row that expects 0 states no number, so for "flag" with ON only the return code is compared.
  if (r.rc == 0 && r.number) {
    EXPECT_EQ(number, r.number) << r.text;
  }
  if (r.message) {
    EXPECT_TRUE(log_capture::has(r.message)) << r.text << "\n" << log_capture::all();
  }
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// value_row. Without it a failing row would be shown as raw bytes.
void PrintTo(const value_row& r, std::ostream* os) { *os << r.item << " " << r.text; }

INSTANTIATE_TEST_SUITE_P(Values, ValueTable, ::testing::ValuesIn(value_rows));

// Builds an operator element with its operands as sons, in the order given: {80, 80} under
// ATOM_MINUS is the range 80-80. The flags go to the operator element alone; a part that needs one
// gets it afterwards.
cml_node* compound(cml_node* parent, int atom, std::initializer_list<std::pair<int, const char*>> parts,
                   unsigned flags = 0) {
  cml_node* c = add_elem(parent, nullptr, atom, nullptr, flags);
  for (auto& p : parts) add_elem(c, nullptr, p.first, p.second);
  return c;
}

TEST(Values, CompoundValues) {
  fixture::start();
  cml_node* opts = add_sect("options");
  cml.cur = opts;
  cml_node* item = add_item("ports");
  const cdf_node* ports = elem_of("ports");
  // Equal bounds make a valid range of one port; only a range that runs downwards, such as 10-5
  // below, is refused.
  cml_node* equal = compound(item, ATOM_MINUS, {{ATOM_INT, "80"}, {ATOM_INT, "80"}});
  EXPECT_EQ(check_value(item, equal, ports, nullptr, 0, nullptr), 0);
  cml_node* down = compound(item, ATOM_MINUS, {{ATOM_INT, "10"}, {ATOM_INT, "5"}});
  log_capture::clear();
  EXPECT_EQ(check_value(item, down, ports, nullptr, 0, nullptr), -1);
  EXPECT_TRUE(log_capture::has("CMLT-563-E"));
  // A list of a set record may hold an excluding member; a record that is no set may not.
  cml_node* list = compound(item, ATOM_LBRACE, {{ATOM_INT, "25"}, {ATOM_INT, "26"}});
  // The flag stays set for the rest of the test: the single member is checked against "level"
  // further down, and format_value prints it as "! 25" at the end.
  list->son->flags |= CML_EXCLUDING;
  EXPECT_EQ(check_value(item, list, ports, nullptr, 0, nullptr), 0);
  log_capture::clear();
  EXPECT_EQ(check_value(item, list->son, elem_of("level"), nullptr, 0, nullptr), -1);
  EXPECT_TRUE(log_capture::has("CMLT-569-E"));
  // A list against a record that is no list.
  log_capture::clear();
  EXPECT_EQ(check_value(item, list, elem_of("level"), nullptr, 0, nullptr), -1);
  EXPECT_TRUE(log_capture::has("CMLT-569-E"));
  // Socket: host part and port part.
  cml_node* sock = compound(item, ATOM_COLON, {{ATOM_ADDR, "[10.0.0.1]"}, {ATOM_INT, "8080"}});
  EXPECT_EQ(check_value(item, sock, elem_of("listen"), nullptr, 0, nullptr), 0);
  // The host part is the one accepted just above, so the refusal can only come from 70000, which
  // is over the port limit of 65535.
  cml_node* badport = compound(item, ATOM_COLON, {{ATOM_ADDR, "[10.0.0.1]"}, {ATOM_INT, "70000"}});
  EXPECT_EQ(check_value(item, badport, elem_of("listen"), nullptr, 0, nullptr), -1);
  // Concatenations are strings.
  cml_node* cat = compound(item, ATOM_PLUS, {{ATOM_STRING, "\"a\""}, {ATOM_INT, "5"}});
  EXPECT_EQ(check_value(item, cat, elem_of("note"), nullptr, 0, nullptr), 0);
  char* text = nullptr;
  // The quotes of the string part are dropped and the integer is joined as text, so "a" and 5 give
  // a5.
  EXPECT_EQ(get_str_value(current_pool, &text, item, cat), 0);
  EXPECT_STREQ(text, "a5");
  EXPECT_STREQ(format_value(list), "{ ! 25, 26 }");
}

TEST(Values, ReferencesAndLoops) {
  fixture::start();
  cml_node* a = add_node(&cml_tree, cml_vari, 2, "a");
  // The reference is plain text until a check follows it, which is why it can name b before b
  // exists.
  add_elem(a, nullptr, ATOM_DOLLAR, "$b");
  cml_node* b = add_node(&cml_tree, cml_vari, 2, "b");
  add_elem(b, nullptr, ATOM_DOLLAR, "$a");
  // c stands before "options" in the tree, so the reference from "level" points backwards and is
  // allowed.
  cml_node* c = add_node(&cml_tree, cml_vari, 2, "c");
  add_elem(c, nullptr, ATOM_INT, "42");
  cml_node* opts = add_sect("options");
  cml.cur = opts;
  cml_node* item = add_item("level");
  cml_node* ref = add_elem(item, "value", ATOM_DOLLAR, "$c");
  uint64_t number = 0;
  EXPECT_EQ(check_value(item, ref, elem_of("level"), &number, 0, nullptr), 0);
  EXPECT_EQ(number, 42u);
  // The result is the element that holds 42, not the variable node c around it.
  EXPECT_EQ(deref_elem(ref, nullptr), c->son);
  // a refers forward to b: refused as a forward reference, never followed round.
  cml_node* loop = add_elem(item, "value", ATOM_DOLLAR, "$a");
  log_capture::clear();
  EXPECT_EQ(check_value(item, loop, elem_of("level"), nullptr, 0, nullptr), -1);
  EXPECT_TRUE(log_capture::has("CMLT-530-E")) << log_capture::all();
  // A node met again on the chain being followed is a loop.
  cml_chain seen{ref, nullptr};
  // Cleared once for both calls that follow: the count of 2 at the end covers the report of
  // check_value and that of deref_elem together.
  log_capture::clear();
  EXPECT_EQ(check_value(item, ref, elem_of("level"), nullptr, 0, &seen), -1);
  EXPECT_EQ(deref_elem(ref, &seen), nullptr);
  EXPECT_EQ(log_capture::count("CMLT-550-E"), 2);
  // Inside a hidden subtree a reference is not followed.
  item->flags |= CML_HIDDEN;
  // The same element was refused with -1 above; only the flag on its parent item has changed. This
  // check comes last because the item stays hidden from here on.
  EXPECT_EQ(check_value(item, loop, elem_of("level"), nullptr, 0, nullptr), 0);
}

TEST(Values, AddressConversions) {
  fixture::start();
  cml_node* v = add_node(&cml_tree, cml_vari, 2, "lan");
  add_elem(v, nullptr, ATOM_NET, "[10.1.2.3/24]");
  char buf[1024];
  cml_node* h = convert2host(v, buf, sizeof buf);
  EXPECT_EQ(h->content, ATOM_ADDR);
  EXPECT_STREQ(h->string, "[10.1.2.3]");
  cml_node* n = convert2net(v, buf, sizeof buf);
  EXPECT_EQ(n->content, ATOM_NET);
  EXPECT_STREQ(n->string, "[10.1.2.0/24]");
  cml_node* out = nullptr;
  EXPECT_EQ(get_cml_path(&out, nullptr, &cml_tree, nullptr, "$lan.net", 0, 0), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->string, "[10.1.2.0/24]");
  char* text = nullptr;
  // As a string the value loses its brackets but keeps its mask and its host bits.
  EXPECT_EQ(get_str_value(current_pool, &text, &cml_tree, v->son), 0);
  EXPECT_STREQ(text, "10.1.2.3/24");
}

TEST(Values, SwitchChoosesItsCase) {
  fixture::start();
  cml_node* v = add_node(&cml_tree, cml_vari, 2, "m");
  add_elem(v, nullptr, ATOM_WORD, "abc");
  cml_node* sw = add_node(&cml_tree, cml_swis, 14, "$m", &cdf_cml_root);
  // "ab" is a prefix of the value abc and stands first, so a comparison that stopped at the
  // shorter length would choose this case wrongly.
  add_node(sw, cml_case, NAME_QUOTED, "\"ab\"", &cdf_cml_root);
  cml_node* hit = add_node(sw, cml_case, NAME_QUOTED, "\"abc\"", &cdf_cml_root);
  cml_node* any = add_node(sw, cml_case, NAME_STAR, "*", &cdf_cml_root);
  cml_node* x = add_node(hit, cml_vari, 2, "x");
  add_elem(x, nullptr, ATOM_INT, "1");
  cml_node* chosen = nullptr;
  EXPECT_EQ(get_label(&chosen, nullptr, sw), 0);
  EXPECT_EQ(chosen, hit);
  // A variable that the switch declares comes from the case that applies.
  cml_node* after = add_node(&cml_tree, cml_vari, 2, "y");
  // The search starts at a node placed after the switch and has to look into the chosen case to
  // find x.
  EXPECT_EQ(find_var(after, nullptr, "x", 0, 0, 0), x);
  // Only the pointer is replaced; the literal behind it must not be written to. No quoted case
  // equals zzz, so the star case applies, and get_label has to work the choice out again instead
  // of repeating its first answer.
  v->son->string = const_cast<char*>("zzz");
  EXPECT_EQ(get_label(&chosen, nullptr, sw), 0);
  EXPECT_EQ(chosen, any);
}

}  // namespace
