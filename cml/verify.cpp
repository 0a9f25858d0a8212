#include "cml/verify.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "cml/aclset.h"
#include "cml/expand.h"
#include "cml/cdfcall.h"
#include "cml/reader.h"
#include "cml/shared_read.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/pool.h"

namespace {

bool is_system(const cml_node* n) { return n->type == cml_sect && cml_has_keyword(n, "system"); }

// The proxy phase 1 ACL: the first ACL subsection record of a record other than "system".
bool phase1_acl(const cml_node* n) {
  const cdf_node* r = n->cdf;
  const cdf_node* parent = r ? r->parent : nullptr;
  if (!parent || (parent->keyword && !strcasecmp(parent->keyword, "system"))) return false;
  // The record names its first ACL subsection; a keyword that merely holds "acl" is none.
  return r && parent->link == r;
}

// Where the reader starts: past leading comments, empty and location lines, behind the
// first "{".
const char* body_start(const char* text) {
  const char* p = text;
  while (*p) {
    const char* eol = strchr(p, '\n');
    const char* q = p;
    while (*q == ' ' || *q == '\t') ++q;
    bool skip = *q == '#' || *q == '\n' || !strncmp(q, "cml-loc-info \"", 14);
    if (!skip) break;
    if (!eol) return p + strlen(p);
    p = eol + 1;
  }
  const char* brace = strchr(p, '{');
  return brace ? brace + 1 : p;
}

int check_list(cml_node* e) {
  if (e->content != ATOM_LBRACE) return 0;
  for (cml_node* m = e->son; m; m = m->next) {
    if (m->content == ATOM_STAR && m->next) {
      logmsg(0, "CMLT-593-E Any ('*') member does not terminate list");
      e->flags |= CML_ERRONEOUS;
      return -1;
    }
    if (!m->next && (m->flags & CML_EXCLUDING)) {
      logmsg(0, "CMLT-594-E Last member of list is excluding");
      e->flags |= CML_ERRONEOUS;
      return -1;
    }
  }
  return 0;
}

int check_var_app(cml_node* app) {
  cml_node* def = app->string ? find_var(app, nullptr, app->string, cml_vars, 0, 1) : nullptr;
  if (!def) return -1;
  cml_node* s = app->son;
  int matched = 0;
  for (cml_node* p = def->son; p; p = p->next) {
    if (p->type != cml_vari || !(p->flags & CML_PARAM)) continue;
    if (!s) {
      logmsg(0, "CMLT-592-E Parameter %[']s of %[']s not specified", p->cdf ? p->cdf->keyword : p->string,
             def->string);
      app->flags |= CML_ERRONEOUS;
      return -1;
    }
    s->cdf = p->cdf;
    s = s->next;
    ++matched;
  }
  if (s) {
    logmsg(0, "CMLT-591-E Only %d parameter(s) of %[']s expected", matched, def->string);
    app->flags |= CML_ERRONEOUS;
    return -1;
  }
  return 0;
}

// Within a run every system's text begins with the same shared files, as many as the
// configuration has: they are read once and lent to every system's reading. Only while
// no trace that tells the texts apart (their length, their heads: level D and finer)
// reaches an output, and only to a system whose text opens no shared file itself.
struct shared_head {
  std::string text;  // the head of every system's text that the reader is given
  pool* p = nullptr;
  void* prefix = nullptr;
  void (*free)(void*) = nullptr;
  const cdf_node* rec = nullptr;
  int levels[LOG_TYPE_COUNT] = {};
  bool refused = false;  // the reader could not lend it: whole texts for the rest of the run
};
shared_head head;
// The shared list of the run whose step is verifying a system; null outside a step.
cml_node_item* head_list;

constexpr char expanded_form[] = "CMLS-930-D %s(): Node %[]F expanded to %['+.100]s";

int top_level(unsigned type) {
  const log_control& lc = log_controls[type];
  return std::max(lc.file_level, std::max(lc.mem_level, lc.callback_level));
}

void drop_prefix() {
  if (head.prefix && head.free) head.free(head.prefix);
  if (head.p) pool_destroy(head.p);
  head.prefix = nullptr;
  head.p = nullptr;
}

void drop_head() {
  drop_prefix();
  head = shared_head{};
}

bool lendable(const cml_node* system) {
  return head_list && !head.refused && get_prefix_hooks() && log_dropped(0, expanded_form) &&
         !(system->string && strchr(system->string, '{'));
}

// The head read for the record (again when the outputs' levels changed since: they decided
// which of its messages were kept); false when it cannot be lent.
bool head_ready(const cdf_node* rec) {
  bool same = head.prefix && head.rec == rec;
  for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t) same = same && head.levels[t] == top_level(t);
  if (same) return true;
  drop_prefix();
  const cml_prefix_hooks* hooks = get_prefix_hooks();
  if (head.refused || !hooks || !root_pool) return false;
  pool* caller = current_pool;
  head.p = pool_new(root_pool, "shared files", -1, -1, -1, nullptr);
  if (!head.p) return false;
  current_pool = head.p;
  void* root = reader_new_root(head.p, rec);
  head.prefix = root ? hooks->read(head.text.c_str(), cdf_section_reader(rec), static_cast<cfg_section*>(root)) : nullptr;
  current_pool = caller;
  if (!head.prefix) {
    drop_prefix();
    head.refused = true;
    return false;
  }
  head.free = hooks->free;
  head.rec = rec;
  for (unsigned t = 0; t < LOG_TYPE_COUNT; ++t) head.levels[t] = top_level(t);
  return true;
}

// The rest of a system's text opens a shared file or directory itself: its reading would
// add to the lent chains.
bool opens_shared(const char* rest) { return strcasestr(rest, "shared-file") || strcasestr(rest, "shared-dir"); }

// A system's text expanded without its shared files, read as the whole text would be.
void read_lent(const cml_node* system, const char* flat, cdf_node* rec, cfg_section* root) {
  const char* rest = flat + shared_text_at(system);
  if (!opens_shared(rest) && head_ready(rec)) {
    get_prefix_hooks()->read_after(head.prefix, rest, cdf_section_reader(rec), root);
    return;
  }
  std::string whole = std::string(flat, rest) + head.text.substr(2) + rest;
  reader_read(body_start(whole.c_str()), cdf_section_reader(rec), root);
}

// A reference of the tree reaches only what stands before it, as it does when the saved
// text is read again; in the tree a later node is found all the same, and the expansion
// would take it. Where the reader would refuse it, the system fails here too.
// The node's place is named only for a reference that fails: naming every node on the way
// would trace each of them.
std::string place_of(const std::vector<cml_node*>& chain) {
  std::string here;
  for (cml_node* n : chain) {
    const char* id = get_node_id(n);
    if (!id && n->type == cml_vari) id = n->string;
    here += (here.empty() ? "" : ".") + std::string(id ? id : "?");
  }
  return here.empty() ? "." : here;
}

// A data variable's value is read where the variable stands, used or not: a name it uses
// must be defined before it, and a use whose definition is gone fails as the reader fails.
int check_reference_order(cml_node* parent, std::vector<cml_node*>& chain, bool in_value = false) {
  int rc = 0;
  for (cml_node* s = parent->son; s; s = s->next) {
    if (s->flags & CML_HIDDEN) continue;
    const bool value = s->type == cml_vari && !(s->flags & CML_PARAM);
    if (s->type != cml_sect && s->type != cml_item && s->type != cml_elem && !value) continue;
    if (in_value && s->type == cml_elem && cml_is_ref(s) && s->string) {
      cml_node* target = nullptr;
      if (get_cml_path(&target, nullptr, s, s, s->string, PATH_ORDERED, 1) != 0) {
        get_cml_path(&target, nullptr, s, s, s->string, PATH_ORDERED, 0);
        logmsg(0, "CMLS-501-E %s: Variable/path %[']s dereferencing failed", place_of(chain).c_str(), s->string);
        rc = -1;
      }
    } else if (s->type == cml_elem && cml_is_ref(s) && s->string && s->string[0] != '$') {
      cml_node* target = nullptr;
      if (get_cml_path(&target, nullptr, s, s, s->string, PATH_ORDERED, 1) != 0 &&
          get_cml_path(&target, nullptr, s, nullptr, s->string, 0, 1) == 0 && target) {
        get_cml_path(&target, nullptr, s, s, s->string, PATH_ORDERED, 0);
        logmsg(0, "CMLS-501-E %s: Variable/path %[']s dereferencing failed", place_of(chain).c_str(), s->string);
        rc = -1;
      }
    }
    if (s->type != cml_elem) chain.push_back(s);
    if (check_reference_order(s, chain, in_value || value) < 0) rc = -1;
    if (s->type != cml_elem) chain.pop_back();
  }
  return rc;
}

// The top level is read in order too: a data variable there whose value names what stands
// only behind it fails as the save's read-back fails.
int check_top_level_order() {
  int rc = 0;
  std::vector<cml_node*> chain;
  for (cml_node* s = cml_tree.son; s; s = s->next) {
    if ((s->flags & CML_HIDDEN) || s->type != cml_vari || (s->flags & CML_PARAM)) continue;
    chain.push_back(s);
    if (check_reference_order(s, chain, true) < 0) rc = -1;
    chain.pop_back();
  }
  return rc;
}

}  // namespace

int verify_cml_node(cml_node* node, void** data, char** text) {
  ZEV_CHECK_NULL_IN("verify_cml_node", node);
  if ((node->flags & CML_ERRONEOUS) || is_hidden_path(node) || cml.loading) return 0;
  logmsg(0, "CMLT-990-D %s(): Verifying node %[]F", "verify_cml_node", print_cml_node_ref, node);
  pool* caller = current_pool;
  pool* vp = pool_new(caller, "node verification", -1, -1, -1, nullptr);
  if (!vp) return -1;
  current_pool = vp;
  if (data) *data = nullptr;
  int rc = 0;
  bool plain = !data && !text;
  bool system = false;
  cdf_node* rec = nullptr;
  char* flat = nullptr;
  const char* start = nullptr;
  bool lent = false;
  switch (node->type) {
    case cml_sect:
      if (node == &cml_tree) ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "node == &cml_tree");
      if (phase1_acl(node)) break;
      system = is_system(node);
      rec = node->cdf;
      lent = system && !text && lendable(node);
      if (lent && head.text.empty()) head.text = "\n\n" + shared_list_text(head_list);
      cml_shared_text_apart = lent;
      rc = gen_cml_tree(vp, &flat, node);
      cml_shared_text_apart = false;
      if (rc == 0 && flat) start = body_start(flat);
      break;
    case cml_item:
      rec = node->parent ? node->parent->cdf : nullptr;
      rc = gen_cml_tree(vp, &flat, node);
      start = flat;
      break;
    case cml_elem: rc = check_list(node); break;
    case cml_vapp: rc = check_var_app(node); break;
    default:
      if (node->type > cml_comm)
        ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "cml_node_type", (int)node->type);
      break;
  }
  if (rc == 0 && start && rec) {
    reader_reset(system ? 2 : 6);
    logmsg(0, "CMLT-998-D %s(): Allocating %ld bytes for data of %[']s", "verify_cml_node", (long)rec->size,
           rec->cname ? rec->cname : "");
    // Before the pool that holds the text can go.
    logmsg(0, "CMLT-997-T %s(): Freeing string %['+.50]s at %p", "verify_cml_node", flat, (void*)flat);
    if (rec->size) {
      // The text outlives its pool only where the data goes to the caller.
      std::string kept;
      if (data) kept = lent ? flat : start;
      const char* whole = data ? kept.c_str() : flat;
      const char* body = data ? whole + (lent ? start - flat : 0) : start;
      if (data) {
        current_pool = caller;
        pool_destroy(vp);
        vp = nullptr;
      }
      void* block = reader_new_root(data ? caller : vp, rec);
      if (block) {
        if (lent)
          read_lent(node, whole, rec, static_cast<cfg_section*>(block));
        else
          reader_read(body, cdf_section_reader(rec), static_cast<cfg_section*>(block));
        if (data) *data = block;
        if (text) *text = pool_strdup(caller, body);
        rc = cfg_errors ? 1 : 0;
      } else {
        rc = -1;
      }
    } else if (text) {
      *text = pool_strdup(caller, start);
    }
  }
  if (vp) pool_destroy(vp);
  current_pool = caller;
  if (plain && rc < 0 && !system) rc = 1;
  return rc;
}

int verify_cur_node() { return verify_cml_node(cml.cur, nullptr, nullptr); }

void verify_run_begin(verify_run* run, int checked) {
  drop_head();
  cml.unverified = 1;
  run->list = nullptr;
  run->shared = build_shared_list(&run->list, checked);
  run->top = check_top_level_order();
  run->result = run->shared ? run->shared : run->top;
  run->any = false;
  run->next = cml_tree.son;
}

int verify_run_step(verify_run* run) {
  cml_node* n = run->next;
  while (n && (!is_system(n) || (n->flags & CML_HIDDEN))) n = n->next;
  if (!n) {
    run->next = nullptr;
    return 0;
  }
  run->next = n->next;
  run->any = true;
  // The shared list serves this system only: between steps the tree is the caller's.
  cml_shared_list = run->list;
  head_list = run->list;
  const char* name = n->string ? n->string : "";
  logmsg(0, "CZMR-711-N ---- Trying verification of system %[']s...", name);
  // Any non-zero result fails the system, and so does a node marked erroneous.
  int v = (n->flags & CML_ERRONEOUS) ? -1 : verify_cml_node(n, nullptr, nullptr);
  if (v == 0) {
    std::vector<cml_node*> chain;
    if (check_reference_order(n, chain) < 0) v = -1;
  }
  if (v != 0 || run->shared != 0 || run->top != 0) {
    logmsg(0, "CZMR-718-E ---- System %[']s %s failed", name, "verification");
    run->result = -1;
  } else {
    logmsg(0, "CZMR-719-N ---- System %[']s successfully %s", name, "verified");
  }
  cml_shared_list = nullptr;
  head_list = nullptr;
  return 1;
}

void verify_lend_begin(cml_node_item* list) {
  drop_head();
  head_list = list;
}

void verify_lend_end() {
  drop_head();
  head_list = nullptr;
}

void verify_run_abandon(verify_run* run) {
  drop_head();
  free_shared_list(&run->list);
  run->next = nullptr;
}

int verify_run_end(verify_run* run) {
  verify_run_abandon(run);
  if (!run->any) {
    logmsg(0, "CZMR-500-W Configuration is empty");
    return -1;
  }
  if (run->result == 0) cml.unverified = 0;
  return run->result;
}

int verify_systems(int checked) {
  verify_run run;
  verify_run_begin(&run, checked);
  while (verify_run_step(&run)) {
  }
  return verify_run_end(&run);
}

namespace {

bool inside(const cml_node* n, const cml_node* ancestor) {
  for (; n; n = n->parent)
    if (n == ancestor) return true;
  return false;
}

// An ACL matters for a proxy exactly when its service list, as the reader stored it,
// names the proxy.
int acl_relevance(cml_node* acl, cml_node* component) {
  if (component->content != NAME_WORD || !component->string) return -1;
  cml_node* service = get_item(acl, "service");
  const acl_hooks* hooks = get_acl_hooks();
  if (!service || (service->flags & CML_HIDDEN) || !hooks || !hooks->acl_services) return -1;
  pool* caller = current_pool;
  pool* scratch = pool_new(caller, "ACL relevance", -1, -1, -1, nullptr);
  if (!scratch) return -1;
  current_pool = scratch;
  void* data = nullptr;
  verify_cml_node(service, &data, nullptr);
  int rc = -1;
  if (data) {
    const cfg_list* services = hooks->acl_services(acl->cdf, data);
    rc = services && strinlist(services, component->string) == 0 ? 1 : 0;
  }
  pool_destroy(scratch);
  current_pool = caller;
  return rc;
}

int usage_of_sons(cml_node* component, cml_node* first) {
  int rc = 0;
  for (cml_node* s = first; s; s = s->next) {
    int r = find_node_usage(component, s);
    if (r == 1) return 1;
    if (r < 0) rc = -1;
  }
  return rc;
}

}  // namespace

int find_node_usage(cml_node* component, cml_node* node) {
  if (node->flags & CML_HIDDEN) return 0;
  logmsg(0, "CMLT-999-F %s(): Checking node %[]F", "find_node_usage", print_cml_node_ref, node);
  bool named = component->cdf && (component->cdf->flags & CDF_REPEAT) && component->string &&
               component->content == NAME_WORD;
  int rc = 0;
  switch (node->type) {
    case cml_sect:
    case cml_item:
    case cml_fors:
    case cml_case:
    case cml_vars:
    case cml_vari: rc = usage_of_sons(component, node->son); break;
    case cml_elem: {
      if (node->content == ATOM_EMPTY) break;
      if (node->content == -2) {
        rc = -1;
        break;
      }
      if (cml_is_ref(node)) {
        cml_node* target = nullptr;
        if (!node->string || get_cml_path(&target, nullptr, node, nullptr, node->string, 0, 1) != 0 || !target) {
          rc = -1;
          break;
        }
        if (inside(component, target) || inside(target, component)) {
          rc = 1;
          break;
        }
        rc = find_node_usage(component, target);
        if (rc != 1 && node->content == ATOM_CARET && named) {
          std::string ref = std::string(node->string) + ".";
          for (char& c : ref) c = (char)tolower((unsigned char)c);
          std::string key = "." + std::string(component->string) + ".";
          for (char& c : key) c = (char)tolower((unsigned char)c);
          if (ref.find(key) != std::string::npos) rc = -1;
        }
        if (rc == 1) break;
      } else if (named && node->cdf && node->cdf->vtype == TYPE_NAME) {
        char* value = nullptr;
        if (get_str_value(current_pool, &value, node->parent, node) != 0) {
          rc = -1;
          break;
        }
        if (!strcasecmp(value, component->string)) {
          rc = 1;
          break;
        }
      }
      int r = usage_of_sons(component, node->son);
      rc = r == 1 ? 1 : (r < 0 ? -1 : rc);
      break;
    }
    case cml_swis: {
      cml_node* chosen = nullptr;
      rc = get_label(&chosen, nullptr, node) < 0 || !chosen ? -1 : usage_of_sons(component, *body_head(chosen));
      break;
    }
    case cml_vapp: {
      rc = usage_of_sons(component, node->son);
      if (rc == 1) break;
      cml_node* def = node->string ? find_var(node, nullptr, node->string, cml_vars, 0, 1) : nullptr;
      int r = def ? usage_of_sons(component, *body_head(def)) : -1;
      rc = r == 1 ? 1 : (r < 0 ? -1 : rc);
      break;
    }
    default: break;
  }
  logmsg(0, "CMLT-999-F %s(): Relevancy of %[']s for node %[]F: %d", "find_node_usage",
         named ? component->string : cml_node_keyword(component), print_cml_node_ref, node, rc);
  return rc;
}

int is_relevant_for(cml_node* node, cml_node* component) {
  ZEV_CHECK_NULL_IN("is_relevant_for", node);
  ZEV_CHECK_NULL_IN("is_relevant_for", component);
  if (node == component) return 1;
  if (node->flags & CML_HIDDEN) return 0;
  if (component->type != cml_sect || !component->cdf) {
    logmsg(0, "CMLT-999-D %s(): Relevancy check failed: %s", "is_relevant_for", "Not a component");
    return -1;
  }
  logmsg(0, "CMLT-999-D %s(): Relevancy check: node=%[]F, component=%[]F", "is_relevant_for", print_cml_node_ref,
         node, print_cml_node_ref, component);
  switch (node->type) {
    case cml_sect:
    case cml_item: break;
    case cml_fors:
    case cml_swis:
    case cml_case:
    case cml_vapp:
    case cml_vars:
    case cml_vari:
    case cml_incl: return -1;
    default: return 0;
  }
  if (node->type == cml_sect && node->string && component->string) {
    char* a = nullptr;
    char* b = nullptr;
    if (get_str_value(current_pool, &a, node, node) == 0 && get_str_value(current_pool, &b, component, component) == 0) {
      int r = reader_related(a, b);
      if (r != -1) return r;
    }
  }
  int base = 0;
  for (const cdf_dep* d = component->cdf->deplist; d && d->name; d = d->next) {
    if (*d->name && strcasecmp(d->name, cml_node_keyword(node))) continue;
    if (d->kind == 1) {
      base = -1;
    } else if (d->kind == 2) {
      return 1;
    }
    break;
  }
  int usage = find_node_usage(component, node);
  if (usage == 1) return 1;
  if (node->type == cml_sect && cml_has_keyword(node, "acl") && cdf_derives_from(component->cdf, "proxy") == 0)
    return acl_relevance(node, component);
  return base > usage ? base : usage;
}
