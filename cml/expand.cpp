#include "cml/expand.h"
#include "cml/shared_read.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "cml/aclset.h"
#include "cml/cdfcall.h"
#include "cml/edit.h"
#include "cml/node_table.h"
#include "cml/reader.h"
#include "cml/verify.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

cml_node_item* cml_shared_list;

namespace {

enum { FILE_LINE_MAX = 4100 };

// The location path: tokens, each with the separator before it, kept as one text.
class id_path {
 public:
  id_path(std::initializer_list<const char*> tokens = {}) {
    for (const char* t : tokens) push_back(t);
  }
  void push_back(const char* token) { push_back(0, token); }
  // The token after a separator, unless sep is 0.
  void push_back(char sep, const char* token) {
    if (sep) text_ += sep;
    text_ += token;
    ends_.push_back(text_.size());
  }
  void pop_back() { resize(ends_.size() - 1); }
  void resize(size_t n) {
    if (n >= ends_.size()) return;
    ends_.resize(n);
    text_.resize(n ? ends_.back() : 0);
  }
  void clear() { resize(0); }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Whether the last token ends in c.
  bool last_ends_with(char c) const {
    size_t begin = ends_.size() > 1 ? ends_[ends_.size() - 2] : 0;
    return !ends_.empty() && text_.size() > begin && text_.back() == c;
  }
  void append_to_last(const char* more) {
    text_.append(more);
    ends_.back() = text_.size();
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

struct flat {
  cml_output* out;
  unsigned flags;
  id_path path;
  int rc = 0;
  // Sections and items outside any section or item being written pass this, when set.
  std::function<bool(cml_node*)> keep;
  int nest = 0;
  // The system's body keeps the texts of its plain ACLs here for the ACL set.
  struct acl_copies* acls = nullptr;
  // While watch is set, plain tells whether every line written came from a section, an item
  // without references, a comment or an include, as one string of the tree at most: no
  // construct, nothing of a location line's form.
  bool watch = false;
  bool plain = true;
  void watch_text(const char* text, size_t length) {
    if (watch && memchr(text, '\n', length) != text + length - 1) plain = false;
  }
  void watch_name(const cml_node* n) {
    if (watch && ((n->string && strchr(n->string, '\n')) || cml_has_keyword(n, "cml-loc-info"))) plain = false;
  }

  flat(cml_output* o, unsigned fl, id_path p = {}, int r = 0) : out(o), flags(fl), path(std::move(p)), rc(r) {}

  std::string location() const { return path.text().empty() ? "." : path.text(); }
  void fail() { rc = -1; }
  void note(int r) {
    if (r < 0)
      rc = -1;
    else if (rc >= 0 && r > rc)
      rc = r;
  }
};

void put(cml_output* out, const std::string& s) { output_text(out, s.data(), s.size()); }

void indent(cml_output* out, int depth) {
  static const char spaces[] = "                                                                ";
  constexpr int most = (sizeof spaces - 1) / 2;
  for (; depth > most; depth -= most) output_text(out, spaces, 2 * most);
  if (depth > 0) output_text(out, spaces, 2 * (size_t)depth);
}

void loc_line(flat& f, int depth) {
  if (!(f.flags & EXPAND_LOCATIONS)) return;
  static const char head[] = "cml-loc-info \"", tail[] = "\";\n";
  // As location() has it: the tokens, or "." for none.
  const std::string& text = f.path.text();
  const char* path = text.empty() ? "." : text.data();
  size_t length = text.empty() ? 1 : text.size();
  // Written at once in the output where it fits, as it nearly always does.
  size_t spaces = depth > 0 ? 2 * (size_t)depth : 0;
  size_t n = spaces + sizeof head - 1 + length + sizeof tail - 1;
  char* line = output_room(f.out, n);
  if (!line) {
    indent(f.out, depth);
    output_text(f.out, head, sizeof head - 1);
    output_text(f.out, path, length);
    output_text(f.out, tail, sizeof tail - 1);
    return;
  }
  memset(line, ' ', spaces);
  memcpy(line + spaces, head, sizeof head - 1);
  memcpy(line + spaces + sizeof head - 1, path, length);
  memcpy(line + n - (sizeof tail - 1), tail, sizeof tail - 1);
}

// After a variable application the path inside its definition follows a "/".
void push_id_text(flat& f, const char* id) {
  bool first = f.path.empty() || f.path.last_ends_with('/');
  f.path.push_back(first ? 0 : '.', id ? id : "?");
}

void push_id(flat& f, const cml_node* n) { push_id_text(f, get_node_id(n)); }

bool holds_ref(const cml_node* n) {
  for (const cml_node* s = n->son; s; s = s->next)
    if (s->type == cml_elem && (cml_is_ref(s) || s->content == ATOM_PLUS || s->content == ATOM_LT || holds_ref(s)))
      return true;
  return false;
}

void flat_chain(flat& f, cml_node* first, int depth);
void flat_value(flat& f, cml_node* e, int depth);

void deref_failed(flat& f, const cml_node* e) {
  logmsg(0, "CMLS-501-E %s: Variable/path %[']s dereferencing failed", f.location().c_str(),
         e->string ? e->string : "");
  f.fail();
}

void flat_members(flat& f, cml_node* e, const char* sep, int depth) {
  for (cml_node* s = e->son; s; s = s->next) {
    flat_value(f, s, depth);
    if (s->next) put(f.out, sep);
  }
}

void flat_value(flat& f, cml_node* e, int depth) {
  if (cml_is_ref(e)) {
    cml_node* d = deref_elem(e, nullptr);
    if (!d) return deref_failed(f, e);
    if (d->type == cml_vari && (d->flags & CML_PARAM) && !d->son) {
      if (f.flags & EXPAND_WARN_UNRESOLVED)
        logmsg(0, "CMLS-501-W %s: Variable/path %[']s dereferencing failed", f.location().c_str(),
               e->string ? e->string : "");
      f.note(1);
      return;
    }
    if (d->type == cml_sect) {
      put(f.out, std::string(" ") + (d->string ? d->string : ""));
      return;
    }
    if (d == e) return deref_failed(f, e);
    return flat_value(f, d, depth);
  }
  switch (e->content) {
    case ATOM_PLUS: {
      char* text = nullptr;
      int r = get_str_value(current_pool, &text, e->parent, e);
      if (r != 0) {
        if (r < 0) return deref_failed(f, e);
        f.note(r);
        return;
      }
      bool quoted = !e->son || (e->son->content == ATOM_STRING && e->son->string && e->son->string[0] == '"');
      char buf[CFG_TOKEN_SIZE + 8];
      zevsnprintf(buf, sizeof buf, quoted ? " %[\"]s" : " %s", text);
      put(f.out, buf);
      return;
    }
    case ATOM_LT: f.note(expand_file(f.out, e, depth + 1)); return;
    case ATOM_LBRACE:
      if (!holds_ref(e)) break;
      put(f.out, " {");
      flat_members(f, e, ",", depth);
      put(f.out, " }");
      return;
    case ATOM_COLON:
    case ATOM_MINUS:
      if (!holds_ref(e)) break;
      flat_members(f, e, e->content == ATOM_COLON ? " :" : " -", depth);
      return;
    default: break;
  }
  print_cfg_fun(f.out, PRINT_IN_VALUE, e, 0, -1, nullptr);
}

// Within one expansion an item without references prints alike wherever it is flattened
// (the ACLs are flattened twice): its text after the indent is taken again from where the
// expansion's own output holds it, in one of its buffers until the expansion ends.
class item_texts {
 public:
  explicit item_texts(cml_output* owner) : saved_(current_), saved_owner_(owner_) {
    current_ = this;
    owner_ = owner;
    texts_.next_round();
  }
  ~item_texts() {
    current_ = saved_;
    owner_ = saved_owner_;
    // The saved expansion's entries were those of its round: none is kept past this one.
    texts_.next_round();
  }
  item_texts(const item_texts&) = delete;
  item_texts& operator=(const item_texts&) = delete;

  static bool on() { return current_ != nullptr; }
  // The node's kept text; null when none is kept.
  static const char* kept(const cml_node* node, size_t* length) {
    const text* t = texts_.find(node);
    if (!t) return nullptr;
    *length = t->length;
    return t->at;
  }
  // Keeps the text written to out from offset from of the buffer last, where it is the
  // expansion's own output and the text stayed in that buffer.
  static void keep(const cml_node* node, cml_output* out, cml_output_buffer* last, size_t from) {
    if (out != owner_ || !last || out->tail != last) return;
    texts_.add(node, text{last->data + from, last->used - from});
  }

 private:
  struct text {
    const char* at;
    size_t length;
  };
  item_texts* saved_;
  cml_output* saved_owner_;
  static inline item_texts* current_;
  static inline cml_output* owner_;
  static inline node_round_table<text> texts_;
};

void flat_item(flat& f, cml_node* n, int depth) {
  push_id(f, n);
  loc_line(f, depth);
  f.watch_name(n);
  if (item_texts::on()) {
    size_t length = 0;
    const char* text = item_texts::kept(n, &length);
    if (text || !holds_ref(n)) {
      indent(f.out, depth);
      if (text) {
        output_text(f.out, text, length);
        f.watch_text(text, length);
      } else {
        cml_output_buffer* last = f.out->tail;
        size_t from = last ? last->used : 0;
        print_cfg_fun(f.out, 0, n, 0, -1, nullptr);
        item_texts::keep(n, f.out, last, from);
        if (last && f.out->tail == last)
          f.watch_text(last->data + from, last->used - from);
        else
          f.plain = false;
      }
      f.path.pop_back();
      return;
    }
  }
  f.plain = false;
  if (!holds_ref(n)) {
    print_cfg_fun(f.out, 0, n, depth, -1, nullptr);
  } else {
    char* text = cml_print_text(current_pool, n, 0, -1);
    indent(f.out, depth);
    put(f.out, std::string("## Source: ") + text);
    indent(f.out, depth);
    put(f.out, cml_node_keyword(n));
    for (cml_node* e = n->son; e; e = e->next) {
      if (e->flags & CML_MASKED) continue;
      if (!holds_ref(e) && !cml_is_ref(e) && e->content != ATOM_PLUS && e->content != ATOM_LT) {
        print_cfg_fun(f.out, 0, e, 0, -1, nullptr);
        continue;
      }
      if (e->cdf && (e->cdf->flags & CDF_KEYWORD) && e->cdf->vtype != TYPE_WORD)
        put(f.out, std::string(" ") + e->cdf->keyword);
      flat_value(f, e, depth);
    }
    put(f.out, ";\n");
  }
  f.path.pop_back();
}

void flat_section(flat& f, cml_node* n, int depth) {
  push_id(f, n);
  loc_line(f, depth);
  f.watch_name(n);
  std::string head = cml_node_keyword(n);
  if (n->string && (n->content == ATOM_DOLLAR || n->content == NAME_VAR)) {
    f.plain = false;
    indent(f.out, depth);
    put(f.out, "## Source: " + head + " " + n->string + " {\n");
    cml_node* target = nullptr;
    if (get_cml_path(&target, nullptr, n, nullptr, n->string, 0, 0) != 0 || !target) {
      deref_failed(f, n);
      f.path.pop_back();
      return;
    }
    char* name = nullptr;
    if (get_str_value(current_pool, &name, n, target) != 0) {
      deref_failed(f, n);
      f.path.pop_back();
      return;
    }
    head += std::string(" ") + name;
  } else if (n->string) {
    head += std::string(" ") + n->string;
  }
  indent(f.out, depth);
  put(f.out, head + " {\n");
  flat_chain(f, *body_head(n), depth + 1);
  loc_line(f, depth + 1);
  indent(f.out, depth);
  put(f.out, "}\n");
  f.path.pop_back();
}

// The members of an iteration list, nested lists opened and references followed.
bool iteration_members(cml_node* list, std::vector<cml_node*>& members) {
  for (cml_node* m = list->son; m; m = m->next) {
    cml_node* d = cml_is_ref(m) ? deref_elem(m, nullptr) : m;
    if (!d) return false;
    if (d->type == cml_vari) {
      if (!d->son) return false;
      d = d->son;
    }
    logmsg(0, "CMLS-975-T %s(): Iteration member %[]F", "flat_for", print_cml_node_ref, d);
    if (d->content == ATOM_LBRACE) {
      if (!iteration_members(d, members)) return false;
    } else if (d->type == cml_elem) {
      members.push_back(d);
    } else {
      return false;
    }
  }
  return true;
}

void flat_for(flat& f, cml_node* n, int depth) {
  push_id(f, n);
  loc_line(f, depth);
  cml_node* var = n->son;
  cml_node* run = var ? var->next : nullptr;
  cml_node* all = run ? run->next : nullptr;
  std::vector<cml_node*> members;
  if (!all || !all->son || all->son->content != ATOM_LBRACE || !iteration_members(all->son, members)) {
    logmsg(0, "CMLS-505-E %s: For-loop iteration list incorrect", f.location().c_str());
    f.fail();
    f.path.pop_back();
    return;
  }
  char* run_text = run->son ? run->son->string : nullptr;
  for (size_t i = 0; i < members.size(); ++i) {
    char count[24];
    zevsnprintf(count, sizeof count, "%u", (unsigned)i);
    if (run->son) run->son->string = pool_strdup(current_pool, count);
    var->son = members[i];
    char* text = cml_print_text(current_pool, members[i], PRINT_IN_VALUE, -1);
    indent(f.out, depth);
    put(f.out, std::string("## Source: for ") + (var->string ? var->string : "") + " =" + text + "\n");
    flat_chain(f, *body_head(n), depth);
  }
  var->son = nullptr;
  if (run->son) run->son->string = run_text;
  f.path.pop_back();
}

void flat_switch(flat& f, cml_node* n, int depth) {
  cml_node* chosen = nullptr;
  char* value = nullptr;
  if (get_label(&chosen, &value, n) < 0 || !chosen) {
    push_id(f, n);
    logmsg(0, "CMLS-507-E %s: Switch value %[']s not covered by labels", f.location().c_str(), value ? value : "");
    f.path.pop_back();
    f.fail();
    return;
  }
  flat_chain(f, *body_head(chosen), depth);
}

void flat_var_app(flat& f, cml_node* n, int depth) {
  push_id(f, n);
  loc_line(f, depth);
  cml_node* target = nullptr;
  cml_node* def = nullptr;
  int bound = bind_var_app(n, &target, &def, 0);
  if (bound == -1) {
    deref_failed(f, n);
    f.path.pop_back();
    return;
  }
  if (bound < 0) {
    logmsg(0, "CMLS-506-E %s: Variable %[']s used with bad parameters", f.location().c_str(), n->string);
    f.fail();
    f.path.pop_back();
    return;
  }
  indent(f.out, depth);
  put(f.out, std::string("## Beginning of ") + n->string + "\n");
  f.path.append_to_last("/");
  if (target == def || target->type == cml_vars) {
    flat_chain(f, *body_head(target), depth);
  } else {
    cml_node* next = target->next;
    target->next = nullptr;
    cml_ids_cut cut;
    flat_chain(f, target, depth);
    target->next = next;
  }
  indent(f.out, depth);
  put(f.out, std::string("## End of ") + n->string + "\n\n");
  reset_params(def);
  f.path.pop_back();
}

bool is_acl(const cml_node* n);

bool ids_traced() { return !log_dropped(0, "CMLT-900-T %s(): Node identifier for %[]F is %[']s"); }

// The ACLs standing in the system's body, as the ACL set writes them again: one level less
// indented, location paths below "_". Kept only for ACLs of plain lines (see flat::plain) and
// while the node ids' trace is dropped: the set's own flattening of them says nothing else.
struct acl_copies {
  struct copy {
    const cml_node* node;
    size_t at, length;  // in text
  };
  cml_node* system;
  bool on = !ids_traced();
  std::vector<copy> copies;
  std::string text;

  explicit acl_copies(cml_node* s) : system(s) {}

  bool wanted(const flat& f, const cml_node* n) const {
    return on && !f.nest && f.path.empty() && n->parent == system && is_acl(n);
  }
  // The text written since offset from of the buffer first, at depth 1.
  void add(const cml_node* n, const cml_output_buffer* first, size_t from) {
    static const char loc[] = "cml-loc-info \"";
    constexpr size_t loc_length = sizeof loc - 1;
    static std::string joined;
    const char* p = first->data + from;
    const char* end = first->data + first->used;
    if (first->next) {
      joined.assign(p, end);
      for (const cml_output_buffer* b = first->next; b; b = b->next) joined.append(b->data, b->used);
      p = joined.data();
      end = p + joined.size();
    }
    // Each line loses two spaces and gains at most two characters.
    size_t at = text.size();
    text.resize(at + (end - p));
    char* out = text.data() + at;
    while (p < end) {
      const char* line_end = static_cast<const char*>(memchr(p, '\n', end - p));
      // Not the lines looked for: nothing is kept.
      if (!line_end || line_end - p < 2 || p[0] != ' ' || p[1] != ' ') {
        text.resize(at);
        return;
      }
      p += 2;
      const char* word = p;
      while (*word == ' ') ++word;
      if ((size_t)(line_end - word) > loc_length && !memcmp(word, loc, loc_length)) {
        word += loc_length;
        memcpy(out, p, word - p);
        out += word - p;
        memcpy(out, "_.", 2);
        out += 2;
        p = word;
      }
      memcpy(out, p, line_end + 1 - p);
      out += line_end + 1 - p;
      p = line_end + 1;
    }
    text.resize(out - text.data());
    copies.push_back(copy{n, at, text.size() - at});
  }
  // Writes the kept text of the node; false when none is kept. The set asks for the ACLs
  // in the body's order: the search starts after the last found.
  bool put(cml_output* out, const cml_node* n) {
    for (size_t i = 0; i < copies.size(); ++i) {
      const copy& c = copies[(next + i) % copies.size()];
      if (c.node != n) continue;
      next = (next + i + 1) % copies.size();
      output_text(out, text.data() + c.at, c.length);
      return true;
    }
    return false;
  }
  size_t next = 0;
};
acl_copies* body_acls;

void flat_node(flat& f, cml_node* n, int depth) {
  if (n->flags & CML_HIDDEN) return;
  if ((n->type == cml_sect || n->type == cml_item) && f.keep && !f.nest && !f.keep(n)) return;
  switch (n->type) {
    case cml_sect: {
      cml_output_buffer* first = f.acls ? f.out->tail : nullptr;
      size_t from = first ? first->used : 0;
      bool copy = first && f.acls->wanted(f, n);
      f.watch = f.watch || copy;
      f.plain = f.plain || copy;
      ++f.nest;
      flat_section(f, n, depth);
      --f.nest;
      if (copy) {
        f.watch = false;
        if (f.plain) f.acls->add(n, first, from);
      }
      return;
    }
    case cml_item:
      ++f.nest;
      flat_item(f, n, depth);
      --f.nest;
      return;
    case cml_incl:
    case cml_comm: f.watch_name(n); break;
    default: f.plain = false; break;
  }
  switch (n->type) {
    case cml_elem: return flat_value(f, n, depth);
    case cml_fors: return flat_for(f, n, depth);
    case cml_swis: return flat_switch(f, n, depth);
    case cml_case: return flat_chain(f, *body_head(n), depth);
    case cml_vapp: return flat_var_app(f, n, depth);
    case cml_incl:
      indent(f.out, depth);
      put(f.out, std::string("## include ") + (n->string ? n->string : "") + ";\n");
      return;
    case cml_comm:
      if (n->string && !strncmp(n->string, "##", 2)) return;
      if (n->content == ATOM_LBRACE) return flat_chain(f, n->son, depth);
      indent(f.out, depth);
      put(f.out, std::string(n->string ? n->string : "#") + "\n");
      return;
    default: return;  // variables and parameters appear where they are used
  }
}

void flat_chain(flat& f, cml_node* first, int depth) {
  for (cml_node* n = first; n; n = n->next) flat_node(f, n, depth);
}


// The path with "." and ".." worked out by its text alone; empty when ".." climbs above
// the root.
std::string lexical_path(const char* path) {
  std::vector<std::string> parts;
  for (const char* p = path; *p;) {
    const char* end = strchr(p, '/');
    if (!end) end = p + strlen(p);
    std::string part(p, end);
    if (part == "..") {
      if (parts.empty()) return std::string();
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    p = *end ? end + 1 : end;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool lexically_below(const std::string& path, const char* dir) {
  if (!dir || dir[0] != '/') return false;
  std::string d = lexical_path(dir);
  if (d.empty() || path.empty()) return false;
  if (d == "/") return true;
  return !path.compare(0, d.size(), d) && (path.size() == d.size() || path[d.size()] == '/');
}

std::string host_dir;

bool resolved_path_allowed(const char* merged);

// Where a host with a local directory reads a name it maps: below the root the name is
// given from, in the directory of the main file.
std::string host_file(const std::string& path) {
  for (const char* root : {(const char*)cml_cfgdir, (const char*)cml_cfgpath}) {
    std::string r = lexical_path(root);
    if (root[0] != '/' || r.empty() || r == "/" || !lexically_below(path, root)) continue;
    return host_dir + (path.size() > r.size() ? path.substr(r.size() + 1) : std::string());
  }
  return host_dir + path.substr(1);
}

// A shared file named by a configuration is read only below the configuration's own
// directory or the configuration root the caller set.
bool shared_path_allowed(const char* merged) {
  // A host that opens the files itself names them below a root of its own, which need not
  // exist here: the names are judged by their text, and the host maps them. Where the host
  // maps them into a local directory, a link there is followed as the library follows it.
  if (cml_fopen_cb && cml_fopen_cb != zev_fopen) {
    std::string path = lexical_path(merged);
    if (!lexically_below(path, cml_cfgdir) && !lexically_below(path, cml_cfgpath)) return false;
    if (host_dir.empty()) return true;
    const std::string local = host_file(path);
    char dir[sizeof cml_cfgdir];
    zev_strlcpy(dir, cml_cfgdir, sizeof dir);
    zev_strlcpy(cml_cfgdir, host_dir.c_str(), sizeof cml_cfgdir);
    bool allowed = resolved_path_allowed(local.c_str());
    zev_strlcpy(cml_cfgdir, dir, sizeof cml_cfgdir);
    return allowed;
  }
  return resolved_path_allowed(merged);
}

// The path resolved as far as it exists, below the configuration directory or root.
bool resolved_path_allowed(const char* merged) {
  char real[PATH_MAX];
  if (realpath(merged, real)) return cml_path_below(real, cml_cfgdir) || cml_path_below(real, cml_cfgpath);
  // A path not (yet) there, in a folder perhaps not there either: the part that exists
  // resolved (a link there may lead anywhere), the rest cleaned by its text.
  std::string path = merged;
  if (path.empty()) return false;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    path = std::string(cwd) + "/" + path;
  }
  std::string missing;
  while (!realpath(path.c_str(), real)) {
    if (path == "/") return false;
    const size_t slash = path.rfind('/');
    missing.insert(0, path.substr(slash));
    path.resize(slash ? slash : 1);
  }
  const std::string judged = lexical_path((std::string(real) + missing).c_str());
  if (judged.empty()) return false;
  return cml_path_below(judged.c_str(), cml_cfgdir) || cml_path_below(judged.c_str(), cml_cfgpath);
}

// An absolute name where the host named the main file at its root "/": judged as the
// library judges it reading the file itself, against the directory the host reads from.
// A name below the appliance's configuration root, which is not here, is the appliance's
// own file: judged by its text, as the appliance judges it.
bool absolute_name_allowed(const char* merged) {
  char dir[sizeof cml_cfgdir];
  zev_strlcpy(dir, cml_cfgdir, sizeof dir);
  zev_strlcpy(cml_cfgdir, host_dir.c_str(), sizeof cml_cfgdir);
  bool allowed = resolved_path_allowed(merged);
  zev_strlcpy(cml_cfgdir, dir, sizeof cml_cfgdir);
  struct stat st;
  if (!allowed && cml_cfgpath[0] == '/' && stat(cml_cfgpath, &st) != 0) {
    const std::string root = lexical_path(cml_cfgpath);
    allowed = root != "/" && lexically_below(lexical_path(merged), cml_cfgpath);
  }
  return allowed;
}

// The file name of a shared section's "path" item, merged with the configuration
// directory; null when it is missing or refused (refused then set, when asked).
const char* shared_file_name(cml_node* sect, bool* refused = nullptr) {
  cml_node* item = get_item(sect, "path");
  cml_node* e = item ? get_elem(item, "name") : nullptr;
  if (!e) e = item ? item->son : nullptr;
  char* value = nullptr;
  if (!e || get_str_value(current_pool, &value, item, e) != 0 || !value || !*value) return nullptr;
  const char* merged = mergename(nullptr, nullptr, cml_cfgdir, value);
  const bool unmapped = value[0] == '/' && !host_dir.empty() && cml_fopen_cb && cml_fopen_cb != zev_fopen &&
                        !strcmp(cml_cfgdir, "/");
  if (!merged || !(unmapped ? absolute_name_allowed(merged) : shared_path_allowed(merged))) {
    logmsg(0, "CMLS-512-E Shared file %[']s outside the configuration directory", value);
    if (refused) *refused = true;
    return nullptr;
  }
  return merged;
}

bool is_shared(const cml_node* n) {
  return n->type == cml_sect && (cml_has_keyword(n, "shared-file") || cml_has_keyword(n, "shared-dir"));
}

void collect_shared(cml_node* first, std::vector<cml_node*>& found) {
  for (cml_node* n = first; n; n = n->next) {
    if (n->flags & CML_HIDDEN) continue;
    if (is_shared(n)) {
      found.push_back(n);
      continue;
    }
    if (n->type != cml_item && n->type != cml_elem && n->type != cml_comm) collect_shared(n->son, found);
  }
}

int file_format(cml_node* sect) {
  static const char* const names[] = {"text", "raw", "native", "ip-addr", "regexp"};
  cml_node* item = get_item(sect, "format");
  cml_node* e = item ? item->son : nullptr;
  char* value = nullptr;
  if (!e || get_str_value(current_pool, &value, item, e) != 0 || !value) return 0;
  for (int i = 0; i < 5; ++i)
    if (!strcasecmp(value, names[i])) return i;
  return 0;
}

bool ipaddr_line(const char* s) {
  for (; *s; ++s)
    if (!((*s >= '0' && *s <= '9') || *s == '.' || *s == '/')) return false;
  return true;
}

int file_invalid(const char* ref) {
  logmsg(0, "CMLS-510-C File %[']s invalid", ref);
  return -1;
}

}  // namespace

void set_cml_host_dir(const char* dir) {
  host_dir = dir ? dir : "";
  if (!host_dir.empty() && host_dir.back() != '/') host_dir += '/';
}

const char* cml_saved_cfgpath() {
  if (!host_dir.empty() && cml_fopen_cb && cml_fopen_cb != zev_fopen && lexical_path(cml_cfgdir) == "/" &&
      cml_cfgpath[0] == '/')
    return cml_cfgpath;
  return cml_cfgdir;
}

int build_shared_list(cml_node_item** list, int checked) {
  ZEV_CHECK_NULL_IN("build_shared_list", list);
  *list = nullptr;
  logmsg(0, "CMLS-960-T %s(): Building %s shared files list in directory %[']s", "build_shared_list",
         checked ? "checked" : "unchecked", cml_cfgdir);
  std::vector<cml_node*> found;
  collect_shared(cml_tree.son, found);
  int rc = 0;
  cml_node_item** link = list;
  // The first entry of each base name (up to a trailing slash), which a later one collides with.
  std::unordered_map<std::string, const cml_node_item*> first_of;
  for (cml_node* n : found) {
    bool refused = false;
    const char* merged = shared_file_name(n, &refused);
    bool ok = merged && check_filename(merged, -1, 0) >= 0;
    refused = refused || (merged && !ok);
    // The access hook reports a refusal itself (the default one with VELK-100-E).
    if (ok && checked && cml_access_cb && cml_access_cb(merged, R_OK) < 0) ok = false;
    if (!ok) {
      logmsg(0, "CMLS-569-W Shared file %[']s (%[']s) ignored due to errors", n->string ? n->string : "",
             merged ? merged : "");
      // A name refused with an error fails the list as a collision does; a source that
      // cannot be read is only left out.
      if (refused) rc = -1;
      continue;
    }
    auto* item = static_cast<cml_node_item*>(calloc(1, sizeof(cml_node_item)));
    item->node = n;
    zev_strlcpy(item->path, merged, sizeof item->path);
    size_t end = strlen(item->path);
    while (end > 1 && item->path[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && item->path[start - 1] != '/') --start;
    item->base = item->path + start;
    auto [earlier, fresh] = first_of.try_emplace(std::string(item->base, strcspn(item->base, "/")), item);
    if (!fresh) {
      logmsg(0, "CMLS-561-E Shared files collision (%[']s vs. %[']s)", earlier->second->path, item->path);
      rc = -1;
    }
    logmsg(0, "CMLS-969-D %s(): Built shared file %[']s (%[']s => %[']s)", "build_shared_list",
           n->string ? n->string : "", item->base, item->path);
    *link = item;
    link = &item->next;
  }
  return rc;
}

void free_shared_list(cml_node_item** list) {
  while (*list) {
    cml_node_item* e = *list;
    *list = e->next;
    free(e);
  }
}

int expand_file(cml_output* out, cml_node* ref, int depth) {
  ZEV_CHECK_NULL_IN("expand_file", ref);
  const char* text = ref->son && ref->son->string ? ref->son->string : ref->string ? ref->string : "";
  // The reference names a shared file by its path from the root, or by its name alone.
  cml_node* sect = nullptr;
  if (strchr(text, '.') && get_cml_path(&sect, nullptr, &cml_tree, nullptr, text, 0, 1) != 0) sect = nullptr;
  if (!sect) {
    std::vector<cml_node*> shared;
    collect_shared(cml_tree.son, shared);
    for (cml_node* n : shared)
      if (n->string && !strcasecmp(n->string, text)) {
        sect = n;
        break;
      }
  }
  if (!sect || sect->type != cml_sect) return file_invalid(text);
  int format = file_format(sect);
  const char* name = shared_file_name(sect);
  if (!name) return file_invalid(text);
  std::string path = name;
  logmsg(0, "CMLS-999-T %s(): Opening file %[']s in mode %s", "expand_file", path.c_str(), "r");
  FILE* in = cml_fopen_cb ? cml_fopen_cb(path.c_str(), "r") : fopen(path.c_str(), "r");
  if (!in) return file_invalid(text);
  std::vector<std::string> members;
  std::string line;
  char buf[FILE_LINE_MAX + 2];
  bool failed = false;
  while (!failed && fgets(buf, sizeof buf, in)) {
    size_t n = strlen(buf);
    bool lf = n && buf[n - 1] == '\n';
    if (!lf && !feof(in)) {
      buf[50] = 0;
      logmsg(0, "CMLS-311-C Line %['.50]s too long", buf);
      failed = true;
      break;
    }
    // The last line may end without a line feed.
    if (lf) buf[--n] = 0;
    if (n > FILE_LINE_MAX) {
      logmsg(0, "CMLS-311-C Line %['.50]s too long", buf);
      failed = true;
      break;
    }
    char item[2 * FILE_LINE_MAX + 8];
    if (format == 1) {
      zevsnprintf(item, sizeof item, "%[\"]s", buf);
      members.push_back(item);
      continue;
    }
    char* s = buf;
    while (*s == ' ' || *s == '\t') ++s;
    size_t len = strlen(s);
    while (len && (s[len - 1] == ' ' || s[len - 1] == '\t' || s[len - 1] == '\r' || s[len - 1] == '\n')) --len;
    s[len] = 0;
    if (!*s || *s == '#') continue;
    switch (format) {
      case 2: members.push_back(s); break;
      case 3:
        if (!ipaddr_line(s)) {
          logmsg(0, "CMLS-511-C Line %[']s invalid", s);
          failed = true;
          break;
        }
        members.push_back(std::string("[") + s + "]");
        break;
      case 4:
        zevsnprintf(item, sizeof item, "%[/]s", s);
        members.push_back(item);
        break;
      default:
        zevsnprintf(item, sizeof item, "%[\"]s", s);
        members.push_back(item);
        break;
    }
  }
  // A directory, or a read that failed part way, is no list of members.
  if (!failed && ferror(in)) {
    log_errno("VELK-100-E", "fgets", __FILE_NAME__, __LINE__);
    failed = true;
  }
  fclose(in);
  if (failed) return file_invalid(text);
  put(out, std::string(" { # < ") + text + "\n");
  for (size_t i = 0; i < members.size(); ++i) {
    indent(out, depth);
    put(out, members[i] + (i + 1 < members.size() ? ",\n" : "\n"));
  }
  indent(out, depth > 0 ? depth - 1 : 0);
  put(out, "}");
  return 0;
}

namespace {

const acl_hooks* acl_reader;

// Components of a system written with their ACLs.
const char* const components[] = {"atrmon",      "dns-proxy",  "ftp-proxy",    "gk-proxy",  "h323-proxy",
                                  "http-proxy",  "imap4-proxy", "pop3-proxy",  "sip-proxy", "smtp-proxy",
                                  "sqlnet-proxy", "tcp-proxy",  "udp-proxy",    "icap-server", "proxy-ng"};

bool is_component(const cml_node* n) {
  if (n->type != cml_sect) return false;
  for (const char* c : components)
    if (cml_has_keyword(n, c)) return true;
  return false;
}

bool is_proxy(const cml_node* n) { return n->type == cml_sect && cdf_derives_from(n->cdf, "proxy") == 0; }
bool is_acl(const cml_node* n) { return n->type == cml_sect && cml_has_keyword(n, "acl"); }

// How often each "acl" section of the system being expanded served a component.
struct acl_use {
  cml_node* node;
  std::string where;
  int used;
};
std::vector<acl_use>* acl_usage;

// The plain text of a section's name; null when it has none.
const char* plain_name(cml_node* n) {
  char* text = nullptr;
  if (!n->string || get_str_value(current_pool, &text, n, n) != 0) return nullptr;
  return text;
}

// The location path of the walker's levels above the node it stands on.
void push_walker(flat& f, const bt_state* w, int levels) {
  for (int i = 0; i < levels; ++i) {
    push_id(f, w->lv[i].cur);
    const cml_node* next = i + 1 <= w->level ? w->lv[i + 1].construct : nullptr;
    if (next && next->type == cml_vapp) f.path.append_to_last("/");
  }
}

// An expansion may have unbound what the walker bound inside a variable application.
void rebind(bt_state* w) {
  if (bt_inside(w, cml_vapp)) bt_rewind(w);
}

// A walker standing on the node, found from the system (or standing alone).
void stand_on(bt_state* w, cml_node* system, cml_node* node) {
  for (cml_node* n = system ? bt_init(w, system, 1) : nullptr; n; n = bt_next(w))
    if (n == node) return;
  *w = bt_state{};
  w->root = node->parent ? (cml_node*)node->parent : node;
  w->quiet = true;
  w->lv[0].cur = node;
}

// The records of a component's ACL subsections: the first, then the others.
bool in_acl_chain(const cdf_node* first, const cdf_node* r) {
  for (const cdf_node* a = first; a; a = a->link)
    if (a == r) return true;
  return false;
}

void flat_sons_except(flat& f, cml_node* n, int depth, const std::function<bool(cml_node*)>& skip) {
  for (cml_node* s = *body_head(n); s; s = s->next)
    if (!skip(s)) flat_node(f, s, depth);
}

void trace_proxy(cml_node* comp, cml_node* system, const char* stage) {
  logmsg(0, "CMLS-940-D %s(): Generating proxy %[]F of %[]F (stage %s)", "gen_proxy", print_cml_node_ref, comp,
         print_cml_node_ref, system, stage);
}

// The shared files' entries of a system's text, one text each. Every system writes the
// same list: each entry is made once, while it stays.
void for_each_shared_text(cml_node_item* list, const std::function<void(const std::string&)>& take) {
  static std::vector<std::pair<std::string, std::string>> written;
  size_t at = 0;
  for (cml_node_item* e = list; e; e = e->next) {
    if (!e->path[0]) continue;
    const char* name = e->node->string ? e->node->string : "";
    const char* keyword = cml_node_keyword(e->node);
    if (at == written.size()) written.emplace_back();
    // Plain references: clang 14 refuses to capture a structured binding in the lambda below.
    std::string& seen = written[at].first;
    std::string& text = written[at].second;
    ++at;
    // The key is the name, keyword and path with a null byte between them.
    size_t at_key = 0;
    auto next_part = [&](const char* part, bool last) {
      size_t n = strlen(part);
      size_t end = at_key + n;
      bool same = (last ? end == seen.size() : end < seen.size() && !seen[end]) &&
                  !memcmp(seen.data() + at_key, part, n);
      at_key = end + 1;
      return same;
    };
    bool same = !text.empty() && next_part(name, false) && next_part(keyword, false) && next_part(e->path, true);
    if (!same) {
      std::string key = std::string(name) + '\0' + keyword + '\0' + e->path;
      char line[CFG_NAME_SIZE + 32];
      zevsnprintf(line, sizeof line, "  path %[\"]s;\n", e->path);
      text = std::string("cml-loc-info \"") + name + "\";\n" + keyword + " " + name + " {\n" + line +
             "}\ncml-loc-info \".\";\n\n";
      seen = std::move(key);
    }
    take(text);
  }
}

// What a system's text begins with: its shared files follow.
std::string system_head(const cml_node* node) {
  return std::string("cml-loc-info \".\";\nsystem ") + (node->string ? node->string : "") + " {\n\n";
}

int expand_system(cml_output& out, cml_node* node) {
  flat f{&out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND, {}, 0};
  logmsg(0, "CMLS-950-T %s(): Generating system %[']F", "gen_cml_tree", print_cml_node_ref, node);
  put(&out, system_head(node));
  std::vector<acl_use> uses;
  bt_state w;
  for (cml_node* n = bt_init(&w, node, 1); n; n = bt_next(&w))
    if (is_acl(n)) uses.push_back({n, bt_location(&w), 0});
  cml_node_item* own = nullptr;
  cml_node_item* list = cml_shared_list;
  if (!list && !cml_shared_text_apart) {
    build_shared_list(&own, 0);
    list = own;
  }
  if (!cml_shared_text_apart) for_each_shared_text(list, [&](const std::string& text) { put(&out, text); });
  free_shared_list(&own);
  put(&out, "cml-loc-info \".\";\n\n");
  f.flags |= EXPAND_WARN_UNRESOLVED;
  // Shared files were written from the list; components follow with their ACLs.
  f.keep = [](cml_node* n) {
    return !(is_shared(n) || is_proxy(n) || is_component(n));
  };
  acl_copies copies(node);
  f.acls = &copies;
  flat_chain(f, *body_head(node), 1);
  f.acls = nullptr;
  void* set = nullptr;
  // The reader's own messages on the ACLs come again from the read of the whole system.
  body_acls = &copies;
  int acl_rc = gen_system_acl(node, nullptr, &set, EXPAND_WARN_UNRESOLVED);
  body_acls = nullptr;
  if (acl_rc < 0) f.fail();
  acl_usage = &uses;
  for (cml_node* n = bt_init(&w, node, 0); n; n = bt_next(&w)) {
    bool acl = is_acl(n);
    if (!acl && !is_component(n)) continue;
    if (bt_inside(&w, cml_fors)) {
      logmsg(0, "CMLS-551-E %s: Cannot define %s in for-loop body", bt_location(&w).c_str(), acl ? "ACL" : "proxy");
      f.fail();
      continue;
    }
    if (acl) continue;
    f.note(gen_proxy(&out, node, set, &w, EXPAND_LOCATIONS | EXPAND_WARN_UNRESOLVED));
    rebind(&w);
  }
  if (w.failed) f.fail();
  acl_usage = nullptr;
  // Without the reader's service lists no ACL can be told unused.
  bool known = acl_reader && acl_reader->set_services && set;
  for (const acl_use& u : uses)
    if (!u.used && known) logmsg(0, "CMLS-540-W %s: ACL service list matches no component", u.where.c_str());
  put(&out, "cml-loc-info \".\";\n}\n");
  return f.rc;
}

int expand_proxy(cml_output& out, cml_node* node) {
  cml_node* system = nullptr;
  if (get_cml_path(&system, nullptr, node, nullptr, "^system", 0, 1) != 0) system = nullptr;
  void* set = nullptr;
  int rc = system ? gen_system_acl(system, "^system", &set, 0) : 0;
  if (rc < 0) return rc;
  bt_state w;
  stand_on(&w, system, node);
  return gen_proxy(&out, system, set, &w, EXPAND_LOCATIONS);
}

}  // namespace

bool cml_shared_text_apart;

size_t shared_text_at(const cml_node* system) { return system_head(system).size(); }

std::string shared_list_text(cml_node_item* list) {
  std::string text;
  for_each_shared_text(list, [&](const std::string& entry) { text += entry; });
  return text;
}

void set_acl_hooks(const acl_hooks* hooks) { acl_reader = hooks; }
const acl_hooks* get_acl_hooks() { return acl_reader; }

int gen_system_acl(cml_node* system, const char* token, void** set, unsigned flags) {
  ZEV_CHECK_NULL_IN("gen_system_acl", system);
  ZEV_CHECK_NULL_IN("gen_system_acl", set);
  *set = nullptr;
  cdf_node* rec = system->cdf;
  logmsg(0, "CMLS-951-T %s(): Generating system %[']F ACL set (data size: %ld)", "gen_system_acl",
         print_cml_node_ref, system, rec ? (long)rec->size : 0L);
  if (!rec || !rec->size) return 0;
  void* block = reader_new_root(current_pool, rec);
  if (!block) return -1;
  *set = block;
  cml_output out;
  open_output(&out, nullptr, nullptr);
  flat f{&out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND | PRINT_DEPTH | flags, {"_"}, 0};
  if (token) push_id_text(f, token);
  size_t base = f.path.size();
  int acls = 0;
  acl_copies* copies = body_acls && body_acls->on && !token && !ids_traced() ? body_acls : nullptr;
  bt_state w;
  for (cml_node* n = bt_init(&w, system, 1); n; n = bt_next(&w)) {
    if (!is_acl(n) || bt_inside(&w, cml_fors)) continue;
    ++acls;
    // A plain ACL of the body is written as the body had it.
    if (!copies || w.level || !copies->put(&out, n)) {
      push_walker(f, &w, w.level);
      flat_node(f, n, 0);
      f.path.resize(base);
    }
    rebind(&w);
  }
  char* text = f.rc >= 0 ? buf_list_dup(&out, current_pool) : nullptr;
  close_output(&out);
  if (f.rc < 0) return -1;
  // Without ACLs there is nothing to read: the set stays as its initialiser left it.
  if (!acls) return 0;
  reader_reset(6);
  return reader_read(text, cdf_section_reader(rec), static_cast<cfg_section*>(block));
}

int gen_proxy(cml_output* out, cml_node* system, void* set, bt_state* w, unsigned flags) {
  ZEV_CHECK_NULL_IN("gen_proxy", out);
  ZEV_CHECK_NULL_IN("gen_proxy", w);
  cml_node* comp = w->lv[w->level].cur;
  ZEV_CHECK_NULL_IN("gen_proxy", comp);
  trace_proxy(comp, system, "start");
  flat f{out, PRINT_EXPAND | flags, {}, 0};
  const char* name = plain_name(comp);
  bool repeat = comp->cdf && (comp->cdf->flags & CDF_REPEAT);
  // A unique component without a name is written without one: the reader refuses it.
  if (!name && repeat) name = "_NONAME_";
  push_walker(f, w, w->level + 1);
  size_t base = f.path.size();
  put(out, "\n");
  loc_line(f, 1);
  put(out, std::string("  ") + cml_node_keyword(comp) + (name ? std::string(" ") + name : "") + " {\n");
  const cdf_node* def = comp->cdf;
  const cdf_node* first = def ? (def->link ? def->link : def->proto ? def->proto->link : nullptr) : nullptr;
  auto acl_sub = [&](cml_node* s) { return s->type == cml_sect && s->cdf && in_acl_chain(first, s->cdf); };

  trace_proxy(comp, system, "all-but-acl");
  flat_sons_except(f, comp, 2, acl_sub);

  trace_proxy(comp, system, "acl-1");
  std::vector<std::string> applied;
  bt_state aw;
  for (cml_node* acl = system ? bt_init(&aw, system, 1) : nullptr; acl; acl = bt_next(&aw)) {
    if (!is_acl(acl) || bt_inside(&aw, cml_fors)) continue;
    const char* acl_name = plain_name(acl);
    const cfg_list* services =
        acl_name && set && acl_reader && acl_reader->set_services ? acl_reader->set_services(system->cdf, set, acl_name)
                                                                  : nullptr;
    if (!services || !name || strinlist(services, name) != 0) continue;
    applied.push_back(acl_name);
    logmsg(0, "CMLS-945-T %s(): Applying ACL %[']s", "gen_proxy", acl_name);
    if (!def) ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "proxy->def");
    if (!def->proto || !first)
      ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "proxy->def->proto");
    put(out, std::string("    ") + first->keyword + " " + acl_name + " {\n");
    flat af{out, f.flags, {}, 0};
    push_walker(af, &aw, aw.level + 1);
    flat_sons_except(af, acl, 3, [](cml_node* s) { return s->type == cml_item && cml_has_keyword(s, "service"); });
    f.note(af.rc);
    for (cml_node* s = *body_head(comp); s; s = s->next) {
      if (s->flags & CML_HIDDEN || s->type != cml_sect || s->cdf != first) continue;
      const char* own = plain_name(s);
      if (!own || (strcmp(own, "*") && strcasecmp(own, acl_name))) continue;
      put(out, std::string("      ## ") + first->keyword + " '" + own + "' epilogue ...\n");
      push_id(f, s);
      flat_chain(f, *body_head(s), 3);
      f.path.resize(base);
      break;
    }
    put(out, "    }\n\n");
    if (acl_usage)
      for (acl_use& u : *acl_usage)
        if (u.node == acl) ++u.used;
    rebind(w);
    rebind(&aw);
  }
  rebind(w);  // the ACL walk may have left an application the component lies in
  // Without the reader's service lists no name can be told wrong.
  bool lists = set && acl_reader && acl_reader->set_services;
  for (cml_node* s = *body_head(comp); s && lists; s = s->next) {
    if (s->flags & CML_HIDDEN || s->type != cml_sect || s->cdf != first) continue;
    const char* own = plain_name(s);
    bool known = own && !strcmp(own, "*");
    for (const std::string& a : applied) known = known || (own && !strcasecmp(own, a.c_str()));
    if (known) continue;
    push_id(f, s);
    logmsg(0, "CMLS-541-E %s: Name %[']s not allowed for proxy phase 1 ACL", f.location().c_str(), own ? own : "");
    f.path.resize(base);
    f.fail();
  }

  trace_proxy(comp, system, "acl-2up");
  for (cml_node* s = *body_head(comp); s; s = s->next)
    if (acl_sub(s) && s->cdf != first) flat_node(f, s, 2);
  loc_line(f, 2);
  put(out, "  }\n");
  return f.rc;
}

int gen_component(cml_output* out, cml_node* system, bt_state* w, const char* name) {
  ZEV_CHECK_NULL_IN("gen_component", out);
  ZEV_CHECK_NULL_IN("gen_component", w);
  cml_node* comp = w->lv[w->level].cur;
  ZEV_CHECK_NULL_IN("gen_component", comp);
  logmsg(0, "CMLS-940-D %s(): Generating proxy %[]F of %[]F (stage %s)", "gen_component", print_cml_node_ref, comp,
         print_cml_node_ref, system, "start");
  flat f{out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND, {}, 0};
  put(out, "\n");
  push_walker(f, w, w->level + 1);
  std::string head = std::string("  ") + cml_node_keyword(comp);
  if (comp->cdf && (comp->cdf->flags & CDF_REPEAT)) {
    const char* own = name ? name : plain_name(comp);
    head += std::string(" ") + (own ? own : "_NONAME_");
  }
  put(out, head + " {\n");
  logmsg(0, "CMLS-940-D %s(): Generating proxy %[]F of %[]F (stage %s)", "gen_component", print_cml_node_ref, comp,
         print_cml_node_ref, system, "body");
  flat_chain(f, *body_head(comp), 2);
  f.path.clear();
  put(out, "  }\n");
  return f.rc;
}

namespace {

int print_sons(cml_output* out, cml_node* node, std::function<bool(cml_node*)> keep) {
  ZEV_CHECK_NULL_IN("print_sons", out);
  ZEV_CHECK_NULL_IN("print_sons", node);
  flat f{out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND, {}, 0};
  f.keep = std::move(keep);
  flat_chain(f, *body_head(node), 1);
  return f.rc;
}

}  // namespace

int print_resolver_cfg(cml_output* out, cml_node* node) {
  return print_sons(out, node, [](cml_node* n) {
    return n->type == cml_sect ? cml_has_keyword(n, "resolver") : cml_has_keyword(n, "use-resolver");
  });
}

int print_named_cfg(cml_output* out, cml_node* node, const char* name) {
  ZEV_CHECK_NULL_IN("print_named_cfg", name);
  return print_sons(out, node, [name](cml_node* n) { return !strcasecmp(cml_node_keyword(n), name); });
}

int print_cfg_for(cml_output* out, cml_node* node, cml_node* component) {
  ZEV_CHECK_NULL_IN("print_cfg_for", component);
  return print_sons(out, node, [component](cml_node* n) { return is_relevant_for(n, component) != 0; });
}

int print_node_expanded(cml_output* out, cml_node* node) {
  ZEV_CHECK_NULL_IN("print_node_expanded", out);
  ZEV_CHECK_NULL_IN("print_node_expanded", node);
  flat f{out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND, {}, 0};
  flat_node(f, node, 0);
  return f.rc;
}

int print_expanded(cml_output* out, cml_node* node, int depth, unsigned flags) {
  ZEV_CHECK_NULL_IN("print_expanded", out);
  ZEV_CHECK_NULL_IN("print_expanded", node);
  flat f{out, flags | PRINT_EXPAND, {}, 0};
  flat_node(f, node, depth);
  return f.rc;
}

int gen_cml_tree(pool* p, char** retp, cml_node* node) {
  ZEV_CHECK_NULL_IN("gen_cml_tree", retp);
  ZEV_CHECK_NULL_IN("gen_cml_tree", node);
  *retp = nullptr;
  cml_ids_hold still;
  cml_output out;
  open_output(&out, nullptr, nullptr);
  int rc;
  {
    item_texts items(&out);
    if (node->type != cml_sect) {
      flat f{&out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND, {"_"}, 0};
      put(&out, "cml-loc-info \".\";\n");
      flat_node(f, node, 0);
      put(&out, "cml-loc-info \".\";\n");
      rc = f.rc;
    } else if (is_proxy(node)) {
      rc = expand_proxy(out, node);
    } else if (!cml_has_keyword(node, "system")) {
      flat f{&out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND, {}, 0};
      flat_node(f, node, 0);
      rc = f.rc;
    } else {
      rc = expand_system(out, node);
    }
  }
  if (rc >= 0) *retp = buf_list_dup(&out, p);
  close_output(&out);
  logmsg(0, "CMLS-930-D %s(): Node %[]F expanded to %['+.100]s", "gen_cml_tree", print_cml_node_ref, node,
         *retp ? *retp : "");
  return rc;
}
