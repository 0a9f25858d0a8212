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

const cdf_schema_tables* records() {
  static const cdf_schema_tables* tables = load_records();
  return tables;
}

}  // namespace

bool install_schema_tables() {
  const cdf_schema_tables* loaded = records();
  if (!loaded) return false;
  const cdf_schema_tables& t = *loaded;
  for (size_t i = 0; i < t.nfixes; ++i) t.fixes[i].record->defval[t.fixes[i].word] = (uint64_t)(uintptr_t)t.fixes[i].text;
  set_cdf_roots(t.cml, t.proto, t.enums);
  cfg_interp_bind(t.cml, t.proto);
  cfg_install_system_hooks(t.cml);
  return true;
}

cdf_node* schema_cml_root() { return records() ? records()->cml : nullptr; }
cdf_node* schema_proto_root() { return records() ? records()->proto : nullptr; }
cdf_node* schema_enum_root() { return records() ? records()->enums : nullptr; }
