// The compiled schema: the program's records come from static tables, not from schema text.
#pragma once

#include "cfg/schema/records.h"

// Hands the static tables to the engine (set_cdf_roots) so that init_cml installs them, and
// binds the interpreter to them. Call once, after the library's log is set up and before
// init_cml. False when the program's records library cannot be loaded.
bool install_schema_tables();

// The three static roots, as install_schema_tables hands them on.
cdf_node* schema_cml_root();
cdf_node* schema_proto_root();
cdf_node* schema_enum_root();
