// Variables and paths: how a reference finds the node it names.
#include <cstring>
#include <strings.h>

#include "cml/tree.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

namespace {

// Resolves textual references to nodes of the configuration tree. get_cml_path handles the head of
// a path (a variable, carets, a leading separator or a plain component), then walks the remaining
// dots and slashes, handing components to component(), which works out what kind of thing is named
// and lets scan_sons search one level of sons. Applied section variables make this recursive:
// their definition is itself found through get_cml_path, and the search goes on inside it.
// find_var and scan_var look variables up outward through the enclosing levels. A limit node marks
// how far a reference may see, and results are 0 for found, 1 for an unset parameter and -1 for an
// error.
cml_node param_placeholder = {.string = nullptr, .next = nullptr, .son = nullptr,
                              .parent = nullptr, .cdf = nullptr, .type = cml_vari, .flags = CML_PARAM, .depth = 0, .content = 0};

enum { VALUE_BUFFER_SIZE = 1024 };
// Shared by the net, host and port lookups, so a result that keeps data here lasts until the next
// such lookup; use it or copy it before resolving another path.
char method_buffer[VALUE_BUFFER_SIZE];

typedef cml_node* (*method_fn)(cml_node* var, char* buffer, int size);
struct method_entry {
  const char* path;
  method_fn fn;
};
const method_entry methods[] = {{"net.ipv4.", convert2net},
                                {"net.ipv6.", convert2net},
                                {"host.ipv4.", convert2host},
                                {"host.ipv6.", convert2host},
                                {nullptr, nullptr}};

// Blanks end a path as well as the terminator, so a path can be read in place from a longer text.
// An opening bracket is not an end here; callers test for it themselves.
bool path_end(char c) { return !c || c == ' ' || c == '\t' || c == '\n'; }
bool comp_end(char c) { return path_end(c) || c == '.' || c == '/'; }

// The settings of one lookup, passed by reference through the recursion; scan_sons copies it when
// a nested attempt must stay silent.
struct lookup {
  const cml_node* limit;
  unsigned flags;
  int quiet;
  const char* path;
};

// Needs a lookup named L in scope, since that is where the quiet setting is read.
#define PATH_ERR(...)                       \
  do {                                      \
    if (!L.quiet) logmsg(0, __VA_ARGS__);   \
  } while (0)

// Asks whether a visible branch of a switch defines the name, without evaluating the switch. It
// recurses with scan_var, so nested switches and includes are covered too.
bool holds_var(cml_node* sw, const char* name) {
  for (cml_node* c = sw->son; c; c = c->next)
    if (!(c->flags & CML_HIDDEN) && scan_var(c, name, nullptr)) return true;
  return false;
}

// Matches a table path from the element upward: for "net.ipv4." the element must be net and its
// parent ipv4. Ancestors above that are not checked. An element flagged as a method but absent
// from the table aborts the process, so a new method needs an entry here.
method_fn find_method(const cdf_node* elem) {
  for (const method_entry* m = methods; m->path; ++m) {
    const char* p = m->path;
    const cdf_node* r = elem;
    bool ok = true;
    while (*p && ok) {
      size_t n = strcspn(p, ".");
      ok = r && r->keyword && strlen(r->keyword) == n && !strncasecmp(r->keyword, p, n);
      p += n;
      if (*p == '.') ++p;
      r = r ? r->parent : nullptr;
    }
    if (ok) return m->fn;
  }
  logmsg(0, "CMLT-001-X **PANIC** [%[]s:%d] %[]s(): Method %[']s not found", __FILE_NAME__, __LINE__,
         "get_method", elem->keyword);
  abort();
}

// The definition an applied section variable names: 1 its own context, 2 its
// parent's, 0 neither.
int resolve_application(cml_node* app, const cml_node* limit, cml_node** def) {
  *def = nullptr;
  // The check also runs get_cml_path but returns just the verdict, so the same lookup is repeated
  // to fetch the node. Without a limit, the application itself becomes the limit.
  int rc = check_sect_var_context(app->parent, limit ? limit : app, app->string);
  if (rc) get_cml_path(def, nullptr, app->parent, limit ? limit : app, app->string, 0, 1);
  return *def ? rc : 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The lengths must agree, so "net" does not match "network"; case is ignored and a null b matches
// nothing.
bool same(const char* a, size_t n, const char* b) { return b && strlen(b) == n && !strncasecmp(a, b, n); }

// Starts from the parent, so a node does not enclose itself.
bool encloses(const cml_node* outer, const cml_node* n) {
  for (n = n ? n->parent : nullptr; n; n = n->parent)
    if (n == outer) return true;
  return false;
}

// Declared ahead because scan_sons calls back into it to look inside applied section variables.
int component(cml_node** node, const char** pp, lookup& L);

// One level of sons searched for a component.
int scan_sons(cml_node** node, cml_node* base, cml_node* only, const char* name, size_t len, long index,
              const cdf_node* rec, unsigned kind, bool by_name, bool var_app, lookup& L) {
  // Counts matches, not sons: with index 2 the second matching son is taken, whatever lies
  // between.
  int count = 0;
  bool passed = false, unset = false, hidden_match = false;
  for (cml_node* s = only ? only : (cml_node*)base->son; s; s = only ? nullptr : s->next) {
    // With PATH_ORDERED, an ancestor of the limit stands in for the limit at this level: the
    // ancestor itself may be entered, but sons after it are forward references.
    const bool enclosing = (L.flags & PATH_ORDERED) && L.limit && encloses(s, L.limit);
    if (s == L.limit || enclosing) passed = true;
    bool match = false, counted = true;
    switch (s->type) {
      case cml_sect:
        if (by_name) {
          // By name, a repeatable section is found by its own name and not by its type keyword.
          match = s->cdf && (s->cdf->flags & CDF_REPEAT) && s->content == NAME_WORD && same(name, len, s->string);
          counted = false;
        } else {
          match = rec && s->cdf == rec;
        }
        break;
      case cml_item:
      case cml_elem: match = !by_name && rec && s->cdf == rec; break;
      case cml_fors:
      case cml_swis:
      case cml_case: match = kind && s->type == kind; break;
      case cml_vapp:
        if (var_app && s->string) match = strcspn(s->string, ".") == len && !strncasecmp(s->string, name, len);
        break;
      default: break;
    }
    if (!match) {
      // The name may come from a section this variable brings in, so its definition is searched as
      // well. The attempt is quiet because a miss here just means going on to the next son. An
      // indexed search skips this, as its count covers direct sons.
      if (s->type == cml_vapp && !(s->flags & CML_HIDDEN) && index == 0) {
        lookup inner = L;
        inner.quiet = 1;
        cml_node* n = s;
        const char* p = name;
        int rc = component(&n, &p, inner);
        if (rc == 0) {
          *node = n;
          return 0;
        }
        // Remembered and not returned at once, since a later son may still match.
        if (rc == 1) unset = true;
      }
      continue;
    }
    if (counted) ++count;
    if (index > 0 && (!counted || count != index)) continue;
    if (s->flags & CML_HIDDEN) {
      // Without an index a hidden item or section is passed over, so a later visible one can
      // match. With an index it has already been counted: if the second of three items is hidden,
      // [2] reports not found and does not slide on to the third.
      if (index == 0 && (s->type == cml_item || s->type == cml_sect)) continue;
      if (!(L.flags & PATH_HIDDEN)) {
        hidden_match = true;  // not found, reported below
        break;
      }
    }
    // The limit itself already counts as passed, so a node cannot refer to itself, except that a
    // section serving as the limit may be entered.
    if (passed && !(L.flags & PATH_NO_LIMIT) && !(s == L.limit && s->type == cml_sect) && !enclosing) {
      PATH_ERR("CMLT-530-E Forward reference encountered");
      return -1;
    }
    *node = s;
    return 0;
  }
  if (unset && !hidden_match) return 1;
  if (index)
    PATH_ERR("CMLT-544-E Occurence #%d of %['.*]s not found", (int)index, (int)len, name);
  else
    PATH_ERR("CMLT-545-E Path component %['.*]s not found", (int)len, name);
  return -1;
}

// One component looked up under *node; 0 found, 1 an unset parameter, -1 error.
int component(cml_node** node, const char** pp, lookup& L) {
  cml_node* cur = *node;
  const char* start = *pp;
  const char* p = start;
  while (!comp_end(*p) && *p != '[') ++p;
  // For "item[2]" this gives length 4; the bracket is then read into index 2 and the caller's
  // pointer ends up after the closing bracket.
  size_t len = (size_t)(p - start);
  long index = 0;
  if (*p == '[') {
    const char* q = p + 1;
    long v = 0;
    while (is_digit(*q)) {
      // Stops adding digits once the value reaches a million, so a long run of digits cannot
      // overflow; it then simply fails to match any realistic count.
      if (v < 1000000) v = v * 10 + (*q - '0');
      ++q;
    }
    // Refuses "[]", "[0]" and an unclosed "[2". Zero has to be refused because index 0 means that
    // no index was given.
    if (q == p + 1 || v < 1 || *q != ']') {
      PATH_ERR("CMLT-541-E Path token %['.*]s invalid", (int)(q - start + (*q ? 1 : 0)), start);
      return -1;
    }
    index = v;
    p = q + 1;
    if (!(L.flags & PATH_EXTENDED)) {
      PATH_ERR("CMLT-548-E Extended paths not allowed here");
      return -1;
    }
  }
  *pp = p;
  if (!len) return -1;
  char name[CFG_TOKEN_SIZE];
  zev_strlcpy(name, start, len + 1 < sizeof name ? len + 1 : sizeof name);
  logmsg(0, "CMLT-931-D %s(): Searching for %s %['.*]s in %[]F up to %[]F", "getcmlpath_token", "token",
         (int)len, start, print_cml_node_ref, cur, print_cml_node_ref, L.limit);
  bool var_app = false;
  // A plain variable is replaced by its value: if $x holds web, the component is looked up as web.
  // When no plain variable is found, the name is taken as that of an applied section variable
  // among the sons.
  if (name[0] == '$') {
    cml_node* v = find_var(cur, L.limit, name, 0, L.flags & PATH_NO_LIMIT, 1);
    char* text = nullptr;
    if (v && v->type == cml_vari) {
      if (get_str_value(current_pool, &text, cur, v) != 0) {
        PATH_ERR("CMLT-545-E Path component %['.*]s not found", (int)len, start);
        return -1;
      }
      zev_strlcpy(name, text, sizeof name);
      len = strlen(name);
    } else {
      var_app = true;
    }
  }
  cml_node* base = cur;
  cml_node* only = nullptr;
  // An applied section variable has its contents in its definition, so the search moves there. In
  // the second case the name picked a single member of a section, so just that member is offered
  // to the scan.
  if (cur->type == cml_vapp) {
    cml_node* def;
    int rc = resolve_application(cur, L.limit, &def);
    if (rc == 1) {
      base = def;
    } else if (rc == 2) {
      base = def->parent;
      only = def;
    } else {
      return -1;
    }
  }
  const cdf_node* rec = !var_app && base->cdf ? find_cdf(base->cdf, name) : nullptr;
  unsigned kind = 0;
  bool by_name = false;
  if (rec && (rec->type == cdf_sect || rec->type == cdf_item || rec->type == cdf_elem)) {
    // Repeatable items share one type name and have no name of their own, so an index is needed to
    // tell them apart.
    if (rec->type == cdf_item && (rec->flags & CDF_REPEAT)) {
      if (!(L.flags & PATH_EXTENDED)) {
        PATH_ERR("CMLT-542-E Cannot refer %s by type name %['.*]s", "repeatable item", (int)len, name);
        return -1;
      }
      if (!index) {
        PATH_ERR("CMLT-543-E Index %s when referring %s %['.*]s", "required", "repeatable item", (int)len, name);
        return -1;
      }
    } else if (rec->type == cdf_elem && (rec->flags & CDF_METHOD)) {
      if (index) {
        PATH_ERR("CMLT-543-E Index %s when referring %s %['.*]s", "invalid", "method", (int)len, name);
        return -1;
      }
      // A method element has no son to find; its value is computed from the base node. A null
      // result or content -2 means that nothing could be derived.
      cml_node* r = find_method(rec)(base, method_buffer, sizeof method_buffer);
      if (!r || r->content == -2) {
        PATH_ERR("CMLT-545-E Path component %['.*]s not found", (int)len, name);
        return -1;
      }
      *node = r;
      return 0;
    } else if (rec->type == cdf_elem && index) {
      PATH_ERR("CMLT-543-E Index %s when referring %s %['.*]s", "invalid", "elem", (int)len, name);
      return -1;
    } else if (rec->type == cdf_sect && (rec->flags & CDF_REPEAT) && !index) {
      // Without an index the word is read as a section's own name, even though it is also a type
      // keyword; with one, sections of that type are counted.
      by_name = true;
    }
  } else if (!var_app) {
    rec = nullptr;
    bool net = !strcasecmp(name, "net"), host = !strcasecmp(name, "host"), port = !strcasecmp(name, "port");
    if ((net || host || port) && base->type == cml_vari) {
      // An unset parameter has no value to convert, so the caller gets 1 and not an error.
      if (!base->son && (base->flags & CML_PARAM)) return 1;
      if (index) {
        PATH_ERR("CMLT-543-E Index %s when referring %s %['.*]s", "invalid", "method", (int)len, name);
        return -1;
      }
      cml_node* r = nullptr;
      if (net) {
        r = convert2net(base, method_buffer, sizeof method_buffer);
      } else if (host) {
        r = convert2host(base, method_buffer, sizeof method_buffer);
      } else {
        // The port is the second operand of a colon pair; a value of another shape leaves r null
        // and is reported as not found.
        cml_node* v = get_param_value(base, method_buffer);
        if (v && v->content == ATOM_COLON && v->son) r = v->son->next;
      }
      if (!r || r->content == -2) {
        PATH_ERR("CMLT-545-E Path component %['.*]s not found", (int)len, name);
        return -1;
      }
      *node = r;
      return 0;
    }
    // These blocks are told apart by position, as in FOR[1], so they are accepted with an index
    // and refused without.
    static const struct {
      const char* name;
      unsigned kind;
      const char* what;
    } constructs[] = {{"FOR", cml_fors, "for-loop"}, {"SWITCH", cml_swis, "switch"}, {"CASE", cml_case, "case"}};
    for (const auto& c : constructs)
      if (!strcasecmp(name, c.name)) kind = c.kind;
    if (kind && !index) {
      const char* what = kind == cml_fors ? "for-loop" : kind == cml_swis ? "switch" : "case";
      PATH_ERR("CMLT-543-E Index %s when referring %s %['.*]s", "required", what, (int)len, name);
      return -1;
    }
    if (!kind) {
      if (index) {
        PATH_ERR("CMLT-543-E Index %s when referring %s %['.*]s", "invalid", "configuration name", (int)len,
                 name);
        return -1;
      }
      // Whatever is left is taken as the name of a section.
      by_name = true;
    }
  }
  return scan_sons(node, base, only, name, len, index, rec, kind, by_name, var_app, L);
}

// The node that a caret head reaches from a context.
int caret_head(cml_node** node, cml_node* start, const char** pp, lookup& L) {
  // Carets count from the enclosing block, not from the element or item that holds the reference.
  // From an element inside an item of section S, the starting point is S, so one bare caret
  // reaches the parent of S.
  cml_node* ctx = start;
  while (ctx && ctx->type == cml_elem) ctx = ctx->parent;
  if (!ctx)
    ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "node type", (int)start->type);
  switch (ctx->type) {
    case cml_sect:
    case cml_fors:
    case cml_swis:
    case cml_case:
    case cml_vars:
    case cml_comm: break;
    case cml_item:
    case cml_vapp:
    case cml_vari: ctx = ctx->parent; break;
    default:
      ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "node type", (int)ctx->type);
  }
  const char* p = *pp;
  cml_node* at = ctx;
  while (*p == '^') {
    ++p;
    const char* s = p;
    while (!comp_end(*p) && *p != '^') ++p;
    size_t n = (size_t)(p - s);
    // A bare caret climbs one level. A caret with a name climbs to the nearest node of that type,
    // and the current node counts, so it may not move at all.
    if (!n) {
      at = at ? at->parent : nullptr;
    } else {
      while (at && !(at->cdf && same(s, n, at->cdf->keyword))) at = at->parent;
    }
    if (!at) {
      PATH_ERR("CMLT-545-E Path component %['.*]s not found", (int)(p - *pp), *pp);
      return -1;
    }
    // Skips a dot just before another caret; any other dot is left for the loop in get_cml_path.
    if (*p == '.' && p[1] == '^') ++p;
  }
  *pp = p;
  *node = at;
  return 0;
}

}  // namespace

// Searches one level for a variable, looking through includes and the chosen branch of a switch. A
// match at or after limit returns limit itself, which is how find_var tells a forward reference
// from a miss.
cml_node* scan_var(cml_node* parent, const char* name, const cml_node* limit) {
  bool passed = false;
  for (cml_node* s = parent->son; s; s = s->next) {
    if (s == limit) passed = true;
    if (s->flags & CML_HIDDEN) continue;
    cml_node* r = nullptr;
    switch (s->type) {
      case cml_vars:
      case cml_vari:
        if (s->string && !strcasecmp(s->string, name)) r = s;
        break;
      // Passes no limit: order is judged by where the include stands at this level, not by
      // positions inside it.
      case cml_incl: r = scan_var(s, name, nullptr); break;
      case cml_swis:
        // Checked first so that a switch unrelated to the name is not evaluated; otherwise one
        // whose label cannot be determined would be returned for any name.
        if (holds_var(s, name)) {
          cml_node* chosen = nullptr;
          // When the branch cannot be determined, the switch itself is returned. Callers must
          // therefore check the node type before using the result as a variable.
          if (get_label(&chosen, nullptr, s) < 0)
            r = s;
          else if (chosen)
            r = scan_var(chosen, name, nullptr);
        }
        break;
      default: break;
    }
    if (r) return passed && limit ? const_cast<cml_node*>(limit) : r;
  }
  return nullptr;
}

// Looks for a variable from start outward to the root; the nearest level that has the name
// decides, even if the result is then refused. A leading dollar and anything from the first dot on
// are ignored, so "$a.b" searches for a. A kind of 0 accepts any type.
cml_node* find_var(cml_node* start, const cml_node* limit, const char* name, unsigned kind, unsigned flags,
                   int quiet) {
  ZEV_CHECK_NULL_IN("find_var", start);
  ZEV_CHECK_NULL_IN("find_var", name);
  const char* n = name[0] == '$' ? name + 1 : name;
  char var[CFG_TOKEN_SIZE];
  size_t len = strcspn(n, ".");
  zev_strlcpy(var, n, len + 1 < sizeof var ? len + 1 : sizeof var);
  logmsg(0, "CMLT-933-T %s(): Variable name: %[']s, type: %d, flags: %d", "find_var", var, (int)kind,
         (int)flags);
  const cml_node* lim = (flags & PATH_NO_LIMIT) ? nullptr : limit;
  for (cml_node* level = start; level; level = level->parent) {
    cml_node* r = scan_var(level, var, lim);
    if (r) {
      if (lim && r == lim) {
        logmsg(0, quiet ? "CMLT-530-T Forward reference encountered" : "CMLT-530-E Forward reference encountered");
        return nullptr;
      }
      if (kind && r->type != kind) {
        logmsg(0, quiet ? "CMLT-533-T %s %[']s has incorrect type" : "CMLT-533-E %s %[']s has incorrect type",
               "Variable", var);
        return nullptr;
      }
      return r;
    }
    // On the next level up, the level just left becomes the limit, so that only definitions placed
    // before it can be seen.
    if (!(flags & PATH_NO_LIMIT)) lim = level;
  }
  logmsg(0, quiet ? "CMLT-534-T %s %[']s not found" : "CMLT-534-E %s %[']s not found", "Variable", var);
  return nullptr;
}

// On success out holds the node, on 1 the shared placeholder and on -1 null. outparent is set for
// a head variable without an index, or when a trailing slash resolves to a member of a section;
// otherwise it stays null. An empty path yields start.
int get_cml_path(cml_node** out, cml_node** outparent, cml_node* start, const cml_node* limit,
                 const char* path, unsigned flags, int quiet) {
  ZEV_CHECK_NULL_IN("get_cml_path", start);
  ZEV_CHECK_NULL_IN("get_cml_path", path);
  lookup L{limit, flags, quiet, path};
  if (outparent) *outparent = nullptr;
  const char* p = path;
  cml_node* node = start;
  int rc = 0;
  if (*p == '$') {
    const char* q = p + 1;
    while (!comp_end(*q) && *q != '[') ++q;
    // find_var takes no index, so an indexed head such as "$x[2]" is searched among the sons of
    // start.
    if (*q == '[') {
      rc = component(&node, &p, L);
    } else if (*q == '/') {
      PATH_ERR("CMLT-540-E %s as separator not allowed here (%[']s)", "Slash", path);
      rc = -1;
    } else {
      node = find_var(start, limit, p, 0, flags & PATH_NO_LIMIT, quiet);
      if (!node) rc = -1;
      if (outparent) *outparent = node;
      p = q;
    }
  } else if (*p == '^') {
    rc = caret_head(&node, start, &p, L);
  } else if (*p == '.') {
    ++p;
    if (!comp_end(*p)) rc = component(&node, &p, L);
  } else if (*p == '/') {
    // The slash is not consumed here; the loop below handles it with its own checks.
    if (start->type != cml_vapp) {
      PATH_ERR("CMLT-540-E %s as separator not allowed here (%[']s)", "Slash", path);
      rc = -1;
    }
  } else if (!path_end(*p)) {
    rc = component(&node, &p, L);
  }
  while (rc == 0 && (*p == '.' || *p == '/')) {
    if (*p == '.') {
      // The contents of an applied section variable are reached with a slash, not a dot.
      if (node->type == cml_vapp) {
        PATH_ERR("CMLT-540-E %s as separator not allowed here (%[']s)", "Dot", path);
        rc = -1;
        break;
      }
      ++p;
      if (comp_end(*p)) {
        rc = -1;
        break;
      }
      rc = component(&node, &p, L);
      continue;
    }
    if (!(flags & PATH_EXTENDED)) {
      PATH_ERR("CMLT-540-E %s as separator not allowed here (%[']s)", "Slash", path);
      rc = -1;
      break;
    }
    ++p;
    if (node->type == cml_vapp) {
      // A slash at the end of the path asks for the definition itself; a slash followed by a
      // component searches inside it.
      if (path_end(*p)) {
        cml_node* def;
        int ctx = resolve_application(node, limit, &def);
        if (ctx == 1) {
          node = def;
        } else if (ctx == 2) {
          node = def;
          if (outparent) *outparent = def->parent;
        } else {
          rc = -1;
        }
        break;
      }
      if (*p == '/' || *p == '.') {
        rc = -1;
        break;
      }
      rc = component(&node, &p, L);
    } else if (node->type == cml_sect && cdf_derives_from(node->cdf, "proxy") == 0) {
      cml_node* sys = node->parent;
      // From such a section the slash jumps to the nearest enclosing system section, and the next
      // component is looked up there.
      while (sys && !(sys->type == cml_sect && sys->cdf && sys->cdf->keyword && !strcmp(sys->cdf->keyword, "system")))
        sys = sys->parent;
      if (!sys || comp_end(*p)) {
        rc = -1;
        break;
      }
      node = sys;
      rc = component(&node, &p, L);
    } else {
      PATH_ERR("CMLT-548-E Extended paths not allowed here");
      rc = -1;
    }
  }
  if (rc == -1) {
    PATH_ERR("CMLT-549-E Path %[']s is invalid", path);
    node = nullptr;
  } else if (rc == 1) {
    // Callers get a node even without a value. It is one shared object, so it must not be changed
    // or linked into a tree.
    node = &param_placeholder;
  }
  *out = node;
  logmsg(0, "CMLT-939-T %s(): Searching result: rc=%d, node=%[]F", "get_cml_path", rc, print_cml_node_ref, node);
  return rc;
}

// Returns 1 when the named definition has the same type as node or one its type derives from, 2
// when that holds for the definition's parent, and 0 otherwise.
int check_sect_var_context(cml_node* node, const cml_node* limit, const char* name) {
  cml_node* def = nullptr;
  if (get_cml_path(&def, nullptr, node, limit, name, 0, 1) != 0 || !def) return 0;
  for (const cdf_node* r = node->cdf; r; r = r->proto)
    if (def->cdf == r) {
      logmsg(0, "CMLT-978-T %s(): Variable %[']s %s (%[]F) matches %s", "check_sect_var_context", name,
             "definition", print_cml_node_ref, def, "itself");
      return 1;
    }
  // Only a dotted name can pick a member: for "$a.b" the definition is b, and it is the section
  // around it that must fit the context.
  if (strchr(name, '.') && def->parent) {
    for (const cdf_node* r = node->cdf; r; r = r->proto)
      if (def->parent->cdf == r) {
        logmsg(0, "CMLT-978-T %s(): Variable %[']s %s (%[]F) matches %s", "check_sect_var_context", name,
               "definition", print_cml_node_ref, def, "parent");
        return 2;
      }
  }
  logmsg(0, "CMLT-578-E %s %[']s is from invalid context", "Variable", name);
  return 0;
}
