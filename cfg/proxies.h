// Initialisers and section readers of the proxy sections that the system section opens.
// Until the proxy schemas are read, each proxy section is empty: every word in it is
// no member.
#pragma once

#include "cfg/readcfg.h"

#define CFG_PROXY_SECTION(name)                                                     \
    int ini_##name(cfg_section *system, cfg_section *instance);                     \
    int read_##name(const char *word, cfg_section *section, cfg_callback *chosen, void **target);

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

#undef CFG_PROXY_SECTION
