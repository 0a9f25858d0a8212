/*
 * Stamps out an initialiser and a reader for each name that CFG_PROXY_SECTIONS lists: the first
 * just sets the instance's parent, the second answers RES_NOT_MEMBER to any word. With the list
 * empty, nothing is generated.
 */
#include "cfg/proxies.h"

#define CFG_PROXY_DEFINE(name)                                                      \
    int ini_##name(cfg_section *system, cfg_section *instance)                      \
    {                                                                               \
        instance->parent = system;                                                  \
        return 0;                                                                   \
    }                                                                               \
    int read_##name(const char *, cfg_section *, cfg_callback *, void **) { return RES_NOT_MEMBER; }
CFG_PROXY_SECTIONS(CFG_PROXY_DEFINE)
