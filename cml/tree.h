// The configuration tree: nodes, the one global tree state, navigation, lookups,
// variables and paths, value checks and name checks.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <cstdint>
#include <cstdio>

#include "cml/cdf.h"
#include "cml/lexer.h"
#include "runtime/pool.h"
#include "runtime/region.h"

enum cml_node_type : unsigned {
  cml_none = 0,
  cml_sect = 1,
  cml_item = 2,
  cml_elem = 3,
  cml_fors = 4,
  cml_swis = 5,
  cml_case = 6,
  cml_vapp = 7,
  cml_vars = 8,
  cml_vari = 9,
  cml_incl = 10,
  cml_comm = 11,
};

// Node flags.
struct cml_node;

enum : unsigned {
  CML_HIDDEN = 0x001,
  CML_ERRONEOUS = 0x002,
  CML_REUSED = 0x004,
  CML_COMPLETION = 0x008,
  CML_PARAM = 0x010,
  CML_MASKED = 0x040,
  CML_EXCLUDING = 0x080,
};

// Name classes of check_name (also the content of a section).
enum { NAME_STAR = 1, NAME_WORD = 2, NAME_QUOTED = 11, NAME_VAR = 14, NAME_BAD = -2 };

// Flags of a path lookup.
// PATH_ORDERED: what stands behind the limit or behind a node that encloses it is not
// there yet, as for the reader of the text.
enum : unsigned { PATH_NO_LIMIT = 0x1, PATH_HIDDEN = 0x2, PATH_EXTENDED = 0x4, PATH_ORDERED = 0x8 };

// A pointer held in 32 bits (see region_ref): a loaded file holds about one node per ten
// bytes of text, and the narrow links keep a node at 28 bytes. It reads and assigns as a
// plain pointer.
template <class T>
struct cml_ptr {
  uint32_t ref;
  cml_ptr() = default;
  explicit cml_ptr(T* p) : ref(region_ref(p)) {}
  cml_ptr(std::nullptr_t) : ref(0) {}
  cml_ptr& operator=(T* p) {
    ref = region_ref(p);
    return *this;
  }
  cml_ptr& operator=(std::nullptr_t) {
    ref = 0;
    return *this;
  }
  T* get() const { return static_cast<T*>(region_ptr(ref)); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return ref != 0; }
};
static_assert(sizeof(void*) == 8 || sizeof(void*) == 4, "pointers of 32 or 64 bits");
typedef cml_ptr<cml_node> cml_link;
// A node's text in std::string expressions, as its plain pointer would be.
inline std::string operator+(const std::string& a, const cml_ptr<char>& b) { return a + b.get(); }
inline std::string operator+(const cml_ptr<char>& a, const std::string& b) { return a.get() + b; }
inline bool operator==(const cml_ptr<char>& a, const std::string& b) { return a.get() == b; }
// Messages get the plain pointer; other formatting functions need .get() or a cast.
template <class T>
inline T* log_arg(cml_ptr<T> p) {
  return p.get();
}

struct cml_node {
  cml_ptr<char> string;
  cml_link next;
  cml_link son;
  cml_link parent;
  cml_ptr<cdf_node> cdf;
  unsigned short type : 4;    // a cml_node_type
  unsigned short flags : 12;  // CML_ and STMT_ bits, all below 0x1000
  short depth;                // at most CML_MAX_DEPTH
  int content;
};
static_assert(sizeof(cml_node) == 28, "a node of 28 bytes");
enum { CML_MAX_DEPTH = 32767 };

// The host's object of a node (a tree item of the program), kept beside the tree: a
// node's memory handed out again as a new node has none; a copy of a node has none.
void* cml_host_item(const cml_node* node);
void cml_set_host_item(const cml_node* node, void* item);
// Room for this many more host objects, made at once: the table grows once.
void cml_reserve_host_items(size_t count);
// The bytes that cml_reserve_host_items(count) allocates; 0 when the table has the room.
size_t cml_reserve_host_items_bytes(size_t count);
// A new node's memory loses the host object that an earlier node there had.
void cml_forget_host_item(const cml_node* node);

enum { RCS_PART_SIZE = 260, HEADER_TEXT_SIZE = 260 };

struct cml_state {
  cml_node* cur;
  cml_node* pos;
  cml_node cb;
  int loading;
  int unverified;
  int modified;
  int has_id;
  char rcs_file[RCS_PART_SIZE];
  char rcs_rev[RCS_PART_SIZE];
  char rcs_date[RCS_PART_SIZE];
  char rcs_time[RCS_PART_SIZE];
  char rcs_author[RCS_PART_SIZE];
  char rcs_id_text[HEADER_TEXT_SIZE];
  char version[HEADER_TEXT_SIZE];
  char cfgpath[HEADER_TEXT_SIZE];
  char origin_time[HEADER_TEXT_SIZE];
  char origin_host[HEADER_TEXT_SIZE];
};

struct cml_undelete {
  cml_node* node;
  cml_undelete* next;
};

// Link of a reference chain, built on the stack while values are dereferenced.
struct cml_chain {
  const cml_node* node;
  const cml_chain* next;
};

typedef int (*cml_access_fn)(const char* path, int mode);

extern cml_state cml;
extern cml_node cml_tree;
extern char cml_cfgpath[HEADER_TEXT_SIZE];

// Whether a resolved (real) path lies in the directory or is it: files named by a
// configuration are read only below its own directory or the configuration root.
bool cml_path_below(const char* real, const char* dir);
extern cml_undelete* cml_undelete_stack;
extern recycle_list cml_undelete_items;
extern cfg_fopen_fn cml_fopen_cb;
extern cml_access_fn cml_access_cb;

void set_cml_callbacks(cfg_fopen_fn fopen_cb, cml_access_fn access_cb);
// The directory a host that opens the files itself reads the main file from, when it
// names that file at its own root: an absolute name in the configuration names a real
// file there is no mapping for. Empty or null: the host names real places.
void set_cml_host_dir(const char* dir);
// The configuration root a saved file names: the configuration directory, except where a
// host with a local directory reads from its own root "/", which no appliance has.
const char* cml_saved_cfgpath();
int init_cml(cfg_fopen_fn fopen_cb, cml_access_fn access_cb);
int reset_cml();
// The loaded tree with its pool and undo stack put aside, and an empty tree in its place
// for a text to be read into (the saver reads what it wrote); taking it back drops the
// tree read meanwhile. Null when there is no memory for it.
struct cml_tree_aside;
cml_tree_aside* cml_put_tree_aside();
void cml_take_tree_back(cml_tree_aside* aside);
void create_cml_node(cml_node* node, unsigned kind, cdf_node* cdf, unsigned flags, int content,
                     const char* text);
cml_node* append_cml_node(unsigned kind, cdf_node* cdf, unsigned flags, int content, const char* text);
cml_node* insert_cml_node(unsigned kind, cdf_node* cdf, unsigned flags, int content, const char* text);
cml_node* delete_cml_node(cml_node* node);
// While a file loads, the sections below each parent are kept by name and by schema
// record, so that a new section is not compared with all its siblings. Turning it on or
// off drops what was kept; a deletion drops it too.
void cml_section_index(bool on);
// The sections of parent that may have that name (compared without regard to case: the
// caller compares the names), or with that record (one that cannot repeat) when name is
// null, in no particular order; null when no index is kept. The list lasts until the
// next call.
const std::vector<cml_node*>* cml_indexed_sections(cml_node* parent, const cdf_node* rec, const char* name);
cml_node* clone_cml_node(const cml_node* node, int depth, unsigned flags);
int set_cur_pos(cml_node* node, int mode);
void descend(cml_node* node);
void ascend(int levels);
cml_link* body_head(cml_node* node);
// Whether son stands ahead of node's body: a loop's control variable, "_run_" and "_all_",
// a section variable's value.
bool cml_fixed_son(const cml_node* node, const cml_node* son);
// Whether a node linked in front of follow, a son of node, would part node's fixed sons;
// the loop's list ends with them, so nothing may stand between them.
bool cml_parts_fixed_sons(const cml_node* node, const cml_node* follow);
cml_link* find_node(cml_node* root, const cml_node* node);
cml_node* scan_node(cml_node* parent, unsigned kind, int content, const char* name, const cdf_node* cdf);
cml_node* get_item(cml_node* parent, const char* keyword);
cml_node* get_elem(cml_node* parent, const char* keyword);
bool is_hidden_path(const cml_node* node);
cdf_node* find_context_path(const char* path);
const char* get_node_id(const cml_node* node);
// While one lives the tree does not change: node ids may build on the last one asked for.
struct cml_ids_hold {
  cml_ids_hold();
  ~cml_ids_hold();
  cml_ids_hold(const cml_ids_hold&) = delete;
  cml_ids_hold& operator=(const cml_ids_hold&) = delete;
};
// While one lives a sibling chain is cut short for a moment: ids are counted afresh, not
// taken from those a hold kept.
struct cml_ids_cut {
  cml_ids_cut();
  ~cml_ids_cut();
  cml_ids_cut(const cml_ids_cut&) = delete;
  cml_ids_cut& operator=(const cml_ids_cut&) = delete;
};
// The keyword of the node's record, "" without one; whether it is that keyword (any case).
const char* cml_node_keyword(const cml_node* node);
bool cml_has_keyword(const cml_node* node, const char* keyword);
// A "$" or "^" reference.
inline bool cml_is_ref(const cml_node* e) { return e->content == ATOM_DOLLAR || e->content == ATOM_CARET; }
const char* cml_node_type2str(unsigned kind);
char* get_rcs_id(int rcs_form);
int parse_rcs_id(const char* text);
void log_cml_header();
// "%[]F" printer of a node: kind(keyword)/depth:content(text).
int print_cml_node_ref(char* dst, int room, const void* node);
// The string of a node as traces and dumps show it: a secret element's value masked.
const char* cml_shown_string(const cml_node* n);

// Variables and paths.
cml_node* scan_var(cml_node* parent, const char* name, const cml_node* limit);
cml_node* find_var(cml_node* start, const cml_node* limit, const char* name, unsigned kind,
                   unsigned flags, int quiet);
int get_cml_path(cml_node** out, cml_node** outparent, cml_node* start, const cml_node* limit,
                 const char* path, unsigned flags, int quiet);
int check_sect_var_context(cml_node* node, const cml_node* limit, const char* name);

// Value checks and references.
int check_value(cml_node* context, cml_node* value, const cdf_node* rec, uint64_t* number, int part,
                const cml_chain* chain);
cml_node* deref_elem(cml_node* node, const cml_chain* chain);
cml_node* get_param_value(cml_node* var, char* buffer);
cml_node* convert2host(cml_node* var, char* buffer, int size);
cml_node* convert2net(cml_node* var, char* buffer, int size);
extern cdf_node cml_string_expression;

// Values in messages.
const char* format_value(const cml_node* node);
void report_incorrect_value(const cml_node* node);

// Plain text of a value: 0, -1, or 1 for a parameter without value.
int get_str_value(pool* p, char** text, cml_node* context, cml_node* value);
// Chooses the case of a switch: 0 (case null when none applies) or -1.
int get_label(cml_node** chosen, char** value, cml_node* sw);

// Names and node validity.
// The longest word name, its "$" or "*" aside: what the lexer reads as one word.
constexpr unsigned cml_word_name_max = 63;
int check_name(const char* name, int type, int kind);
// 0 for a plain word, else -1 with a coded message unless quiet.
int check_word_name(const char* name, int quiet);
int check_node_validity(cml_node* context, cml_node* follow, cml_node* existing, unsigned kind,
                        cdf_node* cdf, unsigned flags, int nameclass, const char* newname, int quiet);
