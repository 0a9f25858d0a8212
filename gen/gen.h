// The system-file generator: every "system" section of the loaded configuration
// expanded into the files its appliance reads, one directory "SYSTEM-<name>" per system
// below the output root (the loaded file's directory). Messages: "CZMR".
#pragma once

#include <ctime>

struct cml_node;
struct cml_node_item;
struct cfg_section;

// Per-system context handed to every file generator.
struct gen_context {
    cml_node *node;          // the system section
    cfg_section *sys;        // its read configuration
    void *second;            // unused by the generators
    const char *name;        // the system name
    char *path;              // output root, "/SYSTEM-", name, "/"
    int path_len;            // length of that prefix
    char root[262];          // installation root, ending in "/"
    int root_len;
};

// 0 when every system was generated, -1 otherwise ("Configuration is empty" without one).
int generate_systems();
// 0, or non-zero when the system failed.
int generate_system(cml_node *system);
// Every file generator in its order; the results ORed.
int gen_system_files(gen_context *ctx, cml_node_item *shared);

// Deterministic output for tests: the clock of zone serials and the identification
// written into every header. Null restores the real one.
void gen_set_clock(time_t (*clock)());
void gen_set_rcs_id(const char *id);
time_t gen_now();
const char *gen_rcs_id();
