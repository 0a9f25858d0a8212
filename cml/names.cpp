// Names and node validity: what a statement may create at a place of the tree.
#include <cstring>
#include <strings.h>

#include "cml/tree.h"
#include "runtime/log.h"
#include "runtime/zevprintf.h"

namespace {

// A dot passes for every kind but NAME_WORD, so "a.b" can be a quoted name or a path but not a
// plain word. The ranges are plain ASCII, so a byte above 0x7F is refused in any locale.
bool name_char(char c, int kind) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         (kind != NAME_WORD && c == '.');
}

// The walk starts at n itself, so a context that is the loop counts as being in its body.
bool below_loop(const cml_node* n) {
  for (; n; n = n->parent)
    if (n->type == cml_fors) return true;
  return false;
}

bool below_switch(const cml_node* n) {
  for (; n; n = n->parent)
    if (n->type == cml_swis || n->type == cml_case) return true;
  return false;
}

// The first visible definition of a variable of that name from first on, its brothers and
// their sons; includes, whose parameters have rules of their own, are passed by. A name
// defined outside a switch is one its branches may not define again.
const cml_node* later_definition(const cml_node* first, const cml_node* existing, const char* name) {
  // Depth first: a node's own name is tested, then its sons, then the next brother. A null first
  // gives null at once.
  for (const cml_node* n = first; n; n = n->next) {
    // Skipping here also skips everything below the node, so definitions inside a hidden section
    // or inside existing itself do not count.
    if (n == existing || (n->flags & CML_HIDDEN)) continue;
    switch (n->type) {
      case cml_vari:
      case cml_vars:
        if (n->string && !strcasecmp(n->string, name)) return n;
        // A cml_vari ends with its name, while a cml_vars that does not match still has its sons
        // searched, so a cml_vari below it can be the answer.
        if (n->type == cml_vari) continue;
        break;
      case cml_sect:
      case cml_fors:
      case cml_swis:
      case cml_case: break;
      default: continue;
    }
    if (const cml_node* d = later_definition(n->son, existing, name)) return d;
  }
  return nullptr;
}

// A node lies in itself: the walk compares n before it goes up.
bool lies_in(const cml_node* n, const cml_node* ancestor) {
  for (; n; n = n->parent)
    if (n == ancestor) return true;
  return false;
}

// A missing record or keyword matches nothing, so callers need no null test of their own; case
// matters in the comparison.
bool keyword_is(const cdf_node* r, const char* kw) { return r && r->keyword && !strcmp(r->keyword, kw); }

}  // namespace

// Returns the name's class, or NAME_BAD once the reason is logged. The first character picks the
// class. A nonzero type admits only its own prefix: another one leaves the class NAME_WORD and p
// still on the prefix, which the character loop then refuses. With type NAME_STAR, "$x" fails on
// its "$".
int check_name(const char* name, int type, int kind) {
  ZEV_CHECK_NULL_IN("check_name", name);
  const char* p = name;
  const char* end = name + strlen(name);
  int cls;
  switch (*p) {
    case '"':
      if (kind == NAME_WORD || (type != 0 && type != NAME_QUOTED)) {
        cls = NAME_WORD;
        break;
      }
      // The length is tested first, so that a lone quote is not taken for both the opening and the
      // closing one.
      if (end - name < 2 || end[-1] != '"') {
        logmsg(0, "CMLT-599-E String %[']s incorrectly quoted", name);
        return NAME_BAD;
      }
      // Only what stands between the quotes goes through the character loop; the length test below
      // still counts the quotes.
      ++p;
      --end;
      cls = NAME_QUOTED;
      break;
    case '$':
      cls = type == 0 || type == NAME_VAR ? NAME_VAR : NAME_WORD;
      if (cls == NAME_VAR) ++p;
      break;
    case '*':
      cls = type == 0 || type == NAME_STAR ? NAME_STAR : NAME_WORD;
      // A bare "*" leaves nothing for the character loop and passes as NAME_STAR.
      if (cls == NAME_STAR) ++p;
      break;
    case '_':
      if (kind != NAME_QUOTED) {
        logmsg(0, "CMLT-501-E Name (%[']s) cannot start with %s", name, "underscore");
        return NAME_BAD;
      }
      cls = strchr(name, '.') ? NAME_QUOTED : NAME_WORD;
      break;
    case 0:
      // Nothing the reader could take back as a name.
      logmsg(0, "CMLT-501-E Name (%[']s) cannot be empty", name);
      return NAME_BAD;
    case '-':
      // The reader takes a leading "-" for a minus sign, not for the start of a word.
      logmsg(0, "CMLT-501-E Name (%[']s) cannot start with %s", name, "minus");
      return NAME_BAD;
    default:
      if (*p >= '0' && *p <= '9') {
        logmsg(0, "CMLT-501-E Name (%[']s) cannot start with %s", name, "digit");
        return NAME_BAD;
      }
      // With kind NAME_WORD the class chosen for a dotted name never gets out: "a.b" becomes
      // NAME_QUOTED here, then the loop refuses the dot and the result is NAME_BAD.
      cls = strchr(name, '.') ? NAME_QUOTED : NAME_WORD;
      break;
  }
  for (const char* c = p; c < end; ++c)
    if (!name_char(*c, kind)) {
      // The casts keep a byte such as 0xE4 printing as E4; a signed char would be widened to
      // FFFFFFE4.
      logmsg(0, "CMLT-502-E Name (%[']s) contains bad char %[']c (0x%02X)", name, (unsigned char)*c,
             (unsigned)(unsigned char)*c);
      return NAME_BAD;
    }
  // A word takes what the lexer reads as one: below 64 characters, its "$" or "*" aside;
  // a longer one reads back as a string, which no name may be.
  size_t len = kind == NAME_WORD ? (size_t)(end - p) : strlen(name);
  // For "$abc" the length is 3 when a word is asked for, since p has passed the "$", and 4 for the
  // other kinds, which count the whole text.
  if (len > (kind == NAME_WORD ? cml_word_name_max : 4100u)) {
    logmsg(0, "CMLT-302-E Name (%[']s) too long", name);
    return NAME_BAD;
  }
  return cls;
}

// Needs an int function with a quiet in scope. Quiet drops the message only; the caller still gets
// -1. The do-while makes it one statement, so it can stand under an if without braces.
#define REFUSE(...)                          \
  do {                                       \
    if (!quiet) logmsg(0, __VA_ARGS__);      \
    return -1;                               \
  } while (0)

// A variable's or a loop's name is a plain word: the reader takes "$" and "*" for other things.
int check_word_name(const char* name, int quiet) {
  const int cls = check_name(name, 0, NAME_WORD);
  // check_name has logged the reason already, so nothing is added here.
  if (cls == NAME_BAD) return -1;
  // "$x" and "*x" are good names to check_name, each with its own class; here the prefix itself is
  // reported as the bad character.
  if (cls != NAME_WORD)
    REFUSE("CMLT-502-E Name (%[']s) contains bad char %[']c (0x%02X)", name, (unsigned char)name[0],
           (unsigned)(unsigned char)name[0]);
  return 0;
}

namespace {

// A "$" name of a section or a switch must lead to a value.
int check_var_name(cml_node* context, cml_node* follow, const char* name, int quiet) {
  cml_node* v = nullptr;
  if (get_cml_path(&v, nullptr, context, follow, name, 0, quiet) != 0 || !v) return -1;
  // The type is tested on the node the path finally leads to, not on the one it names: that must
  // be an element or a cml_vari.
  cml_node* d = deref_elem(v, nullptr);
  if (!d) return -1;
  if (d->type != cml_elem && d->type != cml_vari) REFUSE("CMLT-521-E Variable/path %[']s has incorrect type", name);
  return 0;
}

// Whether another visible son of the kind has the name in the same name class.
bool name_taken(const cml_node* context, const cml_node* existing, unsigned kind, int cls, const char* name) {
  // Sections may have an index by name. When it gives a list, even an empty one, that list
  // decides; null means there is none to use and the sons are walked below. Both ways apply the
  // same test and must stay alike: "Web" and "web" clash if their name class is the same.
  if (kind == cml_sect && name)
    if (const std::vector<cml_node*>* kept = cml_indexed_sections(const_cast<cml_node*>(context), nullptr, name)) {
      for (const cml_node* s : *kept)
        if (s != existing && s->type == kind && !(s->flags & CML_HIDDEN) && s->content == cls && s->string &&
            !strcasecmp(s->string, name))
          return true;
      return false;
    }
  for (const cml_node* s = context->son; s; s = s->next)
    if (s != existing && s->type == kind && !(s->flags & CML_HIDDEN) && s->content == cls && s->string &&
        !strcasecmp(s->string, name))
      return true;
  return false;
}

}  // namespace

// Returns 0 if a node of this kind may stand in context, -1 if not. A null existing asks about a
// new node; otherwise existing is checked at that place, under newname if given. The first switch
// judges the name and clashes with other definitions, the second whether kind and record fit the
// context. A break in the first therefore still leads to the second. The flags of existing and
// cml.cur are changed for a lookup only and put back before any return.
int check_node_validity(cml_node* context, cml_node* follow, cml_node* existing, unsigned kind, cdf_node* cdf,
                        unsigned flags, int nameclass, const char* newname, int quiet) {
  (void)nameclass;
  logmsg(0, "CMLT-970-T %s(): Checking node %[]F in context %[]F: cdf=%s, name=%[']s, flags=%x",
         "check_node_validity", print_cml_node_ref, existing, print_cml_node_ref, context,
         cdf && cdf->keyword ? cdf->keyword : "", newname, flags);
  ZEV_CHECK_NULL_IN("check_node_validity", context);
  // Kind 0 stands for the type existing has, so existing is required then.
  if (!kind) {
    ZEV_CHECK_NULL_IN("check_node_validity", existing);
    kind = existing->type;
  }
  // A hidden node still needs a well-formed name and a fitting context, but it may repeat a
  // visible name and its "$" name need not lead anywhere.
  const bool hidden = (flags & CML_HIDDEN) || is_hidden_path(context);
  if (context->type == cml_comm && kind != cml_comm) REFUSE("CMLT-770-E Current node has different context");
  // A data variable or parameter holds its value alone: anything placed behind the value
  // would print as part of it.
  if (context->type == cml_vari) REFUSE("CMLT-770-E Current node has different context");
  // A switch's body holds its cases, its parameters and comments: the reader takes nothing else there.
  if (context->type == cml_swis && kind != cml_case && kind != cml_comm && !(kind == cml_vari && (flags & CML_PARAM)))
    REFUSE("CMLT-770-E Current node has different context");
  // A loop's list ends with its fixed sons: nothing goes between them, whoever asks.
  if (cml_parts_fixed_sons(context, follow) && !(existing && cml_fixed_son(context, existing)))
    REFUSE("CMLT-770-E Current node has different context");
  // A record passed in wins over the one existing carries.
  cdf_node* rec = cdf ? cdf : existing ? (cdf_node*)existing->cdf : nullptr;
  // Without newname the node is checked under the name it has; the tests on newname itself below
  // then do not apply.
  const char* name = newname ? newname : existing ? existing->string : nullptr;

  switch (kind) {
    case cml_sect: {
      if (!rec) ZEV_PANIC("VELK-001-X **PANIC** [%[]s:%d] %[]s(): NULL argument %[']s", "cdf");
      // An unrepeatable section is told by its record alone and takes no name; the second switch
      // looks for another one of the same record.
      if (!(rec->flags & CDF_REPEAT)) {
        if (newname) REFUSE("CMLT-772-E Cannot use name for %s", "unrepeatable section");
        break;
      }
      if (!name) ZEV_PANIC("VELK-001-X **PANIC** [%[]s:%d] %[]s(): NULL argument %[']s", "name");
      // A name that is also a keyword find_cdf knows in this context is refused; the section's own
      // keyword is allowed as its name.
      if (newname && rec->keyword && strcasecmp(newname, rec->keyword) && context->cdf &&
          find_cdf(context->cdf, newname))
        REFUSE("CMLT-572-E Name %[']s incorrect at this point", newname);
      if ((keyword_is(rec, "acl") || cdf_derives_from(rec, "proxy") == 0) && below_loop(context))
        REFUSE("CMLT-577-E Cannot define this section in for-loop body");
      int cls = check_name(name, 0, NAME_WORD);
      // Decides two rules in opposite ways: "*" is accepted only where this holds, and a "$" name
      // is refused there.
      bool phase1 = rec->parent && rec->parent->link == rec && !keyword_is(rec->parent, "system");
      if (cls == NAME_STAR && !phase1) REFUSE("CMLT-573-E Name '*' allowed only for proxy phase 1 ACL");
      if (cls == NAME_VAR && (phase1 || keyword_is(rec, "acl") || keyword_is(rec, "system") ||
                              keyword_is(rec, "shared-file")))
        REFUSE("CMLT-574-E Variable names not allowed for this node type");
      if (cls == NAME_BAD) return -1;
      if (cls != NAME_STAR && cls != NAME_WORD && cls != NAME_VAR)
        ZEV_PANIC("VELK-011-X **PANIC** [%[]s:%d] %[]s(): Function %[]s() returned %d", "check_name", cls);
      if (hidden) break;
      if (cls == NAME_VAR && check_var_name(context, follow, name, quiet) < 0) return -1;
      if (name_taken(context, existing, cml_sect, cls, name)) REFUSE("CMLT-570-E %s %[']s already defined", "Section", name);
      break;
    }
    case cml_item:
      if (newname) REFUSE("CMLT-772-E Cannot use name for %s", "item");
      break;
    case cml_fors:
    case cml_vars:
    case cml_vari: {
      if (!name) ZEV_PANIC("VELK-001-X **PANIC** [%[]s:%d] %[]s(): NULL argument %[']s", "name");
      if (check_word_name(name, quiet) < 0) return -1;
      if (hidden) break;
      unsigned saved = existing ? existing->flags : 0;
      // Hidden for the length of the search, existing is not found as a clash with itself. The
      // flags are restored before the result is looked at, because the refusals below return.
      if (existing) existing->flags |= CML_HIDDEN;
      cml_node* r = find_var(context, nullptr, name, 0, PATH_NO_LIMIT, 1);
      if (existing) existing->flags = saved;
      if (!r) {
        // What follows in the context sees a variable's new name, a loop's body sees its
        // control variable's: a definition there of the same name would read as defined twice.
        const cml_node* seen = kind != cml_fors ? follow : existing ? *body_head(existing) : nullptr;
        if (!below_switch(context) && later_definition(seen, existing, name))
          REFUSE("CMLT-570-E %s %[']s already defined", "Variable", name);
        break;
      }
      // Branches of one switch may define the same variable: with X set in case a, setting X in
      // case b finds an r inside the same switch and passes. A loop's control variable gets no
      // such exception.
      bool in_switch = context->parent && context->parent->type == cml_swis && lies_in(r, context->parent) &&
                       kind != cml_fors;
      bool include_param = context->type == cml_incl && (flags & CML_PARAM);
      // A variable may also share its name with a parameter of an include that stands directly in
      // the same context.
      bool param_rules = kind == cml_vari && (r->flags & CML_PARAM) && r->parent && r->parent->type == cml_incl &&
                         r->parent->parent == context;
      if (!in_switch && !include_param && !param_rules)
        REFUSE("CMLT-570-E %s %[']s already defined", "Variable", name);
      break;
    }
    case cml_swis: {
      if (!existing && !cdf) ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "! node && ! def");
      if (!name) ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "! node && ! newname");
      // NAME_QUOTED lets dots through, so a switch can be on a path such as "$a.b"; the class
      // still comes out as NAME_VAR.
      int cls = check_name(name, 0, NAME_QUOTED);
      if (cls == NAME_STAR) REFUSE("CMLT-573-E Name '*' allowed only for proxy phase 1 ACL");
      if (cls == NAME_BAD) return -1;
      if (cls != NAME_VAR) REFUSE("CMLT-575-E Variable names must be prefixed by dollar ('$')");
      if (hidden) break;
      if (check_var_name(context, follow, name, quiet) < 0) return -1;
      break;
    }
    case cml_case: {
      if (!existing && !cdf) ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "! node && ! def");
      if (!name) ZEV_PANIC("VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "! node && ! newname");
      // Plain, quoted and "*" names all pass for a case; only "$" names are refused.
      int cls = check_name(name, 0, NAME_QUOTED);
      if (cls == NAME_BAD) return -1;
      if (cls == NAME_VAR) REFUSE("CMLT-574-E Variable names not allowed for this node type");
      if (hidden) break;
      if (name_taken(context, existing, cml_case, cls, name)) REFUSE("CMLT-570-E %s %[']s already defined", "Case", name);
      break;
    }
    case cml_vapp:
      if (newname) REFUSE("CMLT-772-E Cannot use name for %s", "variable application");
      break;
    case cml_incl:
      if (newname) REFUSE("CMLT-772-E Cannot use name for %s", "include command");
      if (context != &cml_tree) REFUSE("CMLT-770-E Current node has different context");
      break;
    case cml_comm:
      if (newname) REFUSE("CMLT-772-E Cannot use name for %s", "comment line");
      // A comment is done here and skips the placement checks of the second switch.
      return 0;
    default:
      ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "cml_node_type", (int)kind);
  }

  bool ok = true;
  switch (kind) {
    case cml_sect:
    case cml_item: {
      // The record has to be a direct child of the context's record; an item without any record
      // fails here as well.
      ok = rec && rec->parent == context->cdf && context->type != cml_swis;
      if (ok && !hidden && !(rec->flags & CDF_REPEAT)) {
        // Looks for a visible brother with the same record. A section counts only if its content
        // is 0, that is, if it carries no name class.
        for (cml_node* s = context->son; s; s = s->next) {
          bool same = s != existing && s->type == kind && s->cdf == rec && !(s->flags & CML_HIDDEN) &&
                      (kind == cml_item || s->content == 0);
          if (same) REFUSE("CMLT-570-E %s %[']s already defined", kind == cml_sect ? "Section" : "Item", rec->keyword);
        }
      }
      break;
    }
    case cml_fors:
    // Loops and switches add no level of their own to the schema: they carry the record of the
    // context they stand in, and so does a case below.
    case cml_swis: ok = rec == context->cdf && context->type != cml_swis; break;
    case cml_case: ok = rec == context->cdf && context->type == cml_swis; break;
    case cml_vapp:
      // Only an existing application is tested against the place; for a new one there is no text
      // to look up yet.
      if (existing)
        ok = context->type != cml_swis && existing->string &&
             check_sect_var_context(context, follow, existing->string) != 0;
      break;
    case cml_vars:
      if (existing && context->type != cml_swis) {
        const char* text = existing->son && existing->son->string ? existing->son->string : nullptr;
        // The text names a record of the context's, wherever the tree's current node is:
        // a check of what a pasted system holds asks from the root.
        cml_node* const cur = cml.cur;
        cml.cur = context;
        cdf_node* named = text ? find_context_path(text) : nullptr;
        cml.cur = cur;
        // The record named by the first son's text must be the one passed in or, without one, the
        // one the variable already has. No text gives a null record, which matches only a null
        // one.
        if (cdf ? named != cdf : named != existing->cdf)
          REFUSE("CMLT-771-E Cannot change context of variable %[']s", existing->string);
      }
      break;
    case cml_vari:
      if (existing) {
        if (flags & CML_PARAM) {
          if (context->type != cml_vars && context->type != cml_swis) REFUSE("CMLT-584-E Parameters not allowed here");
        } else {
          ok = context->type != cml_swis;
        }
        // The exclusive or is nonzero when just one side has CML_PARAM, so a variable cannot turn
        // into a parameter or a parameter into a variable.
        if (ok && ((existing->flags ^ flags) & CML_PARAM))
          REFUSE("CMLT-570-E %s %[']s already defined", "Variable/parameter", name);
      }
      break;
    case cml_incl: ok = context == &cml_tree; break;
    default: break;
  }
  // Gathers the misfits that have no message of their own; the more specific ones have returned
  // above.
  if (!ok) REFUSE("CMLT-770-E Current node has different context");
  return 0;
}
