#include <algorithm>
#include <sstream>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cfg/globsearch.h"
#include "cfg/interp.h"
#include "cfg/readcfg.h"
#include "cml/c3h.h"
#include "cml/parser.h"
#include "cml/reader.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

struct hook_call {
  std::string what;  // hook name
  std::string text;
  int flags = 0, kind = 0;
  const void* pointer = nullptr;
};

std::vector<hook_call>& calls() {
  static std::vector<hook_call> v;
  return v;
}

void record(const char* what, const char* text, int flags = 0, int kind = 0, const void* p = nullptr) {
  calls().push_back({what, text ? text : "", flags, kind, p});
}

}  // namespace

namespace {

void reset(int) { cfg_errors = 0; }
const char* version() { return "5.0-test-1"; }
int list_begin(const char* text, int length) {
  record("begin", text, length);
  return 0;
}
int list_add(const char* text, int flags, int kind, const void* p) {
  record("add", text, flags, kind, p);
  return 0;
}
}  // namespace
// What the host answers at the end of a list: non-zero when the typed text matched none.
int list_end_answer;
namespace {
int list_end(const char* suffix, int) {
  record("end", suffix);
  return list_end_answer;
}
void no_match(int flag) { record("no_match", nullptr, flag); }
void end_expected(const char* text) { record("end_expected", text); }
void string_expected(const char* partial, const char*) { record("string", partial); }
void empty_input(const void* context) { record("empty", nullptr, 0, 0, context); }
void prompt_changed(int op, const char* text) { record("prompt", text, op); }
void usage(const char* text) { record("usage", text); }

const c3h_hooks completion_host = {list_begin,   list_add,        list_end,       no_match, end_expected,
                                   string_expected, empty_input, prompt_changed, usage};
// The real flat reader reads at a close, with this test's reset and version.
const cml_reader_hooks flat_reader = {reset, version, readstrcfg, globsearch_isrelated, cfg_interp_prepare, cfg_interp_new_root};
[[maybe_unused]] const bool registered = (set_c3h_hooks(&completion_host), set_reader_hooks(&flat_reader), true);

}  // namespace

namespace {

const char* const tree_text =
    "set mode = a;\n"
    "system gw {\n"
    "  acl inside { from [10.0.0.1]; }\n"
    "  acl outside { from [10.1.0.1]; }\n"
    "  shared-file list1 { path \"a.txt\"; }\n"
    "  interface eth0 { mtu 1500; }\n"
    "}\n"
    "system fw2 { }\n"
    "options { level 1; }\n";

void load_tree() {
  fixture::start();
  memset(&cml_pcb, 0, sizeof cml_pcb);
  log_capture::clear();
  ASSERT_EQ(parse_cml_text(tree_text), 0) << log_capture::all();
  closeallcfgfiles();
  descend(&cml_tree);
}

cml_node* gw() { return scan_node(&cml_tree, cml_sect, -1, "gw", nullptr); }

std::vector<std::string> texts(const char* hook = "add") {
  std::vector<std::string> v;
  for (auto& c : calls())
    if (c.what == hook) v.push_back(c.text);
  return v;
}

bool offered(const std::string& t) {
  auto v = texts();
  return std::find(v.begin(), v.end(), t) != v.end();
}

// The usage texts handed to the host, a line feed after each: a completion query writes
// nothing to the standard output.
std::string complete(const char* text) {
  calls().clear();
  testing::internal::CaptureStdout();
  parse_c3h(text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << text;
  std::string usage;
  for (auto& c : calls())
    if (c.what == "usage") usage += c.text + "\n";
  return usage;
}

struct candidate_row {
  bool in_gw;  // completion inside 'system gw', else at the root
  const char* typed;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(CompletionCandidates, ByStateAtTheEnd) {
  const candidate_row rows[] = {
      // State 10: a proxy is named after an ACL of its system; an ACL after its brothers.
      {true, "tcp-proxy ", {"*", "inside", "outside"}, {"list1", "eth0"}},
      {true, "acl ", {"inside", "outside"}, {"*"}},
      // A reference element: the sections it may name.
      {false, "options { peer ", {"gw", "fw2"}, {"inside"}},
      // After "<": the shared files of the tree.
      {true, "hostname <", {"list1"}, {"inside"}},
      {true, "hostname < li", {"list1"}, {}},
      // Enumeration values, and a list member's continuation.
      {false, "options { mode ", {"off", "on", "auto"}, {"{"}},
      {false, "options { ports { 25 ", {",", "-", "}"}, {}},
      {false, "options { ports { 1 - 5 ", {",", "}"}, {"-"}},
      {false, "options { ports ", {"*", "{"}, {}},
      // Names after "set" and "switch", and variables in reach.
      {false, "set ", {"mode"}, {}},
      {false, "switch ", {"$", "$mode"}, {}},
      {false, "$", {"$mode"}, {}},
      {false, "options { level $", {"$mode"}, {}},
      {true, "hostname $", {"$mode"}, {}},
      {false, "for i ", {"in"}, {}},
      // State 41: what makes a section or data variable.
      {true, "set v ", {"=", "{", "interface", "tcp-proxy", "shared-file", "acl", "proxy"}, {"hostname"}},
      {true, "set v proxy.", {"acl"}, {"interface", "="}},
      {false, "set mode x", {"="}, {"{"}},
      // Inside a switch: its statements and its end.
      {false, "switch $mode { ", {"case", "param", "}"}, {"for", "options"}},
      {false, "options { level 1; pe", {"peer"}, {"system"}},
      {false, "set q = 1; set ", {"mode", "q"}, {}},
      // References to enclosing contexts, paths into variables, parameters.
      {true, "hostname ^", {"system"}, {"$mode"}},
      {false, "set a = [10.0.0.1]; system s3 { dns-server $a.", {"host", "net", "port"}, {"$mode"}},
      {false, "set v { param p; } $v ", {"p"}, {}},
      {false, "switch $mode { param z; case a { set ", {"z"}, {}},
      // A comment group ends; a hidden statement is no include and not hidden twice.
      {false, "#{ group\n", {"#}"}, {"set"}},
      {false, "hidden ", {"set", "for", "options"}, {"hidden", "include", "version"}},
  };
  for (const auto& r : rows) {
    load_tree();
    if (r.in_gw) descend(gw());
    complete(r.typed);
    for (auto& t : r.present) EXPECT_TRUE(offered(t)) << "'" << r.typed << "' lacks " << t;
    for (auto& t : r.absent) EXPECT_FALSE(offered(t)) << "'" << r.typed << "' offers " << t;
    reset_cml();
  }
}

TEST(CompletionCandidates, StatesWithoutAList) {
  load_tree();
  complete("set mode ");
  EXPECT_EQ(texts("end_expected"), std::vector<std::string>{"="});  // its head is all that may follow
  EXPECT_TRUE(texts().empty());
  descend(gw());
  log_capture::clear();
  complete("set mode ");
  EXPECT_TRUE(log_capture::has("CMLR-770-W")) << log_capture::all();
  EXPECT_TRUE(texts().empty());
  complete("set v nothing.");
  EXPECT_TRUE(log_capture::has("CMLR-732-E"));
  complete("param p");
  complete("switch $mode { case ");
  EXPECT_EQ(texts("no_match").size(), 1u);
  complete("options { bad ");
  EXPECT_EQ(texts("end_expected").back(), ";");
  complete("hostname \"ab");
  EXPECT_EQ(texts("string"), std::vector<std::string>{"ab"});
}

// The node a candidate names is the tree's own, never a copy the parse made.
TEST(CompletionCandidates, NodesAreTheTreesOwn) {
  load_tree();
  cml_node* mode = scan_node(&cml_tree, cml_vari, -1, "mode", nullptr);
  ASSERT_NE(mode, nullptr);
  complete("set q = 1; $");
  const hook_call* m = nullptr;
  const hook_call* q = nullptr;
  for (auto& c : calls()) {
    if (c.what != "add") continue;
    if (c.text == "$mode") m = &c;
    if (c.text == "$q") q = &c;
  }
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, C3H_NODE);
  EXPECT_EQ(m->pointer, mode);
  // A variable the completed text defines is gone afterwards: plain text only.
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->kind, C3H_TEXT);
  EXPECT_EQ(q->pointer, nullptr);
  EXPECT_EQ(scan_node(&cml_tree, cml_vari, -1, "q", nullptr), nullptr);
}

// The host sets the state, context and name before it parses for completion.
TEST(CompletionCandidates, StartsInTheStateTheHostSet) {
  load_tree();
  descend(gw());
  cml_pcb.state = 10;
  cml_pcb.cdf = find_cdf(gw()->cdf, "acl");
  complete("");
  EXPECT_TRUE(offered("inside"));
  EXPECT_EQ(cml_pcb.state, 10);  // the block comes back as the host left it
  cml_pcb.state = 41;
  zev_strlcpy(cml_pcb.name, "-", sizeof cml_pcb.name);
  complete("");
  EXPECT_TRUE(offered("interface"));
  EXPECT_TRUE(offered("proxy"));
  // An element value of an existing item (the position is the element).
  cml_node* opts = scan_node(&cml_tree, cml_sect, -1, nullptr, find_cdf(&cdf_cml_root, "options"));
  ASSERT_NE(opts, nullptr);
  cml.cur = get_item(opts, "level");
  cml.pos = cml.cur->son;
  cml_pcb.state = 31;
  cml_pcb.flags = STMT_NAMED;
  complete("");
  EXPECT_EQ(calls().end() - std::find_if(calls().begin(), calls().end(), [](auto& c) { return c.what == "empty"; }) > 0,
            true);
  EXPECT_EQ(cml.pos, get_item(opts, "level")->son);
}

// Every node of the tree with its links, flags and text.
void dump(std::ostream& out, const cml_node* n) {
  for (; n; n = n->next) {
    out << n << ' ' << n->type << ' ' << n->flags << ' ' << n->content << ' ' << (n->string ? n->string : "-") << ' '
        << n->son << ' ' << n->next << ' ' << n->parent << ' ' << n->cdf << '\n';
    dump(out, n->son);
  }
}

std::string snapshot() {
  std::ostringstream out;
  dump(out, &cml_tree);
  out << cml.cur << ' ' << cml.pos << ' ' << cml.modified << ' ' << cml.unverified << ' ' << cml_undelete_stack;
  return out.str();
}

// Statements that re-open, replace, refuse and create, at the root and below it.
TEST(CompletionCandidates, TreeIsUntouched) {
  const char* const texts_typed[] = {
      "system gw { interface eth0 { mtu 9",
      "system gw { interface eth0 { mtu 9; } acl inside { from [10.0.0.9]; } hostname x; } system ",
      "options { level 3; level 300; level ",
      "set mode = b; set mode = ",
      "system gw { for i in { 1 } { } switch $mode { case a { } } set v { } set v { } ",
      "system gw { bogus { } } options { ",
      "hidden system gw { } system fw2 { hostname ",
  };
  for (bool in_gw : {false, true}) {
    for (const char* t : texts_typed) {
      load_tree();
      if (in_gw) descend(gw());
      cml.modified = 0;
      pool* before_pool = current_pool;
      std::string before = snapshot();
      complete(t);
      EXPECT_EQ(snapshot(), before) << t;
      EXPECT_EQ(current_pool, before_pool);
      reset_cml();
    }
  }
}

struct no_match_row {
  const char* typed;
  const char* code;  // the state's message, or none for c3h_no_match
};

TEST(CompletionCandidates, TypedTextMatchingNoCandidate) {
  const no_match_row rows[] = {
      {"switch $mode { x", "CMLR-587-E"}, {"for i x", "CMLR-585-E"}, {"#{ group\nx", "CMLR-543-E"},
      {"set v x", "CMLR-732-E"},          {"zz", nullptr},              {"options { ports { 1 ", nullptr},
  };
  for (const auto& r : rows) {
    load_tree();
    list_end_answer = 1;
    log_capture::clear();
    complete(r.typed);
    list_end_answer = 0;
    if (r.code)
      EXPECT_TRUE(log_capture::has(r.code)) << r.typed << "\n" << log_capture::all();
    else
      EXPECT_EQ(texts("no_match").size(), 1u) << r.typed;
    reset_cml();
  }
}

// The element editors' queries: a shared file after "<", a switch variable.
TEST(CompletionCandidates, ValueAndSwitchQueriesOfTheHost) {
  load_tree();
  cml_node* host = nullptr;
  ASSERT_EQ(get_cml_path(&host, nullptr, &cml_tree, nullptr, "gw.inside.from", 0, 1), 0);
  cml.cur = host;
  cml.pos = host->son;
  cml_pcb.state = 31;
  cml_pcb.flags = STMT_NAMED;
  complete("<");
  EXPECT_EQ(texts(), std::vector<std::string>{"list1"});
  EXPECT_EQ(cml.pos, host->son);
  memset(&cml_pcb, 0, sizeof cml_pcb);
  descend(gw());
  cml_pcb.state = 70;
  complete("$m");
  EXPECT_TRUE(offered("$mode"));
}

struct usage_row {
  const char* typed;
  const char* printed;
};

TEST(CompletionUsage, HandedToTheHostForTheStatementBeingTyped) {
  const usage_row rows[] = {
      {"set v ", "    set <var> [<section.path>] { <section body> }\n"},
      {"set ", "    set <var> = <complex-value>;\n"},
      {"for ", "    for <var> in { <list> } {\n"},
      {"switch ", "    switch $var {\n"},
      {"set v { param ", "    param <var>;     # declare section variable parameter\n"},
      {"include ", "    include \"<filename>\";  # include variable definition from file\n"},
      {"hidden ", "    hidden ...       # hidden configuration node\n"},
      {"set x = ", "    <complex-value>;\n    <string> [+ <string>];\n"},
      {"set x = a ", "    <string> [+ <string>];\n"},
      {"options { pattern /", "    /regexp/\n"},
      {"options { host [", "    [IP1.IP2.IP3.IP4/NM1.NM2.NM3.NM4]\n"},
      {"options { note \"", "    \"string\"\n"},
  };
  for (const auto& r : rows) {
    load_tree();
    std::string out = complete(r.typed);
    EXPECT_NE(out.find(r.printed), std::string::npos) << r.typed << ":\n" << out;
    reset_cml();
  }
  load_tree();
  EXPECT_EQ(complete("options { le"), "");  // a word begun: candidates only
}

TEST(CompletionPrompt, RebuiltFromTheTree) {
  load_tree();
  calls().clear();
  set_cml_callbacks(nullptr, nullptr);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].flags, 0);
  EXPECT_EQ(calls()[0].text, "CML");
  complete("system gw { interface eth0 { mtu ");
  std::vector<std::pair<int, std::string>> ops;
  for (auto& c : calls())
    if (c.what == "prompt") ops.emplace_back(c.flags, c.text);
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops.front().first, 6);  // suspended
  EXPECT_EQ(ops.back().first, 7);   // restored
  // At the completion point: the levels down to the item, then the state's hint.
  auto reset = std::find(ops.rbegin(), ops.rend(), std::make_pair(0, std::string("CML")));
  ASSERT_NE(reset, ops.rend());
  std::vector<std::pair<int, std::string>> tail(reset.base() - 1, ops.end() - 1);
  std::vector<std::pair<int, std::string>> want = {{0, "CML"},      {1, "system"}, {3, "gw"}, {1, "interface"},
                                                   {3, "eth0"},     {1, "mtu"},    {5, ""}};
  EXPECT_EQ(tail, want);
  complete("system ");
  bool hint = false;
  for (auto& c : calls()) hint |= c.what == "prompt" && c.flags == 5 && c.text == "[NAME] ";
  EXPECT_TRUE(hint);
  complete("options { bogus ");
  bool failed = false;
  for (auto& c : calls()) failed |= c.what == "prompt" && c.text == "[FAIL] ";
  EXPECT_TRUE(failed);
}

// A section reader that knows no member: every statement read is an error.
int knows_nothing(const char*, cfg_section*, cfg_callback*, void**) { return 0; }

// Makes the reader find a fault in every statement of an options section, or none.
void options_faulty(const fixture::schema& s, bool faulty) {
  cdf_node* opts = find_cdf(s.cml, "options");
  opts->size = faulty ? 16 : 0;
  opts->reader = faulty ? reinterpret_cast<cdf_reader_fn>(reinterpret_cast<void*>(knows_nothing)) : nullptr;
}

struct verify_row {
  const char* text;
  int reader_errors;
  std::vector<std::string> warned;  // the kinds named by CMLR-592-W
};

TEST(CloseVerification, WarnsAboutIncorrectStatements) {
  const verify_row rows[] = {
      {"options { level 1; }", 1, {"Item", "Section"}},
      {"options { level 1; }", 0, {}},
  };
  for (const auto& r : rows) {
    const auto& s = fixture::start();
    options_faulty(s, r.reader_errors);
    log_capture::clear();
    int errors = parse_cml_text(r.text);
    std::vector<std::string> warned;
    for (auto& l : log_capture::lines())
      if (l.rfind("CMLR-592-W", 0) == 0)
        for (const char* k : {"Item", "Section", "Variable"})
          if (l.find(std::string(" ") + k + " ") != std::string::npos) warned.push_back(k);
    EXPECT_EQ(warned, r.warned) << r.text << "\n" << log_capture::all();
    EXPECT_EQ(errors, 0) << r.text;  // warnings, and the reader's count is not the parse's
    options_faulty(s, false);
    closeallcfgfiles();
    reset_cml();
  }
}

TEST(CloseVerification, KeepsTheParseErrorCountAndSkipsLoading) {
  const auto& s = fixture::start();
  options_faulty(s, true);
  log_capture::clear();
  EXPECT_EQ(parse_cml_text("options { bogus; level 1; }"), 1);
  EXPECT_TRUE(log_capture::has("CFGR-518-E")) << log_capture::all();
  EXPECT_TRUE(log_capture::has("CMLR-592-W"));
  closeallcfgfiles();
  std::string path = fixture::write_file("checked.cml", "version \"5.0-test-1\";\noptions {\n  level 1;\n}\n");
  log_capture::clear();
  EXPECT_EQ(load_file(path.c_str(), nullptr), 0);
  EXPECT_FALSE(log_capture::has("CMLR-592-W"));
  EXPECT_FALSE(log_capture::has("CFGR-518-E"));
  options_faulty(s, false);
}

TEST(CloseVerification, ListIsVerifiedAtItsEnd) {
  fixture::start();
  log_capture::clear();
  EXPECT_GE(parse_cml_text("options { ports { *, 25 }; level 2; }"), 1);
  EXPECT_TRUE(log_capture::has("CMLT-593-E")) << log_capture::all();
  EXPECT_TRUE(log_capture::has("CMLR-591-E"));
  cml_node* o = scan_node(&cml_tree, cml_sect, -1, nullptr, find_cdf(&cdf_cml_root, "options"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(get_item(o, "ports"), nullptr);
  EXPECT_NE(get_item(o, "level"), nullptr);  // parsing went on
}

}  // namespace
