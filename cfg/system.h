// The end of the system section and the queries over a read system.
#pragma once

#include "cfg/readcfg.h"

struct cdf_node;

// Registers the system's end-of-section work (the linkage, before the interpreter runs the
// system constraints) on the "system" record below cml_root (the installed root when null),
// and tells the engine where the reader keeps the service lists of the general ACLs.
void cfg_install_system_hooks(const cdf_node *cml_root = nullptr);
// That work: every name reference of the system bound, in declaration order.
void cfg_system_end(cfg_section *system);

// 1 when the address is the first IPv4 address of an interface or of one of its aliases.
int is_iface_address(cfg_section *system, const ip_addr *address);
// The relations between proxies and the global sections they may use, for the relation
// table (only the system-file generation builds it).
void link_system_globals(cfg_section *system);

// Reading a whole system structure (of the system record's size, zeroed by initsyscfg)
// outside the engine's node verification.
int initsyscfg(cfg_section *system, int options);
int readstrsyscfg(const char *text, cfg_section *system);
int readfilesyscfg(const char *path, cfg_section *system);
