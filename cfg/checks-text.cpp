// Checks of single text values: names, paths, tags, host names, addresses and header texts.
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "cfg/checks-util.h"
#include "runtime/docheader.h"
#include "runtime/log.h"
#include "runtime/mailcheck.h"
#include "runtime/mimecode.h"
#include "runtime/pool.h"

namespace {

using namespace chk;

// An absent value is nothing to check: every rule passes on null.
bool outside(const char *value, const char *allowed) { return value && value[strspn(value, allowed)] != 0; }

// ASCII letters and digits only, spelled out so that the result does not depend on the locale. The
// rules below append their own punctuation.
constexpr const char alnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Absolute and made of file-name characters, with room for the terminator.
bool bad_path(const char *path)
{
    if (!path)
        return false;
    // A relative path fails here, and so does an empty one, whose first character is the
    // terminator.
    if (path[0] != '/')
        return true;
    return check_filename(path, static_cast<int>(strlen(path)), 1) != 0;
}

// Parses the text only for the verdict; the parsed address is local and dropped. Null passes,
// while an empty text is left to the parser to judge.
bool bad_address(const char *text)
{
    if (!text)
        return false;
    smtp_address a{};
    return parse_cfg_address(&a, text, 0) != 0;
}

// Nonzero when the name contains a dot anywhere, so "mail" passes and "mail.example" does not.
int full_hostname(void *b)
{
    static const cfg_field f("name");
    const char *n = str(b, f);
    return n && strchr(n, '.');
}

int bad_velkor_root(void *b)
{
    static const cfg_field f("path");
    return bad_path(str(b, f));
}

int bad_ntp_drift(void *b)
{
    static const cfg_field f("path");
    return bad_path(str(b, f));
}

int bad_log_file(void *b)
{
    static const cfg_field f("name");
    return bad_path(str(b, f));
}

int bad_pid_file(void *b)
{
    static const cfg_field f("pidfile");
    return bad_path(str(b, f));
}

// The colon separates the fields of a passwd entry, so one inside this text would shift the fields
// after it.
int bad_gecos(void *b)
{
    static const cfg_field f("gecos");
    const char *g = str(b, f);
    return g && strchr(g, ':');
}

int non_dotted_name(void *b)
{
    static const cfg_field f("name");
    // Static, so the set is built on the first call and its text stays valid for every later one.
    static const std::string allowed = std::string(alnum) + "_.";
    return outside(str(b, f), allowed.c_str());
}

int non_alphanumeric_name(void *b)
{
    static const cfg_field f("name");
    static const std::string allowed = std::string(alnum) + "_";
    return outside(str(b, f), allowed.c_str());
}

int bad_tag_charset(void *b)
{
    static const cfg_field f("value");
    static const std::string allowed = std::string(alnum) + "-.";
    return outside(str(b, f), allowed.c_str());
}

int bad_host_names(void *b)
{
    static const cfg_field f("names");
    static const std::string allowed = std::string(alnum) + ".-";
    int bad = 0;
    // Every name is checked even after a bad one, so one run reports them all.
    each_member(list(b, f), [&](const cfg_list_member &m) {
        const char *n = m.value.str;
        if (!n)
            return;
        // The cast is needed because isalnum() is undefined for negative values, and the limit of
        // 127 refuses letters that a locale might add. An empty name also fails here, on its
        // terminator.
        if (!isalnum(static_cast<unsigned char>(n[0])) || static_cast<unsigned char>(n[0]) > 127) {
            logmsg(0, "CZMR-576-E %[]F Hostname %[']s doesn't start with letter or digit", print_parser_pos, here(), n);
            bad = 1;
        } else if (outside(n, allowed.c_str())) {
            // strspn() gives the index of the first character outside the set, so "ma_il" is
            // reported with the underscore. "-mail" never gets here, as its first character has
            // already failed.
            logmsg(0, "CZMR-577-E %[]F Hostname %[']s contains invalid character %[']c", print_parser_pos, here(), n,
                   n[strspn(n, allowed.c_str())]);
            bad = 1;
        }
    });
    return bad;
}

int bad_mac_format(void *b)
{
    static const cfg_field f("mac");
    const char *m = str(b, f);
    return m && !normalize_mac(m);
}

// Only warns and always returns 0. The first capital ends the loop, so a name such as "ADMIN"
// gives one message.
int mixed_case_username(void *b)
{
    auto *user = static_cast<cfg_section *>(b);
    for (const char *c = user->name; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') {
            logmsg(0, "CZMR-530-W %[]F Login name for user '%s' will be converted to lowercase", print_parser_pos,
                   &user->pos, user->name);
            break;
        }
    return 0;
}

int check_contact(void *b)
{
    static const cfg_field f("contact");
    return bad_address(str(b, f));
}

int check_postmaster(void *b)
{
    auto *slot = static_cast<cfg_item *>(b);
    const cdf_node *rec = cfg_record_of(slot);
    const cdf_node *arg = rec ? rec->son : nullptr;
    // The argument is found by type, not by a fixed position: the first element of the record that
    // holds a string. If there is none, the check passes.
    while (arg && (arg->type != cdf_elem || arg->vtype != TYPE_STR))
        arg = arg->next;
    return arg && bad_address(static_cast<const char *const *>(cfg_arg(slot, arg))[0]);
}

int check_mailbox(void *b)
{
    static const cfg_field f("email");
    return bad_address(str(b, f));
}

// The longest accepted text has 239 characters; 240 already fails.
int bl_domain_long(void *b)
{
    static const cfg_field f("database");
    const char *d = str(b, f);
    return d && strlen(d) >= 240;
}

// Here the limit itself is allowed: 256 characters pass and 257 fail.
int cn_charset_long(void *b)
{
    static const cfg_field f("chars");
    const char *c = str(b, f);
    return c && strlen(c) > 256;
}

int snmp_group_len(void *b)
{
    static const cfg_field f("group");
    int bad = 0;
    // Each group is checked, so all names over the limit are reported; 32 characters pass and 33
    // do not.
    for (cfg_section *g = sections(b, f); g; g = g->next)
        if (strlen(g->name) > 32) {
            logmsg(0, "CZMR-545-E %[]F SNMP group name must be at most 32 characters long", print_parser_pos, &g->pos);
            bad = 1;
        }
    return bad;
}

// The prefix is tested as if it were the whole Subject line, so it must be valid header text by
// itself.
int bad_subj_pref(void *b)
{
    static const cfg_field f("prefix");
    const char *p = str(b, f);
    return p && check_hdr_line("Subject", p) != 0;
}

int bad_hdr_mod(void *b)
{
    static const cfg_field action("action"), name("name"), text("text");
    // A deletion writes no header text, so name and text are not examined. For other actions a
    // missing text is checked as an empty one.
    if (is(b, action, "delete"))
        return 0;
    const char *n = str(b, name), *t = str(b, text);
    return n && check_hdr_line(n, t ? t : "") != 0;
}

int bad_content_type(void *b)
{
    static const cfg_field f("mime-type");
    const char *t = str(b, f);
    if (!t)
        return 0;
    // The parser needs a header set to work in, which is taken from the current pool. If it cannot
    // be made, the value counts as bad rather than passing unchecked.
    doc_hdr_set *set = new_doc_hdr_set(current_pool, DOC_HDR_KINDS + 1, doc_hdr_kind_find);
    if (!set)
        return 1;
    doc_hdr *h = parse_content_type(set, t);
    // The parser may return a header and still mark it invalid, so the pointer and the flag both
    // have to be tested.
    return !h || (h->hflags & DOC_HDR_INVALID);
}

int invalid_mime_hdr_encoding(void *b)
{
    static const cfg_field f("pattern");
    const cfg_list *l = list(b, f);
    // An absent list passes. Otherwise any nonzero result of the decoder counts as a bad pattern.
    return l && decode_mime_hdr_cfg(nullptr, l) != 0;
}

} // namespace

// The table names carry the cdf_ prefix, which the functions lack. A new check needs a row here,
// ahead of the null pair that ends the table.
extern const cdf_check_def cdf_text_checks[] = {
    {"cdf_full_hostname", full_hostname},
    {"cdf_bad_velkor_root", bad_velkor_root},
    {"cdf_bad_ntp_drift", bad_ntp_drift},
    {"cdf_bad_log_file", bad_log_file},
    {"cdf_bad_pid_file", bad_pid_file},
    {"cdf_bad_gecos", bad_gecos},
    {"cdf_non_dotted_name", non_dotted_name},
    {"cdf_non_alphanumeric_name", non_alphanumeric_name},
    {"cdf_bad_tag_charset", bad_tag_charset},
    {"cdf_bad_host_names", bad_host_names},
    {"cdf_bad_mac_format", bad_mac_format},
    {"cdf_mixed_case_username", mixed_case_username},
    {"cdf_check_contact", check_contact},
    {"cdf_check_postmaster", check_postmaster},
    {"cdf_check_mailbox", check_mailbox},
    {"cdf_bl_domain_long", bl_domain_long},
    {"cdf_cn_charset_long", cn_charset_long},
    {"cdf_snmp_group_len", snmp_group_len},
    {"cdf_bad_subj_pref", bad_subj_pref},
    {"cdf_bad_hdr_mod", bad_hdr_mod},
    {"cdf_bad_content_type", bad_content_type},
    {"cdf_invalid_mime_hdr_encoding", invalid_mime_hdr_encoding},
    {nullptr, nullptr},
};
