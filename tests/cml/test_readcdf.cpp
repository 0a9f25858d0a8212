// Schema text reader and CASE-condition compiler.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

// Reads one schema from an empty start and returns the error count of readcdf. The log is cleared
// first, so afterwards log_capture::all() holds what this read said. The file's stem reaches the
// records: with the default name it becomes the group "test" and part of names such as
// "_test_s_opt_b", so a row that relies on those must keep the default.
int read_schema(const std::string& text, const std::string& file = "test.cdf") {
  fixture::start_bare();
  log_capture::clear();
  std::string path = fixture::write_file(file, text);
  EXPECT_EQ(initfileparser(path.c_str(), nullptr, CFG_MODE_FLAT, nullptr), 0);
  int errors = readcdf(path.c_str());
  closeallcfgfiles();
  return errors;
}

// The dump with addresses replaced ("@" a record, "-" none) and blanks squeezed.
std::string dump(const cdf_node* rec) {
  // dump_cdf prints to standard output, so its text has to be captured there.
  testing::internal::CaptureStdout();
  dump_cdf(rec, 0);
  std::string out = testing::internal::GetCapturedStdout();
  // Null pointers go first: the next pattern would also match 0x0 and turn it into "@". The word
  // boundary keeps an address with leading zeros, such as 0x00ab, from being taken for null.
  out = std::regex_replace(out, std::regex("\\(nil\\)|0x0+\\b"), "-");
  out = std::regex_replace(out, std::regex("0x[0-9a-f]+"), "@");
  out = std::regex_replace(out, std::regex(" +"), " ");
  // Works on squeezed text, where at most one blank is left before a line end; run before the
  // squeeze, it could leave blanks behind.
  out = std::regex_replace(out, std::regex(" \n"), "\n");
  return out;
}

TEST(SchemaReader, EnumerationOverflowAndWidths) {
  // Numbering goes on from the last value: a is 254, b is 255, and c would be 256, which 8 bits
  // cannot hold. That makes exactly one error.
  EXPECT_EQ(read_schema("ENUM small 8 { a = 254, b, c };"), 1);
  EXPECT_TRUE(log_capture::has("CIBR-500-E")) << log_capture::all();
  EXPECT_NE(log_capture::all().find("Enum 'small' elem 'c' overflow"), std::string::npos) << log_capture::all();

  // A null message marks a text that must read without errors. That row has to stay last, because
  // the checks after the loop look at the schema it leaves behind.
  struct row {
    const char* text;
    int errors;
    const char* message;
  } rows[] = {
      {"ENUM w 12 { a };", 1, "Correct bitsizes"},
      {"ENUM w 8 { a = 256 };", 1, "too large"},
      {"ENUM w { a, b = a, a };", 1, "already used in enum"},
      {"ENUM w { a, b = zz };", 1, "is not value of type"},
      {"ENUM uint8 { a };", 1, "conflicts with another type"},
      {"ENUM w { a }; ENUM w { b };", 1, "already exists"},
      {"ENUM w 16 \"doc\" ! { a = 3 \"three\", b, c = a };", 0, nullptr},
  };
  for (const row& r : rows) {
    EXPECT_EQ(read_schema(r.text), r.errors) << r.text;
    if (r.message) {
      EXPECT_NE(log_capture::all().find(r.message), std::string::npos) << r.text << log_capture::all();
    }
  }
  const cdf_node* w = find_cdf(&cdf_enum_root, "w");
  ASSERT_TRUE(w);
  // The declared width of 16 bits is kept as 2 here, where an 8-bit enumeration gives 1.
  EXPECT_EQ(w->vtype, 2);
  ASSERT_TRUE(w->enumdesc);
  EXPECT_EQ(w->enumdesc->names_only, 1);
  // The members are a = 3, b = 4 and c = a = 3, so the highest number is 4 although c, declared
  // last, has 3. The link points at b, the member with that highest number.
  EXPECT_EQ(w->enumdesc->highest, 4);
  EXPECT_STREQ(w->link->keyword, "b");
  // The array follows the order of declaration, not the numbers: c sits at index 2 with the value
  // 3 and keeps its own entry beside a.
  EXPECT_STREQ(w->enumdesc->values[2].name, "c");
  EXPECT_EQ(w->enumdesc->values[2].number, 3);
  EXPECT_STREQ(w->son->descr, "three");
  EXPECT_STREQ(w->group, "test");
}

// A format string: the one %s takes the statement under test, so any other percent sign added here
// must be doubled. The CASE stands at section level, so a condition names an item first and then
// its element; a bare low is unknown there because it lives inside limit.
const char* const kCaseSchema =
    "ENUM mode ! { off, on };\n"
    "SECTION s {\n"
    "  ITEM limit { uint16 num = 0; uint16 low = 0; time at = 0; }\n"
    "  ITEM name { str text = 0; key flag; }\n"
    "  ITEM lst { str-LIST values = {}; }\n"
    "  ITEM m { mode how = off; }\n"
    "  ITEM * rule { uint8 n; }\n"
    "  CASE %s;\n"
    "}\n";

TEST(CaseCompiler, ConditionsCompileToExpressions) {
  // A plain item name tests presence: limit becomes base->m_limit.on, while the starred rule
  // becomes the pointer base->p_rule. With an element, limit.num > 10 becomes
  // base->m_limit.m_num>10. Constants are checked against the element's type, so 70000 is refused
  // for a uint16, whose largest value is 65535.
  struct row {
    const char* statement;
    const char* cond;  // null: refused with the message
    const char* message;
  } rows[] = {
      {"( ) \"t\"", "(1)", nullptr},
      {"(limit.num > 10) \"big\"", "(base->m_limit.m_num>10)", nullptr},
      {"(limit) \"present\"", "(base->m_limit.on)", nullptr},
      {"(limit.num = low) \"x\"", nullptr, "Word 'low' is not member"},
      {"(limit.num <= limit.low && !(m.how == on) || rule) \"x\"",
       "(base->m_limit.m_num<=base->m_limit.m_low&&!(base->m_m.m_how==mode_on)||base->p_rule)", nullptr},
      {"CFGR-555-E (!name.text) \"x\"", "(!base->m_name.m_text)", nullptr},
      {"(LEN(name.text) >= 3) \"x\"", "(STRLEN(base->m_name.m_text)>=3)", nullptr},
      {"(lst.values != {}) \"x\"", "(listtype(base->m_lst.p_values)!=dum_list)", nullptr},
      {"(lst.values == *) \"x\"", "(listtype(base->m_lst.p_values)==any_list)", nullptr},
      {"(check())", "(cdf_check(base))", nullptr},
      {"(!lst.values == 0) \"x\"", nullptr, "is list, '!' is not valid"},
      {"(LEN(limit.num) > 1) \"x\"", nullptr, "LEN function is applicable to strings only"},
      {"(lst.values < 0) \"x\"", nullptr, "only equivalence allowed"},
      {"(limit.num < limit.at) \"x\"", nullptr, "Incompatible types in comparison"},
      {"(m.how == 1) \"x\"", nullptr, "Keyword of type 'mode' expected"},
      {"(limit.num > 70000) \"x\"", nullptr, "CFGR-542-E"},
      {"(rule.n) \"x\"", nullptr, "cannot be used in dot notation"},
      {"(nothing) \"x\"", nullptr, "Word 'nothing' is not member"},
      {"CMLR-500-X (limit) \"x\"", nullptr, "Invalid log ID 'CMLR-500-X'"},
      {"(limit)", nullptr, "Error message for CASE expression expected"},
      {"(limit) \"x\" extra", nullptr, "';' expected"},
  };
  for (const row& r : rows) {
    // Must hold the whole schema with the longest statement filled in; snprintf would cut a longer
    // text silently and the row would then test a broken schema.
    char text[2048];
    snprintf(text, sizeof text, kCaseSchema, r.statement);
    int errors = read_schema(text);
    const cdf_node* s = find_cdf(&cdf_cml_root, "s");
    ASSERT_TRUE(s);
    // The condition is a sibling of the section's items, so the search walks the children. It ends
    // at null when the statement was refused, which the else branch below relies on.
    const cdf_node* c = s->son;
    while (c && c->type != cdf_case) c = c->next;
    if (r.cond) {
      EXPECT_EQ(errors, 0) << r.statement << log_capture::all();
      ASSERT_TRUE(c) << r.statement;
      EXPECT_STREQ(c->cond, r.cond) << r.statement;
      // The root is at depth 0 and the section at 1, so a CASE directly in the section is at 2.
      EXPECT_EQ(c->depth, 2);
    } else {
      // At least one error, not an exact count, since one bad statement may bring on further
      // messages.
      EXPECT_GE(errors, 1) << r.statement;
      EXPECT_FALSE(c) << r.statement;
      EXPECT_NE(log_capture::all().find(r.message), std::string::npos) << r.statement << log_capture::all();
    }
  }
}

TEST(CaseCompiler, RecordCarriesCodeMessageAndDeclarations) {
  ASSERT_EQ(read_schema("SECTION s { ITEM limit { uint8 num = 0; }\n"
                        "CASE.limit CFGR-555-W (num > 1 && fits()) \"too \" + \"big\"; }"),
            0)
      << log_capture::all();
  // CASE.limit hangs the condition under the item instead of the section. Its base is then the
  // item itself, which is why num compiles to base->m_num without m_limit, and why the record is
  // one level deeper, at 3.
  const cdf_node* limit = find_cdf(&cdf_cml_root, "s.limit");
  const cdf_node* c = limit->son->next;
  ASSERT_TRUE(c);
  EXPECT_EQ(c->type, cdf_case);
  EXPECT_EQ(c->depth, 3);
  // The slot for a default value carries a pointer to the log code here, and the text includes its
  // quotation marks.
  EXPECT_STREQ(reinterpret_cast<const char*>(c->defval[0]), "\"CFGR-555-W\"");
  EXPECT_STREQ(c->descr, "too big");
  EXPECT_STREQ(c->cond, "(base->m_num>1&&cdf_fits(base))");
  // A call to a function in the condition gets the prefix cdf_ and the base as argument; its
  // declaration is collected here.
  EXPECT_STREQ(c->check, "\nint cdf_fits(void * base);");
}

TEST(SchemaReader, PrototypeCopiesDumpToTheExpectedTree) {
  // Has to exist before the main schema is read, because the INCLUDE opens it during that read.
  std::string inc = fixture::write_file("modes.cdf", "ENUM mode 8 ! { off, client, server };\n");
  ASSERT_EQ(read_schema("INCLUDE \"modes.cdf\";\n"
                        "PROTOTYPE SECTION base \"Base\" {\n"
                        "  ITEM port { uint16 number = 123; }\n"
                        "  ITEM peer { str address; }\n"
                        "}\n"
                        "SECTION svc IS base {\n"
                        "  USE peer AS server;\n"
                        "  EXCLUDE port;\n"
                        "  DEFAULT port.number = 124;\n"
                        "  ITEM run { SELECT mode how = off; uint8 level = 1 BRANCH { client, server }; }\n"
                        "}\n",
                        "svc.cdf"),
            0)
      << log_capture::all();
  // Members carry the stem of the file that declares them, modes, even though the read started at
  // svc.cdf.
  EXPECT_EQ(dump(&cdf_enum_root),
            "@ 0 0000000000 ENUM F: P:-\n"
            "@ 1 0000000000 mode\n"
            "@ 2 0000000000 off F:modes P:-\n"
            "@ 2 0000000000 client F:modes P:-\n"
            "@ 2 0000000000 server F:modes P:-\n");
  // Inherited items come before the section's own run and have a prototype pointer. The excluded
  // port stays in the tree with a flag set, so the DEFAULT that follows EXCLUDE still finds it;
  // peer appears under its new name, server.
  EXPECT_EQ(dump(&cdf_cml_root),
            "@ 0 100000000000 svc F: P:-\n"
            "@ 1 100000000000 svc F:svc P:@\n"
            "@ 2 10000000000 port F:svc P:@\n"
            "@ 3 1000000100 number T: 2 L:-\n"
            "@ 2 0000000000 server F:svc P:@\n"
            "@ 3 1000000000 address T: 14 L:-\n"
            "@ 2 0000000000 run F:svc P:-\n"
            "@ 3 0000100100 how T: 1 L:@\n"
            "@ 3 0000000100 level T: 1 L:-\n");
  const cdf_node* svc = find_cdf(&cdf_cml_root, "svc");
  // The derived section changes its own copy: 124 here, while the prototype below still has 123.
  EXPECT_EQ(find_cdf(&cdf_cml_root, "svc.port.number")->defval[0], 124u);
  EXPECT_EQ(find_cdf(&cdf_proto_root, "base.port.number")->defval[0], 123u);
  EXPECT_STREQ(find_cdf(&cdf_cml_root, "svc.server")->proto->keyword, "peer");
  EXPECT_EQ(svc->proto, find_cdf(&cdf_proto_root, "base"));
  cdf_node* run = find_cdf(&cdf_cml_root, "svc.run");
  EXPECT_STREQ(run->link->keyword, "how");
  // One bit for each member number: client is 1 and server is 2, so bits 1 and 2 give 6. The bit
  // of off, number 0, stays clear.
  EXPECT_EQ(find_cdf(run, "level")->branch, 0x6);
  // The selector has no BRANCH list, and -1 has all bits set.
  EXPECT_EQ(find_cdf(run, "how")->branch, -1);
}

TEST(SchemaReader, StatementErrorsAreCountedAndReadingGoesOn) {
  struct row {
    const char* text;
    const char* message;
  } rows[] = {
      {"SECTION s { ITEM a { uint8 x = 1; uint8 y; } }", "Obligatory elem 'y' follows after optional one"},
      {"SECTION s { ITEM a { str x = 0; key k; uint8 y = 1; } }", nullptr},
      {"ENUM e { a, b }; SECTION s { ITEM a { SELECT e x = a; } }", "SELECT must be of enum type with obligatory names"},
      {"SECTION s { ITEM a { uint8 x BRANCH { a }; } }", "BRANCH not valid without SELECT"},
      {"SECTION s { ITEM a { uint8 x; uint8 x; } }", "already used at this level"},
      {"SECTION s { ITEM a { bogus x; } }", "Type 'bogus' not allowed"},
      {"SECTION s { ITEM a { str-LIST x = *; } }", "'*' allowed only for TYPE-set elems"},
      {"SECTION s { ITEM a { regexp x = 1; } }", "Cannot predefine value"},
      {"SECTION s { ITEM a { METHOD uint8 x = 1; } }", "Method cannot have default value"},
      {"SECTION s { ITEM a { uint8 x = 0; } DEFAULT a = 1; }", "Cannot set value for 'a'"},
      {"SECTION no { }", "Keyword 'no' is not a valid name"},
      {"SECTION s { } SECTION s { }", "already used as 'test' section name"},
      {"SECTION s { PROTOTYPE ITEM a; }", "PROTOTYPE allowed only on the highest level"},
      {"SECTION s { FROBNICATE; }", "Section level keyword expected"},
      {"SECTION s { USE a AS b; }", "Name 'a' is not member of 's'"},
      {"INCLUDE ;", "CIBR-521-E"},
      {"SECTION s { ITEM a { uint8 x = 0; }", "EOF unexpected, section 's' not closed"},
  };
  for (const row& r : rows) {
    int errors = read_schema(r.text);
    // This row reads without errors although the key k has no default and follows an optional
    // element: a key does not count as obligatory.
    if (!r.message) {
      EXPECT_EQ(errors, 0) << r.text << log_capture::all();
      continue;
    }
    EXPECT_GE(errors, 1) << r.text;
    EXPECT_NE(log_capture::all().find(r.message), std::string::npos) << r.text << "\n" << log_capture::all();
  }
}

TEST(SchemaReader, DefaultsLocksAndDependencies) {
  ASSERT_EQ(read_schema("PROTOTYPE SECTION * peer { ITEM addr { uint16 port = 80; } }\n"
                        "PROTOTYPE SECTION base { ITEM opt { uint8 a = 5; str-SET names = *; uint8 b = 2; } }\n"
                        "SECTION s IS base { DEFAULT opt.a; LOCK opt.b = 7; DEPENDENCY ADD peer; DENY-ADDR-FORM IPV6 + NAME; }\n"
                        "CVSID \"id-1\"; CVSID \"id-2\";\n"),
            0)
      << log_capture::all();
  // DEFAULT without a value takes the inherited default 5 away, which makes the element obligatory
  // again.
  const cdf_node* a = find_cdf(&cdf_cml_root, "s.opt.a");
  EXPECT_FALSE(a->flags & CDF_HASDEF);
  const cdf_node* b = find_cdf(&cdf_cml_root, "s.opt.b");
  // LOCK replaces the inherited 2 by its own value, as DEFAULT would.
  EXPECT_EQ(b->defval[0], 7u);
  EXPECT_EQ(b->branch, 0);
  EXPECT_EQ(find_cdf(&cdf_cml_root, "s.opt.names")->defval[0], (uint64_t)ATOM_STAR);
  const cdf_node* s = find_cdf(&cdf_cml_root, "s");
  EXPECT_EQ(s->denyaf, (unsigned)(DENYAF_IPV6 | DENYAF_NAME));
  // The denied address forms, joined with a plus sign, are set on the section and reach down to
  // the elements inside its items.
  EXPECT_EQ(b->denyaf, (unsigned)(DENYAF_IPV6 | DENYAF_NAME));
  const cdf_node* d = s->son;
  while (d && d->type != cdf_dref) d = d->next;
  ASSERT_TRUE(d);
  EXPECT_EQ(d->defval[0], 2u);
  // The dependency is a child record of the section whose link leads to the prototype itself, not
  // to a copy.
  EXPECT_EQ(d->link, find_cdf(&cdf_proto_root, "peer"));
  // The first CVSID identifies the schema; the next one is filed under the key "1".
  EXPECT_STREQ(cdf_schema_ident, "id-1");
  EXPECT_STREQ(find_cdf(&cdf_cvsid, "1")->descr, "id-2");
  EXPECT_STREQ(find_cdf(&cdf_cml_root, "s.opt.b")->cname, "_test_s_opt_b");
}

// A derived section tells the differences of the blocks it inherits by dotted paths.
TEST(SchemaReader, PathsReachIntoInheritedBlocks) {
  ASSERT_EQ(read_schema("PROTOTYPE SECTION block { ITEM a { uint8 x = 1; } ITEM b { uint8 y; } ITEM c; }\n"
                        "PROTOTYPE SECTION frame { SECTION blk IS block; }\n"
                        "SECTION s IS frame { EXCLUDE blk.b; DEFAULT blk.a.x = 7; USE blk.c AS d; }\n"),
            0)
      << log_capture::all();
  EXPECT_TRUE(find_cdf(&cdf_cml_root, "s.blk.b")->flags & CDF_EXCLUDED);
  EXPECT_EQ(find_cdf(&cdf_cml_root, "s.blk.a.x")->defval[0], 7u);
  EXPECT_TRUE(find_cdf(&cdf_cml_root, "s.blk.d"));
  // The blocks of the prototypes stay as they were.
  EXPECT_FALSE(find_cdf(&cdf_proto_root, "frame.blk.b")->flags & CDF_EXCLUDED);
  EXPECT_EQ(find_cdf(&cdf_proto_root, "frame.blk.a.x")->defval[0], 1u);
  EXPECT_TRUE(find_cdf(&cdf_proto_root, "frame.blk.c"));
  // The path a.x already ends at an element, which has nothing below it, so a further dot is
  // refused.
  EXPECT_GE(read_schema("SECTION s { ITEM a { uint8 x = 0; } DEFAULT a.x.y = 1; }"), 1);
  EXPECT_NE(log_capture::all().find("Dot illegal"), std::string::npos) << log_capture::all();
}

TEST(SchemaReader, EnumeratedListsAndNumberedMembers) {
  ASSERT_EQ(read_schema("ENUM flag 8 ! { a, b };\n"
                        "ENUM level 8 { low = 3, high = 9 };\n"
                        "SECTION s {\n"
                        "  ITEM f { flag-list some = {}; flag-SET any = *; level value = low; }\n"
                        "  ITEM lev { level value = high; CASE (value < 3) \"too low\"; }\n"
                        "}\n"),
            0)
      << log_capture::all();
  const cdf_node* some = find_cdf(&cdf_cml_root, "s.f.some");
  // The mask keeps the low eight flag bits. An empty list is still a default, so CDF_HASDEF is
  // set; a SET, checked below, carries CDF_LIST as well.
  EXPECT_EQ(some->flags & 0xff, (unsigned)(CDF_LIST | CDF_HASDEF));
  EXPECT_EQ(some->link, find_cdf(&cdf_enum_root, "flag"));
  EXPECT_STREQ(some->tname, "flag-list");
  EXPECT_EQ(find_cdf(&cdf_cml_root, "s.f.any")->flags & 0xff, (unsigned)(CDF_LIST | CDF_SET | CDF_HASDEF));
  // The default named low is stored as its number, 3.
  EXPECT_EQ(find_cdf(&cdf_cml_root, "s.f.value")->defval[0], 3u);
  // Numbers stand for members only where the enumeration allows it.
  EXPECT_STREQ(find_cdf(&cdf_cml_root, "s.lev")->son->next->cond, "(base->m_value<3)");
  // The exclamation mark makes the names of flag obligatory, so the 1 is refused, while level,
  // declared without it, accepted the 3 above.
  EXPECT_GE(read_schema("ENUM flag 8 ! { a, b }; SECTION s { ITEM f { flag v = a; CASE (v < 1) \"x\"; } }"), 1);
  EXPECT_NE(log_capture::all().find("Keyword of type 'flag' expected"), std::string::npos) << log_capture::all();
}

}  // namespace
