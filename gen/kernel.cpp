// Kernel and network files: sysctl.conf, ip6addrctl.conf, rtadvd.conf, hosts, services,
// resolv.conf, ipsec.conf and krb5.conf.
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "cml/printer.h"
#include "cml/tree.h"
#include "gen/files.h"
#include "gen/frame.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

using namespace gen;

namespace {

// Lets optional strings go straight to strcmp, strtoul and %s, none of which accepts a null
// pointer.
const char *text(const char *s) { return s ? s : ""; }

// Writes a file whose content is fixed. The path is passed where open_system_file takes a format,
// so it must not contain a percent sign.
int simple_file(gen_context *ctx, const char *path, const char *body)
{
    out_file o;
    if (open_system_file(&o, ctx, 0, path, nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    puts_(&o, body);
    return close_system_file(&o, ctx, 0);
}

bool is_v4(const ip_addr *a, uint32_t host_order)
{
    return a && a->type == IP_V4 && ntohl(a->v4.addr) == host_order;
}
// Matches exactly ::1, fifteen zero bytes and a one; an IPv4-mapped loopback address does not
// count.
bool is_v6_loopback(const ip_addr *a)
{
    static const uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return a && a->type == IP_V6 && !memcmp(a->addr6, one, 16);
}

} // namespace

int gen_sysctl(gen_context *ctx)
{
    static const field lo_def("", "sysctl.portrange-default.lo"), hi_def("", "sysctl.portrange-default.hi"),
        lo_high("", "sysctl.portrange-high.lo"), hi_high("", "sysctl.portrange-high.hi"),
        lo_low("", "sysctl.portrange-low.lo"), hi_low("", "sysctl.portrange-low.hi"),
        res_lo("", "sysctl.portrange-reserved.lo"), res_hi("", "sysctl.portrange-reserved.hi"),
        vain("", "sysctl.log-in-vain.proto"), blackhole("", "sysctl.blackhole.proto"),
        variable("", "sysctl.variable"), var_name("sysctl.variable", "name"), var_value("sysctl.variable", "value"),
        somaxconn("", "sysctl.somaxconn"), somaxconn_n("", "sysctl.somaxconn.number");
    // This table and the next one run in parallel: the same index must name the same proxy in
    // both, and the loop near the end takes its bound from this one. A new proxy has to be added
    // to both at the same position.
    static const char *const kinds[] = {"ftp-proxy",   "h323-proxy",  "http-proxy",   "icap-server", "imap4-proxy",
                                        "pop3-proxy", "smtp-proxy", "sqlnet-proxy", "tcp-proxy"};
    static const field proxies[] = {{"", "ftp-proxy"},   {"", "h323-proxy"},  {"", "http-proxy"},
                                    {"", "icap-server"}, {"", "imap4-proxy"}, {"", "pop3-proxy"},
                                    {"", "smtp-proxy"},  {"", "sqlnet-proxy"}, {"", "tcp-proxy"}};
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/sysctl.conf") != 0)
        return -1;
    cfg_section *s = ctx->sys;
    // The name is the middle part of the sysctl: "" gives portrange.first, "hi" gives
    // portrange.hifirst and "low" gives portrange.lowfirst.
    struct range {
        const char *name;
        const field &lo, &hi;
    } ranges[] = {{"", lo_def, hi_def}, {"hi", lo_high, hi_high}, {"low", lo_low, hi_low}};
    for (const range &r : ranges) {
        put(&o, "net.inet.ip.portrange.%sfirst=%u\n", r.name, static_cast<unsigned>(num(s, r.lo)));
        put(&o, "net.inet.ip.portrange.%slast=%u\n", r.name, static_cast<unsigned>(num(s, r.hi)));
    }
    put(&o, "net.inet.ip.portrange.reservedlow=%u\n", static_cast<unsigned>(num(s, res_lo)));
    put(&o, "net.inet.ip.portrange.reservedhigh=%u\n", static_cast<unsigned>(num(s, res_hi)));
    // 1 stands for both protocols, 2 for TCP alone and 3 for UDP alone. Other values write
    // nothing, so the kernel's setting stays as it is.
    switch (num(s, vain)) {
    case 1:
        puts_(&o, "net.inet.udp.log_in_vain=1\nnet.inet.tcp.log_in_vain=1\n");
        break;
    case 2:
        puts_(&o, "net.inet.tcp.log_in_vain=1\n");
        break;
    case 3:
        puts_(&o, "net.inet.udp.log_in_vain=1\n");
        break;
    }
    // Uses the same encoding as log-in-vain. TCP gets 2 rather than 1, because 1 would drop only
    // connection attempts to closed ports while 2 drops every segment sent to them.
    switch (num(s, blackhole)) {
    case 1:
        puts_(&o, "net.inet.udp.blackhole=1\nnet.inet.tcp.blackhole=2\n");
        break;
    case 2:
        puts_(&o, "net.inet.tcp.blackhole=2\n");
        break;
    case 3:
        puts_(&o, "net.inet.udp.blackhole=1\n");
        break;
    }
    puts_(&o, "net.inet.ip.transparency=1\nnet.inet.ip.port_range_listen=1\nnet.link.tap.up_on_close=1\n"
              "net.link.tun.up_on_close=1\nnet.inet.ip.forwarding=1\nnet.inet.tcp.delayed_ack=0\n"
              "net.link.bridge.allow_llz_overlap=1\nnet.local.dgram.recvspace=4194304\n"
              "kern.corefile=/data/coredumps/%N.core\nkern.sugid_coredump=1\nkern.ipc.maxsockbuf=6291456\n"
              "kern.maxprocperuid=20000\nvfs.zfs.arc_min=134217728\nvfs.zfs.arc_max=268435456\n"
              "net.inet.ipsec.filtertunnel=1\nnet.inet6.ipsec6.filtertunnel=1\n");
    unsigned requested = 0;
    bool conservative = false;
    // Configured variables come after the fixed settings, so one that repeats a name from the
    // block above stands later in the file.
    for (const cfg_item *v = items(s, variable); v; v = v->next) {
        const char *n = text(str(v, var_name));
        // This variable is held back instead of being printed, because the queue length is worked
        // out below from several sources and must appear once. Text that is not a number yields 0,
        // which counts as not requested.
        if (!strcmp(n, "kern.ipc.somaxconn")) {
            requested = static_cast<unsigned>(strtoul(text(str(v, var_value)), nullptr, 10));
            continue;
        }
        // Remembers that the administrator set this variable, so that the default after the loop
        // does not follow and override it.
        conservative = conservative || !strcmp(n, "security.bsd.conservative_signals");
        put(&o, "%s=%s\n", n, text(str(v, var_value)));
    }
    if (!conservative)
        puts_(&o, "security.bsd.conservative_signals=0\n");
    // Chooses the listen queue from the variable and the somaxconn item. With neither set it is
    // 16384. A variable of 1024 alone stays 1024, since the default must not raise an explicit
    // request. With an item of 4096 beside it the result is 4096, while a variable of 8192 would
    // win over that item.
    unsigned queue = requested;
    unsigned item = static_cast<unsigned>(num(s, somaxconn_n));
    if (!has(s, somaxconn) && !item)
        item = 16384;
    if (item > queue && (queue == 0 || has(s, somaxconn)))
        queue = item;
    // The queue is passed by address, so the proxies' settings can still change it; the line with
    // the result must therefore come after this loop.
    for (size_t k = 0; k < sizeof kinds / sizeof *kinds; ++k)
        find_max_children(&queue, sections(s, proxies[k]), kinds[k]);
    put(&o, "kern.ipc.somaxconn=%u\n", queue);
    return close_system_file(&o, ctx, 0);
}

// Writes the address selection policy table. An explicit ipv6-addrctl table replaces the built-in
// ones entirely; without it, the resolver's preference picks one of two.
int gen_ip6addrctl(gen_context *ctx)
{
    static const field table("", "ipv6-addrctl"), rule("", "ipv6-addrctl.rule"), prefix("ipv6-addrctl.rule", "prefix"),
        precedence("ipv6-addrctl.rule", "precedence"), label("ipv6-addrctl.rule", "label"),
        resolver("", "use-resolver.name"), preference("resolver", "preference"),
        versions("resolver", "preference.versions");
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/ip6addrctl.conf") != 0)
        return -1;
    if (has(ctx->sys, table)) {
        for (const cfg_item *r = items(ctx->sys, rule); r; r = r->next) {
            char a[IP_TEXT_SIZE];
            zevsnprintf(a, sizeof a, "%[nd]i", addr(r, prefix));
            const ip_addr *p = addr(r, prefix);
            // The casts match the %hu conversions; precedence and label are narrowed to 16 bits.
            put(&o, "%s/%d %hu %hu\n", a, p ? p->prefix : 0, static_cast<unsigned short>(num(r, precedence)),
                static_cast<unsigned short>(num(r, label)));
        }
    } else {
        cfg_section *res = linked(ctx->sys, resolver);
        bool v6_first = false;
        if (has(res, preference)) {
            const cfg_list *l = list(res, versions);
            // Only the first entry of the list decides: 6, 4 puts IPv6 first and 4, 6 puts IPv4
            // first. An empty list or a missing preference leaves IPv4 first.
            v6_first = l && l->head && l->head->value.n.lo != 4;
        }
        // The second column is the precedence, where the higher value wins. ::ffff:0:0/96 stands
        // for IPv4 destinations, so it has 10 in the first table and 50 in the second.
        puts_(&o, v6_first ? "::1/128          50      0\n::/0             40      1\n2002::/16        30      2\n"
                             "::/96            20      3\n::ffff:0:0/96    10      4\n"
                           : "::ffff:0:0/96    50      0\n::1/128          40      1\n::/0             30      2\n"
                             "2002::/16        20      3\n::/96            10      4\n");
    }
    return close_system_file(&o, ctx, 0);
}

int gen_rtadvd(gen_context *ctx)
{
    static const field iface("", "interface"), rtadv("interface", "ipv6-rtadv"),
        defaults("", "rtadvd.default-params"), managed("ipv6-rtadv|rtadvd.default-params", "managed-address"),
        managed_v("ipv6-rtadv|rtadvd.default-params", "managed-address.val"),
        other("ipv6-rtadv|rtadvd.default-params", "other-stateful"),
        other_v("ipv6-rtadv|rtadvd.default-params", "other-stateful.val"),
        raw("ipv6-rtadv|rtadvd.default-params", "raw"), raw_field("ipv6-rtadv.raw", "field");
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/rtadvd.conf") != 0)
        return -1;
    // Lays one level of settings over the flags it is given: an item that is present sets or
    // clears its bit, an absent one leaves the inherited bit alone. 128 is the managed-address bit
    // of a router advertisement and 64 the other-stateful bit. If the system sets managed and the
    // interface has managed 0 and other 1, the result goes from 128 to 64.
    auto take = [&](int flags, const cfg_section *p) {
        if (!p || !p->present)
            return flags;
        if (has(p, managed))
            flags = num(p, managed_v) ? flags | 128 : flags & ~128;
        if (has(p, other))
            flags = num(p, other_v) ? flags | 64 : flags & ~64;
        return flags;
    };
    const cfg_section *sys_params = section(ctx->sys, defaults);
    // Builds one termcap-style entry. For em0 with flags 64 and a raw field mtu#1400 the fields
    // are ":raflags#64:mtu#1400:tc=default:". In this format the first occurrence of a field
    // counts, so the entry's own values must stand before tc=default.
    auto entry = [&](const char *name, int flags, const cfg_section *fields, bool iface_entry) {
        put(&o, "%s:\\\n    :raflags#%d", name, flags);
        for (const cfg_item *r = fields && fields->present ? items(fields, raw) : nullptr; r; r = r->next)
            put(&o, ":%s", text(str(r, raw_field)));
        puts_(&o, iface_entry ? ":tc=default:\n" : ":\n");
    };
    for (cfg_section *i = sections(ctx->sys, iface); i; i = i->next) {
        const cfg_section *own = section(i, rtadv);
        if (!own || !own->present)
            continue;
        // The system parameters are applied first and the interface's own second, so the interface
        // has the last word on each flag.
        entry(chk::iface_dev(i), take(take(0, sys_params), own), own, true);
    }
    // Written even when no default parameters are configured, because the interface entries refer
    // to it by name. It must not refer to itself, hence the false.
    entry("default", take(0, sys_params), sys_params, false);
    return close_system_file(&o, ctx, 0);
}

int gen_hosts(gen_context *ctx)
{
    static const field host("", "hosts-table.host"), address("hosts-table.host", "address"),
        names("hosts-table.host", "names");
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/hosts") != 0)
        return -1;
    bool v4 = false, v6 = false;
    for (const cfg_item *h = items(ctx->sys, host); h; h = h->next) {
        const ip_addr *a = addr(h, address);
        v4 = v4 || is_v4(a, 0x7f000001);
        v6 = v6 || is_v6_loopback(a);
        put(&o, "%s ", a ? zevip2asc(a, 0) : "");
        bool first = true;
        each(list(h, names), [&](const cfg_list_member &m) {
            put(&o, "%s%s", first ? "" : " ", text(m.value.str));
            first = false;
        });
        puts_(&o, "\n");
    }
    if (!v4)
        puts_(&o, "127.0.0.1 localhost localhost.my.domain\n");
    if (!v6)
        puts_(&o, "::1 localhost localhost.my.domain\n");
    return close_system_file(&o, ctx, 0);
}

// Installs the configured shared file as etc/services by copying it, so unlike the other
// generators it adds no header.
int gen_services(gen_context *ctx)
{
    static const field use("", "use-services.file"), path("shared-file", "path.name");
    cfg_section *file = linked(ctx->sys, use);
    if (!file)
        return -1;
    const char *source = gen_shared_source(file->name, str(file, path));
    const char *target = make_system_path(ctx, 0, "etc/services");
    if (!target)
        return -1;
    std::string dest = target;
    // Starts as failure, so a missing source or a target that gen_below_root rejects ends in the
    // "not saved" message without a copy being tried.
    int rc = -1;
    if (source && gen_below_root(ctx, dest.c_str())) {
        logmsg(0, "CZMR-900-T %s(): Running command %[']s", "gen_services",
               (std::string("cp -p ") + source + " " + dest).c_str());
        rc = gen_copy_file(source, dest.c_str()) == 0 ? 0 : -1;
    }
    if (rc == 0)
        logmsg(0, "CZMR-790-N File %[']s saved", "etc/services");
    else
        logmsg(0, "CZMR-799-C File %[']s not saved", "etc/services");
    return rc;
}

// The target path is built from form and arg, so callers can write resolver files in different
// places. use_resolver may be null, in which case no resolver section is looked up.
int gen_resolver_file(gen_context *ctx, const cfg_item *use_resolver, int below_root, const char *form, const char *arg)
{
    static const field domain("", "domain.name"), name("use-resolver", "name"), search("resolver", "search"),
        search_names("resolver", "search.names"), server("resolver", "server"), port("resolver.server", "port"),
        server_addr("resolver.server", "addr"), edns("resolver", "edns.support");
    out_file o;
    if (open_system_file(&o, ctx, below_root, form, arg, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    put(&o, "domain %s\n", text(str(ctx->sys, domain)));
    cfg_section *res = use_resolver ? linked(use_resolver, name) : nullptr;
    if (has(res, search)) {
        puts_(&o, "search");
        each(list(res, search_names), [&](const cfg_list_member &m) { put(&o, " %s", text(m.value.str)); });
        puts_(&o, "\n");
    }
    for (const cfg_item *s = items(res, server); s; s = s->next) {
        // A nameserver line has no place for a port number, so servers on a port other than 53
        // cannot be expressed and are left out.
        if (num(s, port) != 53)
            continue;
        // The line break goes before the second and later addresses and once after the last. A
        // server without addresses therefore leaves no blank line.
        bool first = true;
        each(list(s, server_addr), [&](const cfg_list_member &m) {
            put(&o, "%s%s", first ? "nameserver " : "\nnameserver ", zevip2asc(&m.value.host, 0));
            first = false;
        });
        if (!first)
            puts_(&o, "\n");
    }
    if (res && num(res, edns) == 1)
        puts_(&o, "options edns0\n");
    return close_system_file(&o, ctx, 0);
}

// Only clears the kernel's policy database. The policies themselves are in the per-tunnel files
// that gen_ipsec_tunnel writes.
int gen_ipsec_conf(gen_context *ctx) { return simple_file(ctx, "etc/ipsec.conf", "spdflush;\n"); }

int gen_krb5(gen_context *ctx)
{
    // A context of the form "a|b" lets one field be read from either kind of section, which is why
    // realm_from can point to either below.
    static const field ntlm("", "ntlm-auth"), kerberos("", "kerberos-auth"), domain("ntlm-auth|kerberos-auth", "domain.name"),
        kdc("ntlm-auth|kerberos-auth", "ad-controller"), kdc_addr("ntlm-auth.ad-controller|kerberos-auth.ad-controller", "addr"),
        keytab("kerberos-auth", "keytab"), keytab_file("kerberos-auth", "keytab.path");
    cfg_section *n = sections(ctx->sys, ntlm), *k = sections(ctx->sys, kerberos);
    // With neither kind of authentication configured there is nothing to write, and that counts as
    // success.
    if (!n && !k)
        return 0;
    // If both kinds exist, the realm and controllers come from the first ntlm-auth section, while
    // the keytab is still taken from the first kerberos-auth section.
    cfg_section *realm_from = n ? n : k;
    std::string tab = "/etc/krb5.keytab";
    if (k && has(k, keytab)) {
        const char *t = shared_file_target(ctx, linked(k, keytab_file));
        // Checked before krb5.conf is opened, so an unresolved keytab does not leave a
        // half-written file.
        if (!t)
            return -1;
        tab = t;
    }
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/krb5.conf") != 0)
        return -1;
    // The same text is used as default_realm and as the name of the block under [realms]; the two
    // must agree for the listed controllers to be found.
    const char *realm = text(str(realm_from, domain));
    put(&o, "[libdefaults]\n    default_realm = %s\n    default_keytab_name = FILE:%s\n[realms]\n    %s = {\n", realm,
        tab.c_str(), realm);
    for (const cfg_item *c = items(realm_from, kdc); c; c = c->next)
        put(&o, "        kdc = %s\n", zevip2asc(addr(c, kdc_addr), 0));
    puts_(&o, "    }\n");
    return close_system_file(&o, ctx, 0);
}
