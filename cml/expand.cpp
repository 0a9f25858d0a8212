#include "cml/expand.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "cml/edit.h"
#include "runtime/log.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

cml_node_item* cml_shared_list;

namespace {

enum { FILE_LINE_MAX = 4100 };

struct flat {
  cml_output* out;
  unsigned flags;
  std::vector<std::string> path;  // each token with the separator before it
  int rc = 0;

  std::string location() const {
    std::string s;
    for (const auto& t : path) s += t;
    return s.empty() ? "." : s;
  }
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
  for (int i = 0; i < depth; ++i) put(out, "  ");
}

void loc_line(flat& f, int depth) {
  if (!(f.flags & EXPAND_LOCATIONS)) return;
  indent(f.out, depth);
  put(f.out, "cml-loc-info \"" + f.location() + "\";\n");
}

// After a variable application the path inside its definition follows a "/".
void push_id(flat& f, const cml_node* n) {
  const char* id = get_node_id(n);
  bool first = f.path.empty() || f.path.back().back() == '/';
  f.path.push_back((first ? "" : ".") + std::string(id ? id : "?"));
}

bool is_ref(const cml_node* e) { return e->content == ATOM_DOLLAR || e->content == ATOM_CARET; }

bool holds_ref(const cml_node* n) {
  for (const cml_node* s = n->son; s; s = s->next)
    if (s->type == cml_elem && (is_ref(s) || s->content == ATOM_PLUS || s->content == ATOM_LT || holds_ref(s)))
      return true;
  return false;
}

const char* keyword(const cml_node* n) { return n->cdf && n->cdf->keyword ? n->cdf->keyword : ""; }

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
  if (is_ref(e)) {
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
      bool quoted = e->son && e->son->content == ATOM_STRING && e->son->string && e->son->string[0] == '"';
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

void flat_item(flat& f, cml_node* n, int depth) {
  push_id(f, n);
  loc_line(f, depth);
  if (!holds_ref(n)) {
    print_cfg_fun(f.out, 0, n, depth, -1, nullptr);
  } else {
    cml_output src;
    open_output(&src, nullptr, nullptr);
    print_cfg_fun(&src, 0, n, 0, -1, nullptr);
    char* text = buf_list_dup(&src, current_pool);
    close_output(&src);
    indent(f.out, depth);
    put(f.out, std::string("## Source: ") + text);
    indent(f.out, depth);
    put(f.out, keyword(n));
    for (cml_node* e = n->son; e; e = e->next) {
      if (e->flags & CML_MASKED) continue;
      if (!holds_ref(e) && !is_ref(e) && e->content != ATOM_PLUS && e->content != ATOM_LT) {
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
  std::string head = keyword(n);
  if (n->string && (n->content == ATOM_DOLLAR || n->content == NAME_VAR)) {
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
    cml_node* d = is_ref(m) ? deref_elem(m, nullptr) : m;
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
    cml_output val;
    open_output(&val, nullptr, nullptr);
    print_cfg_fun(&val, PRINT_IN_VALUE, members[i], 0, -1, nullptr);
    char* text = buf_list_dup(&val, current_pool);
    close_output(&val);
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
  if (!n->string || get_cml_path(&target, &def, n, nullptr, n->string, 0, 0) != 0 || !target) {
    deref_failed(f, n);
    f.path.pop_back();
    return;
  }
  if (target->type == cml_vars) def = target;
  if (!def || def->type != cml_vars) {
    deref_failed(f, n);
    f.path.pop_back();
    return;
  }
  if (apply_params(n, def) < 0) {
    logmsg(0, "CMLS-506-E %s: Variable %[']s used with bad parameters", f.location().c_str(), n->string);
    f.fail();
    f.path.pop_back();
    return;
  }
  indent(f.out, depth);
  put(f.out, std::string("## Beginning of ") + n->string + "\n");
  f.path.back() += "/";
  if (target == def || target->type == cml_vars) {
    flat_chain(f, *body_head(target), depth);
  } else {
    cml_node* next = target->next;
    target->next = nullptr;
    flat_chain(f, target, depth);
    target->next = next;
  }
  indent(f.out, depth);
  put(f.out, std::string("## End of ") + n->string + "\n\n");
  reset_params(def);
  f.path.pop_back();
}

void flat_node(flat& f, cml_node* n, int depth) {
  if (n->flags & CML_HIDDEN) return;
  switch (n->type) {
    case cml_sect: return flat_section(f, n, depth);
    case cml_item: return flat_item(f, n, depth);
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


// A shared file named by a configuration is read only below the configuration's own
// directory or the configuration root the caller set.
bool shared_path_allowed(const char* merged) {
  char real[PATH_MAX];
  if (!realpath(merged, real)) {
    // A file not yet there: judge by its directory.
    std::string dir = merged;
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return false;
    dir.resize(slash ? slash : 1);
    if (!realpath(dir.c_str(), real)) return false;
  }
  return cml_path_below(real, cml_cfgdir) || cml_path_below(real, cml_cfgpath);
}

// The file name of a shared section's "path" item, merged with the configuration
// directory; null when it is missing or refused.
const char* shared_file_name(cml_node* sect) {
  cml_node* item = get_item(sect, "path");
  cml_node* e = item ? get_elem(item, "name") : nullptr;
  if (!e) e = item ? item->son : nullptr;
  char* value = nullptr;
  if (!e || get_str_value(current_pool, &value, item, e) != 0 || !value || !*value) return nullptr;
  const char* merged = mergename(nullptr, nullptr, cml_cfgdir, value);
  if (!merged || !shared_path_allowed(merged)) {
    logmsg(0, "CMLS-512-E Shared file %[']s outside the configuration directory", value);
    return nullptr;
  }
  return merged;
}

void collect_shared(cml_node* first, std::vector<cml_node*>& found) {
  for (cml_node* n = first; n; n = n->next) {
    if (n->flags & CML_HIDDEN) continue;
    if (n->type == cml_sect && n->cdf && n->cdf->keyword &&
        (!strcasecmp(n->cdf->keyword, "shared-file") || !strcasecmp(n->cdf->keyword, "shared-dir"))) {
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

int build_shared_list(cml_node_item** list, int checked) {
  ZEV_CHECK_NULL_IN("build_shared_list", list);
  *list = nullptr;
  logmsg(0, "CMLS-960-T %s(): Building %s shared files list in directory %[']s", "build_shared_list",
         checked ? "checked" : "unchecked", cml_cfgdir);
  std::vector<cml_node*> found;
  collect_shared(cml_tree.son, found);
  int rc = 0;
  cml_node_item** link = list;
  for (cml_node* n : found) {
    const char* merged = shared_file_name(n);
    bool ok = merged && check_filename(merged, -1, 0) >= 0;
    if (ok && checked && access(merged, R_OK) != 0) {
      log_errno("VELK-100-E", "eaccess", __FILE_NAME__, __LINE__);
      ok = false;
    }
    if (!ok) {
      logmsg(0, "CMLS-569-W Shared file %[']s (%[']s) ignored due to errors", n->string ? n->string : "",
             merged ? merged : "");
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
    for (cml_node_item* e = *list; e; e = e->next) {
      size_t la = strcspn(e->base, "/"), lb = strcspn(item->base, "/");
      if (la == lb && !strncmp(e->base, item->base, la)) {
        logmsg(0, "CMLS-561-E Shared files collision (%[']s vs. %[']s)", e->path, item->path);
        rc = -1;
        break;
      }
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

int gen_cml_tree(pool* p, char** retp, cml_node* node) {
  ZEV_CHECK_NULL_IN("gen_cml_tree", retp);
  ZEV_CHECK_NULL_IN("gen_cml_tree", node);
  *retp = nullptr;
  cml_output out;
  open_output(&out, nullptr, nullptr);
  flat f{&out, unsigned(EXPAND_LOCATIONS) | PRINT_EXPAND, {}, 0};
  const char* kw = keyword(node);
  if (node->type != cml_sect) {
    f.path.push_back("_");
    put(&out, "cml-loc-info \".\";\n");
    flat_node(f, node, 0);
    put(&out, "cml-loc-info \".\";\n");
  } else if (strcasecmp(kw, "system")) {
    flat_node(f, node, 0);
  } else {
    logmsg(0, "CMLS-950-T %s(): Generating system %[']F", "gen_cml_tree", print_cml_node_ref, node);
    put(&out, std::string("cml-loc-info \".\";\nsystem ") + (node->string ? node->string : "") + " {\n\n");
    cml_node_item* own = nullptr;
    cml_node_item* list = cml_shared_list;
    if (!list) {
      build_shared_list(&own, 0);
      list = own;
    }
    for (cml_node_item* e = list; e; e = e->next) {
      if (!e->path[0]) continue;
      put(&out, std::string("cml-loc-info \"") + (e->node->string ? e->node->string : "") + "\";\n");
      put(&out, std::string(keyword(e->node)) + " " + (e->node->string ? e->node->string : "") + " {\n");
      char line[CFG_NAME_SIZE + 32];
      zevsnprintf(line, sizeof line, "  path %[\"]s;\n", e->path);
      put(&out, line);
      put(&out, "}\ncml-loc-info \".\";\n\n");
    }
    free_shared_list(&own);
    put(&out, "cml-loc-info \".\";\n\n");
    f.flags |= EXPAND_WARN_UNRESOLVED;
    for (cml_node* n = *body_head(node); n; n = n->next) {
      if (n->type == cml_sect && n->cdf && (!strcasecmp(keyword(n), "shared-file") || !strcasecmp(keyword(n), "shared-dir")))
        continue;  // written above from the list
      flat_node(f, n, 1);
    }
    put(&out, "cml-loc-info \".\";\n}\n");
  }
  if (f.rc >= 0) *retp = buf_list_dup(&out, p);
  close_output(&out);
  logmsg(0, "CMLS-930-D %s(): Node %[]F expanded to %['+.100]s", "gen_cml_tree", print_cml_node_ref, node,
         *retp ? *retp : "");
  return f.rc;
}
