// Schema text reader: builds the schema record trees from ".cdf" source files.
#include "cml/readcdf.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <strings.h>

#include "cml/lexer.h"
#include "cml/reader.h"
#include "runtime/log.h"
#include "runtime/util.h"

// Reads schema text and builds trees of linked records from it by recursive descent. readcdf
// resets the roots and the reader, then makesectbody looks at the keyword of one statement after
// another and hands it to a function that adds or changes records; sections and items nest through
// make_head. All of them share one current atom, held in cfg_reader and cfg_parser: a function
// starts on the atom its caller tested and on success leaves the one after its statement.
// Prototypes and types are looked up as they are read, so they must stand before their use. Errors
// are counted in cfg_errors and reading mostly goes on after the faulty statement.
cdf_man_settings cdf_man;
// Text of the first CVSID statement of the latest read, null until one is met. It shares the text
// with that statement's record.
const char* cdf_schema_ident;
// Root of the CVSID records, whose children carry the numbers 0, 1, 2 in the order of their
// statements.
cdf_node cdf_cvsid;

namespace {


// The position and its print function go in ahead of the caller's arguments, so "%[]F" has to be
// the first conversion of each form. The macro reports and counts but does not return or skip
// text: code after it must cope with the bad input, or use RFAIL.
#define RERR(form, ...)                                                                      \
  do {                                                                                        \
    logmsg(0, form, print_parser_pos, &cfg_parser.tokpos __VA_OPT__(, ) __VA_ARGS__);         \
    ++cfg_errors;                                                                             \
    print_include_chain();                                                                    \
  } while (0)

// An error that ends the statement.
#define RFAIL(form, ...)                \
  do {                                  \
    RERR(form __VA_OPT__(, ) __VA_ARGS__); \
    skipstatement(0);                   \
    return 0;                           \
  } while (0)

// The reader owns the texts it makes: records share them with their copies from a
// prototype and a renamed copy or a probed type drops them, so no record can own one.
// They stay until the program ends, as the records do.
std::deque<std::unique_ptr<char[]>>& texts() {
  static std::deque<std::unique_ptr<char[]>> kept;
  return kept;
}

char* dup(const std::string& s) {
  auto p = std::make_unique<char[]>(s.size() + 1);
  memcpy(p.get(), s.c_str(), s.size() + 1);
  // The caller gets the address of the heap block, not of the deque's entry, so the pointer stays
  // good however many texts are added later.
  return texts().emplace_back(std::move(p)).get();
}

// ATOM_STRING also stands for an unquoted word with dots, such as "CASE.x", which is read from
// cfg_parser.token. Comparing the address with strval tells the two apart, so that a dotted path
// is not taken for a description.
bool quoted() { return cfg_reader.atom == ATOM_STRING && cfg_reader.atomval == cfg_parser.strval; }
// Lets a name be a plain word, a dotted path or a quoted text alike; use word_is where a keyword
// is meant.
bool is_word() { return cfg_reader.atom == ATOM_WORD || cfg_reader.atom == ATOM_STRING; }
// Ignores case, and takes plain words alone: a quoted "IS" is a name or a description, not the
// keyword.
bool word_is(const char* w) { return cfg_reader.atom == ATOM_WORD && !strcasecmp(cfg_parser.token, w); }
// Belongs to the current atom. Functions that need it after the next cdf_next_atom copy it first,
// into a std::string or with dup.
const char* text() { return cdf_atom_text(); }

// The root of the tree a record is in.
const cdf_node* root_of(const cdf_node* r) {
  while (r->parent) r = r->parent;
  return r;
}
// Decided by the root's address, so it holds at any depth. New records take CDF_PROTO from it.
bool in_proto(const cdf_node* r) { return root_of(r) == &cdf_proto_root; }

// The C identifier of a keyword.
std::string cid_of(const char* keyword) {
  std::string cid = keyword;
  for (char& c : cid)
    if (c == '-') c = '_';
  return cid;
}

// Compares pointers, not texts: callers that pass rec->keyword itself only want cid and cname
// derived, and the keyword is then not copied again. The parent's cname must already be set, as
// this one extends it: below a root "_cfg", section "system" and its item "ntp-rest" give
// "_cfg_system_ntp_rest".
void set_cdf_names(cdf_node* rec, const char* keyword) {
  if (keyword != rec->keyword) rec->keyword = dup(keyword);
  std::string cid = cid_of(keyword);
  rec->cid = dup(cid);
  const cdf_node* parent = rec->parent;
  rec->cname = dup(std::string(parent && parent->cname ? parent->cname : "") + "_" + cid);
}

// The group is the base name of the file being read, without ".cdf": "lib/enums.cdf" gives
// "enums". Records from an included file therefore get that file's group, and with no input open
// the group is empty.
void set_cdf_group(cdf_node* rec) {
  const char* name = cfg_parser.input ? cfg_parser.input->filename : "";
  const char* base = strrchr(name, '/');
  base = base ? base + 1 : name;
  std::string g = base;
  if (g.size() > 4 && !strcasecmp(g.c_str() + g.size() - 4, ".cdf")) g.resize(g.size() - 4);
  // Remembers the latest group, so that consecutive records from one file share a single text; a
  // copy is made only when the name changes.
  static std::string last;
  static const char* last_copy = "";
  if (g != last) {
    last = g;
    last_copy = dup(g);
  }
  rec->group = last_copy;
}

// Looks at direct children of any type and ignores case. The first match wins, and records without
// a keyword are passed over.
cdf_node* child_named(cdf_node* rec, const char* name) {
  for (cdf_node* c = rec->son; c; c = c->next)
    if (c->keyword && !strcasecmp(c->keyword, name)) return c;
  return nullptr;
}

cdf_node* find_enum(const char* name) { return child_named(&cdf_enum_root, name); }

// Section or item name check: new among the parent's children, and at the top level
// no prototype's name.
bool check_new_name(cdf_node* parent, const char* name) {
  // Names are compared as C identifiers, because "a-b" and "a_b" would both give the cname ending
  // "_a_b".
  std::string cid = cid_of(name);
  const cdf_node* roots[] = {parent, parent == &cdf_cml_root ? &cdf_proto_root : nullptr};
  for (const cdf_node* root : roots) {
    if (!root) continue;
    for (const cdf_node* c = root->son; c; c = c->next)
      if (c->cid && !strcasecmp(c->cid, cid.c_str()) && (c->type == cdf_sect || c->type == cdf_item)) {
        RERR("CIBR-500-E %[]F Name %[']s already used as %[']s %s name", name, root->keyword,
             c->type == cdf_sect ? "section" : "item");
        return false;
      }
  }
  // Refuses the whole word alone, in any case; "no-log" passes.
  if (!strcasecmp(name, "no")) {
    RERR("CIBR-500-E %[]F Keyword %[']s is not a valid name", name);
    return false;
  }
  return true;
}

// Declared ahead because makesection and makesectbody call each other for nested sections.
int makesectbody(cdf_node* sect);

// Copies from a prototype get C names of their own place.
void rename_copies(cdf_node* rec) {
  // Runs from the top down: each child's cname is built on the one its parent has just been given,
  // so rec's own must be right before the call. The cid stays shared with the prototype; only the
  // cname is made anew.
  for (cdf_node* c = rec->son; c; c = c->next) {
    // Case records are passed over together with all that lies below them.
    if (c->type == cdf_case) continue;
    if (c->cid) c->cname = dup(std::string(rec->cname ? rec->cname : "") + "_" + c->cid);
    rename_copies(c);
  }
}

// Clears the given bits rather than copying any. Sections and items alone are changed, but the
// walk goes through every kind of record; rec itself is left to the caller.
void copy_flags_down(cdf_node* rec, unsigned clear) {
  for (cdf_node* c = rec->son; c; c = c->next) {
    if (c->type == cdf_sect || c->type == cdf_item) c->flags &= ~clear;
    copy_flags_down(c, clear);
  }
}

// SECTION and ITEM share their head: ["*"] name ["description"] [IS prototype].
cdf_node* make_head(cdf_node* parent, cdf_node_type kind, const char* what) {
  bool repeat = false;
  if (cdf_next_atom() == ATOM_STAR) {
    repeat = true;
    cdf_next_atom();
  }
  // A missing name is reported, yet a record is still made under this one, so that its body can be
  // read and checked too.
  std::string name = "unknown";
  bool named = is_word();
  if (!named)
    RERR("CIBR-500-E %[]F %s name expected", what);
  else
    name = text();
  // Null makes makesection or makeitem return -1, which in turn ends every makesectbody around it:
  // a name used twice stops the whole read.
  if (named && !check_new_name(parent, name.c_str())) return nullptr;
  unsigned flags = (repeat ? (unsigned)CDF_REPEAT : 0u) | (in_proto(parent) ? (unsigned)CDF_PROTO : 0u);
  cdf_node* rec = new_cdf_node(parent, kind, name.c_str(), flags);
  set_cdf_names(rec, rec->keyword);
  set_cdf_group(rec);
  // Takes over the address forms denied so far. A DENY-ADDR-FORM that comes later reaches this
  // record through propagate_denyaf instead.
  rec->denyaf = parent->denyaf;
  rec->branch = -1;
  ++parent->count;
  // Without a name the current atom is still unread, perhaps the opening brace, and must be left
  // for the tests below.
  if (named) cdf_next_atom();
  if (quoted()) {
    rec->descr = dup(text());
    cdf_next_atom();
  }
  if (word_is("IS")) {
    cdf_next_atom();
    cdf_node* proto = is_word() ? find_proto(&cdf_proto_root, text()) : nullptr;
    if (!proto || proto->type != kind) {
      RERR("CIBR-500-E %[]F %s prototype name expected", kind == cdf_item ? "Item" : "Section");
      return nullptr;
    }
    // After the report the record takes the prototype's repeat flag, so that it agrees with the
    // children about to be copied.
    if ((proto->flags & CDF_REPEAT) != (rec->flags & CDF_REPEAT)) {
      RERR("CIBR-500-E %[]F Prototype %s repeatable", proto->flags & CDF_REPEAT ? "is" : "is not");
      rec->flags = (rec->flags & ~CDF_REPEAT) | (proto->flags & CDF_REPEAT);
    }
    // The record was named before this step because rename_copies extends its cname. Members
    // written in the record's own body are added afterwards, behind the copied ones.
    makenodebyproto(rec, proto, in_proto(parent));
    rename_copies(rec);
    cdf_next_atom();
  }
  return rec;
}

// Returns 0 with the current atom just past the section, and -1 when the head was refused or the
// body not closed. A head followed by ';' is complete in itself, which suits a section taken whole
// from a prototype.
int makesection(cdf_node* parent) {
  cdf_node* rec = make_head(parent, cdf_sect, "Section");
  if (!rec) return -1;
  logmsg(0, "CIBR-900-T %s(): Created section %[']s struct at %p", "makesection", rec->keyword, (void*)rec);
  if (cfg_reader.atom == ATOM_SEMICOLON) {
    cdf_next_atom();
    return 0;
  }
  if (cfg_reader.atom != ATOM_LBRACE) {
    RERR("CIBR-500-E %[]F Section %[']s not closed, ';' expected", rec->keyword);
    return -1;
  }
  cdf_next_atom();
  if (makesectbody(rec)) return -1;
  cdf_next_atom();  // the closing brace
  return 0;
}

// A type text to value type, flags, type name and link; false when no rule accepts it.
bool lookup_type(cdf_node* item, const char* type, cdf_node* el) {
  int vtype = 0, listkind = 0;
  int r = str2type(type, &vtype, &listkind);
  el->tname = dup(type);
  if (vtype == TYPE_NAME) {
    // Cuts the type text down to a section name: "proxy-NAME-LIST" goes from 15 characters to 10
    // and then to 5, "proxy". At most one of the two list suffixes goes, since base is not
    // shortened until both were tried and the comparison runs to its end.
    std::string base = type;
    size_t cut = base.size();
    for (const char* suffix : {"-LIST", "-SET"})
      if (cut > strlen(suffix) && !strcasecmp(base.c_str() + cut - strlen(suffix), suffix)) cut -= strlen(suffix);
    if (cut > 5 && !strncasecmp(base.c_str() + cut - 5, "-NAME", 5)) cut -= 5;
    base.resize(cut);
    // The main tree is searched before the prototypes, so its section wins where both have the
    // name. The item being read comes last, which lets an element refer to its own item.
    cdf_node* target = find_repeatable(base.c_str(), &cdf_cml_root);
    if (!target) target = find_repeatable(base.c_str(), &cdf_proto_root);
    if (!target && item->keyword && !strcasecmp(item->keyword, base.c_str())) target = item;
    if (!target) {
      RERR("CIBR-500-E %[]F Repeatable global/prototype section not found for type %[']s", type);
      return false;
    }
    el->link = target;
  } else if (vtype == TYPE_NONE) {
    // An enumeration, or a list or set of its values ("ntp-rest-flag-list").
    cdf_node* en = find_enum(type);
    // The full name is tried first, so an enum whose own name ends in "-list" is found as it is.
    // Otherwise 5 or 4 characters are cut: "ntp-rest-flag-list" has 18 and becomes "ntp-rest-flag"
    // with 13.
    if (!en && listkind != LIST_KIND_NONE) {
      std::string base = type;
      base.resize(base.size() - (listkind == LIST_KIND_LIST ? 5 : 4));
      en = find_enum(base.c_str());
    }
    if (!en) return false;
    el->vtype = en->vtype;
    el->link = en;
    // Only a match under the shortened name makes a list or a set. If the enum itself bears the
    // full name, the element holds a single value.
    if (en->keyword && strcasecmp(en->keyword, type)) {
      if (listkind == LIST_KIND_LIST) el->flags |= CDF_LIST;
      if (listkind == LIST_KIND_SET) el->flags |= CDF_LIST | CDF_SET;
    }
    return true;
  } else if (r < 0) {
    return false;
  }
  el->vtype = vtype;
  if (listkind == LIST_KIND_LIST) el->flags |= CDF_LIST;
  // A set carries both bits, so a test for CDF_LIST alone covers sets as well.
  if (listkind == LIST_KIND_SET) el->flags |= CDF_LIST | CDF_SET;
  return true;
}

// Returns 1 when the default was accepted and 0 when it was reported and the statement skipped.
// The old default is wiped first, because DEFAULT and LOCK come here for elements that may already
// have one.
int readelemdefault(cdf_node* item, cdf_node* el) {
  memset(el->defval, 0, sizeof el->defval);
  el->deftext = nullptr;
  // A list has no stored values as its default, just one of three forms kept apart in defval[0]:
  // ATOM_INT for '0', 101 for '{}' and ATOM_STAR for '*', the last for sets alone. deftext is then
  // derived from that mark.
  if (el->flags & CDF_LIST) {
    if (cfg_reader.atom == ATOM_INT && cfg_parser.intval == 0) {
      el->defval[0] = ATOM_INT;
    } else if (cfg_reader.atom == ATOM_LBRACE) {
      if (cdf_next_atom() != ATOM_RBRACE) RFAIL("CIBR-500-E %[]F Only empty list allowed");
      el->defval[0] = 101;
    } else if (cfg_reader.atom == ATOM_STAR) {
      if (!(el->flags & CDF_SET)) RFAIL("CIBR-500-E %[]F '*' allowed only for TYPE-set elems");
      el->defval[0] = ATOM_STAR;
    } else {
      RFAIL("CIBR-500-E %[]F Default ('*', '{}' or '0') expected");
    }
    el->deftext = dup(el->defval[0] == ATOM_STAR ? "*" : el->defval[0] == 101 ? "{}" : "0");
    el->flags |= CDF_HASDEF;
    cdf_next_atom();
    return 1;
  }
  // Such a type means a broken record, not bad schema text, so the program ends here instead of
  // counting an error.
  if (el->vtype < 1 || el->vtype > 16) {
    logmsg(0, "VELK-012-X **PANIC** [%[]s:%d] %[]s(): Invalid %s (%d)", "readcdf", __LINE__,
           "readelemdefault", "value type", el->vtype);
    abort();
  }
  bool zero = cfg_reader.atom == ATOM_INT && cfg_parser.intval == 0;
  bool is_enum = el->link && el->link->type == cdf_enum;
  // A plain 0 for an enum or a string means a default without a value: defval stays zero and
  // deftext null, while CDF_HASDEF is set. For an enum this holds even if no member has the number
  // 0.
  if (zero && (is_enum || el->vtype == TYPE_STR)) {
    el->flags |= CDF_HASDEF;
    cdf_next_atom();
    return 1;
  }
  if (el->vtype == TYPE_NAME || el->vtype == TYPE_WORD) {
    if (!zero) RFAIL("CIBR-500-E %[]F Cannot use nonzero value");
    el->flags |= CDF_HASDEF;
    cdf_next_atom();
    return 1;
  }
  if (el->vtype == TYPE_RE) RFAIL("CIBR-500-E %[]F Cannot predefine value");
  if (is_enum && is_word()) {
    // The word must be a member of the linked enum. Its number goes to defval and the word as
    // written to deftext.
    long n = enum_value(el->link, text());
    if (n < 0) RFAIL("CIBR-500-E %[]F Word %[']s is not value of type %[']s", text(), el->link->keyword);
    el->defval[0] = (uint64_t)n;
    el->deftext = dup(text());
    el->flags |= CDF_HASDEF;
    cdf_next_atom();
    return 1;
  }
  // Copied now, because getelemvalue reads on and the current atom is then no longer the value.
  std::string first = text();
  int r = getelemvalue(item->keyword, el->keyword, el->vtype, nullptr, 0, 0, el->defval);
  if (r == 1) return 1;
  if (r != 0) {
    print_include_chain();
    skipstatement(0);
    return 0;
  }
  // A string's defval[0] holds the address of its text, so deftext just points there. Numbers are
  // written out afresh in decimal from the parsed value; the remaining types keep their first atom
  // as written. The comparison with TYPE_UINT64 relies on the numeric types being numbered up to
  // it.
  if (el->vtype == TYPE_STR) {
    el->deftext = reinterpret_cast<const char*>(el->defval[0]);
  } else if (el->vtype <= TYPE_UINT64 || el->vtype == TYPE_PORT || el->vtype == TYPE_TIME) {
    el->deftext = dup(std::to_string(el->defval[0]));
  } else {
    el->deftext = dup(first);
  }
  el->flags |= CDF_HASDEF;
  return 1;
}

// Members of a dotted path below a record, through its items and sub-sections: a derived
// section reaches the members of the blocks it inherits (a proxy's copy of a shared block).
cdf_node* member_path(cdf_node* rec, const char* path) {
  // For "tls.cert" the first round takes "tls" and sets start to 4; the second finds no further
  // dot and returns "cert". The last name may be a record of any type, but the ones before it must
  // be items or sections. Null means the error was reported and the statement still has to be
  // skipped by the caller.
  cdf_node* cur = rec;
  std::string p = path;
  size_t start = 0;
  for (;;) {
    size_t dot = p.find('.', start);
    std::string name = p.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    cdf_node* c = child_named(cur, name.c_str());
    if (!c) {
      RERR("CIBR-500-E %[]F Name %[']s is not member of %[']s", name.c_str(), cur->keyword);
      return nullptr;
    }
    if (dot == std::string::npos) return c;
    if (c->type != cdf_item && c->type != cdf_sect) {
      RERR("CIBR-500-E %[]F Dot illegal");
      return nullptr;
    }
    cur = c;
    start = dot + 1;
  }
}

// Reads forms joined by plus signs, as in "IPv4 + NAME", into one mask. With no form at all the
// statement changes nothing and the inherited mask stays.
int read_deny_addr_form(cdf_node* rec) {
  unsigned forms = 0;
  if (cdf_next_atom() == ATOM_SEMICOLON) {
    cdf_next_atom();
    return 0;
  }
  for (;;) {
    if (word_is("IPV4")) forms |= DENYAF_IPV4;
    else if (word_is("IPV6")) forms |= DENYAF_IPV6;
    else if (word_is("NAME")) forms |= DENYAF_NAME;
    else RFAIL("CIBR-500-E %[]F IPv4, IPv6 or NAME expected");
    cdf_next_atom();
    if (cfg_reader.atom == ATOM_PLUS) {
      cdf_next_atom();
      continue;
    }
    if (cfg_reader.atom == ATOM_SEMICOLON) break;
    RFAIL("CIBR-500-E %[]F Semicolon or plus expected");
  }
  // Set only after the whole statement was read, so a faulty one leaves the old mask. The new mask
  // replaces the old one; records already below get it here, later ones from their parent when
  // they are made.
  rec->denyaf = forms;
  propagate_denyaf(rec, forms);
  cdf_next_atom();
  return 0;
}

// DEFAULT path [= value] ; and LOCK path = value ;
int read_default_lock(cdf_node* rec, bool lock) {
  if (!(cdf_next_atom(), is_word())) RFAIL("CIBR-500-E %[]F Element name expected");
  cdf_node* el = member_path(rec, text());
  if (!el) return skipstatement(0);
  if (el->type != cdf_elem) RFAIL("CIBR-500-E %[]F Cannot set value for %[']s", el->keyword);
  cdf_next_atom();
  // "DEFAULT path;" takes the default away, which makes the element obligatory again. LOCK has no
  // such form and needs a value.
  if (cfg_reader.atom == ATOM_SEMICOLON && !lock) {
    memset(el->defval, 0, sizeof el->defval);
    el->deftext = nullptr;
    el->flags &= ~CDF_HASDEF;
    cdf_next_atom();
    return 0;
  }
  if (cfg_reader.atom != ATOM_ASSIGN) RFAIL("CIBR-500-E %[]F Equal sign expected");
  cdf_next_atom();
  // The element's own parent is passed, as a dotted path may lead to an item far below rec.
  if (!readelemdefault(el->parent, el)) return 0;
  // An empty mask: no SELECT value has its bit in it, whereas a new element starts with -1, all
  // bits set.
  if (lock) el->branch = 0;
  // The closing brace may stand in for the semicolon. It is left unread for the loop of the
  // enclosing body, which ends on it.
  if (cfg_reader.atom == ATOM_RBRACE) return 0;
  if (cfg_reader.atom != ATOM_SEMICOLON) RFAIL("CIBR-500-E %[]F Element %[']s not closed, ';' expected", el->keyword);
  cdf_next_atom();
  return 0;
}

// EXCLUDE / REVOKE name ;
int read_exclude(cdf_node* rec, bool exclude) {
  cdf_next_atom();
  // EXCLUDE sets the mark and REVOKE takes it off again. It is put on the record alone: '*'
  // reaches the direct children of rec, not what lies deeper.
  auto mark = [&](cdf_node* c) { c->flags = exclude ? c->flags | CDF_EXCLUDED : c->flags & ~CDF_EXCLUDED; };
  if (cfg_reader.atom == ATOM_STAR) {
    for (cdf_node* c = rec->son; c; c = c->next) mark(c);
  } else if (is_word()) {
    cdf_node* c = member_path(rec, text());
    if (!c) return skipstatement(0);
    mark(c);
  } else {
    RFAIL("CIBR-500-E %[]F SECTION or ITEM name expected");
  }
  expectsemicolon(0);
  return 0;
}

// USE path AS name: renames an existing record in place, so its position, flags and links stay as
// they were.
int read_use(cdf_node* rec) {
  if (!(cdf_next_atom(), is_word())) RFAIL("CIBR-500-E %[]F SECTION or ITEM name expected");
  cdf_node* c = member_path(rec, text());
  if (!c) return skipstatement(0);
  if (!word_is("AS") && (cdf_next_atom(), !word_is("AS"))) RFAIL("CIBR-500-E %[]F Keyword 'AS' expected");
  if (!(cdf_next_atom(), is_word())) RFAIL("CIBR-500-E %[]F New name expected");
  set_cdf_names(c, text());
  expectsemicolon(0);
  return 0;
}

// Reads [SECRET] [METHOD or SELECT] type [value type] name [= default] [BRANCH { values }] and the
// semicolon. An ordinary error is reported, the statement skipped and 0 returned, so the item goes
// on with its next element; -1 comes from an unsuitable SELECT type alone and ends the item. The
// two flags belong to makeitem and carry the order rules from one element to the next.
int makeelem(cdf_node* item, bool* after_optional, bool* after_case) {
  unsigned secret = 0;
  if (word_is("SECRET")) {
    secret = CDF_SECRET;
    if (!(cdf_next_atom(), is_word())) RFAIL("CIBR-500-E %[]F Type name expected");
  }
  unsigned special = 0;
  if (word_is("METHOD")) special = CDF_METHOD;
  else if (word_is("SELECT")) special = CDF_SELECT;
  if (special) {
    if (!(cdf_next_atom(), is_word())) RFAIL("CIBR-500-E %[]F Type name expected");
  }
  if (*after_case) RFAIL("CIBR-500-E %[]F No elem definition allowed after CASE condition");
  std::string type = text();
  // The type is worked out in a scratch record, so nothing joins the item before both type and
  // name are accepted.
  cdf_node probe{};
  if (!lookup_type(item, type.c_str(), &probe)) {
    // lookup_type may have reported the type itself. Once any error is counted, a refused type
    // gets no second message here.
    if (cfg_errors) {
      skipstatement(0);
      return 0;
    }
    RFAIL("CIBR-500-E %[]F Type %[']s not allowed", type.c_str());
  }
  unsigned flags = special | secret | (in_proto(item) ? (unsigned)CDF_PROTO : 0u);
  cdf_next_atom();
  // A plain word type makes a keyword element, and the next word decides its shape. If that word
  // is a type other than the plain word type, it becomes the type of the value and the name
  // follows; if not, it is itself the name.
  if (probe.vtype == TYPE_WORD && !probe.link) {
    flags |= CDF_KEYWORD;
    if (!is_word()) RFAIL("CIBR-500-E %[]F Element or type name expected");
    cdf_node inner{};
    std::string word = text();
    if (lookup_type(item, word.c_str(), &inner) && !(inner.vtype == TYPE_WORD && !inner.link)) {
      // A list or set of words cannot take a value type as well.
      if (probe.flags) RFAIL("CIBR-500-E %[]F Keyword name illegal");
      probe = inner;
      type = word;
      cdf_next_atom();
    }
  }
  if (!is_word()) RFAIL("CIBR-500-E %[]F Element name expected");
  std::string name = text();
  if (child_named(item, name.c_str())) RFAIL("CIBR-500-E %[]F Name %[']s already used at this level", name.c_str());
  if (special == CDF_SELECT) {
    for (cdf_node* c = item->son; c; c = c->next)
      if (c->flags & CDF_SELECT) RFAIL("CIBR-500-E %[]F SELECT cannot be used twice");
    if (!probe.link || probe.link->type != cdf_enum || !probe.link->enumdesc || !probe.link->enumdesc->names_only) {
      RERR("CIBR-500-E %[]F SELECT must be of enum type with obligatory names");
      logmsg(0, "CIBR-500-E %s(): Item %[']s elem %[']s creation failed", "makeitem", item->keyword, name.c_str());
      ++cfg_errors;
      return -1;
    }
    // BRANCH keeps one bit per value in a signed 32-bit mask. Numbers 0 to 30 fit below the sign
    // bit, which makes 31 values.
    if (probe.link->enumdesc->highest > 30) RFAIL("CIBR-500-E %[]F SELECT type larger than 31");
  }
  cdf_node* el = new_cdf_node(item, cdf_elem, name.c_str(), flags | probe.flags);
  set_cdf_names(el, el->keyword);
  set_cdf_group(el);
  el->tname = probe.tname;
  el->vtype = probe.vtype;
  el->link = probe.link;
  el->branch = -1;
  el->denyaf = item->denyaf;
  int argno = 0;
  // Counts the elements ahead of this one, conditions left out: the third element gets 2. The new
  // record is already in the list, so the walk stops at it.
  for (cdf_node* c = item->son; c && c != el; c = c->next)
    if (c->type == cdf_elem) ++argno;
  el->argno = argno;
  // Kept on the item so that BRANCH in later elements can find the enum its values belong to.
  if (special == CDF_SELECT) item->link = el;
  logmsg(0, "CIBR-900-T %s(): Created elem '%[]s.%[]s' struct at %p", "makeelem", item->keyword, el->keyword, (void*)el);
  cdf_next_atom();
  if (cfg_reader.atom == ATOM_ASSIGN) {
    if (special == CDF_METHOD) RFAIL("CIBR-500-E %[]F Method cannot have default value");
    cdf_next_atom();
    if (!readelemdefault(item, el)) return 0;
  }
  // Obligatory elements must come before those with a default. Keyword elements are exempt from
  // the rule, and a SELECT with a default does not start the optional part.
  if (!(el->flags & CDF_HASDEF) && !(el->flags & CDF_KEYWORD) && *after_optional)
    RERR("CIBR-500-E %[]F Obligatory elem %[']s follows after optional one", el->keyword);
  if ((el->flags & CDF_HASDEF) && !(el->flags & (CDF_KEYWORD | CDF_SELECT))) *after_optional = true;
  if (word_is("BRANCH")) {
    cdf_node* sel = item->link;
    if (!sel) RFAIL("CIBR-500-E %[]F BRANCH not valid without SELECT");
    if (cdf_next_atom() != ATOM_LBRACE) RFAIL("CIBR-500-E %[]F Comma or end of %[']s expected", "BRANCH");
    int32_t mask = 0;
    for (;;) {
      cdf_next_atom();
      // A value may be given by name or by number; a number is used directly, without a check that
      // the enum has such a member.
      long n = is_word() || cfg_reader.atom == ATOM_INT ? enum_value(sel->link, text()) : -1;
      if (cfg_reader.atom == ATOM_INT) n = (long)cfg_parser.intval;
      if (n < 0 || n > 30) RFAIL("CIBR-500-E %[]F Word %[']s is not value of type %[']s", text(), sel->link->keyword);
      // Values 0 and 2 give 1 + 4 = 5. The range test above keeps the shift below the sign bit,
      // and it also refuses an empty list, since one value is read before the brace is looked for.
      mask |= (int32_t)1 << n;
      cdf_next_atom();
      if (cfg_reader.atom == ATOM_COMMA) continue;
      if (cfg_reader.atom == ATOM_RBRACE) break;
      RFAIL("CIBR-500-E %[]F Comma or end of %[']s expected", "BRANCH");
    }
    el->branch = mask;
    cdf_next_atom();
  }
  if (cfg_reader.atom != ATOM_SEMICOLON) RFAIL("CIBR-500-E %[]F Element %[']s not closed, ';' expected", el->keyword);
  cdf_next_atom();
  return 0;
}

// Returns 0 when reading can go on after the item and -1 when it cannot; makesectbody passes a
// failure up through all enclosing sections. As with sections, a head closed by ';' needs no body.
int makeitem(cdf_node* parent) {
  cdf_node* item = make_head(parent, cdf_item, "Item");
  if (!item) return -1;
  if (cfg_reader.atom == ATOM_SEMICOLON) {
    cdf_next_atom();
    return 0;
  }
  if (cfg_reader.atom != ATOM_LBRACE) {
    RERR("CIBR-500-E %[]F Element definition expected");
    return -1;
  }
  bool after_optional = false, after_case = false;
  // Elements copied from a prototype count as well: if one of them has a default, an obligatory
  // element added in this body would follow an optional one. The test is the same as at the end of
  // makeelem and must change together with it.
  for (cdf_node* c = item->son; c; c = c->next)
    if (c->type == cdf_elem && (c->flags & CDF_HASDEF) && !(c->flags & (CDF_KEYWORD | CDF_SELECT)))
      after_optional = true;
  cdf_next_atom();
  int found = 0;
  while (cfg_reader.atom != ATOM_RBRACE) {
    if (cfg_reader.atom == ATOM_EOF) {
      RERR("CIBR-500-E %[]F EOF unexpected, section %[']s not closed", item->keyword);
      return -1;
    }
    ++found;
    // The fifth character is tested so that longer names starting with "case" are still read as
    // types. The dotted form arrives as an unquoted ATOM_STRING; it is refused in items, though
    // makesectbody accepts it.
    if ((cfg_reader.atom == ATOM_WORD || (cfg_reader.atom == ATOM_STRING && !quoted())) && !strncasecmp(cfg_parser.token, "CASE", 4) &&
        (cfg_parser.token[4] == 0 || cfg_parser.token[4] == '.')) {
      if (cfg_parser.token[4] == '.') {
        RERR("CIBR-500-E %[]F Element CASE condition obsoleted");
        skipstatement(0);
        continue;
      }
      // From here on makeelem refuses further elements, so conditions close the item.
      after_case = true;
      makesectcase(item);
    } else if (word_is("DENY-ADDR-FORM")) {
      read_deny_addr_form(item);
    } else if (word_is("DEFAULT") || word_is("LOCK")) {
      read_default_lock(item, word_is("LOCK"));
    } else if (cfg_reader.atom == ATOM_MINUS) {
      if (!(cdf_next_atom(), is_word())) RFAIL("CIBR-500-E %[]F Option name expected");
      logmsg(0, "CIBR-500-D %s(): Option %[']s found", "makeitem", text());
      skipstatement(0);
    } else if (is_word()) {
      if (makeelem(item, &after_optional, &after_case) < 0) return -1;
    } else {
      RERR("CIBR-500-E %[]F Element definition expected");
      if (skipstatement(0) < 0) return -1;
    }
  }
  cdf_next_atom();
  logmsg(0, "CIBR-900-T %s(): Item %[']s completed; found %d elems and conditions", "makeitem", item->keyword, found);
  return 0;
}

// Returns 1 with the member added and the atom after it, or 0 when it was reported and skipped.
// *last carries the latest accepted number to the next call.
int makeenumelem(cdf_node* type, int32_t* last, bool first, unsigned width_bits) {
  if (!is_word()) RFAIL("CIBR-500-E %[]F Keyword definition expected");
  std::string name = text();
  if (child_named(type, name.c_str()))
    RFAIL("CIBR-500-E %[]F Name %[']s already used in enum %[']s", name.c_str(), type->keyword);
  // The largest number of the width: 255 for 8 bits, 0x7FFFFFFF for 31.
  uint64_t max = width_bits == 32 ? 0xFFFFFFFFull : (1ull << width_bits) - 1;
  uint64_t number;
  cdf_next_atom();
  if (cfg_reader.atom == ATOM_ASSIGN) {
    cdf_next_atom();
    if (cfg_reader.atom == ATOM_INT) {
      if (cfg_parser.intval > max)
        RFAIL("CIBR-500-E %[]F Integer value for '%[]s.%[]s' too large", type->keyword, name.c_str());
      number = cfg_parser.intval;
    } else if (is_word()) {
      // A member may take the number of one defined earlier in the same enum, so two names can
      // share a number.
      cdf_node* m = child_named(type, text());
      if (!m) RFAIL("CIBR-500-E %[]F Word %[']s is not value of type %[']s", text(), type->keyword);
      number = m->defval[0];
    } else {
      RFAIL("CIBR-500-E %[]F Value for '%[]s.%[]s' expected", type->keyword, name.c_str());
    }
    cdf_next_atom();
  } else {
    // Without '=' the number is one more than the previous member's: after "a = 5" comes 6. *last
    // is read as unsigned so that 32-bit numbers above 0x7FFFFFFF also count on. The test below
    // stops an 8-bit enum after 255 instead of starting over at 0.
    number = first ? 0 : (uint64_t)(uint32_t)*last + 1;
    if (!first && (uint64_t)(uint32_t)*last >= max)
      RFAIL("CIBR-500-E %[]F Enum %[']s elem %[']s overflow", type->keyword, name.c_str());
  }
  cdf_node* m = new_cdf_node(type, cdf_enum, name.c_str(), 0);
  set_cdf_names(m, m->keyword);
  set_cdf_group(m);
  m->defval[0] = number & max;
  m->branch = -1;
  *last = (int32_t)(uint32_t)m->defval[0];
  if (cfg_reader.atom == ATOM_STRING) {
    m->descr = dup(text());
    cdf_next_atom();
  }
  logmsg(0, "CIBR-900-T %s(): Created '%[]s.%[]s' elem struct at %p", "makeenumelem", type->keyword, m->keyword, (void*)m);
  return 1;
}

int makeenumdef() {
  std::string name;
  std::string descr;
  unsigned bits = 0;
  bool names_only = false;
  // Size, name, description and the names-only mark may stand in any order before the brace. Size,
  // name and description are each refused a second time.
  for (cdf_next_atom(); cfg_reader.atom != ATOM_LBRACE; cdf_next_atom()) {
    if (cfg_reader.atom == ATOM_EOF) RFAIL("CIBR-500-E %[]F EOF unexpected, enum %[']s definition not closed", name.c_str());
    if (cfg_reader.atom == ATOM_INT) {
      if (bits) RFAIL("CIBR-500-E %[]F Bitsize already specified");
      uint64_t b = cfg_parser.intval;
      if (b != 8 && b != 16 && b != 31 && b != 32) RFAIL("CIBR-500-E %[]F Correct bitsizes: 8,16,32");
      bits = (unsigned)b;
    } else if (cfg_reader.atom == ATOM_NOT) {
      names_only = true;
    } else if (cfg_reader.atom == ATOM_WORD) {
      if (!name.empty()) RFAIL("CIBR-500-E %[]F Enum name already specified");
      name = text();
    } else if (cfg_reader.atom == ATOM_STRING) {
      if (!descr.empty()) RFAIL("CIBR-500-E %[]F Description already specified");
      descr = text();
    } else {
      RFAIL("CIBR-500-E %[]F Enum name not specified");
    }
  }
  if (name.empty()) {
    RERR("CIBR-500-E %[]F Enum name not specified");
    name = "unknown";
  }
  // lookup_type turns to the enums only when str2type does not know the text, so an enum named
  // like another type could not be reached.
  int vt = 0, lk = 0;
  str2type(name.c_str(), &vt, &lk);
  if (vt != TYPE_NONE) RFAIL("CIBR-500-E %[]F Type name %[']s conflicts with another type", name.c_str());
  if (find_enum(name.c_str())) RFAIL("CIBR-500-E %[]F Type %[']s already exists", name.c_str());
  if (!bits) bits = 32;
  cdf_node* type = new_cdf_node(&cdf_enum_root, cdf_enum, name.c_str(), 0);
  set_cdf_names(type, type->keyword);
  set_cdf_group(type);
  type->vtype = bits == 8 ? TYPE_UINT8 : bits == 16 ? TYPE_UINT16 : bits == 31 ? TYPE_UINT31 : TYPE_UINT32;
  type->tname = type->keyword;
  type->branch = -1;
  if (!descr.empty()) type->descr = dup(descr);
  int32_t last = 0;
  bool first = true;
  cdf_next_atom();
  while (cfg_reader.atom != ATOM_RBRACE) {
    if (cfg_reader.atom == ATOM_EOF) {
      RERR("CIBR-500-E %[]F EOF unexpected, enum %[']s definition not closed", name.c_str());
      break;
    }
    // first stays true until a member is accepted, so numbering still starts at 0 when the opening
    // member was refused.
    if (makeenumelem(type, &last, first, bits)) {
      first = false;
      if (cfg_reader.atom == ATOM_COMMA) {
        // A comma right before the closing brace is allowed: the loop condition then ends the
        // list.
        cdf_next_atom();
        continue;
      }
      if (cfg_reader.atom == ATOM_RBRACE) break;
      RERR("CIBR-500-E %[]F Comma or end of %[']s expected", name.c_str());
    }
    // skip to the next member
    while (cfg_reader.atom != ATOM_COMMA && cfg_reader.atom != ATOM_RBRACE && cfg_reader.atom != ATOM_EOF) cdf_next_atom();
    if (cfg_reader.atom == ATOM_COMMA) cdf_next_atom();
  }
  // The descriptor: values in member order, the highest number.
  int n = 0;
  for (cdf_node* m = type->son; m; m = m->next) ++n;
  // One entry more than there are members; calloc leaves it zeroed, so the array ends with a null
  // name. The names are shared with the member records.
  auto* values = static_cast<cdf_enum_value*>(calloc((size_t)n + 1, sizeof(cdf_enum_value)));
  auto* desc = static_cast<cdf_enum_desc*>(calloc(1, sizeof(cdf_enum_desc)));
  if (!values || !desc) abort();
  int i = 0;
  cdf_node* high = nullptr;
  for (cdf_node* m = type->son; m; m = m->next, ++i) {
    values[i] = {m->keyword, (int32_t)(uint32_t)m->defval[0]};
    // Compared as unsigned, so 0xFFFFFFFF counts as the highest and not as -1. Of equal numbers
    // the first member is kept.
    if (!high || (uint32_t)m->defval[0] > (uint32_t)high->defval[0]) high = m;
  }
  desc->name = type->keyword;
  desc->width = (uint8_t)type->vtype;
  desc->names_only = names_only;
  desc->highest = high ? (int32_t)(uint32_t)high->defval[0] : 0;
  desc->values = values;
  type->enumdesc = desc;
  // For an enum the link points at the member with the highest number, or is null when it has no
  // members.
  type->link = high;
  logmsg(0, "CIBR-900-T %s(): Created enum %[']s struct at %p", "makeenumdef", type->keyword, (void*)type);
  // The brace is missing when the text ended early, and the semicolon after an enum is optional.
  if (cfg_reader.atom == ATOM_RBRACE) cdf_next_atom();
  if (cfg_reader.atom == ATOM_SEMICOLON) cdf_next_atom();
  return 0;
}

// The record is cleared separately because copy_flags_down starts with its children.
void clear_proto_flag(cdf_node* rec) {
  rec->flags &= ~CDF_PROTO;
  copy_flags_down(rec, CDF_PROTO);
}

int read_generate(cdf_node* sect) {
  // Counts in the main file alone: a schema included by another one keeps its GENERATE statements
  // without effect.
  if (cfg_parser.depth > 0) {
    logmsg(0, "CIBR-999-D %s(): Ignoring GENERATE in include file", "makesectbody");
    return skipstatement(0);
  }
  cdf_next_atom();
  if (word_is("DEPENDANTS") || word_is("PROTOTYPE")) {
    bool dependants = word_is("DEPENDANTS");
    cdf_next_atom();
    cdf_node* proto = is_word() ? find_proto(&cdf_proto_root, text()) : nullptr;
    if (!proto) RFAIL("CIBR-500-E %[]F %s prototype name expected", "Section/item");
    if (!dependants) {
      // PROTOTYPE changes the record where it is, in the prototype tree; DEPENDANTS instead puts
      // copies into the main tree.
      clear_proto_flag(proto);
    } else {
      // Must run before the loop below, which follows this list to copy each prototype that the
      // named one depends on.
      build_depend_list(proto);
      auto copy_top = [&](cdf_node* src) {
        // Left out of the copy are the prototype mark, as it now belongs to the main tree, and
        // CDF_BODY. The names have to be set before rename_copies extends them.
        cdf_node* rec = new_cdf_node(&cdf_cml_root, src->type, src->keyword, src->flags & ~(CDF_BODY | CDF_PROTO));
        set_cdf_names(rec, rec->keyword);
        int n = makenodebyproto(rec, src, 0);
        rename_copies(rec);
        logmsg(0, "CIBR-900-T %s(): Copied %d children of %[']s prototype", "makedependants", n, src->keyword);
      };
      copy_top(proto);
      // The list may name the prototype itself, which was copied just above and must not appear
      // twice.
      for (cdf_dep* d = proto->deplist; d && d->name; d = d->next) {
        cdf_node* dep = find_proto(&cdf_proto_root, d->name);
        if (dep && dep != proto) copy_top(dep);
      }
      cdf_cml_root.flags |= CDF_BODY;
    }
    return expectsemicolon(0);
  }
  if (word_is("MAN")) {
    cdf_next_atom();
    if (!is_word()) RFAIL("CIBR-500-E %[]F LIB or program name expected");
    // Starts from empty settings, so a later MAN statement replaces an earlier one entirely. A
    // program name "abc" gives the program "abc" and the page "abc.cfg"; LIB takes the page from
    // the section's keyword and leaves the program empty. Texts too long for their fields are cut
    // by snprintf.
    cdf_man = cdf_man_settings{};
    if (word_is("LIB")) {
      cdf_man.kind = 2;
      snprintf(cdf_man.page, sizeof cdf_man.page, "%s", sect->keyword);
    } else if (word_is("CML")) {
      cdf_man.kind = 4;
      snprintf(cdf_man.page, sizeof cdf_man.page, "velkor.cml");
      snprintf(cdf_man.program, sizeof cdf_man.program, "cml");
    } else if (word_is("TST")) {
      cdf_man.kind = 3;
      snprintf(cdf_man.page, sizeof cdf_man.page, "test-expr");
    } else {
      cdf_man.kind = 1;
      snprintf(cdf_man.program, sizeof cdf_man.program, "%s", text());
      snprintf(cdf_man.page, sizeof cdf_man.page, "%s.cfg", text());
    }
    std::string what = text();
    if (cdf_next_atom() != ATOM_STRING) RFAIL("CIBR-500-E %[]F SEE ALSO string expected");
    snprintf(cdf_man.seealso, sizeof cdf_man.seealso, "%s", text());
    logmsg(0, "CIBR-999-D %s(): MAN %[]s %[\"]s accepted", "makesectbody", what.c_str(), cdf_man.seealso);
    return expectsemicolon(0);
  }
  RFAIL("CIBR-500-E %[]F DEPENDANTS, MAN or PROTOTYPE expected");
}

int read_cvsid() {
  if (cdf_next_atom() != ATOM_STRING) RFAIL("CIBR-500-E %[]F CVSID string expected");
  // The count of the existing records becomes the number of the new one and, in decimal, its
  // keyword.
  int n = 0;
  for (cdf_node* c = cdf_cvsid.son; c; c = c->next) ++n;
  cdf_node* m = new_cdf_node(&cdf_cvsid, cdf_enum, std::to_string(n).c_str(), 0);
  m->descr = dup(text());
  m->defval[0] = (uint64_t)n;
  if (!cdf_schema_ident) cdf_schema_ident = m->descr;
  return expectsemicolon(0);
}

int read_include() {
  int again = 0;
  if (cdf_next_atom() == ATOM_NOT) {
    again = 1;
    cdf_next_atom();
  }
  if (cfg_reader.atom != ATOM_STRING && cfg_reader.atom != ATOM_WORD) {
    logmsg(0, "CIBR-521-E %[]F Missing include filename", print_parser_pos, &cfg_parser.tokpos);
    ++cfg_errors;
    print_include_chain();
    return skipstatement(0);
  }
  std::string name = text();
  // Nothing of the included text is parsed here. Its atoms come through the same makesectbody
  // loop, so its statements land in the section that holds the INCLUDE.
  if (includecfgfile(name.c_str(), 0, again) < 0) RFAIL("CIBR-500-E %[]F Cannot include %[']s", name.c_str());
  cdf_next_atom();
  return 0;
}

int read_dependency(cdf_node* sect) {
  if (!word_is("ADD") && (cdf_next_atom(), !word_is("ADD"))) RFAIL("CIBR-500-E %[]F ADD keyword expected");
  cdf_next_atom();
  cdf_node* proto = is_word() ? find_proto(&cdf_proto_root, text()) : nullptr;
  if (!proto) RFAIL("CIBR-500-E %[]F %s prototype name expected", "Section/item");
  // Adds a reference, not a copy: the new record bears the prototype's keyword and links to it. It
  // is marked as part of a prototype only if the section is.
  cdf_node* d = new_cdf_node(sect, cdf_dref, proto->keyword, sect->flags & CDF_PROTO);
  set_cdf_names(d, d->keyword);
  set_cdf_group(d);
  d->link = proto;
  d->defval[0] = 2;
  d->branch = -1;
  return expectsemicolon(0);
}

// Expects the first atom of the body to be loaded. Returns 0 at the closing brace, which it leaves
// for makesection, or for the main root at the end of the text; -1 when the text ends inside a
// section or when a nested section or item fails.
int makesectbody(cdf_node* sect) {
  for (;;) {
    if (cfg_reader.atom == ATOM_RBRACE) {
      // The main root was not opened by a brace, so a closing one is reported and passed over
      // instead of ending the read.
      if (sect == &cdf_cml_root) {
        RERR("CIBR-500-E %[]F '%c' unexpected", '}');
        cdf_next_atom();
        continue;
      }
      break;
    }
    if (cfg_reader.atom == ATOM_EOF) {
      if (sect == &cdf_cml_root) break;
      RERR("CIBR-500-E %[]F EOF unexpected, section %[']s not closed", sect->keyword);
      return -1;
    }
    if (cfg_reader.atom == ATOM_LBRACE) {  // an unexpected block is passed over
      int depth = 0;
      do {
        if (cfg_reader.atom == ATOM_LBRACE) ++depth;
        if (cfg_reader.atom == ATOM_RBRACE) --depth;
        cdf_next_atom();
      } while (depth > 0 && cfg_reader.atom != ATOM_EOF);
      continue;
    }
    bool case_path = cfg_reader.atom == ATOM_STRING && !quoted() && !strncasecmp(cfg_parser.token, "CASE.", 5);
    if (cfg_reader.atom != ATOM_WORD && !case_path) {
      RERR("CIBR-500-E %[]F '%c' unexpected", cfg_parser.token[0] ? cfg_parser.token[0] : '?');
      skipstatement(0);
      continue;
    }
    const char* w = cfg_parser.token;
    if (!strncasecmp(w, "CASE", 4) && (w[4] == 0 || w[4] == '.')) {
      makesectcase(sect);
    } else if (word_is("DENY-ADDR-FORM")) {
      read_deny_addr_form(sect);
    } else if (word_is("GENERATE")) {
      read_generate(sect);
    } else if (word_is("CVSID")) {
      read_cvsid();
    } else if (word_is("INCLUDE")) {
      read_include();
    } else if (word_is("ENUM")) {
      makeenumdef();
    } else if (word_is("PROTOTYPE")) {
      if (sect != &cdf_cml_root) {
        RERR("CIBR-500-E %[]F PROTOTYPE allowed only on the highest level");
        skipstatement(0);
        continue;
      }
      cdf_next_atom();
      if (word_is("ITEM")) {
        // The prototype root as parent is what makes in_proto true for this record and all below
        // it, and so gives them CDF_PROTO.
        if (makeitem(&cdf_proto_root)) {
          logmsg(0, "CIBR-500-E %s(): Item prototype creation failed", "makesectbody");
          return -1;
        }
      } else if (word_is("SECTION")) {
        if (makesection(&cdf_proto_root)) {
          logmsg(0, "CIBR-500-E %s(): Section prototype creation failed", "makesectbody");
          return -1;
        }
      } else {
        RERR("CIBR-500-E %[]F SECTION/ITEM keyword expected");
        skipstatement(0);
      }
    } else if (word_is("ITEM")) {
      if (makeitem(sect)) {
        logmsg(0, "CIBR-500-E %s(): Section %[']s item creation failed", "makesectbody", sect->keyword);
        return -1;
      }
      // Set once the item is complete; a prototype defined at the top level does not set it on the
      // main root.
      sect->flags |= CDF_BODY;
    } else if (word_is("SECTION")) {
      if (makesection(sect)) {
        logmsg(0, "CIBR-500-E %s(): Section %[']s subsection creation failed", "makesectbody", sect->keyword);
        return -1;
      }
      sect->flags |= CDF_BODY;
    } else if (word_is("DEFAULT") || word_is("LOCK")) {
      // The keyword is tested again in the argument because the called function steps past it at
      // once.
      read_default_lock(sect, word_is("LOCK"));
    } else if (word_is("DEPENDENCY")) {
      read_dependency(sect);
    } else if (word_is("EXCLUDE") || word_is("REVOKE")) {
      read_exclude(sect, word_is("EXCLUDE"));
    } else if (word_is("USE")) {
      read_use(sect);
    } else {
      RERR("CIBR-500-E %[]F Section level keyword expected");
      skipstatement(0);
    }
  }
  logmsg(0, "CIBR-900-T %s(): Section %[']s completed", "makesectbody", sect->keyword);
  return 0;
}

// Forgets the records of an earlier read without freeing them, so pointers into the old tree still
// work but are no longer reached from the root. The cid shares the keyword's text.
void reset_root(cdf_node* root, cdf_node_type kind, const char* keyword, const char* cname, unsigned flags) {
  memset(root, 0, sizeof *root);
  root->type = kind;
  root->keyword = dup(keyword);
  root->cid = root->keyword;
  root->cname = dup(cname);
  root->group = "";
  root->flags = flags;
  root->branch = -1;
}

}  // namespace

// Returns the number of errors; the trees then hold whatever could be read, so callers should use
// them only at 0. The filename just names the roots, "dir/abc.cdf" giving the keyword "abc" and
// the cname "_abc"; it is not handed to the reader, which must have its input already.
int readcdf(const char* filename) {
  ZEV_CHECK_NULL_IN("readcdf", filename);
  require_reader("readcdf");
  const char* base = strrchr(filename, '/');
  std::string name = base ? base + 1 : filename;
  if (name.size() > 4 && !strcasecmp(name.c_str() + name.size() - 4, ".cdf")) name.resize(name.size() - 4);
  reset_root(&cdf_cml_root, cdf_sect, name.c_str(), ("_" + name).c_str(), 0);
  reset_root(&cdf_proto_root, cdf_none, "PROTO", "_PROTO", CDF_PROTO);
  reset_root(&cdf_enum_root, cdf_none, "ENUM", "_ENUM", 0);
  reset_root(&cdf_cvsid, cdf_enum, "cvsid", ("_cvsid_" + name).c_str(), CDF_HEADER);
  cdf_cvsid.depth = 1;
  // Static because cdf_cvsid points to it after the return; the next read fills it again.
  static cdf_enum_desc cvsid_desc;
  cvsid_desc = cdf_enum_desc{cdf_cvsid.keyword, 4, 0, 0, nullptr};
  cdf_cvsid.enumdesc = &cvsid_desc;
  // Has to be null before reading, as read_cvsid keeps a text only while none is set.
  cdf_schema_ident = nullptr;
  cdf_man = cdf_man_settings{};
  reader_reset(1);
  cfg_errors = 0;
  // Loads the first atom, since makesectbody looks at the current one before it steps on.
  cdf_next_atom();
  makesectbody(&cdf_cml_root);
  return cfg_errors;
}
