// velkor-cdfc SCHEMA.cdf OUTPUT.cpp...
// Reads the schema source with the library's own schema text reader and writes the records
// as the engine uses them, so that no schema text is parsed and no record built at run time.
// They are an image of plain numbers whose pointers hold the addresses they have once the
// image is mapped at its address (cfg/schema/records.h): loading them relocates nothing. The
// reader binds them here as it would at install, so that the install writes no record.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cfg/interp.h"
#include "cfg/schema/records.h"
#include "cfg/seams.h"
#include "cml/cdfbuilt.h"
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

std::string hex(uint64_t v) {
  if (!v) return "0";
  char buf[32];
  snprintf(buf, sizeof buf, "0x%llxu", (unsigned long long)v);
  return buf;
}

uint64_t align(uint64_t at, uint64_t to) { return (at + to - 1) / to * to; }

// As C++ literals, one per string; octal escapes keep three digits so that a following
// digit never joins them.
std::string literals(const std::string& text) {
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

// The image goes into several sources, so that a large schema compiles in parallel: each
// part holds a run of records and the texts they first name; part 0 also holds the
// dependency lists and the enumeration descriptors with their values.
struct compiler {
  explicit compiler(size_t parts) : part(parts) {}

  struct part_layout {
    size_t first = 0, nodes = 0;  // slots
    std::string texts;
    uint64_t at = 0, texts_at = 0, size = 0;
  };
  std::vector<part_layout> part;

  std::vector<const cdf_node*> records;  // in tree order
  std::map<const cdf_node*, size_t> index_of;
  std::vector<size_t> slot_of;  // a record's place in the image
  std::vector<size_t> placed;   // the records by place
  std::vector<const cdf_dep*> deps;
  std::map<const cdf_dep*, size_t> dep_index;
  std::vector<const cdf_enum_desc*> descs;
  std::map<const cdf_enum_desc*, size_t> desc_index;
  std::vector<size_t> first_value;  // of each descriptor
  size_t nvalues = 0;
  std::map<std::string, std::pair<size_t, size_t>> text_at;  // part, offset
  uint64_t deps_at = 0, descs_at = 0, values_at = 0;
  std::vector<uint64_t> words;  // default words holding a pointer

  void collect(const cdf_node* r) {
    index_of[r] = records.size();
    records.push_back(r);
    for (const cdf_node* c = r->son; c; c = c->next) collect(c);
  }

  // A dependency list is a chain; chains may share their tails, so each entry once.
  void add_deps(const cdf_dep* d) {
    for (const cdf_dep* e = d; e && !dep_index.count(e); e = e->next) {
      dep_index[e] = deps.size();
      deps.push_back(e);
    }
  }

  void add_text(size_t p, const char* s) {
    if (!s) return;
    auto [it, fresh] = text_at.emplace(s, std::make_pair(p, part[p].texts.size()));
    if (fresh) {
      part[p].texts += s;
      part[p].texts += '\0';
    }
  }

  uint64_t text(const char* s) const {
    if (!s) return 0;
    const auto& [p, off] = text_at.at(s);
    return cdf_image_base + part[p].texts_at + off;
  }

  uint64_t node(const cdf_node* from, const cdf_node* r) const {
    if (!r) return 0;
    auto it = index_of.find(r);
    if (it == index_of.end()) {
      fault(from, "points at a record outside the schema");
      return 0;
    }
    size_t s = slot_of[it->second];
    const part_layout& l = part[s / chunk];
    return cdf_image_base + l.at + sizeof(cdf_image_head) + (s - l.first) * sizeof(cdf_image_node);
  }

  uint64_t dep(const cdf_dep* d) const {
    return d ? cdf_image_base + deps_at + dep_index.at(d) * sizeof(cdf_image_dep) : 0;
  }
  uint64_t desc(const cdf_enum_desc* d) const {
    return d ? cdf_image_base + descs_at + desc_index.at(d) * sizeof(cdf_image_desc) : 0;
  }

  // The default words that hold a text: a string default, a constraint's message code, a
  // host name in an address.
  std::vector<std::pair<int, const char*>> pointer_words(const cdf_node* r, bool check = false) {
    std::vector<std::pair<int, const char*>> out;
    if (r->type == cdf_case && r->defval[0]) {
      out.push_back({0, reinterpret_cast<const char*>(r->defval[0])});
    } else if (r->type == cdf_elem && !(r->flags & CDF_LIST) && r->defval[0]) {
      if (r->vtype == TYPE_STR) {
        out.push_back({0, reinterpret_cast<const char*>(r->defval[0])});
      } else if (r->vtype == TYPE_HOST || r->vtype == TYPE_NET || r->vtype == TYPE_ADDR || r->vtype == TYPE_SOCK) {
        ip_addr a;
        memcpy(&a, r->defval, sizeof a);
        if (check && a.res) fault(r, "address default holds a resolution");
        if (check && a.type == IP_PATTERN) fault(r, "address default is a pattern");
        if (a.type == IP_DOMAIN || a.type == IP_NAME_OTHER) {
          static_assert(offsetof(ip_addr, name) % sizeof(uint64_t) == 0, "name on a word");
          out.push_back({(int)(offsetof(ip_addr, name) / sizeof(uint64_t)), a.name});
        }
      }
    }
    return out;
  }

  std::string record(size_t s) {
    static const char* const kinds[] = {"cdf_none", "cdf_enum", "cdf_sect", "cdf_item",
                                        "cdf_elem", "cdf_case", "cdf_dref"};
    const cdf_node* r = records[placed[s]];
    if (r->type > cdf_dref) fault(r, "unknown kind");
    char head[160];
    snprintf(head, sizeof head, "{%s,%d,%d,0x%x,%d,0x%x,", r->type <= cdf_dref ? kinds[r->type] : "cdf_none", r->depth,
             r->argno, r->flags, r->vtype, r->denyaf);
    std::string o = head;
    for (const char* t : {r->keyword, r->cid, r->cname, r->group, r->descr, r->cond, r->check})
      o += hex(text(t)) + ",";
    o += hex(dep(r->deplist)) + ",";
    uint64_t w[6];
    memcpy(w, r->defval, sizeof w);
    uint64_t self = node(r, r);
    for (auto [k, t] : pointer_words(r, true)) {
      w[k] = text(t);
      words.push_back(self + offsetof(cdf_image_node, defval) + k * sizeof(uint64_t));
    }
    bool none = true;
    for (uint64_t v : w) none = none && !v;
    if (none) {
      o += "{},";
    } else {
      o += "{";
      for (int k = 0; k < 6; ++k) o += (k ? "," : "") + hex(w[k]);
      o += "},";
    }
    o += hex(text(r->deftext)) + "," + hex(text(r->tname)) + "," + hex(node(r, r->next)) + "," + hex(node(r, r->son)) +
         "," + std::to_string(r->count) + "," + hex(node(r, r->parent)) + "," + hex(node(r, r->proto)) + "," +
         hex(node(r, r->link)) + "," + std::to_string(r->branch) + "," + hex(desc(r->enumdesc)) + "," +
         std::to_string(r->size) + ",0,0," + std::to_string(built(r)) + "},\n";
    return o;
  }

  // What the binding found, for the engine to take without walking the records; their
  // routines it cannot hold, their addresses being the program's.
  static uint64_t built(const cdf_node* r) {
    uint64_t found = 0;
    if (cfg_interp_generic(r)) found |= CDF_BUILT_GENERIC;
    if (cfg_interp_excluded(r)) found |= CDF_BUILT_EXCLUDED;
    return found;
  }

  // The install gives the roots' sons their installed parent and reads no deeper record, so
  // every other one must name its own; the run-time fields are the binding's alone.
  void check_unbound() const {
    for (const cdf_node* r : records) {
      if (r->size || r->init || r->reader || r->reserved) fault(r, "holds run-time fields");
      for (const cdf_node* c = r->son; c; c = c->next)
        if (c->parent != r) fault(c, "names another parent");
    }
  }

  // The records that the engine writes when it installs them (the roots' sons) come first,
  // on pages of their own.
  bool written_at_install(size_t i) const {
    const cdf_node* r = records[i];
    return !r->parent || !r->parent->parent;
  }

  size_t chunk = 1;

  std::vector<std::string> emit() {
    size_t parts = part.size();
    collect(&cdf_cml_root);
    size_t proto = records.size();
    collect(&cdf_proto_root);
    size_t enums = records.size();
    collect(&cdf_enum_root);
    size_t n = records.size();
    chunk = (n + parts - 1) / parts;
    check_unbound();
    cfg_interp_bind(&cdf_cml_root, &cdf_proto_root);

    slot_of.resize(n);
    size_t first_pass = 0;  // the records the install writes
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < n; ++i)
        if (written_at_install(i) == !pass) {
          slot_of[i] = placed.size();
          placed.push_back(i);
        }
      if (pass == 0) first_pass = placed.size();
    }

    for (const cdf_node* r : records) {
      add_deps(r->deplist);
      if (r->enumdesc && desc_index.emplace(r->enumdesc, descs.size()).second) descs.push_back(r->enumdesc);
    }
    for (const cdf_enum_desc* d : descs) {
      first_value.push_back(nvalues);
      for (const cdf_enum_value* v = d->values; v && v->name; ++v) ++nvalues;
      ++nvalues;  // the closing entry
    }
    ++nvalues;

    // The texts, each once, in the part that first names it.
    for (size_t s = 0; s < n; ++s) {
      size_t p = s / chunk;
      const cdf_node* r = records[placed[s]];
      for (const char* t : {r->keyword, r->cid, r->cname, r->group, r->descr, r->cond, r->check, r->deftext, r->tname})
        add_text(p, t);
      for (auto [k, t] : pointer_words(r)) add_text(p, t);
    }
    for (const cdf_dep* d : deps) add_text(0, d->name);
    for (const cdf_enum_desc* d : descs) {
      add_text(0, d->name);
      for (const cdf_enum_value* v = d->values; v && v->name; ++v) add_text(0, v->name);
    }

    // Each part on pages of its own, so that it maps from its own place in the file.
    uint64_t at = 0;
    for (size_t p = 0; p < parts; ++p) {
      part_layout& l = part[p];
      l.first = std::min(p * chunk, n);
      l.nodes = std::min(chunk, n - l.first);
      l.at = at;
      l.texts_at = at + sizeof(cdf_image_head) + l.nodes * sizeof(cdf_image_node);
      l.size = sizeof(cdf_image_head) + l.nodes * sizeof(cdf_image_node) + l.texts.size() + 1;
      if (p == 0) {
        deps_at = at + align(l.size, 8);
        descs_at = deps_at + (deps.size() + 1) * sizeof(cdf_image_dep);
        values_at = descs_at + (descs.size() + 1) * sizeof(cdf_image_desc);
        l.size = values_at + nvalues * sizeof(cdf_image_value) - at;
      }
      at = align(at + l.size, 4096);
    }

    // What the install writes lies in part 0; should it reach beyond, the faults copy the rest.
    size_t written = sizeof(cdf_image_head) + std::min(first_pass, part[0].nodes) * sizeof(cdf_image_node);
    std::vector<std::string> body(parts);
    for (size_t s = 0; s < n; ++s) body[s / chunk] += record(s);

    std::string dep_rows, desc_rows, value_rows;
    for (const cdf_dep* d : deps)
      dep_rows += "    {" + hex(text(d->name)) + "," + std::to_string(d->kind) + "," + std::to_string(d->spare) + "," +
                  hex(d->next && dep_index.count(d->next) ? dep(d->next) : 0) + "},\n";
    for (size_t k = 0; k < descs.size(); ++k) {
      const cdf_enum_desc* d = descs[k];
      desc_rows += "    {" + hex(text(d->name)) + "," + std::to_string(d->width) + "," + std::to_string(d->names_only) +
                   "," + std::to_string(d->highest) + "," +
                   hex(cdf_image_base + values_at + first_value[k] * sizeof(cdf_image_value)) + "},\n";
      for (const cdf_enum_value* v = d->values; v && v->name; ++v)
        value_rows += "    {" + hex(text(v->name)) + "," + std::to_string(v->number) + "},\n";
      value_rows += "    {0,0},\n";
    }

    // Each part's head names the whole image, so that the loader never maps a part of
    // another build.
    uint64_t stamp = 1469598103934665603u;
    auto mix = [&](const std::string& s) {
      for (unsigned char c : s) stamp = (stamp ^ c) * 1099511628211u;
    };
    for (size_t p = 0; p < parts; ++p) mix(body[p] + part[p].texts);
    mix(dep_rows + desc_rows + value_rows);

    std::string prelude = "// Written by velkor-cdfc from the schema source; edit the .cdf files instead.\n";
    prelude += "#include \"cfg/schema/records.h\"\n\nnamespace cdf_schema_parts {\n";
    for (size_t p = 0; p < parts; ++p)
      prelude += "struct part" + std::to_string(p) + ";\nextern const part" + std::to_string(p) + " P" + std::to_string(p) + ";\n";
    prelude += "\n";

    std::vector<std::string> out(parts);
    for (size_t p = 0; p < parts; ++p) {
      const part_layout& l = part[p];
      std::string& o = out[p];
      std::string k = std::to_string(p);
      o = prelude + "struct part" + k + " {\n  cdf_image_head head;\n";
      if (l.nodes) o += "  cdf_image_node nodes[" + std::to_string(l.nodes) + "];\n";
      o += "  char texts[" + std::to_string(l.texts.size() + 1) + "];\n";
      if (p == 0)
        o += "  cdf_image_dep deps[" + std::to_string(deps.size() + 1) + "];\n  cdf_image_desc descs[" +
             std::to_string(descs.size() + 1) + "];\n  cdf_image_value values[" + std::to_string(nvalues) + "];\n";
      o += "};\n";
      o += "static_assert(offsetof(part" + k + ", texts) == " + std::to_string(l.texts_at - l.at) + ");\n";
      if (p == 0)
        o += "static_assert(offsetof(part0, deps) == " + std::to_string(deps_at) + " && offsetof(part0, descs) == " +
             std::to_string(descs_at) + " && offsetof(part0, values) == " + std::to_string(values_at) + ");\n";
      o += "static_assert(sizeof(part" + k + ") == " + std::to_string(align(l.size, 8)) + ");\n\n";
      o += "alignas(4096) const part" + k + " P" + k + " = {\n{" + hex(cdf_image_magic) + ", " + hex(stamp) + "},\n";
      if (l.nodes) o += "{\n" + body[p] + "},\n";
      o += literals(l.texts) + "    \"\"";
      if (p == 0)
        o += ",\n{\n" + dep_rows + "    {0,0,0,0}},\n{\n" + desc_rows + "    {0,0,0,0,0}},\n{\n" + value_rows +
             "    {0,0}}";
      o += "\n};\n}  // namespace cdf_schema_parts\n";
      if (p != 0) continue;
      o += "\nusing namespace cdf_schema_parts;\n\nnamespace {\nconst cdf_schema_part parts[] = {\n";
      for (size_t q = 0; q < parts; ++q)
        o += "    {&P" + std::to_string(q) + ", " + std::to_string(part[q].size) + ", " + std::to_string(part[q].at) +
             ", " + std::to_string(part[q].nodes) + "},\n";
      o += "};\n\nconst uint64_t words[] = {\n";
      for (uint64_t w : words) o += "    " + hex(w) + ",\n";
      o += "    0};\n}  // namespace\n\n";
      o += "const cdf_schema_tables cdf_schema_records = {parts, " + std::to_string(parts) + ", " + std::to_string(at) +
           ", " + hex(node(nullptr, records[0])) + ", " + hex(node(nullptr, records[proto])) + ", " +
           hex(node(nullptr, records[enums])) + ", " + std::to_string(n) + ",\n    " + hex(cdf_image_base + deps_at) +
           ", " + hex(cdf_image_base + descs_at) + ", " + hex(cdf_image_base + values_at) + ", " +
           std::to_string(deps.size() + 1) + ", " + std::to_string(descs.size() + 1) + ", " + std::to_string(nvalues) +
           ", words, " + std::to_string(words.size()) + ",\n    " + hex(stamp) + ", " +
           std::to_string(written) + "};\n";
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
