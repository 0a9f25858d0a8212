// The hand-written checks of the proxy sections and of their shared blocks.
#pragma once

#include <cstddef>

#include "cfg/checks.h"

struct cdf_named_check {
    const char *name;  // with its "cdf_" prefix
    cdf_check_fn fn;
};

// The checks, for the registry to take in when it is built.
const cdf_named_check *cfg_proxy_checks(size_t *count);

// The system's check of overlapping listening sockets (the system structure).
int cfg_listen_collision(void *system);
