// The system schema for the linkage tests.
#pragma once

#include "cml/cdf.h"

namespace link_test {
// The "system" record of the schema, or null while the schema has none.
const cdf_node *system_record();
} // namespace link_test
