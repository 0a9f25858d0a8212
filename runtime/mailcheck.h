// Checks of the SMTP proxy configuration: configured addresses, header lines and
// Content-Type values, and the forwarders that serve the addresses mail goes to.
// Messages: "SMTC".
#pragma once

#include "runtime/mailaddr.h"
#include "runtime/mailcfg.h"

int find_smtp_channel(const smtp_forwarder_cfg *forwarders, const char *domain);
int parse_cfg_address(smtp_address *a, const char *text, int quiet);
int check_mbox_channel(const smtp_forwarder_cfg *forwarders, const char *acl, const char *kind,
                       const smtp_address_item *list);
int check_address_channels(const smtp_forwarder_cfg *forwarders, const smtp_proxy_cfg *proxy);

struct doc_hdr;
struct doc_hdr_set;
int check_hdr_line(const char *name, const char *value);
doc_hdr *parse_content_type(doc_hdr_set *set, const char *text);
