// The compiled schema: the static tables are the records the schema text reader builds
// from cfg/schema, and they pass the schema self-test.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cfg/checks.h"
#include "cfg/interp.h"
#include "cfg/schema/tables.h"
#include "cml/cdfbuilt.h"
#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "runtime/util.h"
#include "tests/cml/fixture.h"

namespace {

// Records in tree order with their positions, so that pointers compare by position.
struct tree {
  std::vector<const cdf_node*> order;
  std::map<const cdf_node*, long> pos;
  // A record gets its position before its sons, and a whole subtree is numbered before the next
  // sibling. Two trees of the same shape therefore give matching records the same number.
  void add(const cdf_node* r) {
    pos[r] = (long)order.size();
    order.push_back(r);
    for (const cdf_node* c = r->son; c; c = c->next) add(c);
  }
  // Null gives -1 and a pointer to a record outside the tree gives -2, so a missing link is told
  // apart from one that leads elsewhere. Two links that both leave their trees compare as equal.
  long at(const cdf_node* r) const {
    if (!r) return -1;
    auto it = pos.find(r);
    return it == pos.end() ? -2 : it->second;
  }
};

// The order of the roots is part of the numbering: a tree compared with this one must add its cml,
// proto and enum roots in the same order.
tree static_tree() {
  tree t;
  t.add(schema_cml_root());
  t.add(schema_proto_root());
  t.add(schema_enum_root());
  return t;
}

// Two null texts are equal, but null and an empty string are not.
bool same_text(const char* a, const char* b) { return (!a && !b) || (a && b && !strcmp(a, b)); }

// Default words that hold a string rather than a number.
bool text_word(const cdf_node* r, int k) {
  // In a case record the first word is a text. In an element it is one only for a string type that
  // is not a list; the other words are compared as numbers.
  if (r->type == cdf_case) return k == 0;
  return r->type == cdf_elem && !(r->flags & CDF_LIST) && r->vtype == TYPE_STR && k == 0;
}

std::string differences(const tree& a, const tree& b) {
  // The loop below indexes both trees with one counter, so unequal counts must end the comparison
  // here.
  if (a.order.size() != b.order.size())
    return "record counts " + std::to_string(a.order.size()) + " and " + std::to_string(b.order.size());
  std::string out;
  // The report stops growing once it passes 2000 characters, since one shifted record can make
  // very many later ones differ.
  for (size_t i = 0; i < a.order.size() && out.size() < 2000; ++i) {
    const cdf_node* x = a.order[i];
    const cdf_node* y = b.order[i];
    std::string id = std::to_string(i) + " " + (y->cname ? y->cname : "?") + ": ";
    auto differ = [&](const char* what) { out += id + what + " differs\n"; };
    if (x->type != y->type || x->depth != y->depth || x->argno != y->argno || x->flags != y->flags ||
        x->vtype != y->vtype || x->denyaf != y->denyaf || x->count != y->count || x->branch != y->branch)
      differ("a number");
    const char* const xs[] = {x->keyword, x->cid, x->cname, x->group, x->descr, x->cond, x->check, x->deftext, x->tname};
    const char* const ys[] = {y->keyword, y->cid, y->cname, y->group, y->descr, y->cond, y->check, y->deftext, y->tname};
    for (int k = 0; k < 9; ++k)
      if (!same_text(xs[k], ys[k])) differ("a text");
    // Texts are compared by content because the two trees keep their strings at different
    // addresses; comparing those words as numbers would report equal defaults as different.
    for (int k = 0; k < 6; ++k) {
      bool same = text_word(y, k) ? same_text(reinterpret_cast<const char*>(x->defval[k]),
                                              reinterpret_cast<const char*>(y->defval[k]))
                                  : x->defval[k] == y->defval[k];
      if (!same) differ("a default");
    }
    // The reader's roots are the installed copies: their parents are null either way.
    if (a.at(x->next) != b.at(y->next) || a.at(x->son) != b.at(y->son) || a.at(x->proto) != b.at(y->proto) ||
        a.at(x->link) != b.at(y->link) || (i && a.at(x->parent) != b.at(y->parent)))
      differ("a link");
    const cdf_enum_desc* dx = x->enumdesc;
    const cdf_enum_desc* dy = y->enumdesc;
    // The negations turn both pointers into truth values, so this catches a descriptor present on
    // one side only.
    if (!dx != !dy) {
      differ("the descriptor");
    } else if (dx) {
      bool same = same_text(dx->name, dy->name) && dx->width == dy->width && dx->names_only == dy->names_only &&
                  dx->highest == dy->highest;
      const cdf_enum_value *vx = dx->values, *vy = dy->values;
      // Both tables end at a null name. The loop stops at the first unequal pair or at the shorter
      // table's end, and a name left on either side afterwards means that the lengths differ.
      for (; same && vx->name && vy->name; ++vx, ++vy) same = !strcmp(vx->name, vy->name) && vx->number == vy->number;
      if (!same || vx->name || vy->name) differ("the descriptor");
    }
    // A mismatch breaks out with both pointers still set, and a longer list leaves one of them
    // set. The single test after the loop covers both cases.
    const cdf_dep *px = x->deplist, *py = y->deplist;
    for (; px && py; px = px->next, py = py->next)
      if (!same_text(px->name, py->name) || px->kind != py->kind) break;
    if (px || py) differ("the dependency list");
  }
  return out;
}

// The assertions need a function returning void, and a failed one leaves only this function: the
// calling test goes on to its comparison.
void read_source() {
  std::string path = std::string(VELKOR_SCHEMA_DIR) + "/cml.cdf";
  ASSERT_EQ(initfileparser(path.c_str(), nullptr, CFG_MODE_FLAT, nullptr), 0);
  ASSERT_EQ(readcdf(path.c_str()), 0) << fixture::log_capture::all();
  closeallcfgfiles();
}

#ifdef VELKOR_SCHEMA_ADDRESS_TAKEN
// The image's address is taken before the first install: every test of this program then
// runs on records copied elsewhere, their pointers moved (under names of their own).
#define SchemaTables MovedSchemaTables
#define SchemaSelfTest MovedSchemaSelfTest
// This runs during static initialization, before gtest starts any test. MAP_FIXED_NOREPLACE asks
// for exactly this address without replacing an existing mapping, and comparing the result also
// catches a kernel that took the address as a mere hint.
const bool address_taken = [] {
  void* at = reinterpret_cast<void*>(cdf_image_base);
  return mmap(at, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) == at;
}();

TEST(SchemaTables, MovedWhereTheirAddressIsTaken) {
  ASSERT_TRUE(address_taken);
  uintptr_t root = reinterpret_cast<uintptr_t>(schema_cml_root());
  // The image covers the range from its base up to, but not including, base plus span; the moved
  // root must lie outside it.
  EXPECT_TRUE(root < cdf_image_base || root >= cdf_image_base + cdf_schema_records.span);
}
#else
// The records are the file's own pages, mapped where their pointers point: not copied.
TEST(SchemaTables, MappedFromTheFileAtTheirAddress) {
  ASSERT_EQ(schema_cml_root(), reinterpret_cast<cdf_node*>(cdf_schema_records.cml));
  char want[32];
  // Lines of /proc/self/maps begin with the start address in hexadecimal and a dash, so this
  // prefix picks the mapping that starts exactly at the image base.
  snprintf(want, sizeof want, "%llx-", (unsigned long long)cdf_image_base);
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line))
    if (line.rfind(want, 0) == 0) found = line;
  // A mapping backed by a file ends with its path, hence the search for a slash after a space.
  // With no line at that address, found stays empty and the check fails too.
  EXPECT_NE(found.find(" /"), std::string::npos) << found;
}
#endif

TEST(SchemaTables, AreWhatTheReaderBuildsFromTheSource) {
  fixture::start_bare();
  install_schema_tables();
  read_source();
  // These roots are filled by reading the source, while static_tree() starts from the compiled
  // records. Adding them in the same order as there is what makes the positions comparable.
  tree from_source;
  from_source.add(&cdf_cml_root);
  from_source.add(&cdf_proto_root);
  from_source.add(&cdf_enum_root);
  tree tables = static_tree();
  EXPECT_EQ(tables.order.size(), cdf_schema_records.count);
  EXPECT_EQ(differences(tables, from_source), "");
}


// The path is looked up from the cml root, so tests call install() before using this.
cdf_node* rec(const char* path) {
  cdf_node* r = find_cdf(&cdf_cml_root, path);
  EXPECT_TRUE(r) << path;
  return r;
}

// The tables are installed first and the roots after them; the parent checks below rely on the
// second step, because top records must point to the installed roots.
void install() {
  fixture::start_bare();
  install_schema_tables();
  install_cdf_roots();
}

// The build bound the records as the install did: walking them now gives each the same
// layout, routines and exclusion, and every record below the installed roots its parent.
TEST(SchemaTables, BoundByTheBuildAsTheInstallWouldBindThem) {
  install();
  struct bound {
    size_t size;
    cdf_init_fn init;
    cdf_reader_fn reader;
    bool excluded;
    // The defaulted comparison covers all four members, so a member added to this struct is
    // compared without further change.
    bool operator==(const bound&) const = default;
  };
  // The values are read anew at each call, so the same function serves before and after the second
  // binding.
  auto of = [](const cdf_node* r) {
    return bound{r->size, cdf_record_init(r), cdf_record_reader(r), cfg_interp_excluded(r)};
  };
  tree t = static_tree();
  std::vector<bound> compiled;
  size_t generic = 0, excluded = 0;
  for (const cdf_node* r : t.order) {
    compiled.push_back(of(r));
    // The comparison adds 0 or 1, which counts the records that have a reader.
    generic += compiled.back().reader != nullptr;
    excluded += compiled.back().excluded;
  }
  // Without these lower bounds, tables that nobody had bound could pass as long as the second walk
  // left them equally empty.
  EXPECT_GT(generic, 1000u);
  EXPECT_GT(excluded, 1000u);
  // The first results are already copied into compiled, so binding again in place cannot alter
  // what it is compared with.
  cfg_interp_bind(schema_cml_root(), schema_proto_root());
  std::string differ;
  for (size_t i = 0; i < t.order.size(); ++i)
    if (!(of(t.order[i]) == compiled[i])) differ += std::string(t.order[i]->cname ? t.order[i]->cname : "?") + "\n";
  EXPECT_EQ(differ, "");

  // The function calls itself by name, which a plain lambda held in auto could not do;
  // std::function gives it a type known beforehand.
  std::function<void(const cdf_node*)> parents = [&](const cdf_node* r) {
    for (const cdf_node* c = r->son; c; c = c->next) {
      if (c->parent != r) differ += std::string(c->cname ? c->cname : "?") + "\n";
      parents(c);
    }
  };
  // The roots themselves are not checked here, only the records below them. Names already in
  // differ from the binding check would show up again in the second expectation.
  for (const cdf_node* root : {&cdf_cml_root, &cdf_proto_root, &cdf_enum_root}) parents(root);
  EXPECT_EQ(differ, "");
}

TEST(SchemaTables, AllEnumerationsWithWidthsNumbersAndAliases) {
  install();
  int n = 0;
  for (const cdf_node* e = cdf_enum_root.son; e; e = e->next) ++n;
  EXPECT_EQ(n, 166);
  struct row {
    const char* type;
    int width;
    int names_only;  // -1: not asserted
    int highest;     // -1: not asserted
    const char* word;
    long number;
  } rows[] = {
      {"yes-no", 1, 1, 1, "YES", 1},
      {"dbglev", 1, 0, 9, "normal", 6},
      {"dns-type", 2, 0, 257, "CAA", 257},
      {"http-redirect", 2, 0, 307, "temporary-same-method", 307},
      {"source-address-mode", 1, 1, -1, "physical", 1},
      {"source-address-mode", 1, 1, -1, "default", 1},
      {"nls", 1, -1, -1, "CZ-ASCII", 1},
      {"ipsec-protocol", 1, -1, -1, "gif", 4},
      {"destination", 1, 1, 2, "net", 1},
  };
  for (const row& r : rows) {
    // The width must agree in two places, the record's value type and its descriptor; -1 in a row
    // leaves the field unasserted.
    const cdf_node* e = find_cdf(&cdf_enum_root, r.type);
    ASSERT_TRUE(e && e->enumdesc) << r.type;
    EXPECT_EQ(e->vtype, r.width) << r.type;
    EXPECT_EQ(e->enumdesc->width, r.width) << r.type;
    if (r.names_only >= 0) {
      EXPECT_EQ(e->enumdesc->names_only, r.names_only) << r.type;
    }
    if (r.highest >= 0) {
      EXPECT_EQ(e->enumdesc->highest, r.highest) << r.type;
    }
    // Two words may share a number: for source-address-mode both "physical" and "default" must
    // give 1.
    EXPECT_EQ(enum_value(e, r.word), r.number) << r.type << " " << r.word;
    EXPECT_STREQ(e->group, "enums");
  }
}

TEST(SchemaTables, NtpRecordsAfterInstall) {
  install();
  // Paths are found whatever the case of their letters, and the result is the very same record,
  // not an equal one.
  EXPECT_EQ(rec("SYSTEM.NTP.Phase.number"), rec("system.ntp.phase.number"));
  EXPECT_EQ(rec("system")->parent, &cdf_cml_root);
  EXPECT_EQ(rec("system.ntp")->parent, rec("system"));
  EXPECT_EQ(rec("system.ntp.phase")->parent, rec("system.ntp"));
  EXPECT_EQ(rec("system.ntp.phase.number")->defval[0], 70u);
  const char* ttl[] = {"max-addrs", "min-ttl", "def-ttl", "max-ttl", "hosts-ttl"};
  const uint64_t values[] = {10, 10, 60, 86400, 86400};
  for (int i = 0; i < 5; ++i) {
    // The search starts at the cfg-resolution record here, so the name is relative to it.
    const cdf_node* el = find_cdf(rec("system.ntp.cfg-resolution"), ttl[i]);
    ASSERT_TRUE(el) << ttl[i];
    EXPECT_EQ(el->defval[0], values[i]) << ttl[i];
    EXPECT_TRUE(el->flags & CDF_HASDEF) << ttl[i];
  }
  // A string default is the text itself, put in by the fix-ups at install.
  const cdf_node* pool = rec("system.ntp.cfg-resolution.pool-dir");
  EXPECT_STREQ(reinterpret_cast<const char*>(pool->defval[0]), "/tmp");
  // The default word and the default text are one pointer, not two equal strings.
  EXPECT_EQ(reinterpret_cast<const char*>(pool->defval[0]), pool->deftext);
  // An element without a default keeps a zero word, which for a string type reads as a null
  // pointer.
  EXPECT_FALSE(rec("system.ntp.drift-file.path")->defval[0]);

  const cdf_node* restrict_ = rec("system.ntp.restrict");
  EXPECT_TRUE(restrict_->flags & CDF_REPEAT);
  EXPECT_EQ(restrict_->link, rec("system.ntp.restrict.type"));
  EXPECT_EQ(rec("system.ntp.restrict.type")->link, find_cdf(&cdf_enum_root, "destination"));
  // A branch is a bit mask with one bit per selector number. In the destination enumeration "net"
  // is 1, so its element has the mask 1 << 1, which is 2.
  EXPECT_EQ(rec("system.ntp.restrict.host")->branch, 1 << 0);
  EXPECT_EQ(rec("system.ntp.restrict.net")->branch, 1 << 1);
  const cdf_node* flags = rec("system.ntp.restrict.flags");
  // Only the low eight flag bits are compared, so higher bits may be set without failing the test.
  EXPECT_EQ(flags->flags & 0xff, (unsigned)(CDF_LIST | CDF_HASDEF));
  EXPECT_EQ(flags->defval[0], 101u);
  EXPECT_EQ(flags->link, find_cdf(&cdf_enum_root, "ntp-rest-flag"));

  // The conditions are joined in the order of the sons, so a change of order fails as well. They
  // describe the fault, not the valid state: m_num of 4 makes the first one true, and 3 does not.
  std::string conds;
  for (const cdf_node* c = rec("system.ntp.clock")->son; c; c = c->next)
    if (c->type == cdf_case) conds += std::string(c->cond) + " " + c->descr + "\n";
  EXPECT_EQ(conds,
            "(base->m_num>3) Unit number must be at most 3\n"
            "(base->m_stratum>15) Stratum number must be at most 15\n");
}

// The self-test: every fault found in the installed schema, one line each.
struct selftest {
  // Faults add up over the object's life, so each run uses a new selftest.
  std::vector<std::string> faults;

  void fault(const cdf_node* r, const std::string& what) {
    // A record without a C name is reported by its keyword, and one with neither as "?".
    faults.push_back(std::string(r->cname ? r->cname : r->keyword ? r->keyword : "?") + ": " + what);
  }

  // Zero stands for a type that is not an unsigned width, which enumeration() uses to refuse such
  // types.
  static uint64_t width_max(int vtype) {
    switch (vtype) {
      case TYPE_UINT8: return 0xff;
      case TYPE_UINT16: return 0xffff;
      case TYPE_UINT31: return 0x7fffffff;
      case TYPE_UINT32: return 0xffffffff;
      default: return 0;
    }
  }

  // Members and value table are walked in step. The early returns protect what follows from a
  // missing descriptor or from tables that no longer line up.
  void enumeration(const cdf_node* e) {
    const cdf_enum_desc* d = e->enumdesc;
    if (!d || !d->values) return fault(e, "enumeration without descriptor");
    if (!same_text(d->name, e->keyword)) fault(e, "descriptor of another name");
    if (d->width != e->vtype || !width_max(e->vtype)) fault(e, "width is not 8, 16, 31 or 32 bits");
    if (d->names_only > 1) fault(e, "names-obligatory flag is neither 0 nor 1");
    const cdf_enum_value* v = d->values;
    const cdf_node* high = nullptr;
    for (const cdf_node* m = e->son; m; m = m->next, ++v) {
      if (m->type != cdf_enum || m->depth != 2 || m->parent != e) fault(m, "member record out of place");
      // The null name is the table's end, so testing it first keeps strcmp from a null pointer and
      // the walk from running past the table.
      if (!v->name || strcmp(v->name, m->keyword) || (uint32_t)v->number != (uint32_t)m->defval[0])
        return fault(e, "value table differs from the members");
      if (m->defval[0] > width_max(e->vtype)) fault(m, "member number does not fit the width");
      // The strict comparison keeps the first of several members with the highest number: for 1,
      // 4, 4 the enumeration's link must be the first 4.
      if (!high || (uint32_t)m->defval[0] > (uint32_t)high->defval[0]) high = m;
    }
    // After the loop v stands one past the last member's entry, where the null name belongs.
    if (v->name) fault(e, "value table longer than the members");
    if (!high || e->link != high || (uint32_t)d->highest != (uint32_t)high->defval[0])
      fault(e, "highest member is not its link and number");
  }

  void element(const cdf_node* el) {
    // str2type() sorts the type name into three cases: TYPE_NONE means it must be an enumeration,
    // TYPE_NAME a reference to a section or item, and the rest need no link.
    int vtype = 0, listkind = 0;
    if (!el->tname) return fault(el, "element without type");
    str2type(el->tname, &vtype, &listkind);
    if (vtype == TYPE_NONE) {
      const cdf_node* e = el->link;
      if (!e || e->type != cdf_enum || e->depth != 1 || !e->enumdesc)
        fault(el, "enumeration " + std::string(el->tname) + " not found");
      else if (el->vtype != e->vtype)
        fault(el, "value type differs from its enumeration's width");
    } else if (vtype == TYPE_NAME) {
      if (!el->link || (el->link->type != cdf_sect && el->link->type != cdf_item))
        fault(el, "named section of " + std::string(el->tname) + " not found");
    }
    // Selector numbers become bits in the branch masks of the sibling elements, so they must stay
    // within 0 to 31. The item links back to its selector, and that link is how the mask check
    // below knows there is one.
    if (el->flags & CDF_SELECT) {
      const cdf_node* e = el->link;
      if (!e || !e->enumdesc || !e->enumdesc->names_only) fault(el, "selector without an enumeration of obligatory names");
      else if (e->enumdesc->highest > 31) fault(el, "selector enumeration larger than 31");
      if (!el->parent || el->parent->link != el) fault(el, "selector is not its item's link");
    }
    // A branch of -1 has all bits set and so ties the element to no particular selector value;
    // other masks need a selector to be tested against.
    if (el->branch != -1 && (!el->parent || !el->parent->link)) fault(el, "selector mask in an item without selector");
  }

  void constraint(const cdf_node* c) {
    if (!c->cond || c->cond[0] != '(') return fault(c, "constraint without condition");
    // The expression matches a cdf_ name followed by an opening parenthesis:
    // "(cdf_never_written(base))" yields cdf_never_written. Being static, it is compiled once for
    // all constraints.
    static const std::regex call("\\b(cdf_[A-Za-z0-9_]+)\\s*\\(");
    // The iterators point into this string, so it needs a name and must outlive the loop.
    std::string cond = c->cond;
    for (std::sregex_iterator it(cond.begin(), cond.end(), call), end; it != end; ++it)
      if (!cdf_find_check((*it)[1].str().c_str())) fault(c, "check " + (*it)[1].str() + " has no function");
    // That every condition parses and resolves against its record is the constraint
    // evaluator's own test (EveryConditionOfTheSchemaResolves).
  }

  void walk(const cdf_node* r) {
    switch (r->type) {
      case cdf_enum:
        // Members at depth 2 are checked together with their type, since their numbers only make
        // sense against its width and value table.
        if (r->depth == 1) enumeration(r);
        break;
      case cdf_elem: element(r); break;
      case cdf_case: constraint(r); break;
      case cdf_dref:
        if (!r->link || (r->link->type != cdf_sect && r->link->type != cdf_item)) fault(r, "dependency without target");
        break;
      default: break;
    }
    for (const cdf_node* c = r->son; c; c = c->next) walk(c);
  }

  // One line per fault in the order of the walk; an empty result means that none was found.
  std::string run() {
    walk(schema_cml_root());
    walk(schema_proto_root());
    walk(schema_enum_root());
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }
};

TEST(SchemaSelfTest, InstalledSchemaHasNoFault) {
  fixture::start_bare();
  install_schema_tables();
  EXPECT_EQ(selftest().run(), "");
}

// The self-test finds each kind of fault (on a copy of the tables, put back afterwards).
TEST(SchemaSelfTest, FindsBrokenRecords) {
  fixture::start_bare();
  install_schema_tables();
  tree t = static_tree();
  // The first match in tree order is returned. The tree holds const pointers, and the cast lets
  // the rows below change the installed records in place.
  auto find = [&](auto pred) -> cdf_node* {
    for (const cdf_node* r : t.order)
      if (pred(r)) return const_cast<cdf_node*>(r);
    return nullptr;
  };
  cdf_node* check_case = find([](const cdf_node* r) { return r->type == cdf_case && strstr(r->cond, "cdf_"); });
  cdf_node* enum_elem =
      find([](const cdf_node* r) { return r->type == cdf_elem && r->link && r->link->type == cdf_enum; });
  // The enumeration needs a son because one row changes the number of its first member.
  cdf_node* enum_type = find([](const cdf_node* r) { return r->type == cdf_enum && r->depth == 1 && r->son; });
  ASSERT_TRUE(check_case && enum_elem && enum_type);
  struct row {
    const char* fault;
    std::function<void()> spoil;
  } rows[] = {
      {"has no function", [&] { check_case->cond = "(cdf_never_written(base))"; }},
      {"not found", [&] { enum_elem->link = nullptr; }},
      {"value table differs", [&] { enum_type->son->defval[0] += 1000; }},
      {"width is not", [&] { enum_type->vtype = TYPE_STR; }},
  };
  for (const row& r : rows) {
    // Whole records are saved, whichever of them the row spoils. They are put back before the
    // expectation, so a row whose fault goes unfound still leaves the next one an intact schema.
    cdf_node saved[] = {*check_case, *enum_elem, *enum_type, *enum_type->son};
    r.spoil();
    // Adding 1000 to a member's number makes it differ from the value table, which was not
    // changed. TYPE_STR has no width in width_max(), so the last row ends in the width fault.
    std::string found = selftest().run();
    *check_case = saved[0], *enum_elem = saved[1], *enum_type = saved[2], *enum_type->son = saved[3];
    EXPECT_NE(found.find(r.fault), std::string::npos) << r.fault << "\n" << found;
  }
  // A last run without faults shows that the records were restored, since later tests in this
  // program use the same tables.
  EXPECT_EQ(selftest().run(), "");
}

}  // namespace
