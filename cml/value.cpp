// Value checks against schema records, dereferencing of "$" and "^" references,
// the address conversions of paths, and values written as text.
#include <cstring>
#include <strings.h>

#include "cml/tree.h"
#include "runtime/iputil.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

// Checks configuration values against their schema records, follows references to the node that
// holds the value, and turns values into text or addresses. check_value walks a value recursively
// and calls deref_elem for references; both put their nodes on a chain in the stack frames, which
// is how loops are found. A result of 1, or a returned parameter node without a son, means that
// the value is not known yet, which is no error. get_str_value and get_label build on deref_elem,
// as do convert2host and convert2net. The formatted text and the converted node lie in static
// storage, so the next call overwrites them.
cdf_node cml_string_expression = [] {
  // The flags stay zero, so a term checked against this record cannot be a list, a range, "*" or
  // "! ...".
  cdf_node r{};
  r.type = cdf_elem;
  r.vtype = TYPE_STR;
  r.keyword = "string-expression";
  r.cid = "string_expression";
  r.tname = "string-expression";
  r.branch = -1;
  return r;
}();

namespace {

// Result node of convert2host and convert2net. Its string points to the caller's buffer, so it is
// good until that buffer goes or get_param_value runs again.
cml_node transient;

const char* type_name(const cdf_node* r) { return r && r->tname ? r->tname : "UNKNOWN"; }

// The context is the node whose sons are being checked. A list does not count as compound, so its
// members may be ranges or "*", while a range bound or a term of a sum may not.
bool in_compound(const cml_node* context) {
  return context && context->type == cml_elem &&
         (context->content == ATOM_MINUS || context->content == ATOM_PLUS);
}

const char* compound_name(const cml_node* context) {
  return context->content == ATOM_MINUS ? "range bound" : "non-list value";
}

// The enumeration that restricts a value, or null. A TYPE_NAME record may link to one too, but its
// values are not held to it.
const cdf_node* enum_of(const cdf_node* r) {
  return r && r->link && r->link->type == cdf_enum && r->vtype != TYPE_NAME ? r->link : nullptr;
}

// False for null and for empty text, so a caller may pass the string to strtol after a true
// result.
bool all_digits(const char* s) {
  if (!s || !*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// A parameter that has been given no value. Callers must test for it before they read content or
// string as a value.
bool unbound_param(const cml_node* n) { return n->type == cml_vari && (n->flags & CML_PARAM) && !n->son; }

// Integer or fraction against a numeric record.
int check_number(const cml_node* value, const cdf_node* r, int vtype, uint64_t* number) {
  const cdf_node* e = enum_of(r);
  // Such an enumeration takes its members by name, so a number is refused even when a member has
  // that value.
  if (e && e->enumdesc && e->enumdesc->names_only) {
    logmsg(0, "CMLT-569-E %s not allowed for type %[']s", "Integer number", e->keyword);
    report_incorrect_value(value);
    return -1;
  }
  uint64_t v = 0;
  // zev_atoi returns the kind of number it read; it must agree with the kind stored in the node.
  bool ok = value->string && zev_atoi(value->string, &v) == value->content;
  if (ok && e) {
    // The upper limit comes from the enumeration's description, else from the first default value
    // of its record, else there is none.
    int64_t highest = e->enumdesc ? e->enumdesc->highest : e->link ? (int64_t)e->link->defval[0] : INT64_MAX;
    ok = (int64_t)v <= highest;
  }
  if (ok && value->content == ATOM_FRACT && vtype != TYPE_FRACT) ok = false;
  if (ok) {
    switch (vtype) {
      case TYPE_UINT8: ok = v < 256; break;
      case TYPE_UINT16:
      case TYPE_PORT: ok = v < 65536; break;
      case TYPE_UINT31: ok = v < (1ull << 31); break;
      case TYPE_UINT32: ok = v < (1ull << 32); break;
      // Hours and minutes as one number: 2359 and 2400 pass, 2360 fails because 2360 % 100 is 60.
      case TYPE_TIME: ok = v <= 2400 && v % 100 < 60; break;
      case TYPE_FRACT:
        if (value->content == ATOM_INT) {
          // An integer is scaled to thousandths, so 5 is stored as 5000. The limit is tested
          // before the multiplication and matches the one for fractions below, 2147484 * 1000.
          ok = v < 2147484;
          v *= 1000;
        } else {
          ok = v < 2147484000ull;
        }
        break;
      default: break;
    }
  }
  if (!ok) {
    logmsg(0, "CMLT-560-E Integer value %[']s incorrect for type %[']s", value->string, type_name(r));
    return -1;
  }
  if (number) *number = v;
  return 0;
}

// Returns -1 so that a caller can log and fail in one statement. With report false the second
// message, which prints the value, is left out.
int not_allowed(const cml_node* value, const char* what, const cdf_node* r, bool report = true) {
  logmsg(0, "CMLT-569-E %s not allowed for type %[']s", what, type_name(r));
  if (report) report_incorrect_value(value);
  return -1;
}

// The context must not be null here, as compound_name reads it; callers test in_compound first.
int in_compound_error(const cml_node* value, const char* what, const cml_node* context, bool report = true) {
  logmsg(0, "CMLT-568-E %s not allowed within %s", what, compound_name(context));
  if (report) report_incorrect_value(value);
  return -1;
}

int wrong_part(const cml_node* value, const char* what, const char* part, const cdf_node* r) {
  logmsg(0, "CMLT-565-E %s is not valid for %s-part of type %[']s", what, part, type_name(r));
  report_incorrect_value(value);
  return -1;
}

// Returns -1 without a message when the text cannot be scanned as an address. The node's own kind,
// address or network, takes part in the check against the type.
int check_address(const cml_node* value, const cdf_node* r, int vtype, uint64_t* number) {
  ip_addr a;
  if (!value->string || scannetaddr(value->string, &a) < 0) return -1;
  if (checkiptype(&a, value->content == ATOM_NET, vtype, (r->flags & CDF_SET) != 0) != 0) {
    logmsg(0, "CMLT-562-E IP address and mask/prefix incompatible for type %[']s", type_name(r));
    report_incorrect_value(value);
    return -1;
  }
  if (number) {
    uint32_t w;
    memcpy(&w, a.type == IP_V6 ? (const void*)a.addr6 : (const void*)&a.v4.addr, sizeof w);
    *number = w;
  }
  return 0;
}

// Serves both bare words and quoted strings. Without a record anything passes.
int check_string(cml_node* context, cml_node* value, const cdf_node* r, uint64_t* number, int part) {
  if (!r) return 0;
  int vtype = r->vtype;
  if (vtype == TYPE_PORT || (vtype == TYPE_SOCK && part == 2)) {
    char* text = nullptr;
    // Port 0 stands for failure: the text could not be had, for instance because of a parameter
    // without value, or no service has that name. In the first case text is null and the message
    // shows the node's string.
    unsigned port = get_str_value(current_pool, &text, context, value) == 0 ? port2n(text, "tcp") : 0;
    if (!port) {
      logmsg(0, "CMLT-561-E Word %[']s is not member of %[']s %s", text ? text : value->string, "SERVICES", "list");
      report_incorrect_value(value);
      return -1;
    }
    if (number) *number = port;
    return 0;
  }
  switch (vtype) {
    case TYPE_NONE:
    case TYPE_NAME:
    case TYPE_STR:
    case TYPE_RE: return 0;
    case TYPE_HOST:
    host:
      // Shared by host values and the host part of a socket. A record can restrict a host to
      // addresses, and then names are refused.
      if (r->denyaf & DENYAF_NAME) {
        logmsg(0, "CMLT-567-E %s not allowed here", "Hostnames");
        report_incorrect_value(value);
        return -1;
      }
      return 0;
    case TYPE_SOCK:
      // A name alone, with part 0, does not make a socket; it needs the "host : port" form.
      if (part == 1) goto host;
      return not_allowed(value, "String", r);
    default: return not_allowed(value, "String", r);
  }
}

// Combines results where 0 is good and 1 is a parameter without value. A -1 loses against both, so
// a caller that must fail has to test for it separately.
int max_rc(int a, int b) { return a > b ? a : b; }

// The one buffer behind format_value: a second call replaces the text of the first.
char value_text[CFG_TOKEN_SIZE];

// Appends to text already in buf, which must be terminated. A list holding the range 1 to 5 and an
// excluded 7 gives "{ 1 - 5, ! 7 }": the list writes the braces and commas, the recursion writes
// the members.
void append_value(char* buf, size_t size, const cml_node* n) {
  if (n->flags & CML_EXCLUDING) zev_strlcat(buf, "! ", size);
  const char* sep = nullptr;
  switch (n->content) {
    case ATOM_EMPTY: zev_strlcat(buf, "''", size); return;
    case ATOM_STAR: zev_strlcat(buf, "*", size); return;
    case ATOM_LBRACE: sep = ", "; break;
    case ATOM_COLON: sep = " : "; break;
    case ATOM_MINUS: sep = " - "; break;
    case ATOM_PLUS: sep = " + "; break;
    // Other kinds have their source text in string and are written as they stand.
    default: zev_strlcat(buf, n->string ? n->string : "", size); return;
  }
  if (n->content == ATOM_LBRACE) zev_strlcat(buf, "{ ", size);
  for (const cml_node* s = n->son; s; s = s->next) {
    append_value(buf, size, s);
    if (s->next) zev_strlcat(buf, sep, size);
  }
  if (n->content == ATOM_LBRACE) zev_strlcat(buf, " }", size);
}

}  // namespace

// Gives an empty string for null. Copy the result if it must outlast another format_value or
// report_incorrect_value.
const char* format_value(const cml_node* node) {
  value_text[0] = 0;
  if (node) append_value(value_text, sizeof value_text, node);
  return value_text;
}

void report_incorrect_value(const cml_node* node) {
  logmsg(0, "CMLT-539-E Incorrect value: %s", format_value(node));
}

// Returns 0 for a good value, 1 when it hangs on a parameter without value, -1 when it is wrong.
// The part is 0 for a whole value, 1 for the host and 2 for the port of a socket. number is
// written just for kinds that have a numeric form, so the caller must preset it.
int check_value(cml_node* context, cml_node* value, const cdf_node* r, uint64_t* number, int part,
                const cml_chain* chain) {
  logmsg(0, "CMLT-960-D %s(): Checking value of %[]F by %[']s", "check_value", print_cml_node_ref, value,
         type_name(r));
  if (part < 0 || part > 2)
    ZEV_PANIC("VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "flag", part);
  // Meeting a node that is already being checked further up means that a reference leads back to
  // itself; without this test the recursion would not end.
  for (const cml_chain* c = chain; c; c = c->next)
    if (c->node == value) {
      logmsg(0, "CMLT-550-E Reference loop detected");
      return -1;
    }
  cml_chain link{value, chain};
  if (cml_is_ref(value)) {
    // A reference in a hidden part of the tree is accepted without being followed.
    if (is_hidden_path(value)) return 0;
    // Passes chain and not link: deref_elem looks for the node in the chain it gets and would
    // report a loop at once if value were already there.
    cml_node* d = deref_elem(value, chain);
    if (!d) return -1;
    // The target is checked against the same record and part as the reference, now with the
    // reference on the chain.
    if (d != value) return unbound_param(d) ? 1 : check_value(context, d, r, number, part, &link);
  }
  if (unbound_param(value)) return 1;
  if (value->flags & CML_EXCLUDING) {
    // Taking a member out makes sense just where the record describes a set.
    if (r && !(r->flags & CDF_SET)) return not_allowed(value, "Excluding member ('! ...')", r, false);
    if (in_compound(context)) return in_compound_error(value, "Excluding member ('! ...')", context);
  }
  int vtype = r ? r->vtype : TYPE_NONE;
  switch (value->content) {
    case ATOM_EMPTY: return 0;
    case ATOM_STAR:
      // A reference can end at a node that is no element, such as a repeatable section.
      if (value->type != cml_elem) {
        logmsg(0, "CMLT-551-E Used path is not applicable as value");
        report_incorrect_value(value);
        return -1;
      }
      if (in_compound(context)) return in_compound_error(value, "Any-value ('*')", context, false);
      if (r && !(r->flags & CDF_SET)) return not_allowed(value, "Any-value ('*')", r, false);
      return 0;
    case ATOM_WORD: {
      if (!r) return 0;
      if (const cdf_node* e = enum_of(r)) {
        // A word of digits is taken as the number itself, other words are looked up by name, with
        // a negative result for an unknown one.
        long n = all_digits(value->string) ? strtol(value->string, nullptr, 10) : enum_value(e, value->string);
        bool member = n >= 0;
        if (member && all_digits(value->string)) {
          member = false;
          // The number must belong to a member: with members 1, 3 and 5, "3" passes and "4" does
          // not, though it lies between them.
          for (const cdf_node* m = e->son; m && !member; m = m->next) member = (long)m->defval[0] == n;
        }
        if (!member) {
          logmsg(0, "CMLT-561-E Word %[']s is not member of %[']s %s", value->string, e->keyword, "enumeration");
          return -1;
        }
        if (number) *number = (uint64_t)n;
        return 0;
      }
      if (vtype == TYPE_WORD) {
        // The type allows one word, the record's own keyword, in any case.
        if (!value->string || !r->keyword || strcasecmp(value->string, r->keyword)) {
          logmsg(0, "CMLT-564-E Keyword %[']s expected", r->keyword);
          report_incorrect_value(value);
          return -1;
        }
        return 0;
      }
      return check_string(context, value, r, number, part);
    }
    case ATOM_INT:
    case ATOM_FRACT:
      if (!r) return 0;
      if (vtype == TYPE_NONE || is_integer_type(vtype)) return check_number(value, r, vtype, number);
      switch (vtype) {
        case TYPE_SOCK:
          if (part != 2) return wrong_part(value, "Integer", "host", r);
          // Checked as a port and not as a socket, so that the limit of 65535 applies.
          return check_number(value, r, TYPE_PORT, number);
        case TYPE_STR:
          // Compared by address: a number may be a term of a sum, as in "port" + 80, but not the
          // value of an ordinary string record.
          if (r == &cml_string_expression) return 0;
          return not_allowed(value, "Integer", r);
        default: return not_allowed(value, "Integer", r);
      }
    case ATOM_ADDR:
    case ATOM_NET:
      if (!r || vtype == TYPE_NONE || vtype == TYPE_STR) return 0;
      if (vtype == TYPE_HOST || vtype == TYPE_NET || vtype == TYPE_ADDR) return check_address(value, r, vtype, number);
      if (vtype == TYPE_SOCK) {
        if (part == 1) return check_address(value, r, TYPE_HOST, number);
        if (part == 2) return wrong_part(value, "IP address", "port", r);
      }
      return not_allowed(value, "IP address", r);
    case ATOM_STRING: return check_string(context, value, r, number, part);
    case ATOM_REGEXP:
      if (!r || vtype == TYPE_NONE || vtype == TYPE_RE) return 0;
      // A regular expression stands for many names, so these types take it just when the record is
      // a set.
      if ((vtype == TYPE_NAME || vtype == TYPE_HOST || vtype == TYPE_STR) && (r->flags & CDF_SET)) return 0;
      return not_allowed(value, "Regular expression", r);
    case ATOM_LBRACE:
    case ATOM_LT: {
      if (in_compound(context)) return in_compound_error(value, "List", context);
      if (r && !(r->flags & CDF_LIST)) return not_allowed(value, "List", r);
      if (value->content == ATOM_LT) {
        // For this form the first son must be a plain word; the members are not checked against
        // the record.
        if (!value->son || value->son->content != ATOM_WORD) {
          logmsg(0, "CMLT-566-E SHARED-FILE name incorrect");
          return -1;
        }
        return 0;
      }
      int rc = 0;
      // The members get the list as context and part 0, so a socket may stand in a list even
      // though it may not stand inside another socket.
      for (cml_node* m = value->son; m; m = m->next) rc = max_rc(rc, check_value(value, m, r, number, 0, &link));
      return rc;
    }
    case ATOM_COLON: {
      if (r && vtype != TYPE_SOCK && vtype != TYPE_NONE) return not_allowed(value, "Socket (address:port)", r);
      if (part) return wrong_part(value, "Socket (address:port)", part == 1 ? "host" : "port", r);
      cml_node* host = value->son;
      cml_node* port = host ? host->next : nullptr;
      if (!host || !port) return -1;
      // Both halves are checked before the result is formed, so errors in host and port are
      // reported together.
      int a = check_value(value, host, r, number, 1, &link);
      int b = check_value(value, port, r, number, 2, &link);
      // The test for failure comes first because max_rc(-1, 0) would give 0.
      return a < 0 || b < 0 ? -1 : max_rc(a, b);
    }
    case ATOM_MINUS: {
      if (in_compound(context)) return in_compound_error(value, "Member range", context);
      if (r && (!(r->flags & CDF_SET) || vtype == TYPE_STR || vtype == TYPE_RE))
        return not_allowed(value, "Member range", r);
      cml_node* lo = value->son;
      cml_node* hi = lo ? lo->next : nullptr;
      if (!lo || !hi) return -1;
      uint64_t a = 0, b = 0;
      int rc = check_value(value, lo, r, &a, 0, &link);
      // Also leaves on 1: with a bound still unknown there is nothing to compare.
      if (rc) return rc;
      rc = check_value(value, hi, r, &b, 0, &link);
      if (rc) return rc;
      // Equal bounds pass. Kinds that write no number leave both at 0 and so pass as well.
      if (a > b) {
        // The upper bound is printed from its string, since a second format_value in the same call
        // would overwrite the text of the lower one.
        logmsg(0, "CMLT-563-E Lower bound %[']s greater than upper one %[']s", format_value(lo), hi->string);
        report_incorrect_value(value);
        return -1;
      }
      return 0;
    }
    case ATOM_PLUS: {
      int rc = 0;
      for (cml_node* m = value->son; m; m = m->next) {
        // A sum is checked as text whatever r is, and yields no number. With the sum as context, a
        // list, a range or "*" among the terms is refused.
        int x = check_value(value, m, &cml_string_expression, nullptr, 0, &link);
        if (x < 0) return -1;
        rc = max_rc(rc, x);
      }
      return rc;
    }
    default: return -1;
  }
}

// Returns the node that holds the value, or null on failure. A parameter without value is returned
// as itself, so callers must test the result with unbound_param.
cml_node* deref_elem(cml_node* node, const cml_chain* chain) {
  logmsg(0, "CMLT-950-D %s(): Dereferencing node %[]F", "deref_elem", print_cml_node_ref, node);
  for (const cml_chain* c = chain; c; c = c->next)
    if (c->node == node) {
      logmsg(0, "CMLT-550-E Reference loop detected");
      return nullptr;
    }
  cml_chain link{node, chain};
  cml_node* v = node;
  switch (node->type) {
    case cml_sect:
      // A repeatable section stands for itself; get_str_value then takes its name as the text.
      if (node->cdf && (node->cdf->flags & CDF_REPEAT)) return node;
      logmsg(0, "CMLT-551-E Used path is not applicable as value");
      return nullptr;
    case cml_elem:
    case cml_swis:
    case cml_incl: break;
    case cml_vari:
      if (node->son) {
        // A variable's value is its first son.
        v = node->son;
        break;
      }
      if (node->flags & CML_PARAM) {
        cml_node* incl = node->parent;
        if (incl && incl->type == cml_incl && incl->parent) {
          // A parameter of an include takes its value from a variable of the same name, in any
          // case, next to that include. The first visible one is used; if there is none, the
          // parameter itself is the answer.
          for (cml_node* b = incl->parent->son; b; b = b->next)
            if (b != incl && b->type == cml_vari && !(b->flags & CML_HIDDEN) && b->string && node->string &&
                !strcasecmp(b->string, node->string))
              return deref_elem(b, &link);
        }
      }
      return node;
    default: logmsg(0, "CMLT-551-E Used path is not applicable as value"); return nullptr;
  }
  if (cml_is_ref(v)) {
    cml_node* target = nullptr;
    cml_node* tparent = nullptr;
    if (get_cml_path(&target, &tparent, v, nullptr, v->string ? v->string : "", 0, 0) < 0 || !target)
      return nullptr;
    if (tparent && tparent->type == cml_vars && (tparent->flags & CML_PARAM) && target != tparent) {
      logmsg(0, "CMLT-556-E Path not allowed for parametrized section variables");
      return nullptr;
    }
    if (unbound_param(target)) return target;
    cml_chain vlink{v, &link};
    // A variable and its value son are different nodes, so both go on the chain. With A = $B and B
    // = $A, the walk from A reaches B, then A again, and the loop is found.
    return deref_elem(target, v == node ? &link : &vlink);
  }
  // An empty value is a complete one when it was given to a parameter; elsewhere it counts as not
  // filled in.
  if (v->content != ATOM_EMPTY || (v->parent && (v->parent->flags & CML_PARAM) && v->parent->type == cml_vari)) {
    logmsg(0, "CMLT-959-T %s(): Dereferencing result: %[]F", "deref_elem", print_cml_node_ref, v);
    return v;
  }
  if (v->type == cml_swis || v->type == cml_incl) return v;
  logmsg(0, "CMLT-559-E Incomplete value referenced");
  return nullptr;
}

// Prepares transient, then dereferences. On null the caller returns transient, which already tells
// why: content -2 for no usable value, or the looks of a parameter without value, for which
// unbound_param holds.
cml_node* get_param_value(cml_node* var, char* buffer) {
  buffer[0] = 0;
  memset(&transient, 0, sizeof transient);
  transient.type = cml_elem;
  transient.parent = var;
  transient.string = buffer;
  transient.content = -2;
  if (unbound_param(var)) {
    transient.type = cml_vari;
    transient.flags = CML_PARAM;
    transient.content = 0;
    return nullptr;
  }
  if (!var->son) return nullptr;
  // A variable is passed as itself, so that deref_elem can look for the value of an include's
  // parameter; for other nodes the first son is the value.
  cml_node* v = deref_elem(var->type == cml_vari ? var : (cml_node*)var->son, nullptr);
  if (v && unbound_param(v)) {
    transient.type = cml_vari;
    transient.flags = CML_PARAM;
    transient.content = 0;
    return nullptr;
  }
  return v;
}

// The result is not null. For a socket it is the host node in the tree, and buffer stays empty;
// otherwise it is transient, whose content is ATOM_ADDR just when the conversion worked.
cml_node* convert2host(cml_node* var, char* buffer, int size) {
  cml_node* v = get_param_value(var, buffer);
  if (!v) return &transient;
  if (v->content == ATOM_COLON) return v->son ? (cml_node*)v->son : &transient;
  if (v->content != ATOM_ADDR && v->content != ATOM_NET) return &transient;
  ip_addr a;
  int r = scannetaddr(v->string, &a);
  if (r == -2) return &transient;
  // The node was already marked as an address or network, so another kind here is an internal
  // contradiction, not a user's error.
  if (r != ATOM_ADDR && r != ATOM_NET)
    ZEV_PANIC("VELK-011-X **PANIC** [%[]s:%d] %[]s(): Function %[]s() returned %d", "scannetaddr", r);
  // A text that does not fit leaves content at -2, so a cut address is not taken for a good one.
  if (zevsnprintf(buffer, size, "%[n]i", &a) < size) transient.content = ATOM_ADDR;
  return &transient;
}

// Like convert2host, but gives the network of the address, and a socket is not accepted.
cml_node* convert2net(cml_node* var, char* buffer, int size) {
  cml_node* v = get_param_value(var, buffer);
  if (!v || (v->content != ATOM_ADDR && v->content != ATOM_NET)) return &transient;
  ip_addr a, n;
  int r = scannetaddr(v->string, &a);
  if (r == -2 || ip2netaddr(&a, &n) < 0) return &transient;
  int written;
  if (n.type == IP_V4) {
    written = zevsnprintf(buffer, size, "%[nm]i", &n);
  } else {
    sock_addr s;
    cpnetaddr(&a, &s, a.prefix);
    // IPv6 networks are written in brackets with the prefix length inside, as in [2001:db8::/32].
    written = zevsnprintf(buffer, size, "[%[nd]a/%u]", &s, (unsigned)a.prefix);
  }
  if (written < size) transient.content = r;
  return &transient;
}

// Returns 0 with the text copied into p, 1 for a parameter without value, else -1; text is null
// unless the result is 0. Text longer than the buffer is cut.
int get_str_value(pool* p, char** text, cml_node* context, cml_node* value) {
  (void)context;
  int rc = -1;
  char buf[CFG_TOKEN_SIZE];
  buf[0] = 0;
  cml_node* d = value ? deref_elem(value, nullptr) : nullptr;
  if (d && unbound_param(d)) {
    rc = 1;
  } else if (d && d->string) {
    const char* s = d->string;
    size_t n = strlen(s);
    switch (d->content) {
      case ATOM_ADDR:
      case ATOM_NET:
        if (n >= 2 && s[0] == '[' && s[n - 1] == ']') {
          // The size counts the terminator: "[::1]" has n = 5, so size 4 copies the three
          // characters "::1".
          zev_strlcpy(buf, s + 1, n - 1 < sizeof buf ? n - 1 : sizeof buf);
        } else {
          zev_strlcpy(buf, s, sizeof buf);
        }
        rc = 0;
        break;
      case ATOM_STRING:
        if (s[0] == '"') {
          size_t o = 0;
          // Removes the quotes and resolves backslashes: \n becomes a line break, another escaped
          // character stands for itself. The bound leaves room for the final zero.
          for (size_t i = 1; i < n && o < sizeof buf - 1; ++i) {
            if (s[i] == '"' && i == n - 1) break;
            if (s[i] == '\\' && i + 1 < n) {
              ++i;
              buf[o++] = s[i] == 'n' ? '\n' : s[i];
            } else {
              buf[o++] = s[i];
            }
          }
          buf[o] = 0;
          rc = 0;
          break;
        }
        [[fallthrough]];
      default:
        // Also reached by a string without an opening quote, which is copied unchanged. Other
        // kinds keep rc at -1.
        if (d->type == cml_sect || d->content == ATOM_STRING || d->content == ATOM_WORD ||
            d->content == ATOM_INT || d->content == ATOM_FRACT) {
          zev_strlcpy(buf, s, sizeof buf);
          rc = 0;
        }
        break;
    }
  } else if (d && d->content == ATOM_PLUS) {
    rc = 0;
    // The terms are joined without a separator, so "port" + 80 gives port80. The first term that
    // fails or has no value ends the loop and sets the result for the whole sum.
    for (cml_node* m = d->son; m && rc == 0; m = m->next) {
      char* part = nullptr;
      rc = get_str_value(p, &part, d, m);
      if (rc == 0) zev_strlcat(buf, part, sizeof buf);
    }
  }
  if (text) *text = rc == 0 ? pool_strdup(p, buf) : nullptr;
  logmsg(0, "CMLS-935-T %s(): Result: rc=%d, str=%['.50]s", "get_str_value", rc, buf);
  return rc;
}

// A result of 0 with a null case means that the switch value is known but no case applies; value
// is set then too. A parameter without value gives -1.
int get_label(cml_node** chosen, char** value, cml_node* sw) {
  ZEV_CHECK_NULL_IN("get_label", chosen);
  *chosen = nullptr;
  cml_node* target = nullptr;
  // The switch's string is the path of the tested value, looked up with the switch itself as start
  // and limit.
  if (!sw->string || get_cml_path(&target, nullptr, sw, sw, sw->string, 0, 0) != 0 || !target) return -1;
  char* v = nullptr;
  if (get_str_value(current_pool, &v, sw, target) != 0) return -1;
  if (value) *value = v;
  // The first visible case that matches wins, so the order of the cases counts.
  for (cml_node* c = sw->son; c; c = c->next) {
    if (c->type != cml_case || (c->flags & CML_HIDDEN)) continue;
    logmsg(0, "CMLS-999-T %s(): Checking SWITCH value %[']s", "get_label", v);
    const char* label = c->string ? c->string : "";
    bool match;
    if (c->content == NAME_WORD) {
      match = !strcmp(label, v);
    } else if (c->content == NAME_QUOTED && label[0] == '"') {
      size_t n = strlen(label);
      // Compares the text between the quotes: the label "on" with its quotes has n = 4 and matches
      // a value of two characters.
      match = n >= 2 && strlen(v) == n - 2 && !strncmp(label + 1, v, n - 2);
    } else {
      // A case of another name class matches whatever the value is, so cases after it are not
      // reached.
      match = true;
    }
    if (match) {
      *chosen = c;
      break;
    }
  }
  return 0;
}
