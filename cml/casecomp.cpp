// CASE-condition compiler: turns a constraint of a schema section into the expression text
// over the section's data that the readers evaluate, kept in a constraint record.
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "runtime/log.h"
#include "runtime/util.h"

namespace {

// Limits the expression and the declarations separately, in characters without the closing zero; a
// text of exactly 64000 still fits.
constexpr size_t kExprMax = 64000;

// What one CASE statement has produced so far. Once usable is false nothing more is added and no
// record is made; calls_check notes a call of a check function, which allows the statement to have
// no message.
struct case_state {
  std::string expr, decl;
  bool usable = true;
  bool calls_check = false;
};
// One state for the whole compiler, reset at the start of makesectcase, so two statements cannot
// be compiled at the same time.
case_state C;

#define CERR(form, ...)                                                                      \
  do {                                                                                        \
    logmsg(0, form, print_parser_pos, &cfg_parser.tokpos __VA_OPT__(, ) __VA_ARGS__);         \
    ++cfg_errors;                                                                             \
    print_include_chain();                                                                    \
  } while (0)

const char* atom_text() { return cdf_atom_text(); }

// Strings pass as names too, since the lexer may call a word a string only for its length.
bool is_word(int a) { return a == ATOM_WORD || a == ATOM_STRING; }

// The copy is malloc'd and handed to the constraint record. Running out of memory ends the
// program, so callers need no null check.
char* dup(const std::string& s) {
  char* p = static_cast<char*>(malloc(s.size() + 1));
  if (!p) abort();
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Reports only once, as usable is cleared first. The parse still runs on to the end of the
// statement, and makesectcase then returns without building a record.
void overflow() {
  if (!C.usable) return;
  C.usable = false;
  CERR("CIBC-500-E %[]F CASE expression too long");
}

enum vclass { VC_NONE, VC_INT, VC_TIME, VC_FRACT, VC_TEXT, VC_LIST };

// The class decides which comparisons an element allows. The list flag outweighs the value type,
// so a list of ports is VC_LIST and not VC_INT.
vclass class_of(const cdf_node* e) {
  if (e->flags & CDF_LIST) return VC_LIST;
  switch (e->vtype) {
    case TYPE_UINT8: case TYPE_UINT16: case TYPE_UINT31: case TYPE_UINT32: case TYPE_UINT64:
    case TYPE_PORT: return VC_INT;
    case TYPE_TIME: return VC_TIME;
    case TYPE_FRACT: return VC_FRACT;
    case TYPE_WORD: case TYPE_STR: return VC_TEXT;
    default: return VC_NONE;
  }
}

// The name is given with a length because it may be one piece of a dotted path. Comparing the
// lengths first keeps the piece "a" of "a.b" from matching a member "ab".
cdf_node* member(cdf_node* rec, const char* name, size_t n) {
  for (cdf_node* c = rec->son; c; c = c->next)
    if ((c->type == cdf_sect || c->type == cdf_item || c->type == cdf_elem) && c->keyword &&
        strlen(c->keyword) == n && !strncasecmp(c->keyword, name, n))
      return c;
  return nullptr;
}

// Translates a dotted member path; null when a name is no member (*reported set when the
// error was already reported).
cdf_node* path_expr(cdf_node* rec, const char* path, std::string& out, bool* reported) {
  *reported = false;
  // The path is built as an access from the pointer base. With a section a holding an integer
  // element b, "a.b" becomes base->m_a.m_b, while "a" alone becomes base->m_a.on, a test of
  // presence.
  out = "base";
  bool first = true, prev_repeat = false;
  cdf_node* cur = rec;
  cdf_node* m = nullptr;
  const char* p = path;
  while (*p) {
    const char* end = strchr(p, '.');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    bool last = !end;
    if (cur->type == cdf_elem) return nullptr;
    m = member(cur, p, n);
    if (!m) return nullptr;
    const char* sep = first || prev_repeat ? "->" : ".";
    const char* cid = m->cid ? m->cid : m->keyword;
    if (m->type == cdf_elem) {
      if (!last) return nullptr;
      // The wrapper goes round the whole access built so far: list l in section s gives
      // listtype(base->m_s.p_l).
      if (m->flags & CDF_LIST)
        out = "listtype(" + out + sep + "p_" + cid + ")";
      else
        out += std::string(sep) + "m_" + cid;
    } else if (m->flags & CDF_REPEAT) {
      if (!last) {
        CERR("CIBC-500-E %[]F Repatable member '%s' cannot be used in dot notation", m->keyword);
        *reported = true;
        return nullptr;
      }
      out += std::string(sep) + "p_" + cid;
    } else {
      out += std::string(sep) + "m_" + cid;
      if (last) out += ".on";
    }
    prev_repeat = m->flags & CDF_REPEAT;
    first = false;
    cur = m;
    p = last ? p + n : end + 1;
  }
  return m;
}

int case_or(cdf_node* rec);

// Both '=' and '==' mean equality. Null means that the atom is no comparison operator.
const char* op_text(int a) {
  switch (a) {
    case ATOM_ASSIGN: case ATOM_EQ: return "==";
    case ATOM_NE: return "!=";
    case ATOM_LT: return "<";
    case ATOM_LE: return "<=";
    case ATOM_GT: return ">";
    case ATOM_GE: return ">=";
    default: return nullptr;
  }
}

// The comparison after an element (the current atom follows the element's path).
int compare(cdf_node* rec, cdf_node* el, bool negated, bool length) {
  // The caller has already emitted the left side. A length is compared as an integer although the
  // element itself is text.
  vclass vc = length ? VC_INT : class_of(el);
  if (vc == VC_LIST) {
    if (negated) {
      CERR("CIBC-500-E %[]F Member %[']s is list, '!' is not valid", el->keyword);
      return -1;
    }
    if (cfg_reader.atom != ATOM_ASSIGN && cfg_reader.atom != ATOM_EQ && cfg_reader.atom != ATOM_NE) {
      CERR("CIBC-500-E %[]F For list-type, only equivalence allowed");
      return -1;
    }
    // A list is compared only as a whole, with nothing, anything or the empty list: "l = {}" ends
    // up as listtype(base->p_l)==dum_list.
    case_emit(op_text(cfg_reader.atom));
    cdf_next_atom();
    if (cfg_reader.atom == ATOM_INT && cfg_parser.intval == 0) {
      case_emit("0");
    } else if (cfg_reader.atom == ATOM_STAR) {
      case_emit("any_list");
    } else if (cfg_reader.atom == ATOM_LBRACE && cdf_next_atom() == ATOM_RBRACE) {
      case_emit("dum_list");
    } else {
      CERR("CIBC-500-E %[]F Only '{}', '*' or '0' allowed");
      return -1;
    }
    // In all three cases the operand's last atom is current here; for "{}" the condition above has
    // already moved past the '{'.
    cdf_next_atom();
    return 0;
  }
  // Nothing is read here, so an operator after a text element stays current and the caller reports
  // that ')' is expected.
  if (vc == VC_TEXT && !length) return 0;  // a test by itself
  if (vc == VC_NONE) {
    CERR("CIBC-500-E %[]F Member %[']s is not of ordinal or list type", el->keyword);
    return -1;
  }
  if (negated && !length) {
    CERR("CIBC-500-E %[]F Member %[']s is neither KEYWORD nor STR type, '!' is not valid", el->keyword);
    return -1;
  }
  const char* op = op_text(cfg_reader.atom);
  if (!op) {
    CERR("CIBC-500-E %[]F %[']s is not keyword-type, comparison expected", el->keyword);
    return -1;
  }
  case_emit(op);
  cdf_next_atom();
  // An argument of an item is named after its item in messages and in parseintvalue. Any other
  // element is named after the section under test, even when its path went deeper.
  const cdf_node* section = el->parent && el->parent->type == cdf_item ? el->parent : rec;
  if (length) {
    uint64_t v = 0;
    if (cfg_reader.atom != ATOM_INT) {
      CERR("CIBC-500-E %[]F Integer value expected for length of '%s.%s'", section->keyword, el->keyword);
      return -1;
    }
    if (parseintvalue(section->keyword, el->keyword, TYPE_UINT32, nullptr, &v)) return -1;
    case_emit_number(v);
    cdf_next_atom();
    return 0;
  }
  bool is_enum = el->link && el->link->type == cdf_enum;
  if (is_word(cfg_reader.atom)) {
    const char* w = atom_text();
    if (is_enum) {
      // Enumeration names are tried before members, so a word that is both means the enumeration's
      // value. An enumeration with cid level and a value with cid high give level_high.
      for (const cdf_node* m = el->link->son; m; m = m->next)
        if (m->keyword && !strcasecmp(m->keyword, w)) {
          case_emit(el->link->cid);
          case_emit("_");
          case_emit(m->cid);
          cdf_next_atom();
          return 0;
        }
    }
    std::string other;
    bool reported;
    // The right side is looked up from the section under test again, not from the section that
    // holds the left element.
    cdf_node* o = path_expr(rec, w, other, &reported);
    if (!o) {
      if (!reported) CERR("CIBC-500-E %[]F Word %[']s is not member of %[']s", w, rec->keyword);
      return -1;
    }
    vclass oc = o->type == cdf_elem ? class_of(o) : VC_NONE;
    if (oc != VC_INT && oc != VC_TIME && oc != VC_FRACT) {
      CERR("CIBC-500-E %[]F Member %[']s is not of ordinal type", o->keyword);
      return -1;
    }
    // Elements of different width may be compared, such as a port with a uint8, as both are
    // VC_INT; a time against an integer is refused.
    if (oc != vc) {
      CERR("CIBC-500-E %[]F Incompatible types in comparison");
      return -1;
    }
    case_emit(other.c_str());
    cdf_next_atom();
    return 0;
  }
  // Numbers may stand for members only where the enumeration allows it (dbglev).
  if (is_enum && (!el->link->enumdesc || el->link->enumdesc->names_only)) {
    CERR("CIBC-500-E %[]F Keyword of type %[']s expected", el->link->keyword);
    return -1;
  }
  if (cfg_reader.atom == ATOM_INT || cfg_reader.atom == ATOM_FRACT) {
    uint64_t v = 0;
    if (parseintvalue(section->keyword, el->keyword, el->vtype, nullptr, &v)) return -1;
    case_emit_number(v);
    cdf_next_atom();
    return 0;
  }
  CERR("CIBC-500-E %[]F Integer value expected for '%s.%s'", section->keyword, el->keyword);
  return -1;
}

// Parses one operand: a group in parentheses, LEN(path), a check function call, or a member path
// with its comparison. On success the current atom is the one after the operand; on -1 the fault
// has been reported and the caller must skip the rest.
int case_primary(cdf_node* rec) {
  bool negated = false;
  if (cfg_reader.atom == ATOM_NOT) {
    negated = true;
    // A second '!' is counted as an error, and the parse goes on with a single negation so that
    // later faults are found too.
    if (cdf_next_atom() == ATOM_NOT) {
      CERR("CIBC-500-E %[]F Exclamation mark already specified");
      cdf_next_atom();
    }
  }
  if (cfg_reader.atom == ATOM_LPAREN) {
    case_emit(negated ? "!(" : "(");
    cdf_next_atom();
    if (case_or(rec)) return -1;
    if (cfg_reader.atom != ATOM_RPAREN) {
      CERR("CIBC-500-E %[]F ')' expected");
      return -1;
    }
    case_emit(")");
    cdf_next_atom();
    return 0;
  }
  if (!is_word(cfg_reader.atom)) {
    CERR("CIBC-500-E %[]F Member name of %[']s expected %d", rec->keyword, cfg_reader.atom);
    return -1;
  }
  // Copied because the word is still needed after the next atom has been read.
  std::string word = atom_text();
  cdf_next_atom();
  // LEN is special only before '(', so a member of that name can still be used without one.
  if (cfg_reader.atom == ATOM_LPAREN && !strcasecmp(word.c_str(), "LEN")) {
    cdf_next_atom();
    std::string path;
    bool reported = false;
    cdf_node* el = is_word(cfg_reader.atom) ? path_expr(rec, atom_text(), path, &reported) : nullptr;
    if (!el || el->type != cdf_elem || class_of(el) != VC_TEXT) {
      if (!reported) CERR("CIBC-500-E %[]F LEN function is applicable to strings only");
      return -1;
    }
    if (cdf_next_atom() != ATOM_RPAREN) {
      CERR("CIBC-500-E %[]F ')' expected");
      return -1;
    }
    cdf_next_atom();
    case_emit(negated ? "!STRLEN(" : "STRLEN(");
    case_emit(path.c_str());
    case_emit(")");
    // "LEN(name) > 8" gives STRLEN(base->m_name)>8. The length flag also lets a '!' through, which
    // compare refuses for ordinary numbers.
    return compare(rec, el, negated, true);
  }
  if (cfg_reader.atom == ATOM_LPAREN) {
    if (cdf_next_atom() != ATOM_RPAREN) {
      CERR("CIBC-500-E %[]F ')' expected");
      return -1;
    }
    cdf_next_atom();
    case_emit(negated ? "!cdf_" : "cdf_");
    case_emit(word.c_str());
    case_emit("(base)");
    // The expression calls the function by name, so its declaration is collected beside it: "ok()"
    // emits cdf_ok(base) and declares int cdf_ok(void * base). A function called twice is declared
    // twice, which C permits.
    case_declare(("\nint cdf_" + word + "(void * base);").c_str());
    C.calls_check = true;
    return 0;
  }
  std::string path;
  bool reported;
  cdf_node* m = path_expr(rec, word.c_str(), path, &reported);
  if (!m) {
    if (!reported) CERR("CIBC-500-E %[]F Word %[']s is not member of %[']s", word.c_str(), rec->keyword);
    return -1;
  }
  // A section or item stands as a test by itself: its .on field, or the p_ pointer when it is
  // repeatable.
  if (m->type != cdf_elem) {
    case_emit(negated ? "!" : "");
    case_emit(path.c_str());
    return 0;
  }
  vclass vc = class_of(m);
  // Only a text element can take the '!' here. For the other classes compare reports the fault, so
  // none is written.
  if (negated && vc == VC_TEXT) case_emit("!");
  if (vc != VC_LIST || !negated) case_emit(path.c_str());
  return compare(rec, m, negated, false);
}

int case_and(cdf_node* rec) {
  if (case_primary(rec)) return -1;
  while (cfg_reader.atom == ATOM_AND) {
    case_emit("&&");
    cdf_next_atom();
    if (case_primary(rec)) return -1;
  }
  return 0;
}

// Since each side of '||' is a full '&&' chain, '&&' binds tighter, as in C. The emitted text
// therefore keeps its meaning without added parentheses.
int case_or(cdf_node* rec) {
  if (case_and(rec)) return -1;
  while (cfg_reader.atom == ATOM_OR) {
    case_emit("||");
    cdf_next_atom();
    if (case_and(rec)) return -1;
  }
  return 0;
}

// Reads past the faulty statement, so that parsing can resume at the next one.
int fail_statement() {
  skipstatement(0);
  return -1;
}

}  // namespace

void case_emit(const char* text) {
  if (!C.usable) return;
  // A piece that does not fit is dropped whole, never cut.
  if (C.expr.size() + strlen(text) > kExprMax) return overflow();
  C.expr += text;
}

void case_emit_number(uint64_t value) { case_emit(std::to_string(value).c_str()); }

void case_declare(const char* text) {
  if (!C.usable) return;
  if (C.decl.size() + strlen(text) > kExprMax) return overflow();
  C.decl += text;
}

const char* cdf_node_type2str(unsigned kind) { return cdf_type2str(kind); }

// Compiles one CASE statement and hangs the result below the section it names. The current token
// must be the CASE word with any dotted path attached. Returns 0 when a record was made, otherwise
// -1 after a fault was reported.
int makesectcase(cdf_node* sect) {
  C = case_state{};
  cdf_node* target = sect;
  const char* w = cfg_parser.token;
  // The path follows the four letters of the keyword: "CASE.a.b" puts the constraint on member b
  // of section a, and plain CASE on sect itself. The walk must finish before the next atom is
  // read, as w points at the parser's token.
  if (w[4] == '.') {
    const char* p = w + 5;
    while (*p) {
      const char* end = strchr(p, '.');
      size_t n = end ? (size_t)(end - p) : strlen(p);
      std::string name(p, n);
      cdf_node* m = member(target, p, n);
      if (!m) {
        CERR("CIBC-500-E %[]F Name %[']s is not member of %[']s", name.c_str(), target->keyword);
        return fail_statement();
      }
      // Only the last name of the path may be something other than a section.
      if (m->type != cdf_sect && end) {
        CERR("CIBC-500-E %[]F Cannot set CASE for %[']s member of %[']s", name.c_str(), target->keyword);
        return fail_statement();
      }
      target = m;
      p = end ? end + 1 : p + n;
    }
  }
  std::string code;
  if (is_word(cdf_next_atom())) {
    const char* id = atom_text();
    size_t n = strlen(id);
    // The optional log ID has ten characters and ends in C, E or W, in the shape of CIBC-500-E. It
    // is stored with its quotes.
    if (n != 10 || !strchr("CEW", id[9])) {
      CERR("CIBC-500-E %[]F Invalid log ID %[']s", id);
      return fail_statement();
    }
    code = std::string("\"") + id + "\"";
    cdf_next_atom();
  }
  if (cfg_reader.atom != ATOM_LPAREN) {
    CERR("CIBC-500-E %[]F '(' or '.' expected");
    return fail_statement();
  }
  case_emit("(");
  if (cdf_next_atom() == ATOM_RPAREN) {
    // Empty parentheses stand for a condition that is true, giving "(1)".
    case_emit("1");
  } else if (int r = case_or(target); r || cfg_reader.atom != ATOM_RPAREN) {
    if (!r) CERR("CIBC-500-E %[]F ')' expected");
    // Reads on to the ')' of the broken expression, but stops at ';', '}' or the end of input so
    // as not to run into what follows the statement.
    while (cfg_reader.atom != ATOM_RPAREN && cfg_reader.atom != ATOM_SEMICOLON && cfg_reader.atom != ATOM_RBRACE &&
           cfg_reader.atom != ATOM_EOF)
      cdf_next_atom();
    if (cfg_reader.atom == ATOM_RPAREN) cdf_next_atom();
    return fail_statement();
  }
  case_emit(")");
  cdf_next_atom();
  std::string message;
  bool has_message = false;
  if (cfg_reader.atom == ATOM_STRING) {
    const char* text = nullptr;
    void* v = nullptr;
    if (getstringcont(&v) == ATOM_STRING) text = static_cast<const char*>(v);
    // The longest message kept has 255 characters. A longer one is counted as an error and leaves
    // the record's descr null.
    if (text && strlen(text) >= 256) {
      CERR("CIBC-500-E %[]F Error message for %s expression too long", "CASE");
    } else if (text) {
      message = text;
      has_message = true;
    }
    cdf_next_atom();
  } else if (!(cfg_reader.atom == ATOM_SEMICOLON && C.calls_check)) {
    CERR("CIBC-500-E %[]F Error message for %s expression expected", "CASE");
    return fail_statement();
  }
  if (cfg_reader.atom == ATOM_SEMICOLON) {
    cdf_next_atom();
  } else if (cfg_reader.atom != ATOM_RBRACE) {
    // A '}' is accepted in place of ';' but left unread, because it closes the enclosing section.
    CERR("CIBC-500-E %[]F ';' expected");
    return fail_statement();
  }
  // The expression or declarations overflowed. That was reported at the time and the statement has
  // been read to its end, so there is nothing to skip.
  if (!C.usable) return -1;
  cdf_node* rec = new_cdf_node(target, cdf_case, "(null)", target->flags & CDF_PROTO);
  // Counts over the whole process, so two constraints on one target get different names: the third
  // record made ends in _case3.
  static int serial;
  std::string cname = std::string(target->cname ? target->cname : "") + "_case" + std::to_string(++serial);
  rec->cname = dup(cname);
  rec->cid = rec->keyword;
  rec->group = target->group;
  // The ID's address is kept as a number in the first default word.
  if (!code.empty()) rec->defval[0] = (uint64_t)(uintptr_t)dup(code);
  rec->descr = has_message ? dup(message) : nullptr;
  // Copied, because the next CASE statement resets C.
  rec->cond = dup(C.expr);
  rec->check = dup(C.decl);
  rec->branch = -1;
  logmsg(0, "CIBC-900-D %s(): Created CASE expression structure at %p", "makesectcase", (void*)rec);
  return 0;
}
