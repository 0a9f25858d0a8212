// The check of the SQL*Net proxy's database users, which only known protocol versions
// can show.
#include "cfg/checks.h"

#include "cfg/access.h"
#include "cml/lexer.h"
#include "runtime/lists.h"
#include "runtime/log.h"

namespace {

// Names each service ACL that checks database users while other versions are admitted.
int db_user_unknown_version(void *base)
{
    static const cfg_field versions("protocol-version.list"), acls("service-acl"), db_user("db-user");
    if (listtype(cfg_list_value(versions.on(base), base)) < full_list)
        return 0;
    int found = 0;
    for (cfg_section *acl = cfg_sections(acls.on(base), base); acl; acl = acl->next) {
        const cfg_handle &h = db_user.on(acl);
        if (!cfg_present(h, acl))
            continue;
        const cfg_item *slot = static_cast<const cfg_item *>(cfg_at(h, acl));
        logmsg(0, "SQLP-590-C %[]F Misused DB-USER in ACL %[']s", print_parser_pos, &slot->pos, acl->name);
        found = 1;
    }
    return found;
}

} // namespace

extern const cdf_check_def cdf_sqlnet_checks[] = {
    {"cdf_db_user_unknown_version", db_user_unknown_version},
    {nullptr, nullptr},
};
