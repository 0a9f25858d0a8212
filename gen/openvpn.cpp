// OpenVPN instance files: openvpn.conf and its test variant per instance, and the report
// file listing every client section.
#include "gen/openvpn.h"

#include <arpa/inet.h>
#include <cstring>
#include <string>

#include "gen/frame.h"
#include "gen/ovpn_fields.h"
#include "runtime/log.h"
#include "runtime/proc.h"
#include "runtime/pool.h"
#include "runtime/zevprintf.h"

using namespace gen;

namespace gen::ovpn {

// Turns the openvpn sections of a configuration into the files an OpenVPN instance runs with.
// gen_openvpn walks the instances, writes a report line for each client section, then calls
// gen_openvpn_instance twice, for the real file and for the test variant; the first failure ends
// the walk. Directives go out in the order of the code, and openvpn_gen_push adds the pushed
// options to the same stream. The small helpers in gen::ovpn format addresses and cover missing
// values, and the client answers share them. The three file name functions each keep their last
// result in a static pointer of their own.
const char *text(const char *s) { return s ? s : ""; }

std::string dotted(uint32_t network_order)
{
    // Starts empty, so a conversion that fails gives an empty string and not stray bytes.
    char buf[INET_ADDRSTRLEN] = "";
    struct in_addr a;
    a.s_addr = network_order;
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

std::string v6_text(const uint8_t *addr6)
{
    char buf[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, addr6, buf, sizeof buf);
    return buf;
}

// Gives the interface's address only when the ipv4 item is there and really holds an IPv4 value;
// otherwise null, which callers must test before they read the mask.
const ip_addr *iface_v4(const cfg_section *iface)
{
    const ip_addr *a = has(iface, f_if_ipv4) ? addr(iface, f_if_ipv4_addr) : nullptr;
    return a && a->type == IP_V4 ? a : nullptr;
}

// The IPv6 twin of iface_v4, with the same null result for a missing item or another address type.
const ip_addr *iface_v6(const cfg_section *iface)
{
    const ip_addr *a = has(iface, f_if_ipv6) ? addr(iface, f_if_ipv6_addr) : nullptr;
    return a && a->type == IP_V6 ? a : nullptr;
}

// The IPv6 prefix length as written; a bare address is a single host.
int prefix_of(const ip_addr *a) { return a->prefix ? a->prefix : 128; }

// "<network> <mask>" of an IPv4 network value.
std::string net_and_mask(const ip_addr *a)
{
    // A missing or non-IPv4 value gives a single blank, so callers can print the result without a
    // test of their own.
    if (!a || a->type != IP_V4)
        return " ";
    return dotted(a->v4.addr & a->v4.mask) + " " + dotted(a->v4.mask);
}

} // namespace gen::ovpn

using namespace gen::ovpn;

namespace {

// A name of a fixed form in a block of the default pool sized for it; the block of the
// function's previous result goes back first.
const char *pooled_name(char **slot, const char *form, const char *first, const char *second)
{
    // The old block is freed before the new name is built, so neither first nor second may point
    // into the previous result of the same slot.
    if (*slot) {
        pool_free(*slot);
        *slot = nullptr;
    }
    // Counts the form with its "%s" marks, so the block is a little larger than the text.
    // "%s/openvpn.%s/manage" is 20 long; with "/var/run" and "hq" the size is 20 + 8 + 2 + 1 = 31
    // for 26 characters of text.
    int size = static_cast<int>(strlen(form) + strlen(first) + strlen(second) + 1);
    char *buf = static_cast<char *>(pool_malloc(nullptr, static_cast<size_t>(size)));
    ZEV_ASSERT(buf);
    int n = zevsnprintf(buf, size, form, first, second);
    // Cannot be reached while the form holds just the two "%s"; a form with another kind of
    // conversion would need its own sum above.
    if (n >= size)
        ZEV_PANIC("VELK-003-X **PANIC** [%[]s:%d] %[]s(): Expression %[']s is true", "n >= size");
    *slot = buf;
    return buf;
}

const char *key_path(gen_context *ctx, const cfg_section *shared)
{
    // Both a missing link and a target that cannot be named end as "", so the caller's "%s" gets a
    // string in either case.
    const char *p = shared ? shared_file_target(ctx, shared) : nullptr;
    return p ? p : "";
}

// Maps the configured log level to the argument of OpenVPN's "verb": 3 gives "0", 4 and 6 give
// "4", 7 to 9 give "11". A level outside these, 5 included, ends in the panic, so a new level
// needs a case here first.
const char *verb(int level)
{
    switch (level) {
    case 3:
        return "0";
    case 4:
    case 6:
        return "4";
    case 7:
    case 8:
    case 9:
        return "11";
    default:
        GEN_PANIC("gen_openvpn_instance", "log level", level);
    }
}

} // namespace

const char *openvpn_config_provider_socket_filename(const cfg_section *instance)
{
    // One slot per function: a call here leaves the results of the other two file name functions
    // valid, but ends the life of the name this one returned before.
    static char *last;
    logmsg(0, "OVPN-905-T %s(): Entered openvpn=%[']s", "openvpn_config_provider_socket_filename", instance->name);
    const char *n = pooled_name(&last, "%s/openvpn.%s/ccd-provider", text(str(instance, f_socket_root)),
                                instance->name);
    logmsg(0, "OVPN-942-T %s(): Returning %[']s", "openvpn_config_provider_socket_filename", n);
    return n;
}

const char *openvpn_manage_socket_filename(const cfg_section *instance)
{
    static char *last;
    logmsg(0, "OVPN-904-T %s(): Entered openvpn=%[']s", "openvpn_manage_socket_filename", instance->name);
    return pooled_name(&last, "%s/openvpn.%s/manage", text(str(instance, f_socket_root)), instance->name);
}

// Builds the absolute name, for instance "/usr/local/etc/openvpn.hq/openvpn.conf" for the instance
// "hq". gen_openvpn_instance spells the same directory and file name in its own form, so the two
// must change together.
const char *openvpn_cfg_filename(const cfg_section *instance)
{
    static char *last;
    logmsg(0, "OVPN-903-T %s(): Entered openvpn=%[']s", "openvpn_cfg_filename", instance->name);
    return pooled_name(&last, "%s%s/openvpn.conf", "/usr/local/etc/openvpn.", instance->name);
}

int openvpn_gen_push(FILE *out, const cfg_section *push)
{
    logmsg(0, "OVPN-902-T %s(): Entered", "openvpn_gen_push");
    // An absent push section is no error and writes nothing.
    if (!push)
        return 0;
    for (const cfg_item *r = items(push, f_push_route); r; r = r->next) {
        const ip_addr *gw = addr(r, f_push_route_gw);
        std::string via = gw && gw->type == IP_V4 && gw->v4.addr ? dotted(gw->v4.addr) : "vpn_gateway";
        fprintf(out, "push \"route %s %s\"\n", net_and_mask(addr(r, f_push_route_net)).c_str(), via.c_str());
    }
    for (const cfg_item *r = items(push, f_push_route6); r; r = r->next) {
        const ip_addr *net = addr(r, f_push_route6_net), *gw = addr(r, f_push_route6_gw);
        // The temporary string behind c_str() lives until the whole fprintf call is done, so the
        // pointer stays valid while it is printed.
        fprintf(out, "push \"route-ipv6 %s/%d", net && net->type == IP_V6 ? v6_text(net->addr6).c_str() : "",
                net ? prefix_of(net) : 0);
        // The gateway is optional here: for a missing or all-zero one the line ends after the
        // prefix length, without a keyword in its place.
        if (gw && gw->type == IP_V6 && !ip6_is_any(gw->addr6))
            fprintf(out, " %s", v6_text(gw->addr6).c_str());
        fputs("\"\n", out);
    }
    if (has(push, f_push_redirect)) {
        fputs("push \"redirect-gateway ", out);
        bool first = true;
        // The flags share one quoted line, with a blank before each but the first: values 1 and 2
        // give "redirect-gateway def1 bypass-dhcp". The value is the index into names, so the
        // order of that table must follow the configured numbers.
        each(list(push, f_push_redirect_flags), [&](const cfg_list_member &m) {
            static const char *const names[] = {"local", "def1", "bypass-dhcp", "bypass-dns"};
            unsigned v = m.value.n.lo;
            fprintf(out, "%s%s", first ? "" : " ", v < 4 ? names[v] : "");
            first = false;
        });
        fputs("\"\n", out);
    }
    // The two halves ::/1 and 8000::/1 together cover all IPv6 addresses and are more specific
    // than a default route, so they win over the client's own without replacing it.
    if (has(push, f_push_redirect6))
        fputs("push \"route-ipv6 ::/1\"\npush \"route-ipv6 8000::/1\"\n", out);
    for (const cfg_item *d = items(push, f_push_dhcp); d; d = d->next) {
        int type = static_cast<int>(num(d, f_dhcp_type));
        // Reads one address item of this option as IPv4 text; a missing value or another family
        // gives an empty string.
        auto a = [&](const field &f) {
            const ip_addr *v = addr(d, f);
            return v && v->type == IP_V4 ? dotted(v->v4.addr) : std::string();
        };
        switch (type) {
        case 1:
            fprintf(out, "push \"dhcp-option DOMAIN %s\"\n", text(str(d, f_dhcp_domain)));
            break;
        case 2:
            fprintf(out, "push \"dhcp-option DNS %s\"\n", a(f_dhcp_dns).c_str());
            break;
        case 3:
            fprintf(out, "push \"dhcp-option WINS %s\"\n", a(f_dhcp_wins).c_str());
            break;
        case 4:
            fprintf(out, "push \"dhcp-option NBDD %s\"\n", a(f_dhcp_nbdd).c_str());
            break;
        case 5:
            fprintf(out, "push \"dhcp-option NTP %s\"\n", a(f_dhcp_ntp).c_str());
            break;
        case 6:
            fprintf(out, "push \"dhcp-option NBT %d\"\n", static_cast<int>(num(d, f_dhcp_nbt)));
            break;
        case 7:
            fprintf(out, "push \"dhcp-option NBS %s\"\n", text(str(d, f_dhcp_nbs)));
            break;
        case 8:
            fputs("push \"dhcp-option DISABLE-NBT\"\n", out);
            break;
        default:
            break;
        }
    }
    // Raw rows come last and are copied as written between the quotes; nothing here escapes a
    // quote inside a row.
    for (const cfg_item *r = items(push, f_push_raw); r; r = r->next)
        fprintf(out, "push \"%s\"\n", text(str(r, f_raw_row)));
    return 0;
}

int gen_openvpn_instance(gen_context *ctx, const cfg_section *vpn, int test)
{
    const cfg_section *iface = linked(vpn, f_ifname);
    // The interface is checked before a directory or file is made, so an instance refused here or
    // by the type test below leaves no output of this call behind.
    if (!iface) {
        logmsg(0, "OVPN-507-C %s(): Interface not specified for openvpn instance %[']s", "gen_openvpn_instance",
               vpn->name);
        return -1;
    }
    int type = chk::iface_type(iface);
    if (type != IFACE_TUN && type != IFACE_TAP) {
        logmsg(0, "OVPN-508-C %s(): Interface %[']s (dev=%[']s) is neither tun nor tap for openvpn instance %[']s",
               "gen_openvpn_instance", iface->name, chk::iface_dev(iface), vpn->name);
        return -1;
    }
    // The directory has to exist before the file in it is opened.
    const char *dir = make_system_path(ctx, 1, "etc/openvpn.%s", vpn->name);
    if (!dir || make_system_dir(ctx, std::string(dir).c_str(), -1) != 0)
        return -1;
    out_file o;
    if (open_system_file(&o, ctx, 1, test ? "etc/openvpn.%s/openvpn.conf.test" : "etc/openvpn.%s/openvpn.conf",
                         vpn->name, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    const ip_addr *v4 = iface_v4(iface), *v6 = iface_v6(iface);
    // The test variant names a device other than the configured one and sends nothing to syslog,
    // so trying it does not touch the running tunnel.
    if (test) {
        puts_(&o, type == IFACE_TUN ? "dev tun_trap1000000\n" : "dev tap_trap1000000\n");
    } else {
        put(&o, "syslog %s\n", vpn->name);
        put(&o, "dev %s\n", chk::iface_dev(iface));
    }
    if (v6)
        puts_(&o, "tun-ipv6\n");
    put(&o, "user %s\n", text(str(vpn, f_user)));
    put(&o, "group %s\n", text(str(vpn, f_group)));
    int level = static_cast<int>(num(vpn, f_log_level));
    put(&o, "verb %s\n", verb(level));
    put(&o, "mute %d\n", static_cast<int>(num(vpn, f_mute)));
    put(&o, "keepalive %d %d\n", static_cast<int>(num(vpn, f_ping)), static_cast<int>(num(vpn, f_ping_restart)));
    put(&o, "proto %s\n", text(enum_name(vpn, f_proto)));
    if (num(vpn, f_comp_lzo) != 3)
        put(&o, "comp-lzo %s\n", text(enum_name(vpn, f_comp_lzo)));
    if (num(vpn, f_persist_tun))
        puts_(&o, "persist-tun\n");
    if (num(vpn, f_persist_key))
        puts_(&o, "persist-key\n");
    if (num(vpn, f_ping_timer_rem))
        puts_(&o, "ping-timer-rem\n");
    if (has(vpn, f_topology))
        put(&o, "topology %s\n", text(enum_name(vpn, f_topo)));
    if (has(vpn, f_local)) {
        // Just scope 1 binds to the configured address; other scopes listen on all IPv4 addresses.
        // The port below is written in both cases.
        if (num(vpn, f_local_scope) == 1) {
            const ip_addr *a = addr(vpn, f_local_addr);
            put(&o, "local %s\n", a ? zevip2asc(a, 0) : "");
        } else {
            puts_(&o, "local 0.0.0.0\n");
        }
        put(&o, "lport %d\n", static_cast<int>(num(vpn, f_local_port)));
    }
    if (has(vpn, f_nobind))
        puts_(&o, "nobind\n");
    if (has(vpn, f_tls_mat)) {
        // Variant 0 takes key, certificate and CA from one PKCS#12 file, variant 1 from three
        // separate files. Another value stops the run, so that no file is written without its TLS
        // material.
        switch (int variant = static_cast<int>(num(vpn, f_tls_variant))) {
        case 0:
            put(&o, "pkcs12 %s\n", key_path(ctx, linked(vpn, f_tls_pkcs12)));
            break;
        case 1:
            put(&o, "ca %s\n", key_path(ctx, linked(vpn, f_tls_ca)));
            put(&o, "cert %s\n", key_path(ctx, linked(vpn, f_tls_cert)));
            put(&o, "key %s\n", key_path(ctx, linked(vpn, f_tls_key)));
            break;
        default:
            GEN_PANIC("gen_openvpn_instance", "tls-mat variant", variant);
        }
    }
    if (has(vpn, f_dh))
        put(&o, "dh %s\n", key_path(ctx, linked(vpn, f_dh_file)));
    if (has(vpn, f_secret))
        put(&o, "secret %s\n", key_path(ctx, linked(vpn, f_secret_file)));
    if (has(vpn, f_crl))
        put(&o, "crl-verify %s\n", key_path(ctx, linked(vpn, f_crl_file)));
    if (has(vpn, f_server)) {
        if (v4)
            put(&o, "server %s\n", net_and_mask(v4).c_str());
        if (v6)
            put(&o, "server-ipv6 %s/%d\n", v6_text(v6->addr6).c_str(), prefix_of(v6));
    }
    if (has(vpn, f_max_clients))
        put(&o, "max-clients %d\n", static_cast<int>(num(vpn, f_max_clients_n)));
    if (has(vpn, f_duplicate_cn))
        puts_(&o, "duplicate-cn\n");
    if (has(vpn, f_client_to_client))
        puts_(&o, "client-to-client\n");
    if (has(vpn, f_mlock))
        puts_(&o, "mlock\n");
    if (has(vpn, f_float))
        puts_(&o, "float\n");
    if (has(vpn, f_pool)) {
        const ip_addr *start = addr(vpn, f_pool_start), *end = addr(vpn, f_pool_end);
        put(&o, "ifconfig-pool %s ", start ? zevip2asc(start, 0) : "");
        put(&o, "%s ", end ? zevip2asc(end, 0) : "");
        if (type == IFACE_TUN)
            put(&o, "%s ", v4 ? dotted(v4->v4.mask).c_str() : "");
        puts_(&o, "\n");
    }
    if (has(vpn, f_pool6)) {
        const ip_addr *a = addr(vpn, f_pool6_addr);
        if (a && a->type == IP_V6)
            put(&o, "ifconfig-ipv6-pool %s/%d\n", v6_text(a->addr6).c_str(), prefix_of(a));
    }
    if (has(vpn, f_tls_server))
        puts_(&o, "tls-server\n");
    if (has(vpn, f_tls_client))
        puts_(&o, "tls-client\n");
    for (const cfg_item *r = items(vpn, f_remote); r; r = r->next) {
        // Indexed by the configured number. Value 4 adds no protocol, and a value past the table,
        // which a negative one becomes through the unsigned cast, is treated the same.
        static const char *const protos[] = {" udp", " tcp", " udp6", " tcp6", ""};
        const ip_addr *h = addr(r, f_remote_host);
        unsigned p = static_cast<unsigned>(num(r, f_remote_proto));
        put(&o, "remote %s", h ? zevip2asc(h, 0) : "");
        put(&o, " %d", static_cast<int>(num(r, f_remote_port)));
        put(&o, "%s\n", p < 5 ? protos[p] : "");
    }
    if (has(vpn, f_remote_random))
        puts_(&o, "remote-random\n");
    if (has(vpn, f_x509))
        put(&o, "verify-x509-name %s name\n", text(str(vpn, f_x509_name)));
    if (has(vpn, f_ns_cert))
        put(&o, "ns-cert-type %s\n", text(enum_name(vpn, f_ns_cert_type)));
    if (has(vpn, f_cert_ku))
        put(&o, "remote-cert-ku %s\n", text(str(vpn, f_cert_ku_v)));
    if (has(vpn, f_cert_eku))
        put(&o, "remote-cert-eku %s\n", text(str(vpn, f_cert_eku_v)));
    if (has(vpn, f_cert_tls))
        put(&o, "remote-cert-tls %s\n", text(enum_name(vpn, f_cert_tls_v)));
    if (has(vpn, f_cipher))
        put(&o, "cipher %s\n", text(enum_name(vpn, f_cipher_alg)));
    if (has(vpn, f_client))
        puts_(&o, "client\n");
    if (has(vpn, f_pull))
        puts_(&o, "pull\n");
    if (has(vpn, f_route_nopull))
        puts_(&o, "route-nopull\n");
    if (has(vpn, f_fast_io))
        puts_(&o, "fast-io\n");
    // Routes the networks behind each client into the tunnel. openvpn_gen_ccd writes an "iroute"
    // from the same items when the client connects; OpenVPN needs both, the route to reach the
    // process and the iroute to pick the client.
    for (const cfg_section *c = sections(vpn, f_ccd); c; c = c->next)
        for (const cfg_item *r = items(c, f_ccd_route); r; r = r->next) {
            // A client section with such a route must also have an IPv4 ifconfig-push; one without
            // it stops at this assertion.
            ZEV_ASSERT(has(c, f_ccd_push4));
            put(&o, "route %s\n", net_and_mask(addr(r, f_ccd_route_net)).c_str());
        }
    for (const cfg_item *r = items(vpn, f_raw); r; r = r->next)
        put(&o, "%s\n", text(str(r, f_raw_row)));
    // openvpn_gen_push writes straight to the stream and not through put, so it needs an open one.
    if (o.f && has(vpn, f_push))
        openvpn_gen_push(o.f, section(vpn, f_push));
    // What ties the file to the live instance: its sockets, its environment and its connect
    // script. The test variant gets none of it.
    if (!test) {
        put(&o, "setenv NAME %s\n", vpn->name);
        put(&o, "setenv SOCKET_NAME %s\n", openvpn_config_provider_socket_filename(vpn));
        // This is the configured level, not the translated one: level 7 gives "verb 11" above but
        // "LOG_LEVEL 7" here.
        put(&o, "setenv LOG_LEVEL %d\n", level);
        put(&o, "management %s unix\n", openvpn_manage_socket_filename(vpn));
        puts_(&o, "management-client-user root\nmanagement-client-group wheel\n");
        if (has(vpn, f_server))
            put(&o, "tmp-dir /tmp\nscript-security 2\nclient-connect %s\n",
                "/usr/local/velkor/bin/openvpn-client-connect.sh");
        // A double negative: the directive that keeps OpenVPN from configuring the interface
        // itself is the default, and the no-ifconfig-noexec item takes it away.
        if (!has(vpn, f_no_ifconfig_noexec))
            puts_(&o, "ifconfig-noexec\n");
    }
    puts_(&o, "# End of file\n");
    return close_system_file(&o, ctx, 0);
}

int gen_openvpn(gen_context *ctx)
{
    static const field hostname("", "hostname.name");
    const cfg_section *first = sections(ctx->sys, f_openvpn);
    // Without an instance the report is not opened at all, and the call succeeds.
    if (!first)
        return 0;
    out_file report;
    if (open_system_file(&report, ctx, 1, "etc/openvpn_reporter.cfg", nullptr, nullptr, 0444, -1, HEADER_NONE) != 0)
        return -1;
    for (const cfg_section *vpn = first; vpn; vpn = vpn->next) {
        for (const cfg_section *c = sections(vpn, f_ccd); c; c = c->next) {
            char line[512];
            // The explicit cn item goes first and the section name stands in for it, the same
            // preference by which ccd_for_cn matches a section.
            const char *cn = has(c, f_ccd_cn) ? str(c, f_ccd_cn_v) : c->name;
            zevsnprintf(line, sizeof line, "host=%[']s openvpn=%[']s ccd=%[']s cn=%[']s\n",
                        text(str(ctx->sys, hostname)), vpn->name, c->name, text(cn));
            puts_(&report, line);
        }
        // The test variant is written only after the real file has succeeded. On a failure the
        // report is closed with -1 where the normal end passes 0, and later instances are not
        // tried.
        if (gen_openvpn_instance(ctx, vpn, 0) != 0 || gen_openvpn_instance(ctx, vpn, 1) != 0) {
            close_system_file(&report, ctx, -1);
            return -1;
        }
    }
    return close_system_file(&report, ctx, 0);
}
