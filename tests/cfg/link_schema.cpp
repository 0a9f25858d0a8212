/*
 * Looks the record up directly under schema_cml_root(), with no install call here.
 */
#include "tests/cfg/link_schema.h"

#include "cfg/schema/tables.h"

namespace link_test {

const cdf_node *system_record() { return find_cdf(schema_cml_root(), "system"); }

} // namespace link_test
