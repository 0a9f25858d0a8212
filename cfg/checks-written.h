// The hand-written checks of the proxy sections, in tables the check registry starts with.
#pragma once

#include "cfg/checks.h"

struct cdf_check_entry {
    const char *name;
    cdf_check_fn fn;
};

// Name and function of each, ended by a null name.
extern const cdf_check_entry cfg_mail_checks[];    // cfg/checks-mail.cpp
extern const cdf_check_entry cfg_sqlnet_checks[];  // cfg/checks-sqlnet.cpp
extern const cdf_check_entry cfg_json_checks[];    // cfg/checks-json.cpp
