#include "cfg/schema/tables.h"

#include "cfg/interp.h"
#include "cfg/system.h"

#ifdef VELKOR_SCHEMA_RECORDS_LIBRARY_NAME
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#endif

namespace {

#ifdef VELKOR_SCHEMA_RECORDS_LIBRARY_NAME
// The records library beside the program, else where the build put it.
const cdf_schema_tables* load_records() {
  std::string beside;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = 0;
    beside = self;
    beside = beside.substr(0, beside.rfind('/') + 1) + VELKOR_SCHEMA_RECORDS_LIBRARY_NAME;
  }
  for (const char* path : {beside.c_str(), VELKOR_SCHEMA_RECORDS_LIBRARY_BUILT}) {
    if (!*path) continue;
    if (void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL))
      if (void* tables = dlsym(library, "cdf_schema_records")) return static_cast<const cdf_schema_tables*>(tables);
  }
  return nullptr;
}
#else
const cdf_schema_tables* load_records() { return &cdf_schema_records; }
#endif

// The records built from the tables, once per process; they live as long as it does.
struct built {
  const cdf_schema_tables* tables;
  cdf_node* nodes;
};

built build(const cdf_schema_tables* t) {
  if (!t) return {nullptr, nullptr};
  auto* nodes = new cdf_node[t->count]();
  auto record = [&](uint32_t i) { return i ? &nodes[i - 1] : nullptr; };
  size_t i = 0;
  for (size_t p = 0; p < t->nparts; ++p) {
    const cdf_schema_part& part = t->parts[p];
    auto text = [&](uint32_t at) { return at ? part.texts + at - 1 : nullptr; };
    for (size_t k = 0; k < part.count; ++k, ++i) {
      const cdf_schema_record& r = part.records[k];
      cdf_node& n = nodes[i];
      n.type = static_cast<cdf_node_type>(r.type);
      n.depth = r.depth;
      n.argno = r.argno;
      n.flags = r.flags;
      n.vtype = r.vtype;
      n.denyaf = r.denyaf;
      n.keyword = text(r.text[0]);
      n.cid = text(r.text[1]);
      n.cname = text(r.text[2]);
      n.group = text(r.text[3]);
      n.descr = text(r.text[4]);
      n.cond = text(r.text[5]);
      n.check = text(r.text[6]);
      n.deftext = text(r.text[7]);
      n.tname = text(r.text[8]);
      n.deplist = r.deplist ? &t->deps[r.deplist - 1] : nullptr;
      if (r.defval)
        for (int w = 0; w < 6; ++w) n.defval[w] = t->defvals[r.defval - 1][w];
      n.next = record(r.next);
      n.son = record(r.son);
      n.count = r.count;
      n.parent = record(r.parent);
      n.proto = record(r.proto);
      n.link = record(r.link);
      n.branch = r.branch;
      n.enumdesc = r.enumdesc ? &t->descs[r.enumdesc - 1] : nullptr;
    }
  }
  return {t, nodes};
}

const built& records() {
  static const built b = build(load_records());
  return b;
}

}  // namespace

bool install_schema_tables() {
  const built& b = records();
  if (!b.tables) return false;
  const cdf_schema_tables& t = *b.tables;
  for (size_t i = 0; i < t.nfixes; ++i) b.nodes[t.fixes[i].record].defval[t.fixes[i].word] = (uint64_t)(uintptr_t)t.fixes[i].text;
  set_cdf_roots(&b.nodes[t.cml], &b.nodes[t.proto], &b.nodes[t.enums]);
  cfg_interp_bind(&b.nodes[t.cml], &b.nodes[t.proto]);
  cfg_install_system_hooks(&b.nodes[t.cml]);
  return true;
}

cdf_node* schema_cml_root() { return records().tables ? &records().nodes[records().tables->cml] : nullptr; }
cdf_node* schema_proto_root() { return records().tables ? &records().nodes[records().tables->proto] : nullptr; }
cdf_node* schema_enum_root() { return records().tables ? &records().nodes[records().tables->enums] : nullptr; }
