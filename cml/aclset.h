// What the engine needs to know of the ACLs the flat reader stored: the service list of
// each. The layout of the data belongs to the reader, which registers these at start.
#pragma once

#include "cml/cdf.h"

struct cfg_list;

struct acl_hooks {
  // The service list of the ACL named name in a system's ACL set (the data of the
  // system record); null when the set has no such ACL or it lists no services.
  const cfg_list* (*set_services)(const cdf_node* system, void* set, const char* name);
  // The service list in the data of one "acl" section record; null when none.
  const cfg_list* (*acl_services)(const cdf_node* acl, void* data);
};

// Null restores none: then no ACL matches a component and relevance of ACLs is unknown.
void set_acl_hooks(const acl_hooks* hooks);
const acl_hooks* get_acl_hooks();
