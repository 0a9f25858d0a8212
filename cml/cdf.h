// Schema records: the tree of configuration definition records that gives every
// section, item and element of the language its meaning.
#pragma once

#include <cstddef>
#include <cstdint>

enum cdf_node_type : unsigned {
  cdf_none = 0,  // prototype and enumeration roots
  cdf_enum = 1,  // enumeration type (depth 1) or member (depth 2)
  cdf_sect = 2,
  cdf_item = 3,
  cdf_elem = 4,
  cdf_case = 5,  // constraint
  cdf_dref = 6,  // dependency reference
};

// Record flags.
enum : unsigned {
  CDF_LIST = 0x0001,
  CDF_SET = 0x0002,
  CDF_HASDEF = 0x0004,
  CDF_KEYWORD = 0x0008,
  CDF_METHOD = 0x0010,
  CDF_SELECT = 0x0020,
  CDF_REPEAT = 0x0100,
  CDF_PROTO = 0x0200,
  CDF_EXCLUDED = 0x0400,
  CDF_BODY = 0x0800,
  CDF_HEADER = 0x1000,
  CDF_SECRET = 0x2000,  // an element whose value traces and dumps never show
};

// Denied address forms.
enum : unsigned { DENYAF_NAME = 0x1, DENYAF_IPV4 = 0x2, DENYAF_IPV6 = 0x4 };

struct cdf_enum_value {
  const char* name;  // null ends the table
  int32_t number;
};

struct cdf_enum_desc {
  const char* name;
  uint8_t width;       // 1, 2, 3, 4 as the value types uint8 .. uint32
  uint8_t names_only;  // 1: numbers may not stand for members
  int32_t highest;
  const cdf_enum_value* values;
};

// Dependency list entry; the list ends with an entry whose name is null.
struct cdf_dep {
  const char* name;
  int kind;  // 0 direct, 1 deep, 2 added by DEPENDENCY ADD
  int spare;
  cdf_dep* next;
};

typedef void (*cdf_init_fn)(void* parent_data, void* data);
typedef int (*cdf_reader_fn)(void* data);

struct cdf_node {
  cdf_node_type type;
  int depth;
  int argno;
  unsigned flags;
  int vtype;
  unsigned denyaf;
  const char* keyword;
  const char* cid;
  const char* cname;
  const char* group;
  const char* descr;
  const char* cond;
  const char* check;
  cdf_dep* deplist;
  uint64_t defval[6];
  const char* deftext;
  const char* tname;  // the type as written in the schema
  cdf_node* next;
  cdf_node* son;
  int count;
  cdf_node* parent;
  cdf_node* proto;
  cdf_node* link;
  int32_t branch;
  const cdf_enum_desc* enumdesc;
  size_t size;
  cdf_init_fn init;
  cdf_reader_fn reader;
  void* reserved;
};

// The three roots as installed by init_cml (copies of the static roots).
extern cdf_node cdf_cml_root;
extern cdf_node cdf_proto_root;
extern cdf_node cdf_enum_root;

// Hands the static schema tables to the engine; init_cml installs them.
void set_cdf_roots(cdf_node* cml, cdf_node* proto, cdf_node* enums);
void install_cdf_roots();

cdf_node* find_cdf(cdf_node* rec, const char* path);
// While a file loads the schema stays as it is: the sons of records are then found by
// keyword through a table instead of one by one. Turning it on or off drops the table.
void cdf_keyword_index(bool on);
// The first son of rec whose keyword is word (any case), or null; *more is false when no
// later son can have that keyword.
cdf_node* cdf_son_by_keyword(const cdf_node* rec, const char* word, bool* more);
// The lower case of an ASCII letter, as the case-insensitive comparisons take it; any
// other byte unchanged.
inline int ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? c + 32 : (unsigned char)c; }
// Equal but for the case of ASCII letters, as those comparisons take it, without a call.
inline bool ascii_equal_nocase(const char* a, const char* b) {
  for (; *a; ++a, ++b)
    if (*a != *b && ascii_lower(*a) != ascii_lower(*b)) return false;
  return !*b;
}
int cdf_derives_from(const cdf_node* rec, const char* keyword);
long enum_value(const cdf_node* enumtype, const char* word);
const char* enum_value_name(const void* s, long number);
cdf_node* find_repeatable(const char* name, cdf_node* rec);
cdf_node* find_proto(cdf_node* root, const char* name);
cdf_node* new_cdf_node(cdf_node* parent, cdf_node_type kind, const char* keyword, unsigned flags);
cdf_node* new_cdf_arg(cdf_node* item, const char* keyword, const char* type, unsigned flags);
void add_header_items();
// Whether the record is excluded only as an item of a proxy's phase 1 ACL, which the
// general ACLs fill: an edit may not write it there, while the flat text holds it.
bool cdf_phase1_mark(const cdf_node* rec);
void propagate_denyaf(cdf_node* rec, unsigned forms);
int makenodebyproto(cdf_node* target, cdf_node* proto, int keep);
void build_depend_list(cdf_node* sect);
void dump_cdf(const cdf_node* rec, int tolog);
int format_cdf_type(char* buf, int size, unsigned kind);
const char* cdf_type2str(unsigned kind);
