#include "cfg/proxies.h"

#define CFG_PROXY_SECTION(name)                                                     \
    int ini_##name(cfg_section *system, cfg_section *instance)                      \
    {                                                                               \
        instance->parent = system;                                                  \
        return 0;                                                                   \
    }                                                                               \
    int read_##name(const char *, cfg_section *, cfg_callback *, void **) { return RES_NOT_MEMBER; }

CFG_PROXY_SECTION(tcp_proxy)
CFG_PROXY_SECTION(udp_proxy)
CFG_PROXY_SECTION(dns_proxy)
CFG_PROXY_SECTION(ftp_proxy)
CFG_PROXY_SECTION(gk_proxy)
CFG_PROXY_SECTION(h323_proxy)
CFG_PROXY_SECTION(http_proxy)
CFG_PROXY_SECTION(icap_server)
CFG_PROXY_SECTION(imap4_proxy)
CFG_PROXY_SECTION(pop3_proxy)
CFG_PROXY_SECTION(sip_proxy)
CFG_PROXY_SECTION(smtp_proxy)
CFG_PROXY_SECTION(sqlnet_proxy)
CFG_PROXY_SECTION(proxy_ng)
