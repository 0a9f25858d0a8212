// The hand-written checks that schema constraints call by name ("cdf_" and the name).
#pragma once

// A check answers non-zero when the fault is there. base is the structure the
// constraint stands in (a section or an item slot).
typedef int (*cdf_check_fn)(void *base);

// The function of a check named with its "cdf_" prefix, or null if none is known.
cdf_check_fn cdf_find_check(const char *name);

// Registers or replaces a check; a later registration wins over an earlier one and
// over the stub. name must stay valid (a literal).
void cdf_register_check(const char *name, cdf_check_fn fn);

// The written checks, one table per area, each ended by a null name; the registry takes
// them in at first use (a table of its own keeps every area's file linked in).
struct cdf_check_entry {
    const char *name;
    cdf_check_fn fn;
};
const cdf_check_entry *cdf_vpn_checks();
const cdf_check_entry *cdf_content_checks();
const cdf_check_entry *cdf_service_checks();
