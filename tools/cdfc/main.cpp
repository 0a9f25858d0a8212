// velkor-cdfc SCHEMA.cdf OUTPUT.cpp...
// Reads the schema source with the library's own schema text reader and writes the record
// tables that the program installs at start, so that no schema text is parsed at run time.
// The tables are plain aggregates (records, dependency lists, enumeration descriptors, one
// string blob) so that even the full schema compiles quickly; the records hold offsets and
// indices rather than pointers, so that loading them relocates next to nothing.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cfg/seams.h"
#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "runtime/args.h"
#include "runtime/iputil.h"
#include "runtime/log.h"
#include "runtime/pool.h"

namespace {

const char* program = "velkor-cdfc";
int faults;

void to_stderr(const char* text, unsigned length) {
  if (length > 9 && (text[9] == 'E' || text[9] == 'C' || text[9] == 'X' || text[9] == 'W'))
    fprintf(stderr, "%.*s\n", (int)length, text);
}

void fault(const cdf_node* r, const char* what) {
  fprintf(stderr, "%s: record %s: %s\n", program, r && r->keyword ? r->keyword : "?", what);
  ++faults;
}

// Every string once, in one blob; a field is an offset into it.
struct blob {
  std::string text;
  std::map<std::string, size_t> at;
  std::string ref(const char* s) {
    if (!s) return "0";
    auto [it, fresh] = at.emplace(s, text.size());
    if (fresh) {
      text += s;
      text += '\0';
    }
    return std::to_string(it->second + 1);
  }
  // A pointer into part 0's blob, for the few tables that keep pointers.
  std::string pointer(const char* s) {
    if (!s) return "0";
    return "T0+" + std::to_string(std::stoul(ref(s)) - 1);
  }
  // As C++ literals, one per string; octal escapes keep three digits so that
  // a following digit never joins them.
  std::string literals() const {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\0', start);
      out += "    \"";
      for (size_t i = start; i < end; ++i) {
        unsigned char c = (unsigned char)text[i];
        if (c == '"' || c == '\\') {
          out += '\\';
          out += (char)c;
        } else if (c < 32 || c > 126 || c == '?') {
          char buf[8];
          snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += (char)c;
        }
      }
      out += "\\000\"\n";
      start = end + 1;
    }
    return out;
  }
};

// The tables go into several sources that refer to each other, so that a large schema
// compiles in parallel: part 0 also holds the enumeration descriptors, the dependency
// lists and the fix-ups.
struct compiler {
  explicit compiler(size_t parts) : blobs(parts) {}

  std::vector<const cdf_node*> records;
  std::map<const cdf_node*, size_t> index_of;
  std::vector<const cdf_dep*> deps;
  std::map<const cdf_dep*, size_t> dep_index;
  std::map<const cdf_enum_desc*, size_t> desc_index;
  std::vector<const cdf_enum_desc*> descs;
  std::vector<blob> blobs;
  size_t chunk = 1;
  std::string fixes;
  size_t nfixes = 0;

  void collect(const cdf_node* r) {
    index_of[r] = records.size();
    records.push_back(r);
    for (const cdf_node* c = r->son; c; c = c->next) collect(c);
  }

  std::string ref(const cdf_node* from, const cdf_node* r) {
    if (!r) return "0";
    auto it = index_of.find(r);
    if (it == index_of.end()) {
      fault(from, "points at a record outside the schema");
      return "0";
    }
    return std::to_string(it->second + 1);
  }

  // A dependency list is a chain; chains may share their tails, so each entry once.
  std::string dep_ref(const cdf_dep* d) {
    if (!d) return "0";
    auto it = dep_index.find(d);
    if (it != dep_index.end()) return std::to_string(it->second + 1);
    size_t first = deps.size();
    for (const cdf_dep* e = d; e && !dep_index.count(e); e = e->next) {
      dep_index[e] = deps.size();
      deps.push_back(e);
    }
    return std::to_string(first + 1);
  }

  std::string desc_ref(const cdf_enum_desc* d) {
    if (!d) return "0";
    auto [it, fresh] = desc_index.emplace(d, descs.size());
    if (fresh) descs.push_back(d);
    return std::to_string(it->second + 1);
  }

  void fix(size_t rec, int word, const char* text) {
    fixes += "    {" + std::to_string(rec) + ", " + std::to_string(word) + ", " + blobs[0].pointer(text) + "},\n";
    ++nfixes;
  }

  // The default words, each different set once; most records have none.
  std::map<std::string, size_t> defval_index;
  std::string defval_rows;

  // The six default words; those holding pointers go to the fix-up table.
  std::string defaults(size_t i) {
    const cdf_node* r = records[i];
    uint64_t w[6];
    memcpy(w, r->defval, sizeof w);
    if (r->type == cdf_case && w[0]) {
      fix(i, 0, reinterpret_cast<const char*>(w[0]));
      w[0] = 0;
    } else if (r->type == cdf_elem && !(r->flags & CDF_LIST) && w[0]) {
      if (r->vtype == TYPE_STR) {
        fix(i, 0, reinterpret_cast<const char*>(w[0]));
        w[0] = 0;
      } else if (r->vtype == TYPE_HOST || r->vtype == TYPE_NET || r->vtype == TYPE_ADDR || r->vtype == TYPE_SOCK) {
        ip_addr a;
        memcpy(&a, r->defval, sizeof a);
        if (a.res) fault(r, "address default holds a resolution");
        if (a.type == IP_PATTERN) fault(r, "address default is a pattern");
        if (a.type == IP_DOMAIN || a.type == IP_NAME_OTHER) {
          static_assert(offsetof(ip_addr, name) % sizeof(uint64_t) == 0, "name on a word");
          size_t word = offsetof(ip_addr, name) / sizeof(uint64_t);
          fix(i, (int)word, a.name);
          w[word] = 0;
        }
      }
    }
    bool none = true;
    std::string out = "{";
    for (int k = 0; k < 6; ++k) {
      if (k) out += ",";
      if (!w[k]) {
        out += "0";
      } else {
        none = false;
        char buf[32];
        snprintf(buf, sizeof buf, "0x%llxu", (unsigned long long)w[k]);
        out += buf;
      }
    }
    out += "}";
    if (none) return "0";
    auto [it, fresh] = defval_index.emplace(out, defval_index.size());
    if (fresh) defval_rows += "    " + out + ",\n";
    return std::to_string(it->second + 1);
  }

  std::string record(size_t i) {
    static const char* const kinds[] = {"cdf_none", "cdf_enum", "cdf_sect", "cdf_item",
                                        "cdf_elem", "cdf_case", "cdf_dref"};
    const cdf_node* r = records[i];
    blob& strings = blobs[i / chunk];
    if (r->type > cdf_dref) fault(r, "unknown kind");
    if (r->size || r->init || r->reader || r->reserved) fault(r, "holds run-time fields");
    for (int v : {r->depth, r->argno, r->vtype})
      if (v < INT16_MIN || v > INT16_MAX) fault(r, "holds a number too large for the tables");
    char head[160];
    snprintf(head, sizeof head, "{%s,%d,%d,%d,0x%x,0x%x,%d,%d,{", r->type <= cdf_dref ? kinds[r->type] : "cdf_none",
             r->depth, r->argno, r->vtype, r->flags, r->denyaf, r->count, r->branch);
    std::string s = head;
    for (const char* t : {r->keyword, r->cid, r->cname, r->group, r->descr, r->cond, r->check, r->deftext})
      s += strings.ref(t) + ",";
    s += strings.ref(r->tname) + "},";
    s += dep_ref(r->deplist) + "," + defaults(i) + "," + desc_ref(r->enumdesc) + ",";
    s += ref(r, r->next) + "," + ref(r, r->son) + "," + ref(r, r->parent) + "," + ref(r, r->proto) + "," +
         ref(r, r->link) + "},\n";
    return s;
  }

  std::vector<std::string> emit() {
    size_t parts = blobs.size();
    collect(&cdf_cml_root);
    size_t proto = records.size();
    collect(&cdf_proto_root);
    size_t enums = records.size();
    collect(&cdf_enum_root);
    chunk = (records.size() + parts - 1) / parts;

    std::vector<std::string> bodies(parts);
    for (size_t i = 0; i < records.size(); ++i) bodies[i / chunk] += record(i);

    std::string values, desc_rows;
    size_t nvalues = 0;
    for (const cdf_enum_desc* d : descs) {
      desc_rows += "    {" + blobs[0].pointer(d->name) + "," + std::to_string(d->width) + "," +
                   std::to_string(d->names_only) + "," + std::to_string(d->highest) + ",&V[" +
                   std::to_string(nvalues) + "]},\n";
      for (const cdf_enum_value* v = d->values; v && v->name; ++v, ++nvalues)
        values += "    {" + blobs[0].pointer(v->name) + "," + std::to_string(v->number) + "},\n";
      values += "    {0,0},\n";
      ++nvalues;
    }
    std::string dep_rows;
    for (const cdf_dep* d : deps) {
      auto next = d->next ? dep_index.find(d->next) : dep_index.end();
      dep_rows += "    {" + blobs[0].pointer(d->name) + "," + std::to_string(d->kind) + "," + std::to_string(d->spare) +
                  "," + (next == dep_index.end() ? std::string("0") : "&deps[" + std::to_string(next->second) + "]") +
                  "},\n";
    }

    std::string prelude = "// Written by velkor-cdfc from the schema source; edit the .cdf files instead.\n";
    prelude += "#include \"cfg/schema/records.h\"\n\nnamespace cdf_schema_parts {\n";
    for (size_t p = 0; p < parts; ++p)
      prelude += "extern const cdf_schema_record r" + std::to_string(p) + "[];\nextern const char T" +
                 std::to_string(p) + "[];\n";
    prelude += "\n";

    std::vector<std::string> out(parts);
    for (size_t p = 0; p < parts; ++p) {
      std::string& o = out[p];
      std::string n = std::to_string(p);
      o = prelude + "const char T" + n + "[] =\n" + blobs[p].literals() + "    \"\";\n\n";
      o += "const cdf_schema_record r" + n + "[] = {\n" + (bodies[p].empty() ? "{}" : bodies[p]) + "};\n\n";
      if (p != 0) {
        o += "}  // namespace cdf_schema_parts\n";
        continue;
      }
      // The few pointers left, all to part 0's own texts and tables.
      o += "namespace {\nconst cdf_enum_value V[] = {\n" + values + "    {0,0}};\n\n";
      o += "const cdf_enum_desc descs[] = {\n" + desc_rows + "    {0,0,0,0,0}};\n\n";
      o += "cdf_dep deps[] = {\n" + dep_rows + "    {0,0,0,0}};\n\n";
      o += "const uint64_t D[][6] = {\n" + defval_rows + "    {0,0,0,0,0,0}};\n\n";
      o += "const cdf_schema_fix F[] = {\n" + fixes + "    {0,0,0}};\n\n";
      o += "const cdf_schema_part P[] = {\n";
      for (size_t q = 0; q < parts; ++q) {
        size_t count = q * chunk < records.size() ? std::min(chunk, records.size() - q * chunk) : 0;
        o += "    {r" + std::to_string(q) + ", " + std::to_string(count) + ", T" + std::to_string(q) + "},\n";
      }
      o += "};\n}  // namespace\n\n";
      o += "}  // namespace cdf_schema_parts\n\n";
      o += "using namespace cdf_schema_parts;\n\n";
      o += "const cdf_schema_tables cdf_schema_records = {P, " + std::to_string(parts) + ", 0, " +
           std::to_string(proto) + ", " + std::to_string(enums) + ", " + std::to_string(records.size()) +
           ", D, deps, descs, F, " + std::to_string(nfixes) + "};\n";
    }
    return out;
  }
};

std::string read_file(const char* path) {
  std::string text;
  if (FILE* f = fopen(path, "rb")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s SCHEMA.cdf OUTPUT.cpp...\n", program);
    return 2;
  }
  initarg(argc, argv);
  setlogcallback(to_stderr, 9);
  install_address_printers();
  if (!current_pool) pool_new(nullptr, "schema compiler", -1, -1, -1, nullptr);
  cfg_install_reader_hooks();
  if (initfileparser(argv[1], nullptr, CFG_MODE_FLAT, nullptr) != 0) {
    fprintf(stderr, "%s: cannot open %s\n", program, argv[1]);
    return 1;
  }
  int errors = readcdf(argv[1]);
  closeallcfgfiles();
  if (errors) {
    fprintf(stderr, "%s: %d errors in the schema %s\n", program, errors, argv[1]);
    return 1;
  }
  compiler c((size_t)(argc - 2));
  std::vector<std::string> out = c.emit();
  if (faults) {
    fprintf(stderr, "%s: %d records cannot be written as tables\n", program, faults);
    return 1;
  }
  // Written only when it changed, so that an unchanged schema rebuilds nothing.
  for (size_t p = 0; p < out.size(); ++p) {
    const char* path = argv[2 + p];
    if (read_file(path) == out[p]) continue;
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    bool ok = f && fwrite(out[p].data(), 1, out[p].size(), f) == out[p].size();
    if (f && fclose(f) != 0) ok = false;
    if (!ok || rename(tmp.c_str(), path) != 0) {
      fprintf(stderr, "%s: cannot write %s\n", program, path);
      remove(tmp.c_str());
      return 1;
    }
  }
  return 0;
}
