// The one way in for the GUI: start-up, loading, saving, verification, tree access and
// every editing operation (LLCfg), and the parser and lexer (LLCfgParser). Plain calls
// on the library's process-wide state; refusals are reported by the library's messages.
#pragma once

#include "cml/expand.h"
#include "cml/parser.h"
#include "cml/verify.h"

class LLCfg {
 public:
  typedef void (*MessageCallback)(const char* text, unsigned length);
  typedef FILE* (*FileOpenHook)(const char* path, const char* mode);
  typedef int (*AccessHook)(const char* path, int mode);

  void initLibrary(char** argv);
  void setMessageCallback(MessageCallback callback, int level);
  int init(FileOpenHook fileOpen, AccessHook access);

  int load(const char* fileName);
  // Every file the GUI saves the tree into is its owner's alone (SAVE_OWNER_ONLY), whatever
  // it replaces: the text holds the configuration's passwords and keys.
  int save(const char* fileName, unsigned flags, bool keepModified);
  // Why the last save with SAVE_READ_BACK wrote nothing; null when it was not refused.
  const cml_read_back_error* saveReadBackError();
  // The errno of the last save that failed at a system call (a full disk, a read-only
  // directory); 0 when it did not.
  int saveErrno();
  // A save with SAVE_KEEP_HEADER that leaves the modified flag alone: it only reads the
  // tree and the header and touches no pool, so it may run on a thread of its own while
  // nothing changes the tree. Its messages are that thread's.
  int saveCopy(const char* fileName, unsigned flags);
  int verifyAll();
  // verifyAll in steps (verify_run_begin and friends).
  void verifyBegin(verify_run* run);
  bool verifyStep(verify_run* run);
  int verifyEnd(verify_run* run);
  void verifyAbandon(verify_run* run);
  void* verifyNode(cml_node* node);
  void revalidate(cml_node* node);
  int exportNode(cml_node* node, const char* fileName);
  char* nodeText(cml_node* node);
  char* subtreeText(cml_node* node);
  // The node with its subtree as written, without expansion and without hidden nodes.
  char* visibleText(cml_node* node);
  char* stringValue(cml_node* node, cml_node* context);
  const char* nodeId(cml_node* node);
  int isRelevantFor(cml_node* node, cml_node* component);

  char* cfgPath();
  const char* headerCfgPath();
  cml_node* root();
  cml_node* current();
  cml_node* position();
  cml_node* clipboard();
  int setModified(int value);
  bool isModified();
  cml_node* firstChild(cml_node* node);
  cml_node* findChild(unsigned kind, int content, const char* name);
  cml_node* findChildByProto(unsigned kind, cdf_node* proto);
  cml_node* findPath(const char* path, unsigned flags);
  cml_node* findPathFrom(cml_node* node, const char* path, unsigned flags);
  int setPosition(cml_node* node, int mode);
  cml_node* deleteNode(cml_node* node);

  int testValue(int content, const char* text, int op, int content2, const char* text2, unsigned flags);
  cml_node* appendValue(cml_node* list, int op, int content, const char* text, int content2, const char* text2);
  int setValue(cml_node* node, int content, const char* text, int op, int content2, const char* text2, unsigned flags,
               bool skipTest);
  int clearValue(cml_node* node, int content, unsigned flags);
  cml_node* addList();
  int addItem(cdf_node* item);
  int addSection(cdf_node* section, int nameClass, const char* name);
  cml_node* addFor(const char* name);
  cml_node* addSwitch(const char* expression);
  cml_node* addCase(int nameClass, const char* label);
  int addSectVar(const char* name, const char* value, cdf_node* section);
  cml_node* addDataVar(const char* name);
  cml_node* addParam(const char* name);
  int addVarApp(const char* reference);
  int testVarApp(cml_node* node, const char* reference);
  int updateVarAppParams(cml_node* application);
  // Both refuse a text that is no one comment line the lexer reads (-1 or null).
  cml_node* addComment(const char* text);
  int changeComment(cml_node* node, const char* text);
  // Whether the text may stand as a comment beside the node (0), as changeComment tests it.
  int testComment(cml_node* node, const char* text);
  cml_node* addCommentGroup();
  void setComment(cml_node* group, const char* text);
  const char* freeSectionName(cdf_node* section, const char* wanted);
  const char* freeName(int kind);

  int testCopy(cml_node* node, bool cut);
  int copy(cml_node* node, bool cut, bool append);
  int testPaste(const char* newName);
  int paste(const char* newName, cml_node** first);
  int testHide();
  int hide();
  int testUnhide();
  cml_node* unhide();
  int testUndelete();
  cml_node* undelete();
  int undelete(int count, cml_node** restored);
  int testDelete(cml_node* node);
  int remove(cml_node* node, bool save);
  int testRename(cml_node* node, const char* newName);
  int rename(cml_node* node, const char* newName);

 private:
  const char* versionTag_ = nullptr;
  cml_node* root_ = nullptr;
};

class LLCfgParser {
 public:
  void saveState();
  void restoreState();
  void setState(int state);
  void setFlags(unsigned flags);
  void setContext(cdf_node* context);
  cdf_node* context();
  void setName(const char* text);
  const char* tokenText();
  int lastToken();
  int nextToken();
  int peekChar();
  int startString(const char* text);
  // 0 when the last atom may stand as a value (its value from the lexer in value);
  // else CMLR-550-E, counted, and -1.
  int checkToken(void** value);
  int parseText(const char* text);
  int parseCompletion(const char* text);

  void* listHolder = nullptr;  // the program's own
};

// Builds the shared-file list and opens the pool "GUI LLCfg" for one piece of GUI work;
// the destructor destroys that pool and makes the pool current before it current again
// (each only when still there). Work that expands no system (printing, values) can do
// without the list, which costs a walk of the whole tree.
class LLCfgPoolScope {
 public:
  explicit LLCfgPoolScope(bool sharedFiles = true);
  ~LLCfgPoolScope();
  LLCfgPoolScope(const LLCfgPoolScope&) = delete;
  LLCfgPoolScope& operator=(const LLCfgPoolScope&) = delete;

 private:
  static void ownGone(void* scope);
  static void previousGone(void* scope);

  pool* previous_;
  pool* own_;
  cml_node_item* shared_;
  // Loading inside the scope destroys the loaded pool, and with it this scope's pool
  // when it lies below: these tell the destructor what is left.
  pool_cleanup* ownWatch_ = nullptr;
  pool_cleanup* previousWatch_ = nullptr;
};

extern LLCfg llcfg;
extern LLCfgParser llcfgParser;
