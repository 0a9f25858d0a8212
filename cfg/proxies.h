// Initialisers and section readers of the proxy sections that the system section opens.
// Until the proxy schemas are read, each proxy section is empty: every word in it is
// no member.
#pragma once

#include "cfg/readcfg.h"

#define CFG_PROXY_SECTIONS(X)

#define CFG_PROXY_DECLARE(name)                                                     \
    int ini_##name(cfg_section *system, cfg_section *instance);                     \
    int read_##name(const char *word, cfg_section *section, cfg_callback *chosen, void **target);
CFG_PROXY_SECTIONS(CFG_PROXY_DECLARE)
#undef CFG_PROXY_DECLARE
