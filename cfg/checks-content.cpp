// Checks of the content filters and of the SSL parameters towards mail servers.
#include "cfg/checks-util.h"
#include "runtime/log.h"

namespace {

using namespace chk;

int cdf_html_replace_ctl_list_len(void *base)
{
    static const cfg_field action("action"), controls("controls");
    return is(base, action, "html-replace-radius") && getlistsize(list(base, controls)) < 2;
}

// SSL parameters towards mail servers that do not verify them.
int cdf_smtp_server_ssl_veri_check(void *base)
{
    static const cfg_field forwarders("smtp-forwarder"), ssl("server-ssl"), params("server-ssl.params"),
        verify("verify-peer");
    for (cfg_section *f = sections(base, forwarders); f; f = f->next) {
        cfg_section *p = has(f, ssl) ? target(name(f, params)) : nullptr;
        if (p && !has(p, verify))
            logmsg(0, "OSSL-510-W %[]F Unsafe SSL %[']s (without VERIFY-PEER) used on server side", print_parser_pos,
                   &f->pos, p->name);
    }
    return 0;
}

} // namespace

extern const cdf_check_def cdf_content_checks[] = {
    {"cdf_smtp_server_ssl_veri_check", cdf_smtp_server_ssl_veri_check},
    {"cdf_html_replace_ctl_list_len", cdf_html_replace_ctl_list_len},
    {nullptr, nullptr},
};
