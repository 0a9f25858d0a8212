// The checks of the mail and document ACL items: header texts, MIME types and encoded
// words as the mail library parses them, and the transfer directions of a document type
// order.
#include "cfg/checks-mail.h"

#include "cfg/access.h"
#include "runtime/docheader.h"
#include "runtime/lists.h"
#include "runtime/mailcheck.h"
#include "runtime/mimecode.h"
#include "runtime/pool.h"

namespace {

// Every pattern of a header condition must decode as encoded words.
int invalid_mime_hdr_encoding(void *base)
{
    static const cfg_field pattern("pattern");
    const cfg_list *list = cfg_list_value(pattern.on(base), base);
    if (!list || getlistsize(list) <= 0)
        return 0;
    return decode_mime_hdr_cfg(nullptr, list) != 0;
}

// A text the reader reported as missing is left to that report.
int bad_subj_pref(void *base)
{
    static const cfg_field prefix("prefix");
    const char *text = cfg_str(prefix.on(base), base);
    return text && check_hdr_line("Subject", text) != 0;
}

int bad_content_type(void *base)
{
    static const cfg_field type("mime-type");
    const char *text = cfg_str(type.on(base), base);
    if (!text)
        return 0;
    doc_hdr_set *set = new_doc_hdr_set(current_pool, DOC_HDR_KINDS, doc_hdr_kind_find);
    doc_hdr *h = set ? parse_content_type(set, text) : nullptr;
    return !h || (h->hflags & DOC_HDR_INVALID);
}

int bad_hdr_mod(void *base)
{
    static const cfg_field action("action"), name("name"), text("text");
    enum { HDR_DELETE = 0 };
    if (cfg_uint(action.on(base), base) == HDR_DELETE)
        return 0;
    const char *n = cfg_str(name.on(base), base);
    const char *t = cfg_str(text.on(base), base);
    return n && t && check_hdr_line(n, t) != 0;
}

// Whether the "for" set of an order names the direction; the "*" set names none.
int names_direction(void *base, uint32_t direction)
{
    static const cfg_field directions("for");
    const cfg_list *list = cfg_list_value(directions.on(base), base);
    if (!list || listtype(list) == any_list)
        return 0;
    return intinlist(list, direction) == 0;
}

enum { DIRECTION_DOWNLOAD = 0, DIRECTION_UPLOAD = 1 };
int ident_directions_up(void *base) { return names_direction(base, DIRECTION_UPLOAD); }
int ident_directions_down(void *base) { return names_direction(base, DIRECTION_DOWNLOAD); }

} // namespace

const cdf_check_entry cfg_mail_checks[] = {
    {"cdf_invalid_mime_hdr_encoding", invalid_mime_hdr_encoding},
    {"cdf_bad_subj_pref", bad_subj_pref},
    {"cdf_bad_content_type", bad_content_type},
    {"cdf_bad_hdr_mod", bad_hdr_mod},
    {"cdf_ident_directions_up", ident_directions_up},
    {"cdf_ident_directions_down", ident_directions_down},
    {nullptr, nullptr},
};
