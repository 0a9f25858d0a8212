// Schema records: lookups, run-time additions, prototype copies, dependency lists.
#include "cml/cdf.h"
#include "cml/cdfbuilt.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>
#include <strings.h>

#include "runtime/log.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

cdf_node cdf_cml_root;
cdf_node cdf_proto_root;
cdf_node cdf_enum_root;

namespace {

cdf_node* static_cml;
cdf_node* static_proto;
cdf_node* static_enum;
bool static_parented;
cdf_init_fn generic_init;
cdf_reader_fn generic_reader;

const char* const kind_names[] = {"cdf_none", "cdf_enum", "cdf_sect", "cdf_item",
                                  "cdf_elem", "cdf_case", "cdf_dref"};

char* heap_strdup(const char* s, size_t n) {
  char* p = static_cast<char*>(malloc(n + 1));
  if (!p) {
    logmsg(0, "CIBR-100-C %s(): Allocation of %lu bytes failed", "readcdf", (unsigned long)(n + 1));
    abort();
  }
  memcpy(p, s, n);
  p[n] = 0;
  return p;
}

char* make_cid(const char* keyword) {
  char* cid = heap_strdup(keyword, strlen(keyword));
  for (char* p = cid; *p; ++p)
    if (*p == '-') *p = '_';
  return cid;
}

// Written only where it differs: a record's page is then copied only when it must be.
void set_parents(cdf_node* rec) {
  for (cdf_node* c = rec->son; c; c = c->next) {
    if (c->parent != rec) c->parent = rec;
    set_parents(c);
  }
}

void install_root(cdf_node* dst, cdf_node* src, cdf_node_type kind, const char* keyword,
                  const char* cname, unsigned flags, bool parented) {
  if (src) {
    *dst = *src;
  } else {
    memset(dst, 0, sizeof *dst);
    dst->type = kind;
    dst->keyword = keyword;
    dst->cid = keyword;
    dst->cname = cname;
    dst->group = "";
    dst->flags = flags;
  }
  dst->parent = nullptr;
  if (!src || !parented) return set_parents(dst);
  for (cdf_node* c = dst->son; c; c = c->next)
    if (c->parent != dst) c->parent = dst;
}

bool is_path_end(char c) { return c == 0 || c == '.' || c == ' ' || c == '\t' || c == '\n'; }

unsigned merge_forms(unsigned own, unsigned given) {
  unsigned r = (own | given) & DENYAF_NAME;
  r |= (own & (DENYAF_IPV4 | DENYAF_IPV6)) ? (own & (DENYAF_IPV4 | DENYAF_IPV6))
                                           : (given & (DENYAF_IPV4 | DENYAF_IPV6));
  return r;
}

void forget_keywords();

void append_child(cdf_node* parent, cdf_node* rec) {
  forget_keywords();
  cdf_node** link = &parent->son;
  while (*link) link = &(*link)->next;
  *link = rec;
}

void append_acl(cdf_node* parent, cdf_node* acl) {
  cdf_node** link = &parent->link;
  while (*link) link = &(*link)->link;
  *link = acl;
}

// The records that exclude_acl_items marked and the schema itself did not exclude.
std::unordered_set<const cdf_node*>& phase1_marks() {
  static std::unordered_set<const cdf_node*> marks;
  return marks;
}

void mark_phase1(cdf_node* c) {
  if (!(c->flags & CDF_EXCLUDED)) phase1_marks().insert(c);
  c->flags |= CDF_EXCLUDED;
}

// Marks the phase 1 items of a proxy's first ACL as excluded.
void exclude_acl_items(cdf_node* proxy) {
  static const char* const names[] = {"from", "to", "time", "accept", "deny"};
  cdf_node* acl = proxy->link;
  if (!acl) return;
  for (cdf_node* c = acl->son; c; c = c->next) {
    if (c->type == cdf_item) {
      for (const char* n : names)
        if (c->keyword && !strcmp(c->keyword, n)) mark_phase1(c);
    } else if (c->type == cdf_sect && c->keyword && !strcmp(c->keyword, "time-period-set")) {
      mark_phase1(c);
    }
  }
}

void visit_proxies(cdf_node* rec) {
  for (cdf_node* c = rec->son; c; c = c->next) {
    if (c->type != cdf_sect) continue;
    if ((c->keyword && !strcmp(c->keyword, "proxy")) || cdf_derives_from(c, "proxy") == 0)
      exclude_acl_items(c);
    else
      visit_proxies(c);
  }
}

// Inserts a name in sorted position; true when it was new.
bool add_dep(cdf_dep** list, const char* name, int level, cdf_dep** entry) {
  cdf_dep** link = list;
  while ((*link)->name && strcmp((*link)->name, name) < 0) link = &(*link)->next;
  if ((*link)->name && !strcmp((*link)->name, name)) {
    *entry = *link;
    if (level > 0 && (*link)->kind == 0) {
      (*link)->kind = 1;
      logmsg(0, "CIBR-900-T %s(): Deep dependency found for %[']s", "build_depend_list_r", name);
    }
    return false;
  }
  cdf_dep* e = static_cast<cdf_dep*>(calloc(1, sizeof(cdf_dep)));
  if (!e) abort();
  e->name = name;
  e->kind = level > 0 ? 1 : 0;
  e->next = *link;
  *link = e;
  *entry = e;
  return true;
}

void depend_search(cdf_dep** list, cdf_node* rec, int level) {
  for (cdf_node* c = rec->son; c; c = c->next) {
    bool named = c->type == cdf_elem && c->vtype == TYPE_NAME && c->link;
    if (!(named || (c->type == cdf_dref && c->link))) {
      depend_search(list, c, level);
      continue;
    }
    cdf_node* target = c->link;
    cdf_dep* entry;
    bool fresh = add_dep(list, target->keyword, level, &entry);
    if (c->type == cdf_dref && c->defval[0] == 2 && level == 0) entry->kind = 2;
    if (fresh) {
      logmsg(0, "CIBR-900-T %s(): Recursive dependency search for %[']s started",
             "build_depend_list_r", target->keyword);
      depend_search(list, target, level + 1);
      logmsg(0, "CIBR-900-T %s(): Recursive dependency search for %[']s ended",
             "build_depend_list_r", target->keyword);
    }
  }
}

void dump_one(const cdf_node* r, int tolog) {
  char line[400];
  const char* id = r->cid ? r->cid : r->keyword;
  switch (r->type) {
    case cdf_enum:
      if (r->depth == 1) {
        zevsnprintf(line, sizeof line, "%p %3d %[010b]4 %-15s", (const void*)r, r->depth, r->flags, id);
        break;
      }
      [[fallthrough]];
    case cdf_sect:
    case cdf_item:
    case cdf_none:
      zevsnprintf(line, sizeof line, "%p %3d %[010b]4 %-15s F:%-15s P:%p", (const void*)r, r->depth,
                  r->flags, id, r->group, (const void*)r->proto);
      break;
    case cdf_elem:
      zevsnprintf(line, sizeof line, "%p %3d %[010b]4 %-15s T:%-15d L:%p", (const void*)r, r->depth,
                  r->flags, id, r->vtype, (const void*)r->link);
      break;
    case cdf_case:
      zevsnprintf(line, sizeof line, "%p %3d %[010b]4 %-15s   %s", (const void*)r, r->depth, r->flags,
                  "", r->descr);
      break;
    case cdf_dref:
      zevsnprintf(line, sizeof line, "%p %3d %[010b]4 %-15s   %-15s L:%p", (const void*)r, r->depth,
                  r->flags, r->link ? r->link->keyword : "", "=>", (const void*)r->link);
      break;
    default:
      zevsnprintf(line, sizeof line, "%p %3d %[010b]4 %-15s", (const void*)r, r->depth, r->flags, id);
      break;
  }
  if (tolog)
    logmsg(0, "CIBR-900-D %s", line);
  else
    printf("%s\n", line);
}

// While a file loads the schema does not change: the sons of a record are found by keyword
// in one open-addressing table, filled for a record at its first lookup. An entry is a
// record and the first son with a keyword, as ASCII lower case; a record whose sons were
// entered has an entry without son. Sons that share a keyword are rare: the first one is
// entered, with a mark that more follow. The table serves words and keywords of ASCII
// alone, where the locale's case folding is ASCII's (as strncasecmp compares them);
// anything else is looked up one by one.
//
// A keyword is taken as two words of its bytes in lower case, the first eight and the last
// eight (overlapping for fewer; for fewer than four, the first, middle and last byte): up
// to 16 bytes they hold all of it, so that two compare equal when the keywords do.
struct keyword_bytes {
  uint64_t head, tail;
  size_t n;
};

uint64_t load_word(const char* s, size_t bytes) {
  uint64_t w = 0;
  memcpy(&w, s, bytes);
  return w;
}

// ASCII capitals to lower case, eight bytes at a time; other bytes as they are.
uint64_t lower_word(uint64_t x) {
  const uint64_t seven = x & 0x7f7f7f7f7f7f7f7full;
  const uint64_t from_a = seven + 0x3f3f3f3f3f3f3f3full;  // top bit: at least 'A'
  const uint64_t past_z = seven + 0x2525252525252525ull;  // top bit: beyond 'Z'
  const uint64_t capital = from_a & ~past_z & ~x & 0x8080808080808080ull;
  return x | capital >> 2;
}

keyword_bytes bytes_of(const char* s, size_t n) {
  keyword_bytes k{0, 0, n};
  if (n >= 8) {
    k.head = load_word(s, 8);
    k.tail = load_word(s + n - 8, 8);
  } else if (n >= 4) {
    k.head = load_word(s, 4);
    k.tail = load_word(s + n - 4, 4);
  } else if (n) {
    k.head = (uint64_t)(unsigned char)s[0] | (uint64_t)(unsigned char)s[n / 2] << 8 |
             (uint64_t)(unsigned char)s[n - 1] << 16;
  }
  k.head = lower_word(k.head);
  k.tail = lower_word(k.tail);
  return k;
}

bool ascii_only(const char* s, size_t n, const keyword_bytes& k) {
  if ((k.head | k.tail) & 0x8080808080808080ull) return false;
  for (size_t i = 8; i + 8 < n; ++i)
    if ((unsigned char)s[i] >= 0x80) return false;
  return true;
}

// The keyword of a son is read only where the two words do not hold all of it.
bool same_bytes(const keyword_bytes& a, const cdf_node* son, const keyword_bytes& b, const char* s) {
  if (a.n != b.n || a.head != b.head || a.tail != b.tail) return false;
  for (size_t i = 8; i + 8 < a.n; ++i)
    if (ascii_lower(son->keyword[i]) != ascii_lower(s[i])) return false;
  return true;
}

struct keyword_entry {
  const cdf_node* parent;  // null: empty
  const cdf_node* son;     // null: the parent's sons are entered (or cannot be)
  keyword_bytes bytes;
  uint32_t key;            // 0 and 1: the parent's sons entered, or not
  bool more;
};
bool keyword_indexing;
std::vector<keyword_entry> keyword_slots;
size_t keyword_used;

bool folds_as_ascii() {
  for (int c = 0; c < 0x80; ++c)
    if (tolower(c) != ascii_lower((char)c)) return false;
  return true;
}

uint32_t keyword_key(const keyword_bytes& k) {
  uint64_t h = (k.head * 0x9e3779b97f4a7c15ull ^ k.tail) * 0xc2b2ae3d27d4eb4full ^ k.n;
  return (uint32_t)(h >> 32) | 2u;
}

size_t keyword_slot(const cdf_node* parent, uint32_t key) {
  uint64_t h = ((uint64_t)(uintptr_t)parent ^ (uint64_t)key << 32) * 0x9e3779b97f4a7c15ull;
  return (size_t)(h >> 40) & (keyword_slots.size() - 1);
}

bool same_keyword(const char* keyword, const char* s, size_t n) {
  return keyword && !strncasecmp(keyword, s, n) && !keyword[n];
}

void put_keyword(const keyword_entry& e) {
  size_t i = keyword_slot(e.parent, e.key);
  while (keyword_slots[i].parent) i = (i + 1) & (keyword_slots.size() - 1);
  keyword_slots[i] = e;
}

void add_keyword(const keyword_entry& e) {
  if ((keyword_used + 1) * 2 > keyword_slots.size()) {
    std::vector<keyword_entry> old;
    old.swap(keyword_slots);
    keyword_slots.assign(old.empty() ? 256 : old.size() * 2, keyword_entry{});
    for (const keyword_entry& o : old)
      if (o.parent) put_keyword(o);
  }
  put_keyword(e);
  ++keyword_used;
}

// The entry of parent with the key, and for a son the keyword s of those bytes; null if none.
[[gnu::always_inline]] inline keyword_entry* find_keyword(const cdf_node* parent, uint32_t key, const char* s,
                                                          const keyword_bytes& k) {
  if (keyword_slots.empty()) return nullptr;
  keyword_entry* const slots = keyword_slots.data();
  const size_t mask = keyword_slots.size() - 1;
  for (size_t i = keyword_slot(parent, key);; i = (i + 1) & mask) {
    keyword_entry& e = slots[i];
    if (!e.parent) return nullptr;
    if (e.parent == parent && e.key == key && (key < 2 || same_bytes(e.bytes, e.son, k, s))) return &e;
  }
}

// Records whose sons were asked for lately, and whether those are in the table: a load
// asks about a few records over and over.
struct entered_record {
  const cdf_node* rec;
  bool entered;
};
entered_record entered_recent[64];

bool entered_sons_slow(const cdf_node* rec) {
  const keyword_bytes none{0, 0, 0};
  if (find_keyword(rec, 0, nullptr, none)) return true;
  if (find_keyword(rec, 1, nullptr, none)) return false;
  for (const cdf_node* c = rec->son; c; c = c->next) {
    if (!c->keyword) continue;
    size_t n = strlen(c->keyword);
    if (!ascii_only(c->keyword, n, bytes_of(c->keyword, n))) {
      add_keyword(keyword_entry{rec, nullptr, none, 1, false});
      return false;
    }
  }
  add_keyword(keyword_entry{rec, nullptr, none, 0, false});
  for (const cdf_node* c = rec->son; c; c = c->next) {
    if (!c->keyword) continue;
    keyword_bytes k = bytes_of(c->keyword, strlen(c->keyword));
    uint32_t key = keyword_key(k);
    if (keyword_entry* had = find_keyword(rec, key, c->keyword, k))
      had->more = true;
    else
      add_keyword(keyword_entry{rec, c, k, key, false});
  }
  return true;
}

// Whether the sons of rec are in the table; they are entered at the first question.
bool entered_sons(const cdf_node* rec) {
  uintptr_t a = (uintptr_t)rec;
  entered_record& r = entered_recent[(a >> 4 ^ a >> 10) & 63];
  if (r.rec != rec) r = entered_record{rec, entered_sons_slow(rec)};
  return r.entered;
}

// A record given a son while the table is kept: it starts afresh.
void forget_keywords() {
  if (!keyword_indexing) return;
  if (keyword_used) {
    keyword_slots.assign(keyword_slots.size(), keyword_entry{});
    keyword_used = 0;
  }
  memset(entered_recent, 0, sizeof entered_recent);
}

// The first son of rec with the keyword of n bytes at s, as strncasecmp compares it, or
// null; *more tells whether a later son may have it too.
const cdf_node* first_son(const cdf_node* rec, const char* s, size_t n, bool* more) {
  if (keyword_indexing) {
    keyword_bytes k = bytes_of(s, n);
    if (ascii_only(s, n, k) && entered_sons(rec)) {
      const keyword_entry* e = find_keyword(rec, keyword_key(k), s, k);
      *more = e && e->more;
      return e ? e->son : nullptr;
    }
  }
  const int first = ascii_lower(s[0]);
  for (const cdf_node* c = rec->son; c; c = c->next)
    if (c->keyword && ascii_lower(c->keyword[0]) == first && same_keyword(c->keyword, s, n)) {
      *more = true;
      return c;
    }
  *more = false;
  return nullptr;
}

}  // namespace

void set_cdf_roots(cdf_node* cml, cdf_node* proto, cdf_node* enums) {
  static_cml = cml;
  static_proto = proto;
  static_enum = enums;
  static_parented = false;
}

void set_cdf_compiled_roots(cdf_node* cml, cdf_node* proto, cdf_node* enums) {
  set_cdf_roots(cml, proto, enums);
  static_parented = true;
}

void install_cdf_roots() {
  install_root(&cdf_cml_root, static_cml, cdf_sect, "cml", "_cml", CDF_BODY, static_parented);
  install_root(&cdf_proto_root, static_proto, cdf_none, "PROTO", "_PROTO", 0x0A00, static_parented);
  install_root(&cdf_enum_root, static_enum, cdf_none, "ENUM", "_ENUM", 0, static_parented);
}

void set_cdf_generic_routines(cdf_init_fn init, cdf_reader_fn reader) {
  generic_init = init;
  generic_reader = reader;
}

cdf_init_fn cdf_record_init(const cdf_node* rec) {
  return rec->init || !(cdf_built(rec) & CDF_BUILT_GENERIC) ? rec->init : generic_init;
}
cdf_reader_fn cdf_record_reader(const cdf_node* rec) {
  return rec->reader || !(cdf_built(rec) & CDF_BUILT_GENERIC) ? rec->reader : generic_reader;
}

const char* cdf_type2str(unsigned kind) { return kind <= cdf_dref ? kind_names[kind] : "unknown"; }

int format_cdf_type(char* buf, int size, unsigned kind) {
  return zevsnprintf(buf, size, "%d=%s", (int)kind, cdf_type2str(kind));
}

cdf_node* find_cdf(cdf_node* rec, const char* path) {
  if (!rec) {
    logmsg(0, "VELK-001-X **PANIC** [%[]s:%d] %[]s(): NULL argument %[']s", "readcdf", __LINE__,
           "find_cdf", "tree");
    abort();
  }
  const char* p = path ? path : "";
  while (!is_path_end(*p) || *p == '.') {
    if (*p == '.') {
      ++p;
      continue;
    }
    const char* end = p;
    while (!is_path_end(*end)) ++end;
    size_t n = end - p;
    bool more;
    cdf_node* c = const_cast<cdf_node*>(first_son(rec, p, n, &more));
    if (!c) return nullptr;
    rec = c;
    p = end;
  }
  return rec;
}

void cdf_keyword_index(bool on) {
  keyword_indexing = on && folds_as_ascii();
  keyword_slots.clear();
  keyword_slots.shrink_to_fit();
  keyword_used = 0;
  memset(entered_recent, 0, sizeof entered_recent);
}

cdf_node* cdf_son_by_keyword(const cdf_node* rec, const char* word, bool* more) {
  return const_cast<cdf_node*>(first_son(rec, word, strlen(word), more));
}

int cdf_derives_from(const cdf_node* rec, const char* keyword) {
  if (!rec || !keyword) return -1;
  if ((rec->flags & CDF_PROTO) && rec->keyword && !strcmp(rec->keyword, keyword)) return 0;
  for (const cdf_node* p = rec->proto; p; p = p->proto)
    if (p->keyword && !strcmp(p->keyword, keyword)) return 0;
  return -1;
}

long enum_value(const cdf_node* enumtype, const char* word) {
  if (!enumtype || !word) return -1;
  const char* p = word;
  while (*p >= '0' && *p <= '9') ++p;
  if (*word && !*p) return strtol(word, nullptr, 10);
  // The first son found has the word; later ones are compared.
  bool more;
  const cdf_node* first = first_son(enumtype, word, strlen(word), &more);
  for (const cdf_node* m = first; m; m = more ? m->next : nullptr)
    if (m->type == cdf_enum && (m == first || (m->keyword && ascii_lower(m->keyword[0]) == ascii_lower(word[0]) &&
                                               !strcasecmp(m->keyword, word))))
      return (long)m->defval[0];
  return -1;
}

const char* enum_value_name(const void* s, long number) {
  if (!s) return nullptr;
  const cdf_node* enumtype = *static_cast<const cdf_node* const*>(s);
  if (!enumtype) return nullptr;
  for (const cdf_node* m = enumtype->son; m; m = m->next)
    if (m->type == cdf_enum && (long)m->defval[0] == number) return m->keyword;
  return nullptr;
}

cdf_node* find_repeatable(const char* name, cdf_node* rec) {
  if (!rec || !name) return nullptr;
  for (cdf_node* c = rec->son; c; c = c->next)
    if ((c->flags & CDF_REPEAT) && c->keyword && !strcasecmp(c->keyword, name)) return c;
  return nullptr;
}

cdf_node* find_proto(cdf_node* root, const char* name) {
  if (!root || !name) return nullptr;
  size_t n = strlen(name);
  for (cdf_node* c = root->son; c; c = c->next) {
    if (c->type == cdf_case || c->type == cdf_dref || !c->cid) continue;
    if (strlen(c->cid) != n) continue;
    size_t i = 0;
    for (; i < n; ++i) {
      char a = name[i] == '-' ? '_' : name[i];
      char b = c->cid[i];
      if (a >= 'A' && a <= 'Z') a += 32;
      if (b >= 'A' && b <= 'Z') b += 32;
      if (a != b) break;
    }
    if (i == n) return c;
  }
  return nullptr;
}

cdf_node* new_cdf_node(cdf_node* parent, cdf_node_type kind, const char* keyword, unsigned flags) {
  cdf_node* rec = static_cast<cdf_node*>(calloc(1, sizeof(cdf_node)));
  if (!rec) abort();
  rec->type = kind;
  rec->flags = flags;
  rec->keyword = keyword ? heap_strdup(keyword, strlen(keyword)) : nullptr;
  if (parent) {
    rec->depth = parent->depth + 1;
    rec->parent = parent;
    append_child(parent, rec);
  }
  return rec;
}

cdf_node* new_cdf_arg(cdf_node* item, const char* keyword, const char* type, unsigned flags) {
  cdf_node* rec = new_cdf_node(item, cdf_elem, keyword, flags);
  size_t n = strcspn(type, " \t");
  char* tname = heap_strdup(type, n);
  rec->tname = tname;
  int vtype = 0, listkind = 0;
  str2type(tname, &vtype, &listkind);
  rec->vtype = vtype;
  if (listkind == LIST_KIND_LIST) rec->flags |= CDF_LIST;
  if (listkind == LIST_KIND_SET) rec->flags |= CDF_LIST | CDF_SET;
  rec->branch = -1;
  return rec;
}

void add_header_items() {
  struct header {
    const char* item;
    const char* elems[2];
  };
  static const header headers[] = {{"version", {"tag", nullptr}},
                                   {"cml-id", {"id", nullptr}},
                                   {"cfgpath", {"path", nullptr}},
                                   {"origin", {"time", "host"}}};
  for (const header& h : headers) {
    // The root's sons are the schema's own records: another start finds its items there.
    cdf_node* had = find_cdf(&cdf_cml_root, h.item);
    if (had && had != &cdf_cml_root && (had->flags & CDF_HEADER)) continue;
    cdf_node* item = new_cdf_node(&cdf_cml_root, cdf_item, h.item, CDF_HEADER);
    item->cid = make_cid(h.item);
    item->group = "";
    int argno = 0;
    for (const char* e : h.elems) {
      if (!e) continue;
      cdf_node* el = new_cdf_arg(item, e, "STR", 0);
      el->cid = make_cid(e);
      el->argno = argno++;
    }
  }
  visit_proxies(&cdf_cml_root);
  visit_proxies(&cdf_proto_root);
}

bool cdf_phase1_mark(const cdf_node* rec) { return phase1_marks().count(rec) != 0; }

void propagate_denyaf(cdf_node* rec, unsigned forms) {
  if (!rec) return;
  rec->denyaf = merge_forms(rec->denyaf, forms);
  for (cdf_node* c = rec->son; c; c = c->next) propagate_denyaf(c, forms);
}

int makenodebyproto(cdf_node* target, cdf_node* proto, int keep) {
  target->group = proto->group;
  target->type = proto->type;
  if (!target->descr) target->descr = proto->descr;
  target->proto = proto;
  target->denyaf = merge_forms(proto->denyaf, target->denyaf);
  if (target->parent && cdf_derives_from(target, "acl") == 0) append_acl(target->parent, target);
  int count = 0;
  for (cdf_node* src = proto->son; src; src = src->next) {
    cdf_node* copy = static_cast<cdf_node*>(malloc(sizeof(cdf_node)));
    if (!copy) abort();
    *copy = *src;
    copy->parent = target;
    copy->proto = src;
    copy->depth = target->depth + 1;
    copy->son = nullptr;
    copy->next = nullptr;
    copy->denyaf = merge_forms(src->denyaf, target->denyaf);
    append_child(target, copy);
    ++count;
    if (copy->type == cdf_elem && proto->link == src) target->link = copy;
    if (copy->type == cdf_item || copy->type == cdf_sect) {
      if (!keep) copy->flags &= ~CDF_PROTO;
      if (copy->type == cdf_sect) copy->link = nullptr;
      makenodebyproto(copy, src, keep);
    }
  }
  logmsg(0, "CIBR-900-T %s(): Copied %d subnodes of %[']s prototype", "makenodebyproto", count,
         proto->keyword);
  return count;
}

void build_depend_list(cdf_node* sect) {
  if (!sect) return;
  logmsg(0, "CIBR-900-T %s(): Building dependency list for %[']s", "build_depend_list", sect->keyword);
  cdf_dep* list = static_cast<cdf_dep*>(calloc(1, sizeof(cdf_dep)));
  if (!list) abort();
  list->name = "~";
  depend_search(&list, sect, 0);
  cdf_dep* last = list;
  while (last->next) last = last->next;
  last->name = nullptr;
  last->kind = 0;
  sect->deplist = list;
}

void dump_cdf(const cdf_node* rec, int tolog) {
  if (!rec) return;
  // Every start dumps the whole schema to the log: at the usual levels no output takes
  // the lines, and formatting them would cost more than the rest of the start.
  if (tolog && log_dropped(0, "CIBR-900-D %s")) return;
  dump_one(rec, tolog);
  for (const cdf_node* c = rec->son; c; c = c->next) dump_cdf(c, tolog);
}
