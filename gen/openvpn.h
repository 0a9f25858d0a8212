// OpenVPN: the instance files, and the client-specific answers the configuration
// provider gives a connecting client. Messages: "OVPN".
#pragma once

#include <cstdio>

#include "gen/gen.h"

struct cfg_section;
struct ip_addr;

int gen_openvpn(gen_context *ctx);
// test: the variant that leaves the real interface alone.
int gen_openvpn_instance(gen_context *ctx, const cfg_section *instance, int test);
// The pushed options of an instance or a client section; always 0.
int openvpn_gen_push(FILE *out, const cfg_section *push);
// Each valid until the next call of the same function.
const char *openvpn_config_provider_socket_filename(const cfg_section *instance);
const char *openvpn_manage_socket_filename(const cfg_section *instance);
const char *openvpn_cfg_filename(const cfg_section *instance);

// The client section for a common name: by its "cn", else by its name against the name
// with blanks and dots made "_"; else the section "DEFAULT"; else none.
const cfg_section *ccd_for_cn(const cfg_section *instance, const char *cn);
// A stream on the instance's client-connect socket; none when it cannot be reached.
FILE *openvpn_client_connect_socket(const cfg_section *instance);
// 1 when the client may connect now. stream: an open client-connect socket, or none.
int openvpn_client_is_enabled_now(const cfg_section *instance, const char *cn, FILE *stream);
int openvpn_gen_ifconfig(FILE *out, const cfg_section *iface, const cfg_section *instance, const ip_addr *local);
int openvpn_gen_ccd(FILE *out, const cfg_section *iface, const cfg_section *instance, const char *cn);

// How long the client-connect socket may take to answer, in milliseconds.
void openvpn_set_socket_timeout(int ms);
