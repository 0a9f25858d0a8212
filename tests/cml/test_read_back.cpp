// A save that reads its text again before the text replaces the file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cml/edit.h"
#include "cml/llcfg.h"
#include "cml/parser.h"
#include "cml/printer.h"
#include "tests/cml/fixture.h"

using logs = fixture::log_capture;
using fixture::read_file;

namespace {

const char* const readable =
    "# first\n"
    "set net = [10.0.0.0/8];\n"
    "system gw {\n"
    "  hostname gw;\n"
    "  interface lan {\n"
    "    ipv4 [192.168.1.0/24];\n"
    "    mtu 1500;\n"
    "  }\n"
    "}\n"
    "options {\n"
    "  level 5;\n"
    "}\n";

cml_node* at(const char* path) {
  cml_node* n = nullptr;
  return get_cml_path(&n, nullptr, &cml_tree, nullptr, path, PATH_EXTENDED, 1) == 0 ? n : nullptr;
}

// A node's text written straight into the node, past every check an edit makes.
void overwrite(cml_node* node, const char* text) { node->string = pool_strdup(current_pool, text); }

std::vector<std::string> left_beside(const std::string& name) {
  std::vector<std::string> found;
  DIR* d = opendir(fixture::temp_dir().c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (!strncmp(e->d_name, (name + ".").c_str(), name.size() + 1)) found.push_back(e->d_name);
  if (d) closedir(d);
  return found;
}

struct unreadable {
  const char* what;
  const char* path;  // the node whose text is overwritten; "" the first at the top, "+1" the next
  const char* text;
  int line;          // of the saved text: four header lines and an empty one come first
  const char* node;  // part of where the reader stood, "" at the top
};

const unreadable cases[] = {
    {"a comment without its mark", "", "comment lost its mark", 6, ""},
    {"a section name with a blank", "gw", "gw two", 8, "gw"},
    {"a string not closed", "gw.lan.mtu.value", "\"1500", 12, "lan"},
    {"a data variable named with a brace", "+1", "net{", 7, "net"},
};

}  // namespace

TEST(ReadBack, UnreadableTextIsNotWritten) {
  for (const unreadable& c : cases) {
    SCOPED_TRACE(c.what);
    const fixture::schema& schema = fixture::start();
    const std::string path = fixture::write_file("conf.cml", readable);
    ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
    cml_node* node = !*c.path ? cml_tree.son.get() : *c.path == '+' ? cml_tree.son->next.get() : at(c.path);
    ASSERT_NE(node, nullptr);
    overwrite(node, c.text);
    cml.modified = 1;
    // Something to undo, and something on the clipboard: both outlive the check.
    cml_node* options = scan_node(&cml_tree, cml_sect, -1, nullptr, schema.options);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(llcfg.remove(options->son, true), 0) << logs::all();
    cml.cur = &cml_tree;
    cml.pos = nullptr;
    const std::string tree = cml_subtree_text(current_pool, &cml_tree);
    cml_node* const first = cml_tree.son;
    const std::string old_bytes = "the old file\n";
    const std::string target = fixture::write_file("target.cml", old_bytes);
    const std::string fresh = fixture::temp_dir() + "/fresh.cml";
    logs::clear();

    EXPECT_EQ(save_cml(target.c_str(), SAVE_READ_BACK), -1);
    EXPECT_EQ(read_file(target), old_bytes);
    EXPECT_EQ(save_cml(fresh.c_str(), SAVE_READ_BACK), -1);
    struct stat st;
    EXPECT_NE(stat(fresh.c_str(), &st), 0) << "a refused save made the file";
    EXPECT_TRUE(left_beside("target.cml").empty());
    EXPECT_TRUE(left_beside("fresh.cml").empty());

    const cml_read_back_error* error = save_read_back_error();
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->message.find("-E "), std::string::npos) << error->message;
    EXPECT_NE(error->message.find("Line " + std::to_string(c.line) + ","), std::string::npos) << error->message;
    EXPECT_EQ(error->line, c.line);
    if (*c.node)
      EXPECT_NE(error->node.find(c.node), std::string::npos) << error->node;
    else
      EXPECT_EQ(error->node, "");
    // The reader's words reach the log, and the refusal; not the rest of what the read said.
    EXPECT_TRUE(logs::has(error->message.substr(0, 10))) << logs::all();
    EXPECT_TRUE(logs::has("CMLS-115-E")) << logs::all();
    EXPECT_FALSE(logs::has("CMLR-519-C")) << logs::all();

    // The tree is the user's, unchanged and still editable.
    EXPECT_EQ(cml_subtree_text(current_pool, &cml_tree), tree);
    EXPECT_EQ(cml_tree.son, first);
    EXPECT_EQ(cml.cur, &cml_tree);
    EXPECT_EQ(cml.modified, 1);
    ASSERT_NE(cml_undelete_stack, nullptr);
    EXPECT_STREQ(cml_node_keyword(cml_undelete_stack->node), "level");
  }
}

// The check lets a readable tree through, as a plain save would write it, and a save with
// the check alone counts as a save that clears the modified mark.
TEST(ReadBack, ReadableTreeIsWrittenAsWithoutTheCheck) {
  fixture::start();
  fixture::write_file("vars.cml", "set z = 5;\n");
  const std::string path = fixture::write_file("conf.cml", std::string("include \"vars.cml\";\n") + readable);
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
  const std::string plain = fixture::temp_dir() + "/plain.cml";
  const std::string checked = fixture::temp_dir() + "/checked.cml";
  ASSERT_EQ(save_cml(plain.c_str(), SAVE_KEEP_HEADER), 0);
  const std::string tree = cml_subtree_text(current_pool, &cml_tree);
  cml.modified = 1;
  logs::clear();
  ASSERT_EQ(save_cml(checked.c_str(), SAVE_READ_BACK | SAVE_KEEP_HEADER), 0) << logs::all();
  EXPECT_EQ(read_file(checked), read_file(plain));
  EXPECT_EQ(save_read_back_error(), nullptr);
  EXPECT_FALSE(logs::has("CMLR-710-K")) << "the read's own messages are kept back";
  EXPECT_EQ(cml_subtree_text(current_pool, &cml_tree), tree);
  EXPECT_EQ(cml.modified, 1);
  ASSERT_EQ(save_cml(checked.c_str(), SAVE_READ_BACK), 0);
  EXPECT_EQ(cml.modified, 0);
  // The included definitions were read again for the check, not added to the tree.
  EXPECT_EQ(cml_subtree_text(current_pool, &cml_tree), tree);
  ASSERT_EQ(load_file(checked.c_str(), nullptr), 0) << logs::all();
}

// A target whose name is as long as a directory takes is saved all the same: the staged
// file beside it keeps within the limit, and nothing stays beside it. (The whole path of
// a file the library reads again has a limit of its own: these are saved unread.)
TEST(ReadBack, LongestFileNamesAreSaved) {
  fixture::start();
  const std::string path = fixture::write_file("conf.cml", readable);
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
  for (size_t length : {241u, 242u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string target = fixture::temp_dir() + "/" + std::string(length - 4, 'n') + ".cml";
    ASSERT_EQ(save_cml(target.c_str(), 0), 0) << logs::all();
    EXPECT_NE(read_file(target).find("hostname gw;"), std::string::npos);
    // Saved again over itself, as a second save finds it.
    ASSERT_EQ(save_cml(target.c_str(), 0), 0) << logs::all();
    std::vector<std::string> beside;
    DIR* d = opendir(fixture::temp_dir().c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (strstr(e->d_name, ".saving-")) beside.push_back(e->d_name);
    if (d) closedir(d);
    EXPECT_TRUE(beside.empty());
    EXPECT_EQ(unlink(target.c_str()), 0);
  }
}

// A file whose whole path is as long as the reader takes opens, and is saved under its
// name with its text read again: the staged name beside it is longer, the read is not.
TEST(ReadBack, LongestPathsAreSavedAndReadAgain) {
  for (size_t length : {246u, 250u, 255u, 258u}) {
    SCOPED_TRACE(length);
    fixture::start();
    const std::string top = fixture::temp_dir();
    // A folder that leaves the file a name of 20 bytes; a temporary folder too long for
    // that leaves nothing to try.
    if (top.size() + 2 + 20 > length) continue;
    const std::string dir = top + "/" + std::string(length - top.size() - 2 - 20, 'd');
    ASSERT_TRUE(mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
    const std::string path = dir + "/" + std::string(16, 'n') + ".cml";
    ASSERT_EQ(path.size(), length);
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(readable, f);
    fclose(f);
    ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
    overwrite(at("gw.hostname")->son, "renamed");
    logs::clear();
    ASSERT_EQ(save_cml(path.c_str(), SAVE_READ_BACK), 0) << logs::all();
    EXPECT_NE(read_file(path).find("hostname renamed;"), std::string::npos);
    // An unreadable text is refused all the same, named by the file's own name.
    overwrite(at("gw.hostname")->son, "\"gw");
    logs::clear();
    EXPECT_NE(save_cml(path.c_str(), SAVE_READ_BACK), 0);
    EXPECT_NE(logs::all().find("CMLS-115-E File '" + path + "' not saved"), std::string::npos) << logs::all();
    EXPECT_EQ(logs::all().find(".saving-"), std::string::npos) << logs::all();
    EXPECT_NE(read_file(path).find("hostname renamed;"), std::string::npos);
    EXPECT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(rmdir(dir.c_str()), 0);
  }
}

// The read-back of an include that cannot be read names the file; the line of the text
// read again, which nobody sees, is not given.
TEST(ReadBack, MissingIncludeIsNamed) {
  fixture::start();
  fixture::write_file("vars.cml", "set z = 5;\n");
  const std::string path = fixture::write_file("conf.cml", std::string("include \"vars.cml\";\n") + readable);
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
  ASSERT_EQ(unlink((fixture::temp_dir() + "/vars.cml").c_str()), 0);
  cml.modified = 1;
  EXPECT_EQ(save_cml((fixture::temp_dir() + "/saved.cml").c_str(), SAVE_READ_BACK), -1);
  const cml_read_back_error* error = save_read_back_error();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->message.find("CMLR-515-E"), std::string::npos) << error->message;
  EXPECT_NE(error->message.find("'vars.cml'"), std::string::npos) << error->message;
  EXPECT_EQ(error->message.find("Line "), std::string::npos) << error->message;
  EXPECT_EQ(error->line, 0);
}

// A value editor may be halfway through its text when a save comes: the check reads with
// the same lexer, and the editor reads on where it was.
TEST(ReadBack, LexerOfAValueEditorReadsOnAfterTheCheck) {
  fixture::start();
  const std::string path = fixture::write_file("conf.cml", readable);
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
  const int first = llcfgParser.startString("hostname first second third;");
  const std::string token = llcfgParser.tokenText();
  ASSERT_EQ(token, "hostname");
  cml.modified = 1;
  ASSERT_EQ(save_cml((fixture::temp_dir() + "/saved.cml").c_str(), SAVE_READ_BACK), 0) << logs::all();
  EXPECT_EQ(llcfgParser.lastToken(), first);
  EXPECT_EQ(std::string(llcfgParser.tokenText()), token);
  llcfgParser.nextToken();
  EXPECT_STREQ(llcfgParser.tokenText(), "first");
  llcfgParser.nextToken();
  EXPECT_STREQ(llcfgParser.tokenText(), "second");
}

namespace {

std::vector<std::string> opened;
int accesses;
// What a save made from inside the host's hook gave, as a timer of the host's event loop
// would make it.
int nested_save = 1;
std::string nested_target;

FILE* host_open(const char* path, const char* mode) {
  opened.push_back(path);
  if (!nested_target.empty()) nested_save = save_cml(nested_target.c_str(), 0);
  return fopen(path, mode);
}

int host_access(const char*, int) {
  ++accesses;
  return 0;
}

}  // namespace

// A host that opens the files itself (the editor maps names to its local copies) is asked
// for the includes of the text read again, never for the temporary file the check reads;
// its access check, which may ask the appliance, is not asked at all. A save made from
// inside its hook while the loaded tree is aside writes nothing.
TEST(ReadBack, HostOpensTheIncludesAndNotTheTextReadAgain) {
  fixture::start();
  fixture::write_file("vars.cml", "set z = 5;\n");
  const std::string path = fixture::write_file(
      "conf.cml", "cfgpath \"" + fixture::temp_dir() + "/\";\ninclude \"vars.cml\";\n" + readable);
  set_cml_callbacks(host_open, host_access);
  opened.clear();
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
  ASSERT_EQ(opened.size(), 2u);
  ASSERT_GT(accesses, 0);
  opened.clear();
  accesses = 0;
  cml.modified = 1;
  const std::string tree = cml_subtree_text(current_pool, &cml_tree);
  nested_target = fixture::temp_dir() + "/nested.cml";
  const int rc = save_cml((fixture::temp_dir() + "/saved.cml").c_str(), SAVE_READ_BACK);
  nested_target.clear();
  set_cml_callbacks(nullptr, nullptr);
  ASSERT_EQ(rc, 0) << logs::all();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("vars.cml"), std::string::npos) << opened[0];
  EXPECT_EQ(accesses, 0);
  EXPECT_EQ(nested_save, -1);
  struct stat st;
  EXPECT_NE(stat((fixture::temp_dir() + "/nested.cml").c_str(), &st), 0);
  EXPECT_EQ(cml_subtree_text(current_pool, &cml_tree), tree);
}

// A hidden application is read as the visible one, only flagged: its values are kept as
// written, whether the text says it or Hide made it. Shown again, it binds its parameters.
TEST(ReadBack, HiddenVariableApplicationsLoadAndSaveAgain) {
  const char* const pair_def = "set pair interface {\n    param first;\n    param second;\n    param third;\n  }\n\n";
  const struct {
    const char* what;
    std::string text;
  } rows[] = {
      {"a data variable applied", "set e = 1;\nsystem gw {\n  hostname gw;\n  hidden $e R;\n}\n\n"},
      {"a section variable with its parameters",
       std::string("system gw {\n  ") + pair_def + "  interface lan {\n    hidden $pair 5 \"d\" 7;\n  }\n\n}\n\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fixture::start();
    const std::string path = fixture::write_file("hidden.cml", r.text);
    ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
    const std::string saved = fixture::temp_dir() + "/saved.cml";
    cml.modified = 1;
    ASSERT_EQ(save_cml(saved.c_str(), SAVE_READ_BACK | SAVE_KEEP_HEADER), 0) << logs::all();
    EXPECT_NE(read_file(saved).find(r.text), std::string::npos) << read_file(saved);
    ASSERT_EQ(load_file(saved.c_str(), nullptr), 0) << logs::all();
  }

  fixture::start();
  const std::string path = fixture::write_file(
      "shown.cml", std::string("system gw {\n  ") + pair_def + "  interface lan {\n    $pair 5 \"d\" 7;\n  }\n\n}\n");
  ASSERT_EQ(load_file(path.c_str(), nullptr), 0) << logs::all();
  cml_node* app = at("gw.lan")->son;
  ASSERT_EQ(app->type, cml_vapp);
  ASSERT_EQ(llcfg.setPosition(app, 0), 0);
  ASSERT_EQ(llcfg.hide(), 0) << logs::all();
  const std::string saved = fixture::temp_dir() + "/hidden.cml";
  ASSERT_EQ(save_cml(saved.c_str(), SAVE_READ_BACK), 0) << logs::all();
  EXPECT_NE(read_file(saved).find("    hidden $pair 5 \"d\" 7;\n"), std::string::npos) << read_file(saved);
  ASSERT_EQ(load_file(saved.c_str(), nullptr), 0) << logs::all();
  app = at("gw.lan")->son;
  ASSERT_EQ(llcfg.setPosition(app, 0), 0);
  ASSERT_NE(llcfg.unhide(), nullptr) << logs::all();
  ASSERT_NE(app->son->next, nullptr);
  ASSERT_NE(app->son->next->cdf, nullptr);
  EXPECT_STREQ(app->son->next->cdf->keyword, "second");
  cml.modified = 1;
  ASSERT_EQ(save_cml(saved.c_str(), SAVE_READ_BACK), 0) << logs::all();
  EXPECT_NE(read_file(saved).find("    $pair 5 \"d\" 7;\n"), std::string::npos) << read_file(saved);
}
