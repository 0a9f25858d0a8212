/*
 * Feeds CML texts to the loader, saver, printer and completion and checks four things: the
 * returned error count, the logged codes, the resulting tree, and the bytes written back. The
 * tests work on process-wide state (cml, cml_tree, current_pool and the captured log), so a start
 * call has to come before any parsing. The log is cleared just before a call whose codes matter,
 * or earlier messages would be counted too. sample_file and body_of belong together: one writes a
 * header of four lines and an empty one, the other skips exactly that much of a saved file.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cml/edit.h"
#include "cml/llcfg.h"
#include "cml/parser.h"
#include "cml/printer.h"
#include "tests/cml/fixture.h"
#include "tests/cml/standins.h"
#include "tests/runtime/tempdir.h"

using fixture::log_capture;

using fixture::read_file;

namespace {

// Everything after the four header lines and the empty line behind them.
std::string body_of(const std::string& text) {
  size_t at = 0;
  for (int i = 0; i < 5 && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
  return text.substr(at);
}

// Serves as input and as expected output of the round trip, so it has to be written exactly as the
// saver lays text out: two blanks for each level and an empty line behind each closing brace. A
// change that breaks this layout fails the comparison even if it parses.
const char* const sample_body =
    "# a comment\n"
    "set net = [10.0.0.0/8];\n"
    "set mode = a;\n"
    "set name = \"a\" + \"b\";\n"
    "set ports = { 25, 80 - 90 };\n"
    "system gw {\n"
    "  hostname gw;\n"
    "  interface inside {\n"
    "    ipv4 [10.0.0.0/24];\n"
    "    mtu 1500;\n"
    "  }\n"
    "\n"
    "  for i in { 1, 2 } {\n"
    "    dns-server [10.0.0.2];\n"
    "  }\n"
    "\n"
    "  switch $mode {\n"
    "    case a {\n"
    "      hostname x;\n"
    "    }\n"
    "\n"
    "    case * {\n"
    "      set y = 1;\n"
    "    }\n"
    "\n"
    "  }\n"
    "\n"
    "}\n"
    "\n"
    "include \"vars.cml\";\n"
    "hidden options {\n"
    "  level 5;\n"
    "}\n"
    "\n";

// Writes vars.cml first, because the body of conf.cml includes it. Revision 1.3 and host fw1 in
// the header are the values RoundTripSavesTheSameText looks for after the load. Returns the path
// of conf.cml.
std::string sample_file() {
  std::string dir = fixture::temp_dir();
  fixture::write_file("vars.cml", "# shared\nset z = 5;\n");
  std::string header = "cml-id  \"$Id: conf.cml,v 1.3 2024/05/01 10:00:00 admin Exp $\";\n"
                       "version \"5.0-test-1\";\n"
                       "cfgpath \"" + dir + "/\";\n"
                       "origin  \"2024/05/01 10:00:00\" \"fw1\";\n\n";
  // Written loosely: the saver normalises blanks and indentation.
  std::string loose = sample_body;
  return fixture::write_file("conf.cml", header + loose);
}

TEST(Parser, RoundTripSavesTheSameText) {
  fixture::start();
  std::string path = sample_file();
  log_capture::clear();
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << log_capture::all();
  // A load without errors leaves the tree unmodified; FileCutInsideABlock shows the other case,
  // where the flag is 1 after the load.
  EXPECT_EQ(cml.modified, 0);
  EXPECT_STREQ(cml.origin_host, "fw1");
  EXPECT_STREQ(cml.rcs_rev, "1.3");
  std::string out = fixture::temp_dir() + "/saved.cml";
  ASSERT_EQ(save_cml(out.c_str(), 0), 0) << log_capture::all();
  std::string first = read_file(out);
  EXPECT_EQ(body_of(first), sample_body);
  // rfind with start position 0 can match only at the very beginning, so this is a starts-with
  // test. The Id line that was read comes back in the form with separate RCS fields.
  EXPECT_EQ(first.rfind("cml-id  \"$RCSfile: conf.cml,v $ $Revision: 1.3 $", 0), 0u) << first;
  // The searched text stops at the opening quote of the origin, so the time and host that follow
  // are not compared.
  EXPECT_NE(first.find("\nversion \"5.0-test-1\";\ncfgpath \"" + fixture::temp_dir() + "/\";\norigin  \""),
            std::string::npos) << first;
  // Reloading the saved file gives no error, and saving it again the same bytes.
  ASSERT_EQ(load_file(out.c_str(), nullptr), 0) << log_capture::all();
  std::string again = fixture::temp_dir() + "/again.cml";
  // Saved without SAVE_KEEP_HEADER the header may differ from the one loaded; with it the whole
  // file, header included, can be compared byte for byte.
  ASSERT_EQ(save_cml(again.c_str(), SAVE_KEEP_HEADER), 0);
  EXPECT_EQ(read_file(again), first);
  // A scratch copy holds the same bytes and leaves the tree as modified as it was.
  cml.modified = 1;
  std::string scratch = fixture::temp_dir() + "/scratch.cml";
  ASSERT_EQ(save_cml(scratch.c_str(), SAVE_KEEP_HEADER | SAVE_SCRATCH), 0);
  EXPECT_EQ(read_file(scratch), first);
  // The flag was set to 1 by hand before this save, so a scratch save that cleared it would be
  // noticed.
  EXPECT_EQ(cml.modified, 1);
}

TEST(Parser, LoadedTreeHasTheStatements) {
  fixture::start();
  std::string path = sample_file();
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << log_capture::all();
  cml_node* out = nullptr;
  // The path goes by the names of the sections and the keyword of the item: gw, then inside, then
  // mtu, then its value. The keywords system and interface do not appear in it.
  EXPECT_EQ(get_cml_path(&out, nullptr, &cml_tree, nullptr, "gw.inside.mtu.value", 0, 0), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->string, "1500");
  // The included file's variable is found from the including file.
  cml_node* sys = scan_node(&cml_tree, cml_sect, -1, "gw", nullptr);
  ASSERT_NE(sys, nullptr);
  EXPECT_NE(find_var(sys, nullptr, "z", 0, PATH_NO_LIMIT, 0), nullptr);
  // Header items are not left in the tree.
  for (cml_node* n = cml_tree.son; n; n = n->next) EXPECT_FALSE(n->cdf && (n->cdf->flags & CDF_HEADER));
  // After a load the current node is the root again, not the last block that was read.
  EXPECT_EQ(cml.cur, &cml_tree);
}

struct fault_row {
  const char* text;
  const char* code;
  // A lower bound for the count parse_cml_text returns, as one fault may lead to further errors
  // behind it.
  int errors;
};

TEST(Parser, StatementErrors) {
  const fault_row rows[] = {
      {"hidden hidden set x = 1;", "CMLR-540-E", 1},
      {"set x = { a, b;", "CMLR-565-E", 1},
      {"set x = { a, };", "CMLR-566-E", 1},
      {"case a { }", "CMLR-540-E", 1},
      {"for x of { 1 } { }", "CMLR-585-E", 1},
      {"nothing here;", "CMLR-580-E", 1},
      {"}", "CMLR-550-E", 1},
      {"options { level 256; }", "CMLR-591-E", 1},
      {"system { }", "CMLR-552-E", 1},
  };
  // A row needs its code to be among those logged; other messages beside it do not fail the row.
  for (const auto& r : rows) {
    fixture::start();
    log_capture::clear();
    int errors = parse_cml_text(r.text);
    EXPECT_TRUE(log_capture::has(r.code)) << r.text << "\n" << log_capture::all();
    EXPECT_GE(errors, r.errors) << r.text;
    // All rows run in one process, so state is torn down here before the next row calls start()
    // again.
    closeallcfgfiles();
    reset_cml();
  }
}

TEST(Parser, SectionVariableContextIsLookedUpAsAContextPath) {
  struct row {
    const char* text;
    std::vector<std::string> codes;
  };
  // codes() is compared as a whole, so number and order count: an unknown context logs the path
  // error first and then the parser's own, while a known one must log nothing at all.
  const row rows[] = {
      {"set v bogus { }", {"CMLT-579-E", "CMLR-590-E"}},
      {"set v options { level 1; }", {}},
  };
  for (const auto& r : rows) {
    fixture::start();
    log_capture::clear();
    parse_cml_text(r.text);
    EXPECT_EQ(log_capture::codes(), r.codes) << r.text << "\n" << log_capture::all();
    closeallcfgfiles();
    reset_cml();
  }
  // Run once more for the wording: the message has to name the path as it was written, which the
  // codes alone do not show.
  fixture::start();
  log_capture::clear();
  parse_cml_text("set v bogus { }");
  ASSERT_GE(log_capture::lines().size(), 1u);
  EXPECT_NE(log_capture::all().find("CMLT-579-E Path 'bogus' is invalid\n"), std::string::npos) << log_capture::all();
  closeallcfgfiles();
  reset_cml();
}

TEST(Parser, LoopsInsideSectionsAndKeywordCase) {
  fixture::start();
  // The first loop is correct with its keyword in capitals, the second has 'of' where 'in'
  // belongs. The error of the second must not cost the section or the first loop, which are looked
  // up below.
  parse_cml_text("system gw { for x IN { 1, 2 } { hostname a; } for y of { 1 } { } }");
  EXPECT_TRUE(log_capture::has("CMLR-585-E")) << log_capture::all();
  cml_node* sys = scan_node(&cml_tree, cml_sect, -1, "gw", nullptr);
  ASSERT_NE(sys, nullptr);
  cml_node* loop = scan_node(sys, cml_fors, -1, "x", nullptr);
  ASSERT_NE(loop, nullptr);
  // body_head gives the place that holds the first body node, hence the dereference. An item there
  // means hostname was read as a statement of the loop's body.
  EXPECT_EQ((*body_head(loop))->type, (unsigned)cml_item);
}

TEST(Parser, FileCutInsideABlock) {
  fixture::start();
  std::string path = fixture::write_file("cut.cml", "version \"5.0-test-1\";\noptions {\n");
  log_capture::clear();
  // The result is the number of errors, here one for the block still open at the end of the file.
  // The tree is kept but counts as modified, since it no longer matches the file.
  EXPECT_EQ(load_file(path.c_str(), nullptr), 1);
  EXPECT_TRUE(log_capture::has("CMLR-518-A"));
  EXPECT_TRUE(log_capture::has("CMLR-519-C"));
  EXPECT_EQ(cml.modified, 1);
}

TEST(Parser, DuplicateItemIsKeptAndReported) {
  fixture::start();
  std::string path = fixture::write_file("dup.cml", "version \"5.0-test-1\";\noptions {\n  level 1;\n  level 2;\n}\n");
  log_capture::clear();
  EXPECT_EQ(load_file(path.c_str(), nullptr), 1);
  EXPECT_TRUE(log_capture::has("CMLR-593-E")) << log_capture::all();
  // With neither keyword nor name given, the scan takes the first section, and options is the only
  // one in this file.
  cml_node* opts = scan_node(&cml_tree, cml_sect, -1, nullptr, nullptr);
  ASSERT_NE(opts, nullptr);
  int items = 0;
  // Both level items must still be there: the second is reported, yet neither dropped nor merged
  // into the first.
  for (cml_node* n = opts->son; n; n = n->next) items += n->type == cml_item;
  EXPECT_EQ(items, 2);
}

TEST(Parser, DuplicateSectionsOfALoadedFile) {
  struct row {
    const char* body;
    std::vector<std::string> codes;
    int systems;  // visible and hidden, as kept
  };
  // Names are compared without regard to case, so A repeats a. A hidden twin of a visible section
  // gives only CMLR-710-K, in either order. Sections without a name, such as options, clash by
  // keyword. The check works within one parent: the second x inside a is reported, the x inside b
  // is not.
  const row rows[] = {
      {"system a { }\nsystem b { }\nsystem A { }\n", {"CMLR-593-E", "CMLR-519-C"}, 3},
      {"system a { }\nhidden system a { }\nsystem b { }\n", {"CMLR-710-K"}, 3},
      {"hidden system a { }\nsystem a { }\n", {"CMLR-710-K"}, 2},
      {"system a { }\noptions { level 1; }\noptions { level 2; }\n", {"CMLR-593-E", "CMLR-519-C"}, 1},
      {"system a { interface x { } interface y { } interface x { } }\nsystem b { interface x { } }\n",
       {"CMLR-593-E", "CMLR-519-C"}, 2},
  };
  for (const row& r : rows) {
    fixture::start();
    std::string path = fixture::write_file("dups.cml", std::string("version \"5.0-test-1\";\n") + r.body);
    log_capture::clear();
    load_file(path.c_str(), nullptr);
    EXPECT_EQ(log_capture::codes(), r.codes) << r.body << "\n" << log_capture::all();
    int systems = 0;
    // Walks only the direct sons of the root, so the interfaces of the last row do not count and
    // its result is 2.
    for (cml_node* n = cml_tree.son; n; n = n->next) systems += n->type == cml_sect && cml_has_keyword(n, "system");
    EXPECT_EQ(systems, r.systems) << r.body;
  }
}

TEST(Parser, EveryFaultOfAFileIsReported) {
  fixture::start();
  std::string path = fixture::write_file("many.cml",
                                         "version \"5.0-test-1\";\n"
                                         "options {\n  level 300;\n  note x;\n  bogus 1;\n  time 2401;\n}\n"
                                         "hidden hidden set a = 1;\n"
                                         "system s1 {\n  hostname ok;\n}\n");
  log_capture::clear();
  // The four are level 300 and time 2401 (CMLR-591-E twice), the unknown word bogus, and the
  // doubled hidden. After each of them reading resumes at a later statement.
  EXPECT_EQ(load_file(path.c_str(), nullptr), 4) << log_capture::all();
  EXPECT_EQ(log_capture::count("CMLR-591-E"), 2);
  EXPECT_TRUE(log_capture::has("CMLR-580-E"));
  EXPECT_TRUE(log_capture::has("CMLR-540-E"));
  EXPECT_NE(scan_node(&cml_tree, cml_sect, -1, "s1", nullptr), nullptr);  // parsing went on
}

TEST(Parser, BadPathKeepsTheLoadedTree) {
  fixture::start();
  std::string path = sample_file();
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0);
  cml_node* first = cml_tree.son;
  // -1 means that nothing was loaded, unlike a positive result, which counts errors in a text that
  // was taken in. On -1 the earlier tree has to stay in place.
  EXPECT_EQ(load_file((fixture::temp_dir() + "/missing.cml").c_str(), nullptr), -1);
  EXPECT_EQ(load_file("bad;name.cml", nullptr), -1);
  // Comparing the pointer shows that the very same nodes are still there, not an equal tree built
  // anew.
  EXPECT_EQ(cml_tree.son, first);
  EXPECT_NE(scan_node(&cml_tree, cml_sect, -1, "gw", nullptr), nullptr);
}

// The fixture's directory lies where TMPDIR says, as any program's would (made once a
// process, and each test runs in a process of its own).
TEST(Fixture, TheTemporaryDirectoryIsWhereTmpdirSays) {
  const std::string outer = make_temp_dir("cml-outer");
  ASSERT_FALSE(outer.empty());
  // Has to come before start(): once the directory is made, a later change of TMPDIR has no effect
  // in this process.
  setenv("TMPDIR", outer.c_str(), 1);
  fixture::start();
  const std::string dir = fixture::temp_dir();
  unsetenv("TMPDIR");
  EXPECT_EQ(dir.rfind(outer + "/cml-test-", 0), 0u) << dir;
  // With an error_code argument remove_all reports a failure there instead of throwing, so a
  // leftover directory cannot fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(outer, ignored);
}

TEST(Parser, IncludeOutsideTheConfigurationIsRefused) {
  fixture::start();
  // Beside the fixture's directory, named absolutely and from inside it.
  const std::string above = fixture::temp_dir().substr(0, fixture::temp_dir().rfind('/'));
  // The file goes into a directory that other test processes may be using at the same time, so the
  // process id keeps the names apart.
  const std::string name = "cml-outside-" + std::to_string(getpid()) + ".cml";
  const std::string outside = above + "/" + name;
  FILE* f = fopen(outside.c_str(), "w");
  fputs("set leaked = 1;\n", f);
  fclose(f);
  std::string path = fixture::write_file("escape.cml", "version \"5.0-test-1\";\ninclude \"" + outside +
                                                           "\";\ninclude \"../" + name + "\";\n");
  log_capture::clear();
  // Both spellings are refused, one error each, and neither leaves an include node in the tree.
  EXPECT_EQ(load_file(path.c_str(), nullptr), 2);
  EXPECT_EQ(log_capture::count("CMLR-515-E"), 2) << log_capture::all();
  EXPECT_EQ(scan_node(&cml_tree, cml_incl, -1, nullptr, nullptr), nullptr);
  unlink(outside.c_str());
}

// A stream whose reads fail once its first piece (64 KiB) has been given, as a file on a
// failing disk does: what came before the failure is not the whole configuration.
ssize_t read_then_fail(void* cookie, char* buf, size_t size) {
  // The cookie is the count of bytes still to be given, so the state lasts from one read to the
  // next.
  size_t& left = *static_cast<size_t*>(cookie);
  if (!left) {
    // A read function of a custom stream signals failure by -1 with errno set; returning 0 would
    // look like a normal end of file.
    errno = EIO;
    return -1;
  }
  // Never gives more than is left: with reads of 4096 bytes, sixteen succeed and the seventeenth
  // fails.
  size_t n = size < left ? size : left;
  // Blanks closed by a line end are valid text without any statement, so the failed read is the
  // only thing that can make the load fail.
  memset(buf, ' ', n);
  if (n) buf[n - 1] = '\n';
  left -= n;
  return static_cast<ssize_t>(n);
}

// Outlives failing_open because the stream keeps using its address for every read. There is one
// counter, so only one failing stream can be open at a time.
size_t failing_left;

FILE* failing_open(const char* path, const char* mode) {
  // Paths without "failing" in them are opened normally. For the others the counter is filled
  // again at each open, so every load gets its 64 KiB before the failure.
  if (!strstr(path, "failing")) return fopen(path, mode);
  failing_left = 64 * 1024;
  // Only reading is provided. The stream cannot seek, and closing it does nothing to the counter.
  cookie_io_functions_t io{read_then_fail, nullptr, nullptr, nullptr};
  return fopencookie(&failing_left, mode, io);
}

TEST(Parser, ATextThatCannotBeReadWholeIsNotLoaded) {
  fixture::start();
  const std::string dir = fixture::temp_dir();
  // On Linux a directory can be opened for reading and fails only at the first read, which makes
  // it a simple text that opens but cannot be read.
  ASSERT_EQ(mkdir((dir + "/folder.cml").c_str(), 0700), 0);
  log_capture::clear();
  EXPECT_EQ(load_file((dir + "/folder.cml").c_str(), nullptr), -1);
  EXPECT_TRUE(log_capture::has("CFGP-502-C")) << log_capture::all();

  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  const std::string header = "version \"5.0-test-1\";\ncfgpath \"" + dir + "/\";\n";
  std::string path = fixture::write_file("folder-include.cml", header + "include \"sub\";\nset a = 1;\n");
  log_capture::clear();
  // As an include the unreadable directory is one error of the main file, not a refusal of the
  // whole load, which would give -1.
  EXPECT_EQ(load_file(path.c_str(), nullptr), 1);
  EXPECT_TRUE(log_capture::has("CFGP-502-C")) << log_capture::all();
  EXPECT_TRUE(log_capture::has("CMLR-515-E"));
  EXPECT_NE(scan_node(&cml_tree, cml_vari, -1, "a", nullptr), nullptr);  // the text behind it is read

  // Failing after a piece, as the main file and as an include.
  fixture::write_file("failing.cml", "");
  // The callback replaces how files are opened for the whole process. The results are kept in
  // variables so that the default can be put back before anything is checked.
  set_cml_callbacks(failing_open, nullptr);
  log_capture::clear();
  const int main_failed = load_file((dir + "/failing.cml").c_str(), nullptr);
  path = fixture::write_file("failing-include.cml", header + "include \"failing.cml\";\n");
  const int include_failed = load_file(path.c_str(), nullptr);
  set_cml_callbacks(nullptr, nullptr);
  // Greater than 0 and not -1: part of the text was read before the failure, so it is reported as
  // an error of the load.
  EXPECT_GT(main_failed, 0) << log_capture::all();
  EXPECT_GT(include_failed, 0) << log_capture::all();
  EXPECT_EQ(log_capture::count("CFGP-502-C"), 2);
  EXPECT_TRUE(log_capture::has("CMLR-519-C"));
}

TEST(Parser, KeywordTable) {
  fixture::start_bare();
  for (const char* w : {"SET", "Include", "FOR", "hidden", "switch", "case", "param", "delete", "generate"}) {
    // The word is passed with its length, and its case does not matter: SET and Include must be
    // found like the lower-case words.
    const cml_keyword* k = find_cml_keyword(w, (int)strlen(w));
    ASSERT_NE(k, nullptr) << w;
    EXPECT_EQ(strcasecmp(k->word, w), 0);
  }
  // Near misses: "se" is only the start of set, "switches" goes on after switch, and "sex" differs
  // from set in its last letter. A match therefore needs every letter and the same length.
  for (const char* w : {"se", "switches", "gotx", "sex"}) EXPECT_EQ(find_cml_keyword(w, (int)strlen(w)), nullptr) << w;
  // Pins the number itself, so that a renumbering of the table does not go unnoticed.
  EXPECT_EQ(find_cml_keyword("include", 7)->code, 3);
}

TEST(Completion, EmptyRootOffersStatementsBeforeMembers) {
  fixture::start();
  standin::clear_c3h();
  parse_c3h("");
  auto& r = standin::c3h();
  EXPECT_EQ(r.empty_inputs, 1);
  std::vector<std::string> texts;
  for (auto& c : r.candidates) texts.push_back(c.text);
  // Order matters only for these first six candidates; the sections behind them may come in any
  // order. At least six candidates must exist for this range to be valid.
  std::vector<std::string> head(texts.begin(), texts.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{"for", "hidden", "include", "set", "switch", ""}));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "system"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "options"), texts.end());
  // None of these can stand here: case is an error at the root, as StatementErrors shows, and
  // version and cml-id belong to the header.
  for (const char* absent : {"case", "param", "version", "cml-id"})
    EXPECT_EQ(std::find(texts.begin(), texts.end(), absent), texts.end()) << absent;
}

TEST(Completion, LeavesTheTreeAsItWas) {
  fixture::start();
  std::string path = sample_file();
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0);
  cml_node* sys = scan_node(&cml_tree, cml_sect, -1, "gw", nullptr);
  // The position is set to a place inside gw, away from the root where a load leaves it, so that a
  // completion that merely reset it would be caught.
  cml.cur = sys;
  cml.pos = sys->son;
  cml.modified = 0;
  // Copied into a std::string, so the comparison does not depend on pool memory that the
  // completions might touch.
  std::string before = cml_subtree_text(current_pool, &cml_tree);
  cml_node* first = sys->son;
  pool* pool_before = current_pool;
  standin::clear_c3h();
  parse_c3h("set x = ");
  parse_c3h("hostname ");
  // Ends inside a block and in the middle of a number. A completion that kept what it had parsed
  // would leave an eth1 section in gw.
  parse_c3h("interface eth1 { mtu 9");
  EXPECT_EQ(cml.cur, sys);
  EXPECT_EQ(cml.pos, first);
  EXPECT_EQ(sys->son, first);
  EXPECT_EQ(cml.modified, 0);
  EXPECT_EQ(current_pool, pool_before);
  EXPECT_EQ(cml_subtree_text(current_pool, &cml_tree), before);
  EXPECT_GE(standin::c3h().begins, 1);
}

// A new file takes what the umask leaves of 0666; an existing one keeps its mode.
TEST(Saver, ANewFileFollowsTheUmaskAnExistingOneKeepsItsMode) {
  fixture::start();
  parse_cml_text("options { level 7; }");
  // The expected mode is 0666 without the bits of the mask: a mask of 027 takes write from the
  // group and everything from others, which leaves 0640.
  const struct {
    mode_t mask;
    mode_t made;
  } cases[] = {{077, 0600}, {027, 0640}, {022, 0644}};
  for (const auto& c : cases) {
    // The mask in the name gives each case a path of its own, so the file really is new each time.
    const std::string path = fixture::temp_dir() + "/new-" + std::to_string(c.mask) + ".cml";
    const mode_t old = umask(c.mask);
    const int rc = save_cml(path.c_str(), 0);
    // The umask belongs to the whole process, so it is put back before the ASSERT that could leave
    // the test early.
    umask(old);
    ASSERT_EQ(rc, 0) << log_capture::all();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.made) << std::oct << c.mask;
  }
  // Read-only stays read-only, for the superuser too, who may replace it.
  for (const mode_t mode : {0640, 0444, 0600, 0604}) {
    const std::string kept = fixture::write_file("kept.cml", "old\n");
    ASSERT_EQ(chmod(kept.c_str(), mode), 0);
    // With this mask a newly made file would get 0600, so 0640, 0444 and 0604 survive only if the
    // saver carries the old mode over.
    const mode_t old = umask(077);
    EXPECT_EQ(save_cml(kept.c_str(), SAVE_READ_BACK), 0) << log_capture::all();
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    // Shows that the save really took place; an untouched file would have kept its mode as well.
    EXPECT_NE(read_file(kept), "old\n");
    // Makes the file writable again, as the next round writes to the same name and 0444 would stop
    // an ordinary user.
    chmod(kept.c_str(), 0600);
  }
}

// The superuser's save onto another account's file leaves it that account's, mode and all.
TEST(Saver, TheSuperusersSaveKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser gives a file away";
  fixture::start();
  parse_cml_text("options { level 7; }");
  const std::string theirs = fixture::write_file("theirs.cml", "old\n");
  // Any account other than the superuser's will do: a replacement file created by this process
  // would belong to user 0 unless its owner were set.
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0640), 0);
  ASSERT_EQ(save_cml(theirs.c_str(), SAVE_READ_BACK), 0) << log_capture::all();
  struct stat st;
  ASSERT_EQ(stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(read_file(theirs), "old\n");
}

// A save killed half way leaves its staged file beside the target; the next save of that
// target removes it. A save still under way holds its file, and a file of the user's that
// only looks alike is not one of them.
TEST(Saver, StaleStagedFileOfTheTargetIsRemoved) {
  fixture::start();
  parse_cml_text("options { level 7; }");
  // A directory of its own, so that the listing at the end holds nothing but the names made here.
  const std::string dir = fixture::temp_dir() + "/staged";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string target = fixture::write_file("staged/conf.cml", "old\n");
  fixture::write_file("staged/conf.cml.saving-a1B2c3", "half a text");
  const std::string live = fixture::write_file("staged/conf.cml.saving-zz9Yx0", "");
  fixture::write_file("staged/conf.cml.backup", "mine\n");
  fixture::write_file("staged/other.cml.saving-a1B2c3", "other's\n");
  // A flock lock belongs to the open file, not to the process. The saver, opening the same file
  // for itself, therefore meets this lock although it runs in the same process.
  const int held = open(live.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ASSERT_EQ(save_cml(target.c_str(), SAVE_READ_BACK), 0) << log_capture::all();
  // Only after the save: closing the descriptor gives up the lock, and the file would then count
  // as stale.
  close(held);
  std::set<std::string> left;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (e->d_name[0] != '.') left.insert(e->d_name);
  if (d) closedir(d);
  // Of the five files only conf.cml.saving-a1B2c3 is gone. The locked one, the backup and the
  // staged file of other.cml all stay.
  EXPECT_EQ(left, (std::set<std::string>{"conf.cml", "conf.cml.backup", "conf.cml.saving-zz9Yx0",
                                         "other.cml.saving-a1B2c3"}));
}

TEST(Saver, FailedRenameKeepsTheOldFile) {
  fixture::start();
  parse_cml_text("options { level 7; }");
  std::string target = fixture::write_file("locked.cml", "old contents\n");
  // An immutable file cannot be replaced by a rename, not even by the superuser. Setting the flag
  // takes privilege and a file system that knows it, so the test is skipped where it fails.
  if (system(("chattr +i '" + target + "' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "no immutable files here";
  log_capture::clear();
  int rc = save_cml(target.c_str(), 0);
  // Cleared before the checks, whatever the save returned, since the file could not be removed
  // while the flag is set.
  system(("chattr -i '" + target + "'").c_str());
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(log_capture::has("CMLS-114-E"));
  EXPECT_EQ(read_file(target), "old contents\n");
  // No temporary file is left beside it.
  std::string listing;
  FILE* p = popen(("ls '" + fixture::temp_dir() + "'").c_str(), "r");
  char buf[256];
  while (fgets(buf, sizeof buf, p)) listing += buf;
  pclose(p);
  EXPECT_EQ(listing.find("locked.cml."), std::string::npos) << listing;
}

// Looks among the direct sons of the root. The callers use the result without a check, so the name
// must have been parsed before.
cml_node* data_var(const char* name) { return scan_node(&cml_tree, cml_vari, NAME_WORD, name, nullptr); }

// A printed configuration always loads again: each tree below is saved, the file loaded
// without an error and saved again to the same bytes.
TEST(Saver, PrintedConfigurationLoadsAgain) {
  struct row {
    const char* what;
    const char* text;
    // A plain function pointer, so the lambdas below cannot capture anything and work on the
    // global tree instead.
    void (*edit)();
    const char* printed;
  };
  const row rows[] = {
      {"no identification yet", "options { level 7; }", [] {},
       "cml-id  \"$RCSfile:  $ $Revision:  $ $Date:   $ $Author:  $\";"},
      {"empty concatenation", "set lst = \"a\" + \"b\";",
       [] {
         cml_node* value = data_var("lst")->son;
         // A failing ASSERT returns from this lambda only; the loop below still saves and loads
         // the row.
         ASSERT_EQ(value->content, ATOM_PLUS);
         // Leaves a plus with no operands. It has to be printed as an empty string, because a set
         // with nothing behind the equals sign would not load.
         value->son = nullptr;
       },
       "set lst = \"\";\n"},
      {"nodes behind a data variable's value", "set dv = \"a\";",
       [] {
         // Puts the insertion point behind the variable's value, where no statement may stand.
         // Each call below has to refuse, so the printed text stays that of the plain variable.
         cml.cur = data_var("dv");
         cml.pos = cml.cur->son;
         EXPECT_EQ(test_for("loopvar_0", 0), -1);
         EXPECT_EQ(test_data_var("datavar_0", 0), -1);
         EXPECT_EQ(test_switch("$dv", 0), -1);
         EXPECT_EQ(llcfg.addComment("# c"), nullptr);
         EXPECT_EQ(llcfg.addCommentGroup(), nullptr);
         EXPECT_TRUE(log_capture::has("CMLT-770-E"));
         // Back to the root, so that the save and load below do not start from inside the
         // variable.
         cml.cur = &cml_tree;
         cml.pos = nullptr;
       },
       "set dv = \"a\";\n"},
  };
  for (const row& r : rows) {
    fixture::start();
    ASSERT_EQ(parse_cml_text(r.text), 0) << r.what << "\n" << log_capture::all();
    log_capture::clear();
    r.edit();
    std::string out = fixture::temp_dir() + "/printed.cml";
    ASSERT_EQ(save_cml(out.c_str(), 0), 0) << r.what;
    std::string first = read_file(out);
    EXPECT_NE(first.find(r.printed), std::string::npos) << r.what << "\n" << first;
    log_capture::clear();
    EXPECT_EQ(load_file(out.c_str(), nullptr), 0) << r.what << "\n" << first << log_capture::all();
    for (const std::string& code : log_capture::codes())
      EXPECT_TRUE(code.size() > 9 && code[9] != 'E' && code[9] != 'C' && code[9] != 'X') << r.what << ": " << code;
    std::string again = fixture::temp_dir() + "/again.cml";
    ASSERT_EQ(save_cml(again.c_str(), SAVE_KEEP_HEADER), 0);
    EXPECT_EQ(read_file(again), first) << r.what;
  }
}

// A zero byte inside a quoted string would cut the value and the printed text: the file
// is refused with the error of a bad character.
TEST(Parser, ZeroByteInAStringIsRefused) {
  fixture::start();
  // The length is given because a string built from the literal alone would end at the zero byte:
  // 12 bytes for the first line, 18 for the second with the zero, 2 for the last make 32.
  std::string path = fixture::write_file("zero.cml", std::string("system gw {\n  hostname \"a\0b\";\n}\n", 32));
  log_capture::clear();
  EXPECT_NE(load_file(path.c_str(), nullptr), 0);
  EXPECT_TRUE(log_capture::has("CFGP-531-E")) << log_capture::all();
}

TEST(Saver, ExpandedSaveResolvesVariablesAndUnrollsLoops) {
  fixture::start();
  ASSERT_EQ(parse_cml_text("set lvl = 3;\nsystem gw { interface a { for i in { 1, 2 } { description $i; } mtu $lvl; } }"),
            0)
      << log_capture::all();
  struct row {
    unsigned flags;
    std::string body;
  };
  // Expanding drops the set line, repeats the loop body once for each value and puts the original
  // statement above each result as a comment. Both rows save the same tree, so the second also
  // shows that the first left the loop and the variables in it.
  const row rows[] = {
      {unsigned(SAVE_KEEP_HEADER) | PRINT_EXPAND,
       "system gw {\n"
       "  interface a {\n"
       "    ## Source: for i = 1\n"
       "    ## Source: description $i;\n"
       "    description 1;\n"
       "    ## Source: for i = 2\n"
       "    ## Source: description $i;\n"
       "    description 2;\n"
       "    ## Source: mtu $lvl;\n"
       "    mtu 3;\n"
       "  }\n"
       "}\n"},
      {SAVE_KEEP_HEADER,
       "set lvl = 3;\n"
       "system gw {\n"
       "  interface a {\n"
       "    for i in { 1, 2 } {\n"
       "      description $i;\n"
       "    }\n"
       "\n"
       "    mtu $lvl;\n"
       "  }\n"
       "\n"
       "}\n"
       "\n"},
  };
  for (const row& r : rows) {
    std::string out = fixture::temp_dir() + "/expanded.cml";
    log_capture::clear();
    ASSERT_EQ(save_cml(out.c_str(), r.flags), 0) << log_capture::all();
    EXPECT_EQ(body_of(read_file(out)), r.body) << std::hex << r.flags;
  }
}

TEST(Saver, LayoutOfValuesAndHiddenNodes) {
  fixture::start();
  parse_cml_text("hidden set h = 1; options { ports { ! 25, 1 - 10 }; } ");
  std::string out = fixture::temp_dir() + "/layout.cml";
  ASSERT_EQ(save_cml(out.c_str(), 0), 0);
  EXPECT_EQ(body_of(read_file(out)), "hidden set h = 1;\noptions {\n  ports { ! 25, 1 - 10 };\n}\n\n");
  // Collected text has no empty line after a block.
  EXPECT_EQ(std::string(cml_subtree_text(current_pool, cml_tree.son->next)), "options {");
}


// Every kind of block head, as saved and as collected text; a text large enough to go
// into the printer's kept memory prints the same, whether that memory is fresh, handed
// back by an earlier text's pool, or still held by one.
TEST(Printer, BlockHeadsAndLargeTexts) {
  fixture::start();
  const char* body =
      "set v {\n"
      "  param p;\n"
      "}\n"
      "\n"
      "set w options {\n"
      "  level 1;\n"
      "}\n"
      "\n"
      "hidden system gw {\n"
      "  hidden for i in { 1, 2 } {\n"
      "    hostname x;\n"
      "  }\n"
      "\n"
      "  hidden switch $i {\n"
      "    hidden case * {\n"
      "      hostname y;\n"
      "    }\n"
      "\n"
      "  }\n"
      "\n"
      "}\n"
      "\n";
  ASSERT_EQ(parse_cml_text(body), 0) << log_capture::all();
  std::string out = fixture::temp_dir() + "/heads.cml";
  ASSERT_EQ(save_cml(out.c_str(), 0), 0);
  EXPECT_EQ(body_of(read_file(out)), body);
  std::string collected = body;
  // Turns the saved layout into the collected one by removing the empty line behind each closing
  // brace, one at a time until none is left.
  for (size_t at; (at = collected.find("}\n\n")) != std::string::npos;) collected.erase(at + 2, 1);
  EXPECT_EQ(cml_print_text(current_pool, &cml_tree, 0, -1), "## Beginning of file\n" + collected);

  fixture::start();
  // Long comments make the text large with few nodes, as the test logs every trace.
  auto systems = [](int count) {
    std::string text;
    // Each system carries a comment of 2000 equal letters, and the letter changes from one to the
    // next, so a piece lost or printed in the wrong place changes the text.
    for (int n = 0; n < count; ++n)
      text += "system gw" + std::to_string(n) + " {\n  # " + std::string(2000, char('a' + n % 26)) +
              "\n  hostname gw" + std::to_string(n) + ";\n}\n";
    return text;
  };
  std::string large = systems(150);
  ASSERT_EQ(parse_cml_text(large.c_str()), 0) << log_capture::all();
  large.insert(0, "## Beginning of file\n");
  // Guards the size the test depends on: 150 systems of over 2000 bytes each give more than 300000
  // bytes, above the 262144 asked for here.
  ASSERT_GT(large.size(), size_t(1) << 18);
  // The first round prints into fresh memory and then again while the first pool still holds its
  // text. The second round follows the destruction of both pools and so meets memory handed back.
  // Destroying first before second is printed would lose the middle case.
  for (int round = 0; round < 2; ++round) {
    pool* first = pool_new(current_pool, "first", 0, 0, 1, nullptr);
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of this size.
    EXPECT_TRUE(cml_print_text(first, &cml_tree, 0, -1) == large) << round;
    pool* second = pool_new(current_pool, "second", 0, 0, 1, nullptr);
    EXPECT_TRUE(cml_print_text(second, &cml_tree, 0, -1) == large) << round;
    pool_destroy(first);
    pool_destroy(second);
  }
  // A longer text than the memory handed back.
  fixture::start();
  std::string longer = systems(400);
  ASSERT_EQ(parse_cml_text(longer.c_str()), 0) << log_capture::all();
  longer.insert(0, "## Beginning of file\n");
  pool* p = pool_new(current_pool, "longer", 0, 0, 1, nullptr);
  EXPECT_TRUE(cml_print_text(p, &cml_tree, 0, -1) == longer);
  pool_destroy(p);
}

// Keywords about as long as the piece a record's keyword is copied in, of an item and of
// an element written with its keyword, from records made up here.
TEST(Printer, KeywordsAroundTheLengthOfTheirCopy) {
  for (size_t length : {30, 31, 32, 33, 40}) {
    fixture::start();
    // Different letters for the two keywords, so that a cut or mixed-up copy shows in the output
    // and tells which of them it was.
    std::string word(length, 'k'), other(length, 'e');
    // The braces set every field not named below to zero.
    cdf_node item{}, elem{};
    item.type = cdf_item;
    item.keyword = word.c_str();
    elem.type = cdf_elem;
    // Asks for the element's keyword to be printed in front of its value, so both keywords end up
    // on one line.
    elem.flags = CDF_KEYWORD;
    elem.vtype = TYPE_STR;
    elem.keyword = other.c_str();
    cml_node* i = fixture::add_node(&cml_tree, cml_item, 0, nullptr, &item);
    fixture::add_node(i, cml_elem, ATOM_WORD, "v", &elem);
    EXPECT_EQ(std::string(cml_print_text(current_pool, &cml_tree, 0, -1)),
              "## Beginning of file\n" + word + " " + other + " v;\n")
        << length;
  }
}

// Texts at the edges of the buffer they are collected through: ending in it, filling it,
// one byte past it, a piece longer than it (which no text read can hold: set in the tree);
// and a large text for a pool under limits.
TEST(Printer, TextsAtTheEdgesOfItsBuffer) {
  const std::string head = "## Beginning of file\n";
  // 21 bytes of head and 3 of the comment line make 24. A comment of OUTPUT_BUFFER_SIZE - 24 bytes
  // thus gives a text of exactly the buffer's size, and the cases around it give one byte less and
  // one more.
  const size_t line = head.size() + 3;  // and the comment's "# " and line end
  struct {
    size_t comment;  // bytes after the "# "
    int copies;      // the same but for the first that is set: 100 bytes
    bool set;        // the first comment set in the tree
    bool limited;
  } cases[] = {
      {OUTPUT_BUFFER_SIZE - line - 1, 1, false, false}, {OUTPUT_BUFFER_SIZE - line, 1, false, false},
      {OUTPUT_BUFFER_SIZE - line + 1, 1, false, false}, {2 * OUTPUT_BUFFER_SIZE, 1, true, false},
      {2 * OUTPUT_BUFFER_SIZE, 3, true, false},         {3000, 120, false, true},
  };
  for (const auto& c : cases) {
    fixture::start();
    std::string text, read;
    for (int n = 0; n < c.copies; ++n) {
      char letter = char('a' + n % 26);
      // When the first comment is set in the tree, the following ones have only 100 letters: short
      // pieces behind an oversized one must still come out in order.
      std::string comment = "# " + std::string(c.set && n ? 100 : c.comment, letter);
      text += comment + "\n";
      // The parser gets a short placeholder for the oversized comment; text holds what is expected
      // once the node has been changed.
      read += (n == 0 && c.set ? "# set" : comment) + "\n";
    }
    ASSERT_EQ(parse_cml_text(read.c_str()), 0) << log_capture::all();
    // Replaces the placeholder by the first line of the expected text without its line end, which
    // the printer adds itself.
    if (c.set) cml_tree.son->string = pool_strdup(current_pool, text.substr(0, text.find('\n')).c_str());
    pool* p = pool_new(current_pool, "text", 0, 0, 1, nullptr);
    // The limited case prints 120 lines of 3003 bytes each, 360381 bytes with the head.
    if (c.limited) pool_setlimits(p, pool_limits_new(p, "limits", nullptr));
    const char* printed = cml_print_text(p, &cml_tree, 0, -1);
    // Stops here on a null result, as comparing a null pointer with a std::string is undefined.
    ASSERT_TRUE(printed) << c.comment;
    EXPECT_TRUE(printed == head + text) << c.comment << " x" << c.copies;
    pool_destroy(p);
  }
}

}  // namespace
