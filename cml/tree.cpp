// The configuration tree: state, start-up, node creation and linking, navigation,
// lookups of children, node identifiers and the configuration identification.
#include "cml/tree.h"

#include "cml/c3h.h"
#include "cml/lexer.h"
#include "cml/node_table.h"
#include "cml/printer.h"
#include "cml/reader.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "runtime/args.h"
#include "runtime/log.h"
#include "runtime/util.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

cml_state cml;
cml_node cml_tree;
char cml_cfgpath[HEADER_TEXT_SIZE];
cml_undelete* cml_undelete_stack;
recycle_list cml_undelete_items;
cfg_fopen_fn cml_fopen_cb;
cml_access_fn cml_access_cb;

namespace {

pool* loaded_pool;

const char* const node_kind_names[] = {"cml_none", "cml_sect", "cml_item", "cml_elem",
                                       "cml_fors", "cml_swis", "cml_case", "cml_vapp",
                                       "cml_vars", "cml_vari", "cml_incl", "cml_comm"};

int default_access(const char* path, int mode) {
  if (access(path, mode) == 0) return 0;
  log_errno("VELK-100-E", "eaccess", __FILE_NAME__, __LINE__);
  return -1;
}

char node_id[80];

cml_node* new_node(bool zero) {
  void* m = zero ? pool_calloc_packed(current_pool, sizeof(cml_node), alignof(cml_node))
                 : pool_malloc_packed(current_pool, sizeof(cml_node), alignof(cml_node));
  cml_node* node = static_cast<cml_node*>(m);
  cml_forget_host_item(node);
  return node;
}

void assert_cur() {
  if (!cml.cur)
    ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "cml.cur");
}

}  // namespace

void set_cml_callbacks(cfg_fopen_fn fopen_cb, cml_access_fn access_cb) {
  cml_fopen_cb = fopen_cb ? fopen_cb : zev_fopen;
  cml_access_cb = access_cb ? access_cb : default_access;
  c3h_prompt_reset();
}

int init_cml(cfg_fopen_fn fopen_cb, cml_access_fn access_cb) {
  require_reader("init_cml");
  if (set_velkor_root() < 0 || check_filename(velkor_root, -1, 0) < 0) return -1;
  install_cdf_roots();
  cdf_cml_root.keyword = "root";
  cdf_cml_root.cid = "root";
  dump_cdf(&cdf_cml_root, 1);
  dump_cdf(&cdf_proto_root, 1);
  add_header_items();
  memset(&cml_tree, 0, sizeof cml_tree);
  cml_tree.type = cml_sect;
  cml_tree.cdf = &cdf_cml_root;
  recycle_init(&cml_undelete_items, "undelete queue items", current_pool, sizeof(cml_undelete));
  cml_undelete_stack = nullptr;
  set_cml_callbacks(fopen_cb, access_cb);
  init_printer();
  pool* root = pool_new(current_pool, "root CML pool", -1, -1, -1, nullptr);
  if (!root) return -1;
  current_pool = root;
  loaded_pool = pool_new(root, "loaded config", -1, -1, -1, nullptr);
  if (!loaded_pool) return -1;
  current_pool = loaded_pool;
  return reset_cml();
}

int reset_cml() {
  int rc = 0;
  memset(&cml, 0, sizeof cml);
  const char* path = mergename(velkor_root, nullptr, nullptr, "/conf/");
  if (path)
    zev_strlcpy(cml_cfgpath, path, sizeof cml_cfgpath);
  else
    rc = -1;
  while (cml_undelete_stack) {
    cml_undelete* u = cml_undelete_stack;
    cml_undelete_stack = u->next;
    recycle_free(&cml_undelete_items, u);
  }
  // The lexer's closed inputs of the last load lived in the pool destroyed here.
  cfg_parser.closed = nullptr;
  // The loaded pool goes, whichever pool is current; the pool current before comes back
  // unless it was the loaded pool or lay below it.
  pool* previous = current_pool;
  pool* parent = loaded_pool ? loaded_pool->parent : current_pool;
  bool inside = false;
  for (pool* p = previous; p && loaded_pool && !inside; p = p->parent) inside = p == loaded_pool;
  if (loaded_pool) pool_destroy(loaded_pool);
  cml_tree.son = nullptr;
  cml.cur = &cml_tree;
  cml.pos = nullptr;
  cml.cb.type = cml_none;
  loaded_pool = pool_new(parent, "loaded config", -1, -1, -1, nullptr);
  if (!loaded_pool) return -1;
  current_pool = inside || !previous ? loaded_pool : previous;
  return rc;
}

struct cml_tree_aside {
  cml_state state;
  cml_node tree;
  pool* loaded;
  pool* current;
  pool* scratch;  // holds the tree read while this one is aside
  cml_undelete* undelete;
  char cfgpath[HEADER_TEXT_SIZE];
};

cml_tree_aside* cml_put_tree_aside() {
  auto* a = new (std::nothrow) cml_tree_aside;
  if (!a) return nullptr;
  // Two pools, so that a load, which keeps its input in the pool above the loaded one,
  // leaves nothing behind when the scratch pool goes.
  a->scratch = pool_new(loaded_pool ? loaded_pool->parent : current_pool, "read back", -1, -1, -1, nullptr);
  pool* inner = a->scratch ? pool_new(a->scratch, "read back config", -1, -1, -1, nullptr) : nullptr;
  if (!inner) {
    if (a->scratch) pool_destroy(a->scratch);
    delete a;
    return nullptr;
  }
  a->state = cml;
  a->tree = cml_tree;
  a->loaded = loaded_pool;
  a->current = current_pool;
  a->undelete = cml_undelete_stack;
  memcpy(a->cfgpath, cml_cfgpath, sizeof a->cfgpath);
  // A load resets the undo stack and drops the loaded pool: neither may be this tree's.
  cml_undelete_stack = nullptr;
  loaded_pool = inner;
  current_pool = inner;
  cml_tree.son = nullptr;
  cml.cur = &cml_tree;
  cml.pos = nullptr;
  return a;
}

void cml_take_tree_back(cml_tree_aside* a) {
  while (cml_undelete_stack) {
    cml_undelete* u = cml_undelete_stack;
    cml_undelete_stack = u->next;
    recycle_free(&cml_undelete_items, u);
  }
  pool_destroy(a->scratch);
  cml = a->state;
  cml_tree = a->tree;
  loaded_pool = a->loaded;
  current_pool = a->current;
  cml_undelete_stack = a->undelete;
  memcpy(cml_cfgpath, a->cfgpath, sizeof cml_cfgpath);
  delete a;
}

namespace {

// The node's fields written in their order, the bit fields last: a new node's memory is
// mostly a page nobody touched yet, and a first access that reads (as setting a bit field
// does) costs a second fault on it.
void fill_node(cml_node* node, cml_link next, unsigned kind, cdf_node* cdf, unsigned flags, int content,
               const char* text) {
  assert_cur();
  // Deeper than a node's depth holds: the text is refused, the process goes on. Said
  // once where a branch first goes too deep; the nodes below keep the deepest depth.
  if (cml.cur->depth >= CML_MAX_DEPTH) {
    if (!cml.cur->parent || cml.cur->parent->depth < CML_MAX_DEPTH)
      logmsg(0, "CMLT-571-E Nesting deeper than %d levels", (int)CML_MAX_DEPTH);
    ++cfg_errors;
  }
  node->string = text ? pool_strdup(current_pool, text) : nullptr;
  node->next = next;
  node->son = nullptr;
  node->parent = cml.cur;
  node->cdf = cdf;
  node->depth = (short)(cml.cur->depth < CML_MAX_DEPTH ? cml.cur->depth + 1 : CML_MAX_DEPTH);
  node->content = content;
  node->type = kind;
  node->flags = flags;
  cml.cur = node;
  cml.pos = nullptr;
  cml.modified = 1;
  cml.unverified = 1;
}

}  // namespace

void create_cml_node(cml_node* node, unsigned kind, cdf_node* cdf, unsigned flags, int content,
                     const char* text) {
  assert_cur();
  if (!node) {
    fill_node(new_node(true), nullptr, kind, cdf, flags, content, text);
    return;
  }
  fill_node(node, node->next, kind, cdf, flags, content, text);
}

namespace {

// One open-addressing table over all parents: an entry is a parent, a key and a section
// (a hash of its lower-case name, or of its record for a record that cannot repeat); a
// parent whose sections were entered has an entry without section. Keys may collide: the
// callers compare what they find. Large files have tens of thousands of sections.
struct index_entry {
  uint32_t parent;  // 0: empty
  uint32_t key;
  uint32_t node;    // 0: the parent's sections are entered
};
bool indexing;
// The tables are mapped by themselves: the smaller ones a growing index leaves behind go
// back to the system instead of staying in the heap, where a load's peak would count them.
template <class T>
struct mapped_allocator {
  using value_type = T;
  mapped_allocator() = default;
  template <class U>
  mapped_allocator(const mapped_allocator<U>&) {}
  T* allocate(size_t n) {
    void* m = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(m);
  }
  void deallocate(T* p, size_t n) { munmap(p, n * sizeof(T)); }
  bool operator==(const mapped_allocator&) const { return true; }
};
using index_table = std::vector<index_entry, mapped_allocator<index_entry>>;
index_table index_slots;
size_t index_used;
// Changes with every entry and every clearing: what was looked up before may differ now.
size_t index_round = 1;

uint32_t name_key(const char* s) {
  uint32_t h = 2166136261u;
  for (; *s; ++s) {
    unsigned char c = (unsigned char)*s;
    if (c >= 'A' && c <= 'Z') c = (unsigned char)(c + 32);
    h = (h ^ c) * 16777619u;
  }
  return h & 0x7fffffffu;
}

uint32_t record_key(const cdf_node* rec) { return region_ref(rec) * 2654435761u | 0x80000000u; }

size_t slot_of(uint32_t parent, uint32_t key) {
  uint64_t h = ((uint64_t)parent << 32 | key) * 0x9e3779b97f4a7c15ull;
  return (size_t)(h >> 32) & (index_slots.size() - 1);
}

void put_entry(index_entry e) {
  size_t i = slot_of(e.parent, e.key);
  while (index_slots[i].parent) i = (i + 1) & (index_slots.size() - 1);
  index_slots[i] = e;
}

void add_entry(uint32_t parent, uint32_t key, uint32_t node) {
  if ((index_used + 1) * 4 > index_slots.size() * 3) {
    index_table old;
    old.swap(index_slots);
    index_slots.assign(old.empty() ? 1024 : old.size() * 2, index_entry{});
    for (const index_entry& e : old)
      if (e.parent) put_entry(e);
  }
  put_entry(index_entry{parent, key, node});
  ++index_used;
  ++index_round;
}

void index_section(uint32_t parent, cml_node* s) {
  if (s->type != cml_sect) return;
  uint32_t node = region_ref(s);
  if (s->string) add_entry(parent, name_key(s->string), node);
  if (s->cdf && !(s->cdf->flags & CDF_REPEAT)) add_entry(parent, record_key(s->cdf), node);
}

bool entered(uint32_t parent) {
  if (index_slots.empty()) return false;
  for (size_t i = slot_of(parent, 0);; i = (i + 1) & (index_slots.size() - 1)) {
    const index_entry& e = index_slots[i];
    if (!e.parent) return false;
    if (e.parent == parent && !e.key && !e.node) return true;
  }
}

void clear_index() {
  index_slots.clear();
  index_slots.shrink_to_fit();
  index_used = 0;
  ++index_round;
}

void note_inserted(cml_node* parent, cml_node* node) {
  if (!indexing || node->type != cml_sect) return;
  uint32_t p = region_ref(parent);
  if (entered(p)) index_section(p, node);
}

}  // namespace

void cml_section_index(bool on) {
  indexing = on;
  clear_index();
}

const std::vector<cml_node*>* cml_indexed_sections(cml_node* parent, const cdf_node* rec, const char* name) {
  if (!indexing) return nullptr;
  uint32_t p = region_ref(parent);
  if (!entered(p)) {
    add_entry(p, 0, 0);
    for (cml_node* s = parent->son; s; s = s->next) index_section(p, s);
  }
  static std::vector<cml_node*> found;
  uint32_t key = name ? name_key(name) : record_key(rec);
  // A new section is looked up twice, for its equal and for its name: the second time the
  // list is the same, unless the index changed since.
  static uint32_t found_parent, found_key;
  static size_t found_round;
  if (found_round == index_round && found_parent == p && found_key == key) return &found;
  found_round = index_round;
  found_parent = p;
  found_key = key;
  found.clear();
  for (size_t i = slot_of(p, key);; i = (i + 1) & (index_slots.size() - 1)) {
    const index_entry& e = index_slots[i];
    if (!e.parent) break;
    if (e.parent == p && e.key == key && e.node) found.push_back(static_cast<cml_node*>(region_ptr(e.node)));
  }
  return &found;
}

cml_node* append_cml_node(unsigned kind, cdf_node* cdf, unsigned flags, int content, const char* text) {
  assert_cur();
  cml_node* parent = cml.cur;
  cml_node* node = new_node(true);
  fill_node(node, nullptr, kind, cdf, flags, content, text);
  *find_node(parent, nullptr) = node;
  note_inserted(parent, node);
  return node;
}

cml_node* insert_cml_node(unsigned kind, cdf_node* cdf, unsigned flags, int content, const char* text) {
  assert_cur();
  cml_node* parent = cml.cur;
  cml_node* pos = cml.pos;
  cml_node* node = new_node(true);
  cml_link* link = pos ? &pos->next : body_head(parent);
  fill_node(node, *link, kind, cdf, flags, content, text);
  *link = node;
  note_inserted(parent, node);
  return node;
}

cml_node* delete_cml_node(cml_node* node) {
  logmsg(0, "CMLT-914-D %s(): Deleting node ---- %[]F", "delete_cml_node", print_cml_node_ref, node);
  if (indexing) clear_index();
  cml_node* parent = node->parent;
  cml_link* head = body_head(parent);
  if (*head == node) {
    *head = node->next;
    return nullptr;
  }
  cml_node* prev = parent->son;
  while (prev && prev->next != node) prev = prev->next;
  if (!prev) ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "prev");
  prev->next = node->next;
  return prev;
}

cml_node* clone_cml_node(const cml_node* node, int depth, unsigned flags) {
  if (depth > CML_MAX_DEPTH)
    ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "nesting below 32768 levels");
  cml_node* copy = new_node(false);
  *copy = *node;
  copy->next = nullptr;
  copy->depth = (short)depth;
  copy->flags |= flags;
  copy->string = node->string ? pool_strdup(current_pool, node->string) : nullptr;
  cml_link* link = &copy->son;
  for (const cml_node* s = node->son; s; s = s->next) {
    cml_node* c = clone_cml_node(s, depth + 1, flags);
    c->parent = copy;
    *link = c;
    link = &c->next;
  }
  *link = nullptr;
  return copy;
}

int set_cur_pos(cml_node* node, int mode) {
  if (!mode) {
    if (!node->parent) return -1;
    cml.cur = node->parent;
    cml.pos = node;
    return 0;
  }
  if (node->type == cml_none || node->type == cml_comm) return -1;
  cml.cur = node;
  cml.pos = nullptr;
  return 0;
}

void descend(cml_node* node) {
  logmsg(0, "CMLT-907-D %s(): Descending to node %[]F", "descend", print_cml_node_ref, node);
  cml.cur = node;
  cml_node* last = nullptr;
  for (cml_node* n = *body_head(node); n; n = n->next) last = n;
  cml.pos = last;
}

void ascend(int levels) {
  logmsg(0, "CMLT-908-T %s(): Ascending %d level(s) up", "ascend", levels);
  for (int i = 0; i < levels - 1; ++i) {
    assert_cur();
    cml.cur = cml.cur->parent;
  }
  assert_cur();
  cml.pos = cml.cur;
  cml.cur = cml.cur->parent;
  assert_cur();
  logmsg(0, "CMLT-909-T %s(): Ascended to %[]F", "ascend", print_cml_node_ref, cml.cur);
}

cml_link* body_head(cml_node* node) {
  cml_link* link = &node->son;
  int skip = node->type == cml_fors ? 3 : node->type == cml_vars ? 1 : 0;
  while (skip-- > 0 && *link) link = &(*link)->next;
  return link;
}

bool cml_fixed_son(const cml_node* node, const cml_node* son) {
  const cml_node* head = *body_head(const_cast<cml_node*>(node));
  for (const cml_node* s = node->son; s && s != head; s = s->next)
    if (s == son) return true;
  return false;
}

bool cml_parts_fixed_sons(const cml_node* node, const cml_node* follow) {
  return follow && follow != node->son && cml_fixed_son(node, follow);
}

cml_link* find_node(cml_node* root, const cml_node* node) {
  cml_link* link = &root->son;
  if (!node) {
    while (*link) link = &(*link)->next;
    return link;
  }
  for (; *link; link = &(*link)->next) {
    if (*link == node) return link;
    if (cml_link* inner = find_node(*link, node)) return inner;
  }
  return nullptr;
}

cml_node* scan_node(cml_node* parent, unsigned kind, int content, const char* name, const cdf_node* cdf) {
  for (cml_node* s = parent->son; s; s = s->next) {
    if ((s->flags & CML_HIDDEN) || s->type != kind) continue;
    if (content != -1 && s->content != content) continue;
    if (name && (!s->string || strcasecmp(s->string, name))) continue;
    if (cdf && s->cdf != cdf) continue;
    return s;
  }
  return nullptr;
}

const char* cml_node_keyword(const cml_node* n) { return n->cdf && n->cdf->keyword ? n->cdf->keyword : ""; }

bool cml_has_keyword(const cml_node* n, const char* keyword) {
  // Most keywords differ in the first letter already.
  return n->cdf && n->cdf->keyword && ascii_lower(n->cdf->keyword[0]) == ascii_lower(keyword[0]) &&
         !strcasecmp(n->cdf->keyword, keyword);
}

namespace {

cml_node* visible_son(cml_node* parent, unsigned kind, const char* keyword) {
  for (cml_node* s = parent->son; s; s = s->next)
    if (!(s->flags & CML_HIDDEN) && s->type == kind && cml_has_keyword(s, keyword)) return s;
  return nullptr;
}

}  // namespace

cml_node* get_item(cml_node* parent, const char* keyword) { return visible_son(parent, cml_item, keyword); }

cml_node* get_elem(cml_node* parent, const char* keyword) {
  cml_node* e = visible_son(parent, cml_elem, keyword);
  return e ? deref_elem(e, nullptr) : nullptr;
}

bool is_hidden_path(const cml_node* node) {
  for (; node; node = node->parent)
    if (node->flags & CML_HIDDEN) return true;
  return false;
}

cdf_node* find_context_path(const char* path) {
  cdf_node* own = cml.cur ? cml.cur->cdf : nullptr;
  if (!path || !*path) return own;
  cdf_node* rec = own ? find_cdf(own, path) : nullptr;
  if (!rec) rec = find_cdf(&cdf_proto_root, path);
  if (!rec) logmsg(0, "CMLT-579-E Path %[']s is invalid", path);
  return rec;
}

namespace {

// Where the tree holds still (an expansion), ids are asked for sibling after sibling: the
// siblings before the last node asked for need not be counted again for a later one of its
// kind.
struct sibling_count {
  const cml_node* node = nullptr;
  int count = 0;
  bool collide = false;
};
int ids_held;
sibling_count last_count;

// The siblings before the node of its kind, and whether one of them takes its id.
void count_siblings(const cml_node* node, const cml_node* first, bool repeat, int& count, bool& collide) {
  // Among named sections a collision depends on the name: such a count is never carried on.
  bool by_kind = node->type == cml_item || !repeat;
  const cml_node* from = first;
  count = 0;
  collide = false;
  const sibling_count& last = last_count;
  if (ids_held && by_kind && last.node && last.node != node && last.node->parent == node->parent &&
      last.node->type == node->type && last.node->cdf == node->cdf) {
    const cml_node* b = last.node;
    while (b && b != node) b = b->next;
    if (b) {
      from = last.node;
      count = last.count;
      collide = last.collide;
    }
  }
  for (const cml_node* b = from; b && b != node; b = b->next) {
    if (b->type != node->type || b->cdf != node->cdf) continue;
    ++count;
    if (b->flags & CML_HIDDEN) continue;
    if (by_kind)
      collide = true;
    else if (b->content == node->content && b->string && node->string && !strcasecmp(b->string, node->string))
      collide = true;
  }
  if (ids_held && by_kind) last_count = sibling_count{node, count, collide};
}

// Within a hold the ids of sections, once made, are kept: an expansion asks for many of
// them again (the ACLs are flattened twice and listed once), and a named one is compared
// with all before it. An item's id costs less to count than to keep. An entry is where the
// id stands in held_text, with its null byte.
int ids_cut;
node_round_table<unsigned> held_ids;
std::string held_text;

const char* find_held(const cml_node* node) {
  const unsigned* at = held_ids.find(node);
  return at ? held_text.data() + *at : nullptr;
}

void keep_held(const cml_node* node, const char* id, size_t length) {
  held_ids.add(node, (unsigned)held_text.size());
  held_text.append(id, length + 1);
}

// A section's or item's id from the count of siblings of its kind before it and whether
// one of them takes its id; numbered ids are written to node_id.
const char* sect_item_id(const cml_node* node, bool repeat, int count, bool collide) {
  const char* id = nullptr;
  bool plain = !(node->flags & CML_HIDDEN) && !collide;
  if (node->type == cml_sect) {
    plain = plain && node->content != ATOM_DOLLAR && node->content != ATOM_CARET;
    if (plain) id = repeat && node->string ? node->string : cml_node_keyword(node);
  } else if (plain && !repeat) {
    id = cml_node_keyword(node);
  }
  if (id) return id;
  // Written by hand: every element of a repeated item asks for its id.
  const char* keyword = cml_node_keyword(node);
  size_t length = keyword ? strlen(keyword) : sizeof node_id;
  char digits[16];
  int n = 0;
  for (unsigned v = (unsigned)(count + 1); v; v /= 10) digits[n++] = (char)('0' + v % 10);
  if (length + n + 3 <= sizeof node_id) {
    char* p = node_id;
    memcpy(p, keyword, length);
    p += length;
    *p++ = '[';
    while (n) *p++ = digits[--n];
    *p++ = ']';
    *p = 0;
  } else {
    zevsnprintf(node_id, sizeof node_id, "%s[%d]", keyword, count + 1);
  }
  return node_id;
}

// Held, the ids of all named sections of the node's kind below its parent at once: asked one
// by one, each would compare its name with those of all before it.
void hold_named(const cml_node* node) {
  struct seen_name {
    const cml_node* node;
    unsigned key;
  };
  static std::vector<seen_name> seen;
  seen.clear();
  int count = 0;
  for (const cml_node* b = node->parent->son; b; b = b->next) {
    if (b->type != node->type || b->cdf != node->cdf) continue;
    unsigned key = 0;
    bool collide = false;
    if (b->string) {
      // The key of the case the comparison ignores: equal names have equal keys.
      for (const char* c = b->string; *c; ++c) key = key * 31 + (unsigned)tolower((unsigned char)*c);
      for (const seen_name& e : seen)
        if (e.key == key && e.node->content == b->content && !strcasecmp(e.node->string, b->string)) {
          collide = true;
          break;
        }
    }
    const char* id = sect_item_id(b, true, count, collide);
    keep_held(b, id, strlen(id));
    ++count;
    if (b->string && !(b->flags & CML_HIDDEN)) seen.push_back(seen_name{b, key});
  }
}

}  // namespace

cml_ids_hold::cml_ids_hold() {
  if (ids_held++) return;
  last_count = sibling_count{};
  held_ids.next_round();
  held_text.clear();
}

cml_ids_hold::~cml_ids_hold() {
  if (!--ids_held) last_count = sibling_count{};
}

cml_ids_cut::cml_ids_cut() { ++ids_cut; }
cml_ids_cut::~cml_ids_cut() { --ids_cut; }

const char* get_node_id(const cml_node* node) {
  if (!node) return nullptr;
  // Held: the tree is still and a section's id stays what it was.
  bool keep = ids_held && !ids_cut && node->parent && node->type == cml_sect;
  if (keep) {
    const char* id = find_held(node);
    if (!id && node->type == cml_sect && node->cdf && (node->cdf->flags & CDF_REPEAT)) {
      hold_named(node);
      id = find_held(node);
    }
    if (id) {
      memcpy(node_id, id, strlen(id) + 1);
      logmsg(0, "CMLT-900-T %s(): Node identifier for %[]F is %[']s", "get_node_id", print_cml_node_ref, node,
             node_id);
      return node_id;
    }
  }
  const char* id = nullptr;
  const cml_node* first = node->parent ? node->parent->son : nullptr;
  if (node == &cml_tree || (!node->parent && node->type == cml_sect)) {
    id = "root";
  } else {
    switch (node->type) {
      case cml_sect:
      case cml_item: {
        bool repeat = node->cdf && (node->cdf->flags & CDF_REPEAT);
        int count = 0;
        bool collide = false;
        count_siblings(node, first, repeat, count, collide);
        id = sect_item_id(node, repeat, count, collide);
        break;
      }
      case cml_elem:
        if (node->cdf && node->parent &&
            (node->parent->type == cml_item || node->parent->type == cml_vapp))
          id = cml_node_keyword(node);
        break;
      case cml_fors:
      case cml_swis:
      case cml_case: {
        int count = 0;
        for (const cml_node* b = first; b && b != node; b = b->next)
          if (b->type == node->type) ++count;
        const char* what = node->type == cml_fors ? "for" : node->type == cml_swis ? "switch" : "case";
        zevsnprintf(node_id, sizeof node_id, "%s[%d]", what, count + 1);
        id = node_id;
        break;
      }
      case cml_vapp: {
        const char* s = node->string ? node->string : "";
        size_t n = strcspn(s, ".");
        int count = 0;
        for (const cml_node* b = first; b && b != node; b = b->next)
          if (b->type == cml_vapp && b->string && !strncmp(b->string, s, n) &&
              (b->string[n] == 0 || b->string[n] == '.'))
            ++count;
        zevsnprintf(node_id, sizeof node_id, "%.*s[%d]", (int)n, s, count + 1);
        id = node_id;
        break;
      }
      default: break;
    }
  }
  if (id && id != node_id) {
    size_t length = strnlen(id, sizeof node_id - 1);
    memcpy(node_id, id, length);
    node_id[length] = 0;
    id = node_id;
  }
  if (keep && id) keep_held(node, id, strlen(id));
  logmsg(0, "CMLT-900-T %s(): Node identifier for %[]F is %[']s", "get_node_id", print_cml_node_ref, node, id);
  return id;
}

const char* cml_node_type2str(unsigned kind) { return kind <= cml_comm ? node_kind_names[kind] : "unknown"; }

namespace {

// Keywords as written before RCS expanded them: the form a tree without identification
// saves (every part empty) and the bare keywords. RCS fills them in on check-in.
bool unexpanded_rcs_id(const char* text) {
  std::string bare;
  for (const char* p = text; *p; ++p)
    if (*p != ' ' && *p != '\t') bare += *p;
  return bare == "$RCSfile:$$Revision:$$Date:$$Author:$" || bare == "$RCSfile$$Revision$$Date$$Author$" ||
         bare == "$Id:$" || bare == "$Id$";
}

}  // namespace

int parse_rcs_id(const char* text) {
  ZEV_CHECK_NULL_IN("parse_rcs_id", text);
  if (unexpanded_rcs_id(text)) {
    char* dst[5] = {cml.rcs_file, cml.rcs_rev, cml.rcs_date, cml.rcs_time, cml.rcs_author};
    for (char* d : dst) d[0] = 0;
    cml.has_id = 0;
    logmsg(0, "CMLT-800-N Configuration identification: %s", text);
    return 0;
  }
  char part[5][RCS_PART_SIZE];
  int n = 0;
  // A word longer than a stored part would be split by the scan; refuse it instead.
  size_t word = 0, longest = 0;
  for (const char* p = text; *p; ++p) {
    word = *p == ' ' ? 0 : word + 1;
    if (word > longest) longest = word;
  }
  bool fits = longest < RCS_PART_SIZE;
  if (fits && text[0] == '$' && text[1] == 'I')
    n = sscanf(text, "%*cId: %259[^ ] %259[^ ] %259[^ ] %259[^ ] %259[^ ]", part[0], part[1], part[2],
               part[3], part[4]);
  else if (fits && text[0] == '$' && text[1] == 'R')
    n = sscanf(text,
               "%*cRCSfile: %259[^ ] $ %*cRevision: %259[^ ] $ %*cDate: %259[^ ] %259[^ ] $ "
               "%*cAuthor: %259[^ ] $",
               part[0], part[1], part[2], part[3], part[4]);
  if (n != 5) {
    logmsg(0, "CMLT-800-E Configuration identification: %s", text);
    return -1;
  }
  char* dst[5] = {cml.rcs_file, cml.rcs_rev, cml.rcs_date, cml.rcs_time, cml.rcs_author};
  for (int i = 0; i < 5; ++i) zev_strlcpy(dst[i], part[i], RCS_PART_SIZE);
  cml.has_id = 1;
  logmsg(0, "CMLT-800-N Configuration identification: %s", text);
  return 0;
}

char* get_rcs_id(int rcs_form) {
  char buf[6 * RCS_PART_SIZE + 64];
  if (rcs_form)
    zevsnprintf(buf, sizeof buf, "%cRCSfile: %s $ %cRevision: %s $ %cDate: %s %s $ %cAuthor: %s $", '$',
                cml.rcs_file, '$', cml.rcs_rev, '$', cml.rcs_date, cml.rcs_time, '$', cml.rcs_author);
  else if (!cml.has_id)
    zev_strlcpy(buf, "(unknown)", sizeof buf);
  else
    zevsnprintf(buf, sizeof buf, "%s %s %s %s %s", cml.rcs_file, cml.rcs_rev, cml.rcs_date, cml.rcs_time,
                cml.rcs_author);
  return pool_strdup(current_pool, buf);
}

void log_cml_header() {
  logmsg(0, "CMLT-800-N Configuration identification: %s", get_rcs_id(0));
  logmsg(0, "CMLT-801-N Configuration CDF version:    %s", cml.version);
  logmsg(0, "CMLT-802-N Configuration root path:      %s", cml.cfgpath);
  logmsg(0, "CMLT-803-N Configuration origin:         %s/%s", cml.origin_time, cml.origin_host);
}

const char* cml_shown_string(const cml_node* n) {
  if (!n->string) return "";
  return n->cdf && (n->cdf->flags & CDF_SECRET) ? "****" : n->string;
}

int print_cml_node_ref(char* dst, int room, const void* value) {
  const cml_node* n = static_cast<const cml_node*>(value);
  if (!n) return zevsnprintf(dst, room, "<NULL>");
  const char* type = cml_node_type2str(n->type);
  const char* keyword = cml_node_keyword(n);
  const char* shown = cml_shown_string(n);
  // Every trace of a node names it: put together here when it surely fits, as the
  // formatter would (a form that does not fit is the formatter's, with its warning).
  char depth[16], content[16];
  auto digits = [](char* buf, int v) {
    return static_cast<size_t>(std::to_chars(buf, buf + 16, v).ptr - buf);
  };
  if (type && keyword && shown && room > 0) {
    size_t lt = strlen(type), lk = strlen(keyword), ls = strlen(shown);
    size_t ld = digits(depth, n->depth), lc = digits(content, n->content);
    size_t total = lt + lk + ls + ld + lc + 6;
    if (total < static_cast<size_t>(room)) {
      char* o = dst;
      auto put = [&o](const char* p, size_t len) {
        memcpy(o, p, len);
        o += len;
      };
      put(type, lt);
      put("(", 1);
      put(keyword, lk);
      put(")/", 2);
      put(depth, ld);
      put(":", 1);
      put(content, lc);
      put("(", 1);
      put(shown, ls);
      put(")", 1);
      *o = 0;
      return static_cast<int>(total);
    }
  }
  return zevsnprintf(dst, room, "%s(%s)/%d:%d(%s)", type, keyword, n->depth, n->content, shown);
}

namespace {
// Every item of a large tree is entered here while the editor builds it.
node_table<void*> host_items;
}

void* cml_host_item(const cml_node* node) {
  void* const* item = host_items.find(node);
  return item ? *item : nullptr;
}

void cml_set_host_item(const cml_node* node, void* item) {
  if (item)
    host_items.set(node, item);
  else
    host_items.erase(node);
}

void cml_reserve_host_items(size_t count) {
  host_items.reserve(host_items.size() + count);
}

size_t cml_reserve_host_items_bytes(size_t count) {
  return host_items.reserve_bytes(host_items.size() + count);
}

void cml_forget_host_item(const cml_node* node) {
  host_items.erase(node);
}
