// The values of an "openvpn" section both the instance files and the client answers read.
#pragma once

#include <string>

#include "gen/frame.h"

namespace gen::ovpn {

// Names, in one place, the configuration values that the instance files and the client answers
// read, and declares the helpers both use to print them. Each field pairs the kind of section or
// item it is read from with the path of the value inside it. The generator code passes such a
// field with a section to has, num, str, addr, items or linked, so a path is spelled here once and
// not at each use. The macro serves push blocks, which exist both in an instance and in a client
// section, and is undefined again after the last field.
#define OVPN_PUSH "openvpn.push|openvpn.ccd.push"

// Fields often come in pairs: the shorter path tells whether a block is present and the longer one
// reads a value in it, as f_local with f_local_port or f_topology with f_topo. A list entry is its
// own kind, so f_remote walks the list and f_remote_host reads "host" from one entry. A bar
// separates the kinds a field may be used on: f_raw_row names four, because instance, client
// section and both push blocks print raw rows. Being inline, each object is one and the same in
// all files that include this header.
inline const field f_openvpn("", "openvpn"), f_ifname("openvpn", "interface.ifname"), f_user("openvpn", "user.user"),
    f_group("openvpn", "group.group"), f_log_level("openvpn", "log-debug.level.value"), f_mute("openvpn", "mute.n"),
    f_ping("openvpn", "keepalive.ping"), f_ping_restart("openvpn", "keepalive.ping-restart"),
    f_proto("openvpn", "proto.proto"), f_comp_lzo("openvpn", "comp-lzo.mode"),
    f_persist_tun("openvpn", "persist-tun.persist-tun"), f_persist_key("openvpn", "persist-key.persist-key"),
    f_ping_timer_rem("openvpn", "ping-timer-rem.ping-timer-rem"), f_topology("openvpn", "topology"),
    f_topo("openvpn", "topology.topo"), f_local("openvpn", "local"), f_local_scope("openvpn", "local.local-scope"),
    f_local_addr("openvpn", "local.addr"), f_local_port("openvpn", "local.port"), f_nobind("openvpn", "nobind"),
    f_tls_mat("openvpn", "tls-mat"), f_tls_variant("openvpn", "tls-mat.variant"),
    f_tls_pkcs12("openvpn", "tls-mat.pkcs12"), f_tls_ca("openvpn", "tls-mat.ca"), f_tls_cert("openvpn", "tls-mat.cert"),
    f_tls_key("openvpn", "tls-mat.key"), f_dh("openvpn", "dh"), f_dh_file("openvpn", "dh.dh"),
    f_secret("openvpn", "secret"), f_secret_file("openvpn", "secret.secret"), f_crl("openvpn", "crl-verify"),
    f_crl_file("openvpn", "crl-verify.crl"), f_server("openvpn", "server"), f_max_clients("openvpn", "max-clients"),
    f_max_clients_n("openvpn", "max-clients.n"), f_duplicate_cn("openvpn", "duplicate-cn"),
    f_client_to_client("openvpn", "client-to-client"), f_ccd_exclusive("openvpn", "ccd-exclusive"),
    f_mlock("openvpn", "mlock"), f_float("openvpn", "float"), f_pool("openvpn", "ifconfig-pool"),
    f_pool_start("openvpn", "ifconfig-pool.start-IP"), f_pool_end("openvpn", "ifconfig-pool.end-IP"),
    f_pool6("openvpn", "ifconfig-ipv6-pool"), f_pool6_addr("openvpn", "ifconfig-ipv6-pool.ipv6addr"),
    f_tls_server("openvpn", "tls-server"), f_tls_client("openvpn", "tls-client"), f_remote("openvpn", "remote"),
    f_remote_host("openvpn.remote", "host"), f_remote_port("openvpn.remote", "port"),
    f_remote_proto("openvpn.remote", "proto"), f_remote_random("openvpn", "remote-random"),
    f_x509("openvpn", "verify-x509-name"), f_x509_name("openvpn", "verify-x509-name.name"),
    f_ns_cert("openvpn", "ns-cert-type"), f_ns_cert_type("openvpn", "ns-cert-type.type"),
    f_cert_ku("openvpn", "remote-cert-ku"), f_cert_ku_v("openvpn", "remote-cert-ku.ku"),
    f_cert_eku("openvpn", "remote-cert-eku"), f_cert_eku_v("openvpn", "remote-cert-eku.oid"),
    f_cert_tls("openvpn", "remote-cert-tls"), f_cert_tls_v("openvpn", "remote-cert-tls.tls"),
    f_cipher("openvpn", "cipher"), f_cipher_alg("openvpn", "cipher.alg"), f_client("openvpn", "client"),
    f_pull("openvpn", "pull"), f_route_nopull("openvpn", "route-nopull"), f_fast_io("openvpn", "fast-io"),
    f_no_ifconfig_noexec("openvpn", "no-ifconfig-noexec"), f_raw("openvpn|openvpn.ccd", "raw"),
    f_raw_row("openvpn.raw|openvpn.ccd.raw|openvpn.push.raw|openvpn.ccd.push.raw", "row"), f_push("openvpn|openvpn.ccd", "push"),
    f_socket_root("openvpn", "socket-root.path"), f_client_connect("openvpn", "client-connect"),
    f_client_connect_file("openvpn", "client-connect.client-connect-script"),
    f_client_connect_socket("openvpn", "client-connect-socket"),
    f_client_connect_socket_name("openvpn", "client-connect-socket.filename"), f_ccd("openvpn", "ccd"),
    f_ccd_cn("openvpn.ccd", "cn"), f_ccd_cn_v("openvpn.ccd", "cn.cn"), f_ccd_route("openvpn.ccd", "route"),
    f_ccd_route_net("openvpn.ccd.route", "network"), f_ccd_push4("openvpn.ccd", "ifconfig-push"),
    f_ccd_push4_addr("openvpn.ccd", "ifconfig-push.local"), f_ccd_push6("openvpn.ccd", "ifconfig-ipv6-push"),
    f_ccd_push6_addr("openvpn.ccd", "ifconfig-ipv6-push.local"), f_ccd_disable("openvpn.ccd", "disable"),
    f_ccd_push_reset("openvpn.ccd", "push-reset"), f_ccd_iroute("openvpn.ccd", "iroute"),
    f_ccd_iroute_net("openvpn.ccd.iroute", "network"), f_ccd_iroute6("openvpn.ccd", "iroute-ipv6"),
    f_ccd_iroute6_net("openvpn.ccd.iroute-ipv6", "ipv6addr"), f_ccd_schedule("openvpn.ccd", "schedule"),
    f_sched_perm("openvpn.ccd.schedule", "perm"), f_sched_day("openvpn.ccd.schedule", "day"),
    f_sched_month("openvpn.ccd.schedule", "month"), f_sched_wday("openvpn.ccd.schedule", "wday"),
    f_sched_hhmm("openvpn.ccd.schedule", "hhmm"), f_push_route(OVPN_PUSH, "route"),
    f_push_route_net("openvpn.push.route|openvpn.ccd.push.route", "network"),
    f_push_route_gw("openvpn.push.route|openvpn.ccd.push.route", "gw"), f_push_route6(OVPN_PUSH, "route-ipv6"),
    f_push_route6_net("openvpn.push.route-ipv6|openvpn.ccd.push.route-ipv6", "network"),
    f_push_route6_gw("openvpn.push.route-ipv6|openvpn.ccd.push.route-ipv6", "gw"),
    f_push_redirect(OVPN_PUSH, "redirect-gateway"), f_push_redirect_flags(OVPN_PUSH, "redirect-gateway.flags"),
    f_push_redirect6(OVPN_PUSH, "redirect-gateway-ipv6"), f_push_dhcp(OVPN_PUSH, "dhcp-option"),
    f_dhcp_type("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "type"),
    f_dhcp_domain("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "domain"),
    f_dhcp_dns("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "dns"),
    f_dhcp_wins("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "wins"),
    f_dhcp_nbdd("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "nbdd"),
    f_dhcp_ntp("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "ntp"),
    f_dhcp_nbt("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "nbt"),
    f_dhcp_nbs("openvpn.push.dhcp-option|openvpn.ccd.push.dhcp-option", "nbs"), f_push_raw(OVPN_PUSH, "raw"),
    f_if_ipv4("interface", "ipv4"), f_if_ipv4_addr("interface", "ipv4.addr"), f_if_ipv6("interface", "ipv6"),
    f_if_ipv6_addr("interface", "ipv6.addr");

#undef OVPN_PUSH

// Makes a string that may be missing fit for "%s": null becomes "", and another pointer comes back
// unchanged, without a copy, so it lives no longer than its source.
const char *text(const char *s);
// Dotted text of an IPv4 address or mask in network order.
std::string dotted(uint32_t network_order);
// Reads 16 bytes in network order from addr6, which must not be null, and gives the usual
// shortened text without a prefix length; callers add that from prefix_of.
std::string v6_text(const uint8_t *addr6);
// The address entry of the interface's ipv4 item, with its mask, or null if the interface has
// none. The server line, the address pool and the tap form of ifconfig-push take their mask from
// it.
const ip_addr *iface_v4(const cfg_section *iface);
// The same for the ipv6 item; null also decides that an instance file gets neither "tun-ipv6" nor
// "server-ipv6".
const ip_addr *iface_v6(const cfg_section *iface);
// Turns a stored 0 into 128, so that an address written without a length prints as "/128", while
// 64 stays 64. The pointer is read without a test for null.
int prefix_of(const ip_addr *a);
// "<network> <dotted mask>" of an IPv4 network value.
std::string net_and_mask(const ip_addr *a);

} // namespace gen::ovpn
