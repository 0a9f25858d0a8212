// Services of the reader that the typed lists' name linkage calls, and the relation
// table of global names. No global name is registered until the global-name linkage
// exists, so relations are not recorded and no two names are known to be related.
#include "cfg/readcfg.h"
#include "runtime/log.h"

void report_missing_section(const cfg_position *pos, const char *kind, const char *name)
{
    ++cfg_errors;
    if (pos && pos->location)
        logmsg(0, "CFGR-531-E %s: No %[']s section has name %[']s", pos->location, kind, name);
    else
        logmsg(0, "CFGR-531-E Line %d, char %d: No %[']s section has name %[']s", pos ? pos->line : 0,
               pos ? pos->column : 0, kind, name);
}

void globsearch_addlink(const char *, const char *) {}

int globsearch_isrelated(const char *, const char *) { return -1; }

const char *cfg_section_name(const cfg_section *section) { return section->name; }

const cfg_section *cfg_section_next(const cfg_section *section) { return section->next; }
