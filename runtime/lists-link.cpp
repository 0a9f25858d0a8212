// Name lists point to the named sections they refer to once the reader has read them
// all; the reader lends the lookups and the message for a missing name.
#include <strings.h>

#include "runtime/lists.h"
#include "runtime/log.h"

void linkage_listnames(const cfg_position *pos, cfg_list *list, const cfg_section *sections,
                       const char *referrer, const char *kind)
{
    ZEV_CHECK_NULL(list);
    ZEV_ASSERT(list->type == TYPE_NAME);
    for (cfg_list_member *m = list->head; m; m = m->next) {
        if (m->mflags & MEMBER_SUBLIST) {
            linkage_listnames(pos, m->value.sub, sections, referrer, kind);
            continue;
        }
        const char *name = m->value.str ? m->value.str : "";
        if (referrer)
            globsearch_addlink(referrer, name);
        const cfg_section *s = sections;
        while (s && strcasecmp(cfg_section_name(s), name) != 0)
            s = cfg_section_next(s);
        if (!s)
            report_missing_section(pos, kind, name);
        m->value.sect = const_cast<cfg_section *>(s);
    }
}
