/*
 * Gives the GUI plain calls onto the library's process-wide tree, position, clipboard and parser
 * state. Most edits take two steps: a test asks whether the operation is admitted at the current
 * position, and an exec carries it out only on the right answer. Methods that take a node usually
 * move the position there first, while the others work wherever the last call left it, so the
 * order of calls matters. Name searches run the same tests over numbered candidates until one is
 * admitted. Pool scopes register their pools in a list that a load consults, since a load may
 * destroy the pools beneath it.
 */
#include "cml/llcfg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "cml/atoms.h"
#include "cml/clipboard.h"
#include "cml/edit.h"
#include "cml/reader.h"
#include "cml/verify.h"
#include "runtime/args.h"
#include "runtime/log.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

LLCfg llcfg;
LLCfgParser llcfgParser;

namespace {

// There is one slot, so saves do not nest: a second saveState overwrites the first.
cml_pcb_block saved_pcb;
// Results of freeSectionName point into this buffer and last until its next call. Results of
// freeName have a buffer of their own, so one of each can be held together.
char section_name[64];
char free_name[64];
const unsigned NAME_LIMIT = 16777215;

}  // namespace

void LLCfg::initLibrary(char** argv) {
  initarg(1, argv);
  openzevlog(0, -1, "nul", 4, 0, 0, "nul", 0, 4, 0, 60, 0, 4);
  versionTag_ = zev_version_tag;
}

void LLCfg::setMessageCallback(MessageCallback callback, int level) { setlogcallback(callback, level); }

int LLCfg::init(FileOpenHook fileOpen, AccessHook access) { return init_cml(fileOpen, access); }

namespace {

// Pools of the scopes now open. A load keeps its lexer input in the pool above the
// current one and destroys the loaded pool: it runs from outside every scope's pool.
std::vector<pool*> scope_pools;

bool is_scope_pool(const pool* p) { return std::find(scope_pools.begin(), scope_pools.end(), p) != scope_pools.end(); }

// A pool that is not in the list is no error, so this may follow a failed or earlier removal.
void forget_scope_pool(const pool* p) {
  auto it = std::find(scope_pools.begin(), scope_pools.end(), p);
  if (it != scope_pools.end()) scope_pools.erase(it);
}

}  // namespace

// The read starts from the nearest pool that belongs to no scope. With pools base, scope A and
// scope B inside A, a load called from B runs with base current.
int LLCfg::load(const char* fileName) {
  // Kept for its address only. If the load destroys this pool, ownGone takes it off scope_pools,
  // so the membership test below finds out without touching freed memory.
  pool* inner = current_pool;
  while (current_pool && is_scope_pool(current_pool)) current_pool = current_pool->parent;
  int rc = load_file(fileName, nullptr);
  // A scope's pool that outlived the load is current again, as any pool outside the
  // loaded one would be.
  if (inner != current_pool && is_scope_pool(inner)) current_pool = inner;
  root_ = &cml_tree;
  return rc;
}

int LLCfg::save(const char* fileName, unsigned flags, bool keepModified) {
  int modified = cml.modified;
  int rc = save_cml(fileName, flags | SAVE_OWNER_ONLY);
  // The flag from before the save is put back whether or not the save succeeded.
  if (keepModified) cml.modified = modified;
  return rc;
}

const cml_read_back_error* LLCfg::saveReadBackError() { return save_read_back_error(); }

int LLCfg::saveErrno() { return save_failed_errno(); }

int LLCfg::saveCopy(const char* fileName, unsigned flags) {
  return save_cml(fileName, flags | SAVE_KEEP_HEADER | SAVE_OWNER_ONLY);
}

int LLCfg::verifyAll() { return verify_systems(0) == 0 ? 0 : -1; }
void LLCfg::verifyBegin(verify_run* run) { verify_run_begin(run, 0); }
bool LLCfg::verifyStep(verify_run* run) { return verify_run_step(run) != 0; }
int LLCfg::verifyEnd(verify_run* run) { return verify_run_end(run) == 0 ? 0 : -1; }
void LLCfg::verifyAbandon(verify_run* run) { verify_run_abandon(run); }

// The verifier's return code is dropped; the caller sees just the data it handed out, or null when
// it set none.
void* LLCfg::verifyNode(cml_node* node) {
  void* data = nullptr;
  verify_cml_node(node, &data, nullptr);
  return data;
}

// A node without a parent, such as the root of the tree, is left as it is. For other nodes the
// position moves to the node and stays there.
void LLCfg::revalidate(cml_node* node) {
  if (!node->parent || set_cur_pos(node, 1) < 0) return;
  if (node->type == cml_sect || node->type == cml_item) {
    node->flags &= ~CML_ERRONEOUS;
    verify_cur_node();
  }
  node->flags &= ~CML_ERRONEOUS;
}

int LLCfg::exportNode(cml_node* node, const char* fileName) {
  if (set_cur_pos(node, 1) < 0) return -1;
  FILE* f = fopen(fileName, "w");
  if (!f) return -1;
  show_cml(f, 3, ".", nullptr);
  // Buffered text may reach the disk only at the close, so its result is the method's result: 0 on
  // success, nonzero when that last write fails.
  return fclose(f);
}

// These texts are made in the pool current at the call. Inside an LLCfgPoolScope that is the
// scope's pool, so text needed after the scope ends must be copied first.
char* LLCfg::nodeText(cml_node* node) { return cml_node_text(current_pool, node); }
char* LLCfg::subtreeText(cml_node* node) { return cml_subtree_text(current_pool, node); }
char* LLCfg::visibleText(cml_node* node) { return cml_visible_text(current_pool, node); }

char* LLCfg::stringValue(cml_node* node, cml_node* context) {
  char* text = nullptr;
  return get_str_value(current_pool, &text, context, node) == 0 ? text : nullptr;
}

const char* LLCfg::nodeId(cml_node* node) { return get_node_id(node); }
int LLCfg::isRelevantFor(cml_node* node, cml_node* component) { return is_relevant_for(node, component); }

char* LLCfg::cfgPath() { return cml_cfgpath; }
const char* LLCfg::headerCfgPath() { return cml.cfgpath; }
cml_node* LLCfg::root() { return &cml_tree; }
cml_node* LLCfg::current() { return cml.cur; }
cml_node* LLCfg::position() { return cml.pos; }
cml_node* LLCfg::clipboard() { return cml.cb.son; }

int LLCfg::setModified(int value) {
  // Only the low eight bits count: 257 is stored as 1, and 256 is stored as 0 and so reads as
  // unmodified.
  cml.modified = value & 0xff;
  return cml.modified;
}

bool LLCfg::isModified() { return cml.modified != 0; }
cml_node* LLCfg::firstChild(cml_node* node) { return *body_head(node); }

// The search is made in the current node, not in one passed by the caller, so the position has to
// be set first.
cml_node* LLCfg::findChild(unsigned kind, int content, const char* name) {
  return scan_node(cml.cur, kind, content, name, nullptr);
}

cml_node* LLCfg::findChildByProto(unsigned kind, cdf_node* proto) {
  return scan_node(cml.cur, kind, 0, nullptr, proto);
}

cml_node* LLCfg::findPath(const char* path, unsigned flags) { return findPathFrom(&cml_tree, path, flags); }

cml_node* LLCfg::findPathFrom(cml_node* node, const char* path, unsigned flags) {
  cml_node* found = nullptr;
  // A nonzero result gives null even if the walk had already stored a node in found.
  if (get_cml_path(&found, nullptr, node, nullptr, path, flags | PATH_NO_LIMIT, 0) != 0) return nullptr;
  return found;
}

// Mode 2 enters the node through descend and reports success without a check; the other modes go
// to set_cur_pos, which can refuse.
int LLCfg::setPosition(cml_node* node, int mode) {
  if (mode == 2) {
    descend(node);
    return 0;
  }
  return set_cur_pos(node, mode);
}

// Goes straight to the library with no test and without setting the position first; remove is the
// tested way to delete.
cml_node* LLCfg::deleteNode(cml_node* node) { return delete_cml_node(node); }

// The answer is passed on raw. As the callers below use it, 1 admits a new value and, with
// STMT_EDIT, 0 admits a change to an existing one.
int LLCfg::testValue(int content, const char* text, int op, int content2, const char* text2, unsigned flags) {
  return test_elem(content, text, op, content2, text2, flags);
}

// The operator comes before the first value here, unlike in setValue. Moving to the list with mode
// 1 comes first, because the test and the exec both work from the position.
cml_node* LLCfg::appendValue(cml_node* list, int op, int content, const char* text, int content2, const char* text2) {
  if (set_cur_pos(list, 1) < 0 || test_elem(content, text, op, content2, text2, 0) != 1) return nullptr;
  exec_elem(1, content, text, op, content2, text2, 0);
  return cml.pos;
}

// An edit is admitted by 0, where an addition needs 1. With skipTest the exec runs unasked, so the
// caller must have had the same arguments accepted by an earlier test.
int LLCfg::setValue(cml_node* node, int content, const char* text, int op, int content2, const char* text2,
                    unsigned flags, bool skipTest) {
  if (set_cur_pos(node, 0) < 0) return -1;
  if (!skipTest && test_elem(content, text, op, content2, text2, flags | STMT_EDIT) != 0) return -1;
  exec_elem(0, content, text, op, content2, text2, flags | STMT_EDIT);
  return 0;
}

// Clearing is an edit that sets an empty text with no operator and no second value, and it has to
// pass the same test as any other edit.
int LLCfg::clearValue(cml_node* node, int content, unsigned flags) {
  if (set_cur_pos(node, 0) < 0 || test_elem(content, "", 0, 0, nullptr, flags | STMT_EDIT) != 0) return -1;
  exec_elem(0, content, "", 0, 0, nullptr, flags | STMT_EDIT);
  return 0;
}

// Like the other add methods below, this takes no node: the list goes in at the current position,
// and the first argument 1 of the exec means add, where 0 means change.
cml_node* LLCfg::addList() {
  if (test_list(0) != 1) return nullptr;
  exec_list(1, 0);
  return cml.cur;
}

// Only success or refusal is returned; a caller who wants the new node reads it from current() or
// position() afterwards.
int LLCfg::addItem(cdf_node* item) {
  if (test_item(item, 0) != 1) return -1;
  exec_item(1, item, 0);
  return 0;
}

int LLCfg::addSection(cdf_node* section, int nameClass, const char* name) {
  if (test_section(section, nameClass, name, 0) != 1) return -1;
  exec_section(1, section, nameClass, name, 0);
  return 0;
}

cml_node* LLCfg::addFor(const char* name) {
  if (test_for(name, 0) != 1) return nullptr;
  exec_for(1, name, 0);
  // After exec_for the current node lies one level below the loop, so the loop is its parent. The
  // other add methods for nodes with a body return cml.cur itself.
  return cml.cur ? cml.cur->parent : nullptr;
}

cml_node* LLCfg::addSwitch(const char* expression) {
  if (test_switch(expression, 0) != 1) return nullptr;
  exec_switch(1, expression, 0);
  return cml.cur;
}

cml_node* LLCfg::addCase(int nameClass, const char* label) {
  if (test_case(nameClass, label, 0) != 1) return nullptr;
  exec_case(1, nameClass, label, 0);
  return cml.cur;
}

int LLCfg::addSectVar(const char* name, const char* value, cdf_node* section) {
  if (test_sect_var(name, value, section, 0) != 1) return -1;
  exec_sect_var(1, name, value, section, 0);
  return 0;
}

cml_node* LLCfg::addDataVar(const char* name) {
  if (test_data_var(name, 0) != 1) return nullptr;
  exec_data_var(1, name, 0);
  return cml.cur;
}

cml_node* LLCfg::addParam(const char* name) {
  if (test_param(name, 0) != 1) return nullptr;
  exec_param(1, name, 0);
  return cml.pos;
}

int LLCfg::addVarApp(const char* reference) {
  if (test_var_app(reference, 0) != 1) return -1;
  exec_var_app(1, reference, 0);
  return 0;
}

// Tests a change to an existing reference, so 0 means admitted, while addVarApp looks for 1.
int LLCfg::testVarApp(cml_node* node, const char* reference) {
  if (set_cur_pos(node, 0) < 0) return -1;
  return test_var_app(reference, STMT_EDIT);
}

int LLCfg::updateVarAppParams(cml_node* application) {
  if (set_cur_pos(application, 1) < 0) return -1;
  return update_var_app_params();
}

namespace {

// Comments are placed without a test of their own. Behind a value they would print as part
// of it, and among a loop's fixed sons they would end its list.
bool comment_place_refused() {
  // With no current node there is no context to clash with, and the comment is admitted.
  if (!cml.cur) return false;
  const unsigned kind = cml.cur->type;
  if (kind != cml_vari && kind != cml_item && kind != cml_elem &&
      !cml_parts_fixed_sons(cml.cur, cml_following()))
    return false;
  logmsg(0, "CMLT-770-E Current node has different context");
  return true;
}

// A comment is one line the lexer reads back.
bool comment_text_refused(const char* text) {
  // The checks run on the line as comment_line makes it, not on the raw text, so anything it adds
  // or changes counts towards the length and the bad characters.
  const std::string line = comment_line(text);
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) {
    logmsg(0, "CMLT-502-E Comment (%['.100+]s) contains bad char %[']c (0x%02X)", line.c_str(), line[end],
           (unsigned)line[end]);
    return true;
  }
  // The limit is inclusive: a line of exactly CML_COMMENT_MAX characters passes.
  if (line.size() <= CML_COMMENT_MAX) return false;
  logmsg(0, "CMLT-302-E Comment (%['.100+]s) too long", line.c_str());
  return true;
}

}  // namespace

cml_node* LLCfg::addComment(const char* text) {
  // The place is tested before the text and the second test is skipped after a refusal, so one
  // call logs one message at most.
  if (comment_place_refused() || comment_text_refused(text)) return nullptr;
  exec_comment(1, text);
  return cml.pos;
}

int LLCfg::changeComment(cml_node* node, const char* text) {
  // The place is not tested again, since the comment already stands there.
  if (set_cur_pos(node, 0) < 0 || comment_text_refused(text)) return -1;
  exec_comment(0, text);
  return 0;
}

int LLCfg::testComment(cml_node* node, const char* text) {
  return set_cur_pos(node, 0) < 0 || comment_text_refused(text) ? -1 : 0;
}

cml_node* LLCfg::addCommentGroup() {
  if (comment_place_refused()) return nullptr;
  exec_comment_group(1, "#{");
  // Steps back out of the new group, so that cml.pos is the group and not a place inside it.
  ascend(1);
  return cml.pos;
}

void LLCfg::setComment(cml_node* group, const char* text) {
  // A null group means the current position; a group that cannot be reached leaves everything
  // unchanged.
  if (group && set_cur_pos(group, 0) < 0) return;
  exec_comment_lines(text);
}

namespace {

// The names that nodes of the tree carry, in lower case: a refusal of a candidate that is
// none of them and no keyword of the schema at the position holds for every other
// candidate too, so the search for a free name stops there.
class taken_names {
 public:
  // True means the refusal may be due to this very name, so another number is worth trying. The
  // names are collected at the first call, which spares the walk of the tree when an early
  // candidate is accepted. They are not refreshed, so an object serves one search during which the
  // tree stays the same.
  bool may_change(const char* candidate) {
    if (!built_) {
      collect(cml_tree.son);
      built_ = true;
    }
    if (cml.cur && cml.cur->cdf && find_cdf(cml.cur->cdf, candidate)) return true;
    return names_.count(lower(candidate)) != 0;
  }

 private:
  static std::string lower(const char* s) {
    std::string l(s);
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // tolower is undefined for negative values other than EOF.
    for (char& c : l) c = (char)tolower((unsigned char)c);
    return l;
  }
  // Siblings are walked in a loop and only sons by recursion, so the stack grows with the depth of
  // the tree and not with the length of its lists. Value elements are passed over with all below
  // them, because their strings are values and not names.
  void collect(const cml_node* first) {
    for (const cml_node* n = first; n; n = n->next) {
      if (n->type == cml_elem) continue;
      if (n->string) names_.insert(lower(n->string));
      collect(n->son);
    }
  }
  bool built_ = false;
  std::unordered_set<std::string> names_;
};

}  // namespace

// The wanted name is tried unchanged first, then with numbers: "node", "node_0", "node_1" and so
// on. Up to 63 characters are accepted. Null means that no name was found.
const char* LLCfg::freeSectionName(cdf_node* section, const char* wanted) {
  // A name too long for a word is refused as it is: a cut one would stand in for it unsaid.
  if (strlen(wanted) >= sizeof section_name) {
    check_name(wanted, 0, NAME_WORD);
    return nullptr;
  }
  // A test that finds the name taken moves the position to its holder; the free name goes
  // where it was asked for.
  cml_node* const asked = cml.pos;
  // The test reads section_name, so the buffer must hold the candidate before each call.
  auto test = [&] {
    int answer = test_section(section, NAME_WORD, section_name, 0);
    cml.pos = asked;
    return answer;
  };
  zev_strlcpy(section_name, wanted, sizeof section_name);
  if (test() == 1) return section_name;
  // Numbered names keep at most 51 characters of the wanted one. With the underscore, up to eight
  // digits (16777214 is the last number) and the closing zero that makes 61 bytes, so the number
  // is never cut off in the 64 byte buffer.
  char stem[52];
  zev_strlcpy(stem, wanted, sizeof stem);
  taken_names taken;
  for (unsigned n = 0; n < NAME_LIMIT; ++n) {
    // The wanted name is text, never a form.
    zevsnprintf(section_name, sizeof section_name, "%s_%u", stem, n);
    int answer = test();
    if (answer == 1) return section_name;
    // Only a negative answer can end the search early; any other refusal just moves on to the next
    // number.
    if (answer < 0 && !taken.may_change(section_name)) break;
  }
  return nullptr;
}

const char* LLCfg::freeName(int kind) {
  // The order of the forms must match the order of the tests below, as kind selects both: kind 2
  // tries "loopvar_0" first and asks test_for.
  static const char* const forms[] = {"datavar_%u", "param_%u", "loopvar_%u", "val_%u"};
  if (kind < 0 || kind > 3) return nullptr;
  taken_names taken;
  for (unsigned n = 0; n < NAME_LIMIT; ++n) {
    zevsnprintf(free_name, sizeof free_name, forms[kind], n);
    int answer = kind == 0   ? test_data_var(free_name, 0)
                 : kind == 1 ? test_param(free_name, 0)
                 : kind == 2 ? test_for(free_name, 0)
                             : test_case(NAME_WORD, free_name, 0);
    if (answer == 1) return free_name;
    if (answer < 0 && !taken.may_change(free_name)) break;
  }
  return nullptr;
}

int LLCfg::testCopy(cml_node* node, bool cut) {
  if (set_cur_pos(node, 0) < 0) return -1;
  return test_cb_copy_op(1, cut);
}

// The test's answer is returned, and nothing is copied or cut unless it is 0.
int LLCfg::copy(cml_node* node, bool cut, bool append) {
  if (set_cur_pos(node, 0) < 0) return -1;
  int rc = test_cb_copy_op(1, cut);
  if (rc == 0) exec_cb_copy_op(1, cut, append);
  return rc;
}

int LLCfg::testPaste(const char* newName) { return test_cb_paste_op(newName); }

// A refused paste gives 0, not the test's code as copy does, and leaves *first unwritten, so the
// caller should set it beforehand.
int LLCfg::paste(const char* newName, cml_node** first) {
  if (test_cb_paste_op(newName) != 0) return 0;
  return exec_cb_paste_op(newName, first);
}

int LLCfg::testHide() { return test_hide_op(); }

int LLCfg::hide() {
  int rc = test_hide_op();
  if (rc == 0) exec_hide_op();
  return rc;
}

int LLCfg::testUnhide() { return test_unhide_op(); }

cml_node* LLCfg::unhide() {
  if (test_unhide_op() != 0) return nullptr;
  exec_unhide_op();
  return cml.pos;
}

int LLCfg::testUndelete() { return test_undelete_op(); }

cml_node* LLCfg::undelete() {
  if (test_undelete_op() != 0) return nullptr;
  exec_undelete_op();
  return cml.pos;
}

// Restores several nodes in one call and, unlike the form without arguments, runs no separate test
// first.
int LLCfg::undelete(int count, cml_node** restored) { return exec_undelete_run(count, restored); }

int LLCfg::testDelete(cml_node* node) {
  if (set_cur_pos(node, 0) < 0) return -1;
  return test_delete_op();
}

// The test sees the node through the position, so the position must be set before it and stays
// moved even when the deletion is refused.
int LLCfg::remove(cml_node* node, bool save) {
  if (set_cur_pos(node, 0) < 0) return -1;
  int rc = test_delete_op();
  if (rc == 0) exec_delete_op(save);
  return rc;
}

int LLCfg::testRename(cml_node* node, const char* newName) {
  if (set_cur_pos(node, 0) < 0) return -1;
  return test_rename_op(newName);
}

int LLCfg::rename(cml_node* node, const char* newName) {
  if (set_cur_pos(node, 0) < 0) return -1;
  int rc = test_rename_op(newName);
  if (rc == 0) exec_rename_op(newName);
  return rc;
}

// Copies the parser's control block by value. The last atom and the lexer's state lie outside it
// and are not brought back by restoreState.
void LLCfgParser::saveState() { saved_pcb = cml_pcb; }
void LLCfgParser::restoreState() { cml_pcb = saved_pcb; }
void LLCfgParser::setState(int state) { cml_pcb.state = state; }
void LLCfgParser::setFlags(unsigned flags) { cml_pcb.flags = flags; }
void LLCfgParser::setContext(cdf_node* context) { cml_pcb.cdf = context; }
cdf_node* LLCfgParser::context() { return cml_pcb.cdf; }

// A longer name is cut: the field is never overrun.
void LLCfgParser::setName(const char* text) { zev_strlcpy(cml_pcb.name, text ? text : "", sizeof cml_pcb.name); }

const char* LLCfgParser::tokenText() { return cfg_parser.token; }
int LLCfgParser::lastToken() { return cml_atom; }

int LLCfgParser::nextToken() {
  // The atom and its value are stored as a pair; checkToken relies on both coming from the same
  // read.
  cml_atom = getatom(&cml_atomval);
  return cml_atom;
}

// The blanks in front of the character are consumed, but the last atom stays as it was.
int LLCfgParser::peekChar() { return skip_blanks(); }

// Starting the string reads its first atom already.
int LLCfgParser::startString(const char* text) {
  // A failed start gives -1, the same number as ATOM_EOF, so the caller has no atom to work on in
  // either case.
  if (start_cml_string(text) < 0) return -1;
  return cml_atom;
}

int LLCfgParser::checkToken(void** value) {
  // Cleared first, so that a refusal cannot leave an old value with the caller. A null pointer is
  // allowed when only the answer is wanted.
  if (value) *value = nullptr;
  if (cml_value_atom(cml_atom)) {
    if (value) *value = cml_atomval;
    return 0;
  }
  // Position and text are those of the atom the lexer read last, so the check has to come before
  // the next nextToken.
  logmsg(0, "CMLR-550-E %[]F String %[']s is not valid here", print_parser_pos, &cfg_parser.tokpos, cfg_parser.token);
  ++cfg_errors;
  return -1;
}

int LLCfgParser::parseText(const char* text) { return parse_cml_text(text); }
int LLCfgParser::parseCompletion(const char* text) { return parse_c3h(text); }

LLCfgPoolScope::LLCfgPoolScope(bool sharedFiles) : previous_(current_pool), own_(nullptr), shared_(nullptr) {
  if (sharedFiles) {
    build_shared_list(&shared_, 0);
    cml_shared_list = shared_;
  }
  own_ = pool_new(previous_, "GUI LLCfg", -1, -1, -1, nullptr);
  // Without a pool of its own the scope leaves current_pool alone and sets no watches; the shared
  // list, if built, is still freed by the destructor.
  if (!own_) return;
  current_pool = own_;
  scope_pools.push_back(own_);
  // Either pool can be destroyed by others while the scope lives. These callbacks clear the
  // matching pointers, so the destructor does not touch a pool that is gone.
  ownWatch_ = set_cleanup(own_, ownGone, this);
  previousWatch_ = previous_ ? set_cleanup(previous_, previousGone, this) : nullptr;
}

// The scope's pool went with a pool above it: so did, in the usual case, the loaded
// tree whose shared files the list names.
void LLCfgPoolScope::ownGone(void* scope) {
  auto* s = static_cast<LLCfgPoolScope*>(scope);
  forget_scope_pool(s->own_);
  s->own_ = nullptr;
  s->ownWatch_ = nullptr;
  // The global is cleared only while it still names this scope's list, as an inner scope may have
  // put its own there. The list itself is left for the destructor to free.
  if (cml_shared_list == s->shared_) cml_shared_list = nullptr;
}

void LLCfgPoolScope::previousGone(void* scope) {
  auto* s = static_cast<LLCfgPoolScope*>(scope);
  s->previous_ = nullptr;
  s->previousWatch_ = nullptr;
}

LLCfgPoolScope::~LLCfgPoolScope() {
  // The pool this scope holds, whichever pool is current now; then the one before. When
  // those went already, whoever destroyed them chose the current pool.
  if (own_) {
    // The watch is removed before the pool is destroyed, so ownGone does not run for a scope that
    // is already taking itself down.
    if (ownWatch_) del_cleanup(ownWatch_);
    forget_scope_pool(own_);
    pool_destroy(own_);
  }
  if (previous_) {
    if (previousWatch_) del_cleanup(previousWatch_);
    current_pool = previous_;
  }
  // The global lets go of the list before it is freed. A scope built without a list has null here,
  // so the list of an enclosing scope stays in use.
  if (cml_shared_list == shared_) cml_shared_list = nullptr;
  free_shared_list(&shared_);
}
