// The routing daemons, one configuration per address family: the router identifier,
// the direct, kernel, device, static and OSPF protocols, and raw lines.
#include <cstring>

#include "gen/listen.h"
#include "runtime/log.h"
#include "runtime/proc.h"
#include "runtime/zevprintf.h"

using namespace gen;

namespace {

// An unset string is printed as nothing, so put never gets a null for %s.
const char *text(const char *s) { return s ? s : ""; }

// The bar separates alternative paths, so a field built on this string can be read from the
// section of either family.
const char *const routers = "bird4|bird6";
const field r_use_id(routers, "use-id.iface"), r_direct(routers, "direct"), r_direct_iface(routers, "direct.interface"),
    d_name("bird4.direct.interface", "name"), r_raw(routers, "raw"), raw_line("bird4.raw", "line"),
    r_ospf(routers, "ospf"), p_import("bird4.kernel|bird4.device|bird4.static|bird4.ospf", "import"),
    p_export("bird4.kernel|bird4.static|bird4.ospf", "export"),
    p_import_mode("bird4.kernel|bird4.device|bird4.static|bird4.ospf", "import.mode"),
    p_import_filter("bird4.kernel|bird4.device|bird4.static|bird4.ospf", "import.filter"),
    p_export_mode("bird4.kernel|bird4.static|bird4.ospf", "export.mode"),
    p_export_filter("bird4.kernel|bird4.static|bird4.ospf", "export.filter"), p_scan("bird4.kernel|bird4.device", "scan.time"),
    p_persist("bird4.kernel", "persist"), p_persist_on("bird4.kernel", "persist.enabled"),
    p_raw("bird4.kernel", "raw"), p_rfc("bird4.ospf", "rfc1583compat"), p_area("bird4.ospf", "area"),
    a_id_mode("bird4.ospf.area", "id.mode"), a_id("bird4.ospf.area", "id.id"), a_id_addr("bird4.ospf.area", "id.addr"),
    a_stub("bird4.ospf.area", "stub"), a_raw("bird4.ospf.area", "raw"), a_iface("bird4.ospf.area", "interface"),
    i_iface("bird4.ospf.area.interface", "iface"), ii_mode("bird4.ospf.area.interface.iface", "mode"),
    ii_name("bird4.ospf.area.interface.iface", "name"), i_cost("bird4.ospf.area.interface", "cost.metric"),
    i_hello("bird4.ospf.area.interface", "hello.seconds"), i_retransmit("bird4.ospf.area.interface", "retransmit.seconds"),
    i_priority("bird4.ospf.area.interface", "priority.prty"), i_wait("bird4.ospf.area.interface", "wait.seconds"),
    i_dead("bird4.ospf.area.interface", "dead.seconds"), i_stub("bird4.ospf.area.interface", "stub"),
    i_auth("bird6.ospf.area.interface", "authentication"), i_auth_mode("bird6.ospf.area.interface", "authentication.mode"),
    i_password("bird6.ospf.area.interface", "authentication.password"), i_raw("bird4.ospf.area.interface", "raw"),
    if_ipv4("interface", "ipv4"), if_ipv4_addr("interface", "ipv4.addr"), if_ipv4_dest("interface", "ipv4.dest"),
    f_default("", "routes.default"), f_default_gw("", "routes.default.gw"), f_default6("", "routes.default6"),
    f_default6_gw("", "routes.default6.gw"), f_static("", "routes.static"), s_dest("routes.static", "dest.dst"),
    s_gw("routes.static", "gw.gw"), f_openvpn("", "openvpn"), o_iface("openvpn", "interface.ifname"),
    o_ccd("openvpn", "ccd"), c_push("openvpn.ccd", "ifconfig-push"), c_push_local("openvpn.ccd", "ifconfig-push.local"),
    c_route("openvpn.ccd", "route"), cr_network("openvpn.ccd.route", "network");

// An item left out moves all routes.
void print_route_filter(out_file *o, const cfg_section *p, const field &item, const field &mode_f,
                        const field &filter, const char *word)
{
    // Mode 0 writes "none", 1 names a filter, and any other value writes "all"; a missing item is
    // given 2 to reach that last case. With mode 1, filter "lan" and word "import" the line is
    // "import filter lan;".
    uint64_t mode = has(p, item) ? num(p, mode_f) : 2;
    if (mode == 1)
        put(o, "  %s filter %s;\n", word, text(str(p, filter)));
    else if (mode == 0)
        put(o, "  %s none;\n", word);
    else
        put(o, "  %s all;\n", word);
}

unsigned scan_time(const cfg_section *p)
{
    unsigned t = static_cast<unsigned>(num(p, p_scan));
    // Zero is replaced by 10, so the daemon is never told to scan at an interval of 0; a value of
    // 60 stays 60.
    return t ? t : 10;
}


// Since this ends in abort and never returns, the code after a failed check may rely on the
// condition, for instance by using a pointer that was just tested for null.
[[noreturn]] void assertion(int line, const char *what)
{
    logmsg(0, "VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "zmr", line, "gen_router_protocol", what);
    abort();
}

// The family is the number 4 or 6 here, not an IP_V4 or IP_V6 constant, and is translated where
// address types are compared. The default route comes first, then the static routes of the family,
// then the OpenVPN routes, which exist for IPv4 only.
void static_routes(out_file *o, gen_context *ctx, int family)
{
    if (family == 4 && has(ctx->sys, f_default))
        put(o, "  route 0.0.0.0/0 via %s;\n", host_text(addr(ctx->sys, f_default_gw)));
    if (family == 6 && has(ctx->sys, f_default6))
        put(o, "  route ::/0 via %s;\n", host_text(addr(ctx->sys, f_default6_gw)));
    for (const cfg_section *s = sections(ctx->sys, f_static); s; s = s->next) {
        const ip_addr *dest = addr(s, s_dest);
        // Routes without a destination or of the other family are skipped; the run for the other
        // family picks up the latter.
        if (!dest || dest->type != (family == 4 ? IP_V4 : IP_V6))
            continue;
        char net[IP_TEXT_SIZE];
        zevsnprintf(net, sizeof net, "%[ndm]i", dest);
        put(o, "  route %s via %s;\n", net, host_text(addr(s, s_gw)));
    }
    if (family != 4)
        return;
    for (const cfg_section *v = sections(ctx->sys, f_openvpn); v; v = v->next) {
        const cfg_section *iface = linked(v, o_iface);
        bool p2p = false;
        // This is the peer address of the server's interface, used as gateway both for the VPN
        // network and, when p2p is set, for the client routes.
        const ip_addr *dest = iface ? addr(iface, if_ipv4_dest) : nullptr;
        if (iface && chk::iface_type(iface) == IFACE_TUN && has(iface, if_ipv4)) {
            const ip_addr *a = addr(iface, if_ipv4_addr);
            // A /32 has no network beyond the interface itself. All ones reads the same in either
            // byte order, so no ntohl is needed.
            if (a && a->type == IP_V4 && a->v4.mask != 0xffffffffu) {
                ip_addr net;
                ip2netaddr(a, &net);
                char text_net[IP_TEXT_SIZE];
                zevsnprintf(text_net, sizeof text_net, "%[ndm]i", &net);
                put(o, "  route %s via %s;\n", text_net, host_text(dest));
                p2p = true;
            }
        }
        for (const cfg_section *c = sections(v, o_ccd); c; c = c->next)
            for (const cfg_item *r = items(c, c_route); r; r = r->next) {
                const ip_addr *n = addr(r, cr_network);
                // A route of another type stops the program rather than being skipped, so no
                // incomplete configuration is completed from it.
                if (!n || n->type != IP_V4)
                    assertion(__LINE__, "rou->m_network.ip == IP_V4");
                const ip_addr *via = dest;
                // Without a peer on the interface, each client that has routes must also have a
                // pushed IPv4 address to serve as gateway. The presence of the item is checked
                // before its address is read.
                if (!p2p) {
                    if (!has(c, c_push))
                        assertion(__LINE__, "ccd->m_ifconfig_push.on");
                    via = addr(c, c_push_local);
                    if (!via || via->type != IP_V4)
                        assertion(__LINE__, "ccd->m_ifconfig_push.m_local.ip == IP_V4");
                }
                char text_net[IP_TEXT_SIZE];
                zevsnprintf(text_net, sizeof text_net, "%[ndm]i", n);
                put(o, "  route %s via %s;\n", text_net, host_text(via));
            }
    }
}

void ospf_areas(out_file *o, const cfg_section *p)
{
    for (const cfg_section *a = sections(p, p_area); a; a = a->next) {
        if (num(a, a_id_mode) == 1)
            put(o, "\n  area %s {\n", text(str(a, a_id_addr)));
        else
            put(o, "\n  area %d {\n", static_cast<int>(num(a, a_id)));
        for (const cfg_section *i = sections(a, a_iface); i; i = i->next) {
            puts_(o, "\n    interface \"");
            // The quotes around the whole list are written outside the loop, so each later name
            // brings the closing and opening quotes between them: em0 and em1 give "em0", "em1".
            // An entry for any interface becomes "*" in first place and is dropped in a later one.
            bool first = true;
            for (const cfg_item *f = items(i, i_iface); f; f = f->next) {
                bool any = num(f, ii_mode) == 0;
                if (first)
                    puts_(o, any ? "*" : chk::iface_dev(linked(f, ii_name)));
                else if (!any)
                    put(o, "\", \"%s", chk::iface_dev(linked(f, ii_name)));
                first = false;
            }
            puts_(o, "\" {\n");
            // These numbers are written as stored, with no fallback for 0 such as scan_time has.
            put(o, "      cost %d;\n      hello %d;\n      retransmit %d;\n      priority %d;\n      wait %d;\n"
                   "      dead %d;\n",
                static_cast<int>(num(i, i_cost)), static_cast<int>(num(i, i_hello)),
                static_cast<int>(num(i, i_retransmit)), static_cast<int>(num(i, i_priority)),
                static_cast<int>(num(i, i_wait)), static_cast<int>(num(i, i_dead)));
            if (has(i, i_stub))
                puts_(o, "      stub yes;\n");
            if (has(i, i_auth)) {
                uint64_t m = num(i, i_auth_mode);
                // Mode 1 is a plain password and 2 a cryptographic one; any other value writes no
                // authentication at all. Both put the password in the file, which is why
                // gen_router_conf restricts its permissions.
                if (m == 1)
                    put(o, "      authentication simple; password \"%s\";\n", text(str(i, i_password)));
                else if (m == 2)
                    put(o, "      authentication cryptographic; password \"%s\";\n", text(str(i, i_password)));
            }
            // Raw lines come last in their block, after the generated options; the area and
            // protocol blocks keep the same order.
            for (const cfg_item *r = items(i, i_raw); r; r = r->next)
                put(o, "      %s\n", text(str(r, raw_line)));
            puts_(o, "    };\n");
        }
        if (has(a, a_stub))
            puts_(o, "    stub yes;\n");
        for (const cfg_item *r = items(a, a_raw); r; r = r->next)
            put(o, "    %s\n", text(str(r, raw_line)));
        puts_(o, "  };\n");
    }
}

} // namespace

// The name is both the keyword written to the file and the key that selects the branches below, so
// it has to be exactly "kernel", "device", "static" or "ospf". The return value is 0 in each case,
// because a failed check aborts instead.
int gen_router_protocol(out_file *o, gen_context *ctx, int family, const cfg_section *p, const char *name)
{
    put(o, "\nprotocol %s {\n", name);
    bool kernel = !strcmp(name, "kernel"), device = !strcmp(name, "device"), ospf = !strcmp(name, "ospf");
    print_route_filter(o, p, p_import, p_import_mode, p_import_filter, "import");
    // The device protocol gets no export line, and the export fields have no path for it.
    if (!device)
        print_route_filter(o, p, p_export, p_export_mode, p_export_filter, "export");
    if (kernel || device)
        put(o, "  scan time %u;\n", scan_time(p));
    if (kernel && has(p, p_persist))
        put(o, "  persist %s;\n", num(p, p_persist_on) ? "yes" : "no");
    if (ospf) {
        if (has(p, p_rfc))
            puts_(o, "  rfc1583compat yes;\n");
        ospf_areas(o, p);
    }
    if (!strcmp(name, "static"))
        static_routes(o, ctx, family);
    for (const cfg_item *r = items(p, p_raw); r; r = r->next)
        put(o, "  %s\n", text(str(r, raw_line)));
    puts_(o, "};\n");
    return 0;
}

int gen_router_conf(gen_context *ctx, int family, const cfg_section *router, const char *name)
{
    // A family without a configured router is not an error: no file is opened and the result is 0.
    if (!router || !router->present)
        return 0;
    // OSPF passwords make the file readable by its owner only.
    static const field ospf_areas(routers, "ospf.area");
    // This must be settled before the file is opened, because the permissions are passed to
    // open_system_file. One interface with an authentication mode other than 0 is enough to change
    // them from 0444 to 0400.
    bool secret = false;
    for (const cfg_section *a = sections(router, ospf_areas); a; a = a->next)
        for (const cfg_section *i = sections(a, a_iface); i; i = i->next)
            secret = secret || (has(i, i_auth) && num(i, i_auth_mode) != 0);
    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/router.%s.conf", name, nullptr, secret ? 0400 : 0444, -1, HEADER_HASH) != 0)
        return -1;
    if (const cfg_section *id = linked(router, r_use_id)) {
        char dotted[IP_TEXT_SIZE] = "";
        if (const ip_addr *a = addr(id, if_ipv4_addr))
            zev_strlcpy(dotted, host_text(a), sizeof dotted);
        put(&o, "router id %s;\n", dotted);
    }
    const cfg_section *direct = section(router, r_direct);
    if (direct && direct->present) {
        puts_(&o, "\nprotocol direct {\n");
        // Entries that do not resolve to an interface are left out.
        for (const cfg_item *i = items(router, r_direct_iface); i; i = i->next)
            if (const cfg_section *iface = linked(i, d_name))
                put(&o, "  interface \"%s\";\n", chk::iface_dev(iface));
        puts_(&o, "};\n");
    }
    static const field kernel(routers, "kernel"), device(routers, "device"), stat(routers, "static");
    // These three blocks are written whether or not their sections are present, unlike direct and
    // ospf; a missing import or export item then means "all".
    int rc = gen_router_protocol(&o, ctx, family, section(router, kernel), "kernel");
    rc |= gen_router_protocol(&o, ctx, family, section(router, device), "device");
    rc |= gen_router_protocol(&o, ctx, family, section(router, stat), "static");
    const cfg_section *ospf = section(router, r_ospf);
    if (ospf && ospf->present)
        rc |= gen_router_protocol(&o, ctx, family, ospf, "ospf");
    // These lines stand outside any protocol block, at the top level of the file.
    for (const cfg_item *r = items(router, r_raw); r; r = r->next)
        put(&o, "%s\n", text(str(r, raw_line)));
    puts_(&o, "# End of file\n");
    // The single bar evaluates both sides, so the file is closed even if rc is already nonzero,
    // and a failure in either one reaches the caller.
    return close_system_file(&o, ctx, 0) | rc;
}
