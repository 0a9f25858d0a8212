// The table-driven reader over the schema records.
#include "cfg/interp.h"

void cfg_interp_bind(cdf_node *, cdf_node *) {}

void *cfg_member(cfg_section *, const cdf_node *) { return nullptr; }

void *cfg_arg(cfg_item *, const cdf_node *) { return nullptr; }

const cdf_node *cfg_record_of(const void *) { return nullptr; }

void cfg_interp_set_end_hook(const cdf_node *, cfg_end_hook) {}

void cfg_interp_prepare(const cdf_node *, void *) {}
