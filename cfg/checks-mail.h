// The hand-written checks of the mail proxies' sections.
#pragma once

#include "cfg/checks.h"

struct cdf_check_entry {
    const char *name;
    cdf_check_fn fn;
};

// Name and function of each, ended by a null name; the registry starts with them.
extern const cdf_check_entry cfg_mail_checks[];
