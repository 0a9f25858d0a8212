/*
 * Checks the expansion of a parsed tree into flat text, and the list of shared files that lists
 * can be filled from. The expansion cases parse a text, find a section with top(), and compare the
 * text, return code or messages that expand() leaves; the remaining cases call build_shared_list
 * directly and look at its entries. The tree, cml_cfgdir and the file callbacks are global state.
 * The configuration directory has to be set, by hand or through load_file, before shared paths are
 * judged against it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "cml/expand.h"
#include "cml/parser.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

// With -1 and a null name the search goes by schema record alone, so "system" finds "system gw"
// without its name being given.
cml_node* top(const char* keyword) {
  return scan_node(&cml_tree, cml_sect, -1, nullptr, find_cdf(&cdf_cml_root, keyword));
}

// The text is copied into a std::string, so the result does not depend on the pool's lifetime. A
// null text becomes "", which looks like an empty expansion; a caller that must tell failure apart
// passes rc.
std::string expand(cml_node* node, int* rc = nullptr) {
  char* text = nullptr;
  int r = gen_cml_tree(current_pool, &text, node);
  if (rc) *rc = r;
  return text ? text : "";
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
  // twice in "aaa".
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Expand, SystemGivesItsFlatLines) {
  fixture::start();
  parse_cml_text("system gw { hostname gw; interface inside { ipv4 [10.0.0.0/24]; } }");
  cml_node* gw = top("system");
  ASSERT_NE(gw, nullptr) << log_capture::all();
  int rc = -9;
  // Location lines give a path relative to the system: "." is the system itself and "inside.ipv4"
  // the item within the interface. Before a closing brace the path goes back to the section being
  // closed, hence the second "inside" and the last ".".
  EXPECT_EQ(expand(gw, &rc),
            "cml-loc-info \".\";\n"
            "system gw {\n"
            "\n"
            "cml-loc-info \".\";\n"
            "\n"
            "  cml-loc-info \"hostname\";\n"
            "  hostname gw;\n"
            "  cml-loc-info \"inside\";\n"
            "  interface inside {\n"
            "    cml-loc-info \"inside.ipv4\";\n"
            "    ipv4 [10.0.0.0/24];\n"
            "    cml-loc-info \"inside\";\n"
            "  }\n"
            "cml-loc-info \".\";\n"
            "}\n");
  EXPECT_EQ(rc, 0);
}

TEST(Expand, LoopWritesItsBodyOncePerMember) {
  fixture::start();
  parse_cml_text("system gw { interface a { for i in { 1, 2, 3 } { description $i; } } }");
  cml_node* gw = top("system");
  ASSERT_NE(gw, nullptr) << log_capture::all();
  std::string text = expand(gw);
  EXPECT_EQ(count(text, "## Source: for i ="), 3) << text;
  size_t one = text.find("## Source: for i = 1"), two = text.find("## Source: for i = 2"),
         three = text.find("## Source: for i = 3");
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(two, std::string::npos) << text;
  ASSERT_NE(three, std::string::npos) << text;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  // Each body follows its own comment line, with the member in place of the variable.
  EXPECT_NE(text.find("## Source: for i = 1\n", one), std::string::npos);
  EXPECT_NE(text.find("description 1;", one), std::string::npos) << text;
  EXPECT_LT(text.find("description 1;"), two);
  // A failed find returns npos, the largest size_t, which would pass the greater-than check that
  // follows. Comparing with the size first rules that out.
  EXPECT_LT(text.find("description 3;"), text.size());
  EXPECT_GT(text.find("description 3;"), three);
}

struct switch_case {
  const char* value;
  int level;  // the level written, 0 for none
};

TEST(Expand, SwitchPicksWordQuotedOrStarCase) {
  const switch_case cases[] = {{"abc", 1}, {"\"ab\"", 2}, {"xyz", 3}};
  for (const auto& c : cases) {
    fixture::start();
    std::string text = std::string("set v = ") + c.value +
                       ";\noptions { switch $v { case abc { level 1; } case \"ab\" { level 2; } "
                       "case * { level 3; } } }";
    parse_cml_text(text.c_str());
    cml_node* opts = top("options");
    ASSERT_NE(opts, nullptr) << log_capture::all();
    std::string flat = expand(opts);
    EXPECT_NE(flat.find("level " + std::to_string(c.level) + ";"), std::string::npos) << c.value << "\n" << flat;
    // The level check alone would also pass if all the branches were written; a single "level "
    // shows that the others were left out.
    EXPECT_EQ(count(flat, "level "), 1) << flat;
    reset_cml();
  }
}

TEST(Expand, SwitchWithoutMatchingCaseFails) {
  fixture::start();
  // The value abc lies between ab and abcd, so a comparison by prefix in either direction would
  // wrongly find a case.
  parse_cml_text("set v = abc;\noptions { switch $v { case ab { level 1; } case \"abcd\" { level 2; } } }");
  cml_node* opts = top("options");
  ASSERT_NE(opts, nullptr) << log_capture::all();
  log_capture::clear();
  int rc = 0;
  EXPECT_EQ(expand(opts, &rc), "");
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(log_capture::has("CMLS-507-E")) << log_capture::all();
}

TEST(Expand, HiddenNodesNeverAppear) {
  fixture::start();
  // A hidden item and a hidden section stand before a visible one, so the expansion must skip both
  // and still go on to y.
  parse_cml_text("system gw { hidden hostname gw; hidden interface x { mtu 1; } interface y { mtu 2; } }");
  std::string flat = expand(top("system"));
  EXPECT_EQ(flat.find("hostname"), std::string::npos) << flat;
  EXPECT_EQ(flat.find("interface x"), std::string::npos) << flat;
  EXPECT_NE(flat.find("interface y"), std::string::npos) << flat;
}

// Shared files: a schema record "format" beside the fixture's "path".
void add_format_item() {
  cdf_node* shared = find_cdf(find_cdf(&cdf_cml_root, "system"), "shared-file");
  // The table loop below calls this once per case; without the lookup, a record still present
  // would get a second "format" beside it.
  if (find_cdf(shared, "format")) return;
  cdf_node* format = new_cdf_node(shared, cdf_item, "format", 0);
  new_cdf_arg(format, "type", "str", 0);
}

// Null contents stand for a directory under the file's name, which makes the reading fail. Where
// members is null, code must be set, because the failure branch passes it to log_capture::has.
struct file_case {
  const char* format;
  const char* contents;
  const char* members;  // the list written, or null when the expansion fails
  const char* code;     // message expected
};

TEST(Expand, SharedFileFormats) {
  // Under text, blanks at the ends, comment lines and empty lines go, so four lines leave "one"
  // and "two"; raw keeps "#c" as a member. Both quote their members, while native writes 80 bare,
  // ip-addr adds brackets and regexp adds slashes.
  const file_case cases[] = {
      {"text", "  one \n# comment\n\ntwo", "\"one\",\n\"two\"", nullptr},  // last line without a line feed
      {"raw", "a b\n#c\n", "\"a b\",\n\"#c\"", nullptr},
      {"native", "  80\n", "80", nullptr},
      {"ip-addr", "10.0.0.0/8\n# nets\n", "[10.0.0.0/8]", nullptr},
      {"ip-addr", "10.0.0.x\n", nullptr, "CMLS-511-C"},
      {"regexp", "^a.*\n", "/^a.*/", nullptr},
      {"text", nullptr, nullptr, "VELK-100-E"},  // a directory of the name: last, it stays
  };
  for (const auto& c : cases) {
    fixture::start();
    add_format_item();
    if (c.contents)
      fixture::write_file("conf-list.txt", c.contents);
    else {
      const std::string dir = fixture::temp_dir() + "/conf-list.txt";
      // mkdir fails as long as a file of that name exists, so it has to go first.
      unlink(dir.c_str());  // the file of the cases before
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    std::string text = std::string("system gw { shared-file lst { path \"") + fixture::temp_dir() +
                       "/conf-list.txt\"; format " + c.format + "; } }\noptions { names < lst; }";
    // The configuration lies in the temporary directory, so the file is below it.
    strcpy(cml_cfgdir, (fixture::temp_dir() + "/").c_str());
    parse_cml_text(text.c_str());
    cml_node* opts = top("options");
    ASSERT_NE(opts, nullptr) << log_capture::all();
    // The parse messages are kept for the failure output and then cleared, so the code checks
    // below see only what the expansion logged.
    std::string parsed = log_capture::all();
    log_capture::clear();
    int rc = 0;
    std::string flat = expand(opts, &rc);
    if (c.members) {
      EXPECT_EQ(rc, 0) << c.format << log_capture::all();
      // The written list opens with "{ # < " and the rest of that line. The body runs from the
      // next line to the first "}", so no expected member may contain that character.
      size_t at = flat.find("{ # < ");
      ASSERT_NE(at, std::string::npos) << c.format << "\n" << flat << parsed << log_capture::all();
      std::string body = flat.substr(flat.find('\n', at) + 1);
      body = body.substr(0, body.find("}"));
      std::string squeezed;  // the members without their indentation
      bool line_start = true;
      for (char ch : body) {
        // Only blanks at the start of a line are dropped; the one inside "a b" stays.
        if (line_start && ch == ' ') continue;
        line_start = ch == '\n';
        squeezed += ch;
      }
      EXPECT_EQ(squeezed, std::string(c.members) + "\n") << c.format << "\n" << flat;
    } else {
      EXPECT_EQ(rc, -1) << c.format;
      EXPECT_TRUE(log_capture::has(c.code)) << log_capture::all();
      // A file that cannot be used logs two messages: the specific cause from the table and this
      // general one.
      EXPECT_TRUE(log_capture::has("CMLS-510-C")) << log_capture::all();
    }
    reset_cml();
  }
}

TEST(Expand, SharedFilesOutsideTheConfigurationAreRefused) {
  fixture::start();
  strcpy(cml_cfgdir, (fixture::temp_dir() + "/").c_str());
  parse_cml_text("system gw { shared-file pw { path \"/etc/passwd\"; } shared-file up { path \"../x\"; } }");
  cml_node_item* list = nullptr;
  log_capture::clear();
  build_shared_list(&list, 0);
  // Neither the absolute path nor the one climbing with ".." gets an entry; each leaves one
  // warning instead.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(log_capture::count("CMLS-569-W"), 2) << log_capture::all();
  free_shared_list(&list);
}

// A host that opens the files itself (the editor) serves the main file under the name
// "/velkor.cml" and every other name below the main file's directory: names are judged by
// their text against that root, not against the files of this machine.
std::string host_root;
FILE* host_open(const char* path, const char* mode) { return fopen((host_root + path).c_str(), mode); }
// Reports every name as accessible, so a refusal cannot come from this check and has to rest on
// the path's text.
int host_access(const char*, int) { return 0; }

TEST(Expand, SharedFilesOfAHostThatOpensTheFilesItself) {
  fixture::start();
  add_format_item();
  host_root = fixture::temp_dir() + "/conf";
  mkdir(host_root.c_str(), 0700);
  mkdir((host_root + "/certs").c_str(), 0700);
  fixture::write_file("conf/certs/ca.pem", "line one\n");
  fixture::write_file("outside.pem", "secret\n");
  fixture::write_file("conf/velkor.cml",
                      "system gw {\n"
                      "  shared-file ca { path \"certs/ca.pem\"; format raw; }\n"
                      "  shared-file here { path \"./certs/../certs/ca.pem\"; format raw; }\n"
                      "  shared-file up { path \"../outside.pem\"; format raw; }\n"
                      "  shared-file deep { path \"certs/../../outside.pem\"; format raw; }\n"
                      "}\n"
                      "options { names < ca; }\n");
  // The callbacks must be in place before load_file, since "/velkor.cml" exists only below
  // host_root.
  set_cml_callbacks(host_open, host_access);
  ASSERT_EQ(load_file("/velkor.cml", nullptr), 0) << log_capture::all();
  EXPECT_STREQ(cml_cfgdir, "/");
  cml_node_item* list = nullptr;
  log_capture::clear();
  // Against the root "/", "certs/../../outside.pem" goes one level down and two up, ending above
  // the root just like "../outside.pem".
  build_shared_list(&list, 1);
  std::vector<std::string> paths;
  for (cml_node_item* e = list; e; e = e->next) paths.emplace_back(e->path);
  free_shared_list(&list);
  // "here" names the same file as "ca" and collides with it; the two outside are refused.
  EXPECT_EQ(paths, (std::vector<std::string>{"/certs/ca.pem", "/certs/ca.pem"}));
  EXPECT_EQ(log_capture::count("CMLS-512-E"), 2) << log_capture::all();
  EXPECT_TRUE(log_capture::has("CMLS-512-E Shared file '../outside.pem' outside the configuration directory"))
      << log_capture::all();
  int rc = 0;
  std::string flat = expand(top("options"), &rc);
  EXPECT_EQ(rc, 0) << log_capture::all();
  EXPECT_NE(flat.find("\"line one\""), std::string::npos) << flat;
  // The callbacks are global; left set, they would send the file access of later cases to
  // host_root.
  set_cml_callbacks(nullptr, nullptr);
}

TEST(Expand, SameBaseNameInTwoDirectoriesCollides) {
  fixture::start();
  std::string dir = fixture::temp_dir();
  strcpy(cml_cfgdir, (dir + "/").c_str());
  mkdir((dir + "/a").c_str(), 0700);
  mkdir((dir + "/b").c_str(), 0700);
  std::string text = "system gw { shared-file one { path \"a/keys\"; } shared-file two { path \"b/keys\"; } }";
  parse_cml_text(text.c_str());
  cml_node_item* list = nullptr;
  log_capture::clear();
  // Both paths end in "keys", which is the collision. The call fails, yet both entries stay in the
  // list, so it must be freed after a failure too.
  EXPECT_EQ(build_shared_list(&list, 0), -1);
  EXPECT_TRUE(log_capture::has("CMLS-561-E")) << log_capture::all();
  int n = 0;
  for (cml_node_item* e = list; e; e = e->next) ++n;
  EXPECT_EQ(n, 2);
  free_shared_list(&list);
}

}  // namespace
