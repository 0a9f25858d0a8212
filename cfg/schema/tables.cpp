#include "cfg/schema/tables.h"

#include "cfg/interp.h"
#include "cfg/system.h"

void install_schema_tables() {
  const cdf_schema_tables& t = cdf_schema_records;
  for (size_t i = 0; i < t.nfixes; ++i) t.fixes[i].record->defval[t.fixes[i].word] = (uint64_t)(uintptr_t)t.fixes[i].text;
  set_cdf_roots(t.cml, t.proto, t.enums);
  cfg_interp_bind(t.cml, t.proto);
  cfg_install_system_hooks(t.cml);
}

cdf_node* schema_cml_root() { return cdf_schema_records.cml; }
cdf_node* schema_proto_root() { return cdf_schema_records.proto; }
cdf_node* schema_enum_root() { return cdf_schema_records.enums; }
