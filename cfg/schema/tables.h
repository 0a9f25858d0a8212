// The compiled schema: the program's records come from static tables, not from schema text.
#pragma once

#include "cfg/schema/records.h"

// Hands the static tables to the engine (set_cdf_roots) so that init_cml installs them, and
// binds the interpreter to them. Call after the library's log is set up and before init_cml;
// a later call, for a new start of the engine in the same process, puts the tables back as
// the first call found them. False when the program's records library cannot be loaded.
bool install_schema_tables();

// The three static roots, as install_schema_tables hands them on.
cdf_node* schema_cml_root();
cdf_node* schema_proto_root();
cdf_node* schema_enum_root();
