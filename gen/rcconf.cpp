// etc/rc.conf: the shell settings the appliance's start-up scripts read.
#include <arpa/inet.h>
#include <cinttypes>
#include <string>
#include <cstring>
#include <strings.h>

#include "gen/frame.h"
#include "gen/shellword.h"
#include "runtime/porting.h"
#include "runtime/proc.h"
#include "runtime/zevprintf.h"

using namespace gen;

namespace {

// Each accessor has to be given a section or item of the kind its field names. The interface
// fields are read from an element of f_iface, the interface.alias ones from an element of f_alias
// inside that interface, and the openvpn.ccd.route one from an item of f_ccd_route.
const field f_hostname("", "hostname.name"), f_domain("", "domain.name"), f_rc("", "rc-conf"),
    f_nokld("", "rc-conf.no-kld-list"), f_setenv("", "rc-conf.set-env"), f_appendenv("", "rc-conf.append-env"),
    f_iface("", "interface"), f_dev_name("interface", "dev.name"), f_virtual("interface", "dev.virtual"),
    f_media("interface", "dev.media"), f_mediaopt("interface", "dev.mediaopt"), f_ipv4("interface", "ipv4"),
    f_ipv4_addr("interface", "ipv4.addr"), f_ipv4_dest("interface", "ipv4.dest"),
    f_ipv6("interface", "ipv6"), f_ipv6_addr("interface", "ipv6.addr"), f_mac("interface", "mac"),
    f_mac_addr("interface", "mac.addr"), f_aggregate("interface", "aggregate"),
    f_agg_proto("interface", "aggregate.proto"), f_agg_iface("interface", "aggregate.iface"),
    f_nomadic("interface", "pike.nomadic"), f_pike("interface", "pike"), f_vlan_id("interface", "vlan.id"),
    f_vlan_parent("interface", "vlan.parent"), f_tunnel_addr("interface", "tunnel.addr"),
    f_tunnel_dest("interface", "tunnel.dest"), f_dhcp("interface", "dhcp-client"),
    f_rtadv("interface", "ipv6-rtadv"), f_alias("interface", "alias"), f_alias_ipv4("interface.alias", "ipv4"),
    f_alias_ipv4_addr("interface.alias", "ipv4.addr"), f_alias_ipv6("interface.alias", "ipv6"),
    f_alias_ipv6_addr("interface.alias", "ipv6.addr"), f_ipsec("", "ipsec"),
    f_transport("ipsec", "transport-mode.interface"), f_ids_iface("", "adaptive-firewall.ids-agent.iface"),
    f_ids_iface_name("adaptive-firewall.ids-agent.iface", "name"), f_ids("", "adaptive-firewall.ids-agent"),
    f_default("", "routes.default"), f_default_gw("", "routes.default.gw"), f_default6("", "routes.default6"),
    f_default6_gw("", "routes.default6.gw"), f_static("", "routes.static"), f_static_dest("routes.static", "dest.dst"),
    f_static_gw("routes.static", "gw.gw"), f_static_flags("routes.static", "flags.set"), f_bird4("", "bird4"),
    f_bird6("", "bird6"), f_openvpn("", "openvpn"), f_ovpn_iface("openvpn", "interface.ifname"),
    f_ccd("openvpn", "ccd"), f_ccd_push("openvpn.ccd", "ifconfig-push.local"), f_ccd_route("openvpn.ccd", "route"),
    f_route_net("openvpn.ccd.route", "network"),
    f_ipv6_router_on("", "ipv6-router.enable"), f_oob("", "oob-auth"), f_oob_file("oob-auth", "file.path"),
    f_av("", "antivirus"), f_av_conn("antivirus", "connection.inet-socket"), f_av_timeout("antivirus", "timeout"),
    f_av_timeout_sec("antivirus", "timeout.sec"), f_av_size("antivirus", "max-checked-size"),
    f_av_size_bytes("antivirus", "max-checked-size.bytes"), f_clamav("antivirus", "clamav-agent"),
    f_kav("antivirus", "kav-agent"), f_kav_sessions("antivirus", "kav-agent.max-http-sessions-num.value"),
    f_kav_queue("antivirus", "kav-agent.accept-queue-len.value"),
    f_kav_scanners("antivirus", "kav-agent.scanners-count.value"),
    f_kav_threads("antivirus", "kav-agent.threads-count.value"), f_kav_qlen("antivirus", "kav-agent.queue-len.value"),
    f_kav_log("antivirus", "kav-agent.log-level.value"), f_ntp("", "ntp"), f_snmpd("", "snmpd"),
    f_cache("", "http-cache"), f_ntlm("", "ntlm-auth"), f_zidur("", "zidur"), f_vuzuv("", "vuzuv"),
    f_ica_auto("", "ica-auto");

const char *dotted(uint32_t mask_net)
{
    static char buf[4][16];
    static int next;
    char *b = buf[next++ % 4];
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&mask_net);
    snprintf(b, 16, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    return b;
}

// A missing address becomes empty text, so the callers below can print optional addresses without
// testing for null.
const char *address(const ip_addr *a) { return a ? zevip2asc(a, 0) : ""; }
const char *netmask(const ip_addr *a) { return a && a->type == IP_V4 ? dotted(a->v4.mask) : "0.0.0.0"; }
const char *with_prefix(const ip_addr *a)
{
    // There is one buffer for all calls, so the text must be written out before the next call.
    // Clearing it first makes a null address return empty text instead of what the previous call
    // left.
    static char buf[50];
    buf[0] = 0;
    if (a)
        zevsnprintf(buf, sizeof buf, "%[dnm]i", a);
    return buf;
}

// Sections are compared by pointer, so iface must be the element of the configuration tree itself
// and not a copy. interface_line uses the answer to leave out the outer tunnel addresses.
bool in_transport_mode(gen_context *ctx, const cfg_section *iface)
{
    for (cfg_section *s = sections(ctx->sys, f_ipsec); s; s = s->next)
        if (linked(s, f_transport) == iface)
            return true;
    return false;
}

// A digit must follow the prefix directly, and the length test demands at least one character
// after it. So "lo0" matches, while "lo" and "tunnel0" do not. "ngeth0" fails on "ng", because an
// "e" follows, and matches on its own longer entry.
bool pseudo_device(const char *dev)
{
    static const char *const prefixes[] = {"lo",   "ng",   "tr",    "enc",   "gif",   "gre",   "tap",   "tun",
                                           "fwip", "ipfw", "wlan",  "ngeth", "pflog", "usbus", "pfsync", "bridge"};
    for (const char *p : prefixes) {
        size_t n = strlen(p);
        if (strlen(dev) > n && !strncmp(dev, p, n) && dev[n] >= '0' && dev[n] <= '9')
            return true;
    }
    return false;
}

// The gateway of client routes of an OpenVPN server on a tun interface with room for a
// peer: the interface's peer address.
bool tun_with_peer(const cfg_section *iface)
{
    const ip_addr *a = addr(iface, f_ipv4_addr);
    // The mask is compared as a number and so must be in host order. A /29 is 0xfffffff8 and
    // passes; a /30 is 0xfffffffc and fails, as do /31 and /32. A true result also promises
    // callers a non-null IPv4 address on the interface.
    return iface && chk::iface_type(iface) == IFACE_TUN && a && a->type == IP_V4 && ntohl(a->v4.mask) <= 0xfffffffbu;
}

// The main ifconfig_ variable is built piece by piece inside one pair of double quotes, and that
// is why the device and media names go through sh_dq. IPv6, the aliases and the MAC address follow
// as variables of their own once the quote is closed.
void interface_line(out_file *o, gen_context *ctx, cfg_section *i)
{
    int t = chk::iface_type(i);
    const char *dev = chk::iface_dev(i);
    put(o, "ifconfig_%s=\"", dev);
    // These flags let a branch below opt out of the common tail; descr is cleared where the branch
    // has already written the description, which would otherwise appear twice.
    bool descr = true, tunnel = true;
    // The order of the tests sets the precedence: DHCP wins over a configured IPv4 address, and a
    // nomadic bridge comes up without an address even if it has one.
    if (has(i, f_dhcp)) {
        puts_(o, "DHCP");
    } else if (t == IFACE_BRIDGE && has(i, f_pike) && num(i, f_nomadic)) {
        put(o, " up descr %s", i->name);
        descr = tunnel = false;
    } else if (has(i, f_ipv4)) {
        const ip_addr *a = addr(i, f_ipv4_addr);
        put(o, "inet %s", address(a));
        if (t == IFACE_GRE) {
            put(o, " %s", address(addr(i, f_ipv4_dest)));
            put(o, " netmask %s link1", netmask(a));
            put(o, " descr %s", i->name);
            descr = false;
        } else if (t == IFACE_GIF || t == IFACE_TUN) {
            put(o, " %s", address(addr(i, f_ipv4_dest)));
            put(o, " netmask %s", netmask(a));
        } else {
            put(o, " netmask %s", netmask(a));
        }
    } else {
        puts_(o, " up");
    }
    if (descr)
        put(o, " descr %s", i->name);
    if (tunnel) {
        // An interface named by an ipsec section for transport mode gets no outer endpoints here.
        if ((t == IFACE_GIF || t == IFACE_GRE) && !in_transport_mode(ctx, i)) {
            put(o, " tunnel %s", address(addr(i, f_tunnel_addr)));
            put(o, " %s", address(addr(i, f_tunnel_dest)));
        } else if (t == IFACE_VLAN) {
            // VLAN 10 on em0 gives " vlan 10 vlandev em0".
            put(o, " vlan %d vlandev %s", static_cast<int>(num(i, f_vlan_id)),
                sh_dq(chk::iface_dev(linked(i, f_vlan_parent))).c_str());
        }
    }
    if (const char *m = str(i, f_media)) {
        put(o, " media %s", sh_dq(m).c_str());
        // The option is looked at only inside the media branch, so a mediaopt without a media
        // setting writes nothing.
        if (const char *mo = str(i, f_mediaopt))
            put(o, " mediaopt %s", sh_dq(mo).c_str());
    }
    if (t == IFACE_LAGG && has(i, f_aggregate)) {
        // A protocol value without a name is written as its number.
        const char *p = enum_name(i, f_agg_proto);
        if (p)
            put(o, " laggproto %s", p);
        else
            put(o, " laggproto %d", static_cast<int>(num(i, f_agg_proto)));
        each(list(i, f_agg_iface),
             [&](const cfg_list_member &m) { put(o, " laggport %s", sh_dq(chk::iface_dev(m.value.sect)).c_str()); });
    }
    // This ends the main variable. Whatever belongs to the same ifconfig call has to be written
    // above this line.
    puts_(o, "\"\n");
    if (has(i, f_ipv6))
        put(o, "ifconfig_%s_ipv6=\"inet6 %s auto_linklocal\"\n", dev, with_prefix(addr(i, f_ipv6_addr)));
    // One counter serves IPv4 aliases, IPv6 aliases and the MAC address, because rc stops looking
    // at the first missing alias number. An alias with both families takes alias0 and alias1, a
    // following IPv4-only one alias2, and the MAC address then alias3.
    int n = 0;
    for (cfg_section *a = sections(i, f_alias); a; a = a->next) {
        if (has(a, f_alias_ipv4)) {
            const ip_addr *x = addr(a, f_alias_ipv4_addr);
            put(o, "ifconfig_%s_alias%d=\"inet %s", dev, n++, address(x));
            put(o, " netmask %s", netmask(x));
            // The alias name stands after the closing quote, as a shell comment.
            put(o, "\" # %s\n", a->name);
        }
        if (has(a, f_alias_ipv6)) {
            put(o, "ifconfig_%s_alias%d=\"inet6 %s", dev, n++, with_prefix(addr(a, f_alias_ipv6_addr)));
            put(o, "\" # %s\n", a->name);
        }
    }
    // This must stay the last user of n, which is not advanced here.
    if (has(i, f_mac))
        put(o, "ifconfig_%s_alias%d=\"ether %s\"\n", dev, n, sh_dq(str(i, f_mac_addr)).c_str());
}

void route_names(out_file *o, gen_context *ctx, int family)
{
    // The index counts static routes of both families, so it tells only whether a space is needed.
    // With an IPv6 route first and an IPv4 route second, the IPv4 list starts with a space, which
    // the shell ignores when it splits the list.
    int index = 0;
    for (cfg_section *s = sections(ctx->sys, f_static); s; s = s->next, ++index) {
        const ip_addr *d = addr(s, f_static_dest);
        if (d && d->type == family)
            print_var_name(o, index ? " static_" : "static_", s->name, nullptr);
    }
}

// The variable name has to match the entry from route_names: rc takes "static_lan" from the list
// and reads route_static_lan, or ipv6_route_static_lan for IPv6.
void static_route(out_file *o, cfg_section *s)
{
    const ip_addr *d = addr(s, f_static_dest);
    bool v6 = d && d->type == IP_V6;
    print_var_name(o, v6 ? "ipv6_route_static_" : "route_static_", s->name, "=\"");
    puts_(o, address(d));
    if (v6)
        put(o, " -prefixlen %d", d->prefix);
    else
        put(o, " -netmask %s", netmask(d));
    put(o, " %s", address(addr(s, f_static_gw)));
    // The position in this table is the number stored in the flags list, so 2 writes " -iface".
    // The order must follow that numbering, and the loop bound the table's size. intinlist returns
    // 0 for a flag that is to be written.
    static const char *const flags[] = {"cloning", "xresolve", "iface", "static", "nostatic"};
    const cfg_list *l = list(s, f_static_flags);
    for (int f = 0; f < 5; ++f)
        if (l && intinlist(l, f) == 0)
            put(o, " -%s", flags[f]);
    puts_(o, "\"\n");
}

} // namespace

// The shell reads the result from top to bottom, so a later assignment replaces an earlier one and
// may refer to it. Several blocks below depend on that, so check what they override or extend
// before moving one.
int gen_rc_conf(gen_context *ctx)
{
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/rc.conf") != 0)
        return -1;
    cfg_section *sys = ctx->sys;
    if (!has(sys, f_nokld))
        puts_(&o, "kld_list=\"mac_bindany pf_transp\"\n");
    put(&o, "hostname=\"%s.%s\"\n", sh_dq(str(sys, f_hostname)).c_str(), sh_dq(str(sys, f_domain)).c_str());

    std::string net, cloned;
    for (cfg_section *i = sections(sys, f_iface); i; i = i->next) {
        int t = chk::iface_type(i);
        // Entries in net carry a leading space because they follow "lo0" directly, giving "lo0 em0
        // em1"; cloned puts spaces only between entries. The second test relies on the order of
        // the IFACE_ constants, and a type outside that range is put in neither list.
        if (t == IFACE_OTHER)
            net += std::string(" ") + sh_dq(chk::iface_dev(i));
        else if (t >= IFACE_GIF && t <= IFACE_VLAN)
            cloned += std::string(cloned.empty() ? "" : " ") + sh_dq(chk::iface_dev(i));
    }
    put(&o, "network_interfaces=\"lo0%s\"\n", net.c_str());
    put(&o, "cloned_interfaces=\"%s\"\n", cloned.c_str());

    for (cfg_section *i = sections(sys, f_iface); i; i = i->next)
        if (!num(i, f_virtual))
            interface_line(&o, ctx, i);

    for (const cfg_item *e = items(sys, f_ids_iface); e; e = e->next) {
        const char *dev = chk::iface_dev(linked(e, f_ids_iface_name));
        // The shell joins the old value and the quoted options into one string, so the interface
        // lines must already have been written. Empty names and pseudo devices are passed over.
        if (*dev && !pseudo_device(dev))
            put(&o, "ifconfig_%s=\"$ifconfig_%s\"' -rxcsum -tso -toe -lro'\n", dev, dev);
    }

    bool bird4 = has(sys, f_bird4), bird6 = has(sys, f_bird6);
    // With a routing daemon for the family, rc sets no default route; static_routes in
    // gen/router.cpp writes it into the daemon's configuration instead.
    if (!has(sys, f_default) || bird4)
        puts_(&o, "defaultrouter=\"NO\"\n");
    else
        put(&o, "defaultrouter=\"%s\"\n", address(addr(sys, f_default_gw)));
    if (!has(sys, f_default6) || bird6)
        puts_(&o, "ipv6_defaultrouter=\"NO\"\n");
    else
        put(&o, "ipv6_defaultrouter=\"%s\"\n", address(addr(sys, f_default6_gw)));

    if (sections(sys, f_iface)) {
        puts_(&o, "static_routes=\"");
        // With bird4 the list stays empty. The route variables are still defined further down, but
        // rc acts only on names found in the list.
        if (!bird4) {
            route_names(&o, ctx, IP_V4);
            for (cfg_section *v = sections(sys, f_openvpn); v; v = v->next)
                for (cfg_section *c = sections(v, f_ccd); c; c = c->next) {
                    // Numbering restarts at 1 for each client, so the second route of client
                    // "branch" on server "vpn" is ovpn_ccd_vpn__branch_2. The loop that defines
                    // the variables must arrive at the same numbers.
                    int n = 0;
                    for (const cfg_item *r = items(c, f_ccd_route); r; r = r->next) {
                        print_var_name(&o, " ovpn_ccd_", v->name, "__");
                        print_var_name(&o, nullptr, c->name, nullptr);
                        put(&o, "_%d", ++n);
                    }
                }
        }
        puts_(&o, "\"\n");
        puts_(&o, "ipv6_static_routes=\"");
        if (!bird6)
            route_names(&o, ctx, IP_V6);
        puts_(&o, "\"\n");
    }
    for (cfg_section *s = sections(sys, f_static); s; s = s->next)
        static_route(&o, s);

    for (cfg_section *v = sections(sys, f_openvpn); v; v = v->next) {
        cfg_section *tun = linked(v, f_ovpn_iface);
        bool peer = tun_with_peer(tun);
        for (cfg_section *c = sections(v, f_ccd); c; c = c->next) {
            int n = 0;
            for (const cfg_item *r = items(c, f_ccd_route); r; r = r->next) {
                const ip_addr *net_addr = addr(r, f_route_net);
                // Only IPv4 routes have this form; the schema admits no other.
                if (!net_addr || net_addr->type != IP_V4)
                    continue;
                // The name is that of the list entry with "route_" in front, for example
                // route_ovpn_ccd_vpn__branch_1.
                print_var_name(&o, "route_ovpn_ccd_", v->name, "__");
                print_var_name(&o, nullptr, c->name, nullptr);
                put(&o, "_%d=\"", ++n);
                put(&o, "%s ", address(net_addr));
                put(&o, "-netmask %s ", netmask(net_addr));
                // With a peer on the tun interface the route goes through that peer; otherwise it
                // goes through the address pushed to this client.
                puts_(&o, address(peer ? addr(tun, f_ipv4_dest) : addr(c, f_ccd_push)));
                puts_(&o, "\"\n");
            }
        }
    }

    if (system_has_ipv6(ctx) && num(sys, f_ipv6_router_on)) {
        puts_(&o, "ipv6_gateway_enable=\"YES\"\nrtadvd_enable=\"NO\"\nrtadvd_interfaces=\"");
        for (cfg_section *i = sections(sys, f_iface); i; i = i->next)
            if (has(i, f_rtadv))
                put(&o, " %s", sh_dq(chk::iface_dev(i)).c_str());
        puts_(&o, "\"\n");
    }

    for (cfg_section *v = sections(sys, f_openvpn); v; v = v->next) {
        cfg_section *tun = linked(v, f_ovpn_iface);
        if (!tun_with_peer(tun))
            continue;
        // tun_with_peer has already established that this address exists and is IPv4.
        const ip_addr *a = addr(tun, f_ipv4_addr);
        print_var_name(&o, "route_ovpn_", v->name, "=\"");
        puts_(&o, dotted(a->v4.addr & a->v4.mask));
        put(&o, " -netmask %s", netmask(a));
        put(&o, " %s", address(addr(tun, f_ipv4_dest)));
        puts_(&o, "\"\n");
        // This extends the list through its own old value, so it must come after the static_routes
        // assignment above. With bird4 the route is defined but not listed.
        if (!bird4)
            print_var_name(&o, "static_routes=\"$static_routes ovpn_", v->name, "\"\n");
    }

    puts_(&o, "syslogd_flags=\"-s\"\ndevfs_system_ruleset=\"devfsrules_velkor_dev\"\nsendmail_enable=\"NONE\"\n"
              "sendmail_msp_queue_enable=\"NO\"\npostfix_enable=\"NO\"\nfsck_y_enable=\"YES\"\ngateway_enable=\"YES\"\n"
              "ipv6_gateway_enable=\"YES\"\ndumpdev='AUTO'\ndumpdir='/var/log/crash'\nclear_tmp_enable=\"YES\"\n"
              "zfs_enable='YES'\n");

    puts_(&o, "velkor_boot_rm_files=\"");
    // The space is written only while another section follows, so the list has no trailing one.
    for (cfg_section *s = sections(sys, f_oob); s; s = s->next)
        put(&o, "%s%s", sh_dq(str(s, f_oob_file)).c_str(), s->next ? " " : "");
    puts_(&o, "\"\n");

    // The administrator's variables come after the fixed settings and can replace them, but the
    // assignments below this point in turn replace theirs.
    if (has(sys, f_rc)) {
        print_shell_vars(&o, items(sys, f_setenv), 0);
        print_shell_vars(&o, items(sys, f_appendenv), 1);
    }

    bool clamav = false;
    for (cfg_section *s = sections(sys, f_av); s; s = s->next) {
        // This is noted before the kav test so that a section with only the clamav agent counts
        // too, and gathered over all sections so that the clamd line appears once.
        clamav = clamav || has(s, f_clamav);
        if (!has(s, f_kav))
            continue;
        const ip_addr *c = addr(s, f_av_conn);
        // The variable names are the same for each section, so with several kav sections the last
        // one takes effect. Without a connection the port is 0 and the address empty; a stored
        // port is in network order.
        put(&o,
            "kavhttpd_enable=NO\nkavhttpd_compname=%s\nkavhttpd_port=%d\nkavhttpd_addr=%s\n"
            "kavhttpd_maxhttpsessionsnum=%d\nkavhttpd_acceptqueuelen=%d\nkavhttpd_scannerscount=%d\n"
            "kavhttpd_threadscount=%d\nkavhttpd_queuelen=%d\nkavhttpd_loglevel=%d\n",
            s->name, c ? ntohs(c->port) : 0, address(c), static_cast<int>(num(s, f_kav_sessions)),
            static_cast<int>(num(s, f_kav_queue)), static_cast<int>(num(s, f_kav_scanners)),
            static_cast<int>(num(s, f_kav_threads)), static_cast<int>(num(s, f_kav_qlen)),
            static_cast<int>(num(s, f_kav_log)));
        if (has(s, f_av_size))
            put(&o, "kavhttpd_maxtcpfilesize=%" PRId64 "\n", static_cast<int64_t>(num(s, f_av_size_bytes)));
        // The setting is in seconds and is written multiplied by 1000, so 30 becomes 30000. The
        // product fits an int up to 2147483 seconds.
        if (has(s, f_av_timeout))
            put(&o, "kavhttpd_sessiontimeout=%d\n", static_cast<int>(num(s, f_av_timeout_sec)) * 1000);
    }
    // For this and the next three services, being configured writes "NO", so rc does not start
    // them by itself; ipsec, samba, vuzuv and zidur below get "YES" instead.
    if (has(sys, f_ntp))
        puts_(&o, "ntpd_enable=\"NO\"\n");
    if (has(sys, f_snmpd))
        puts_(&o, "snmpd_enable=\"NO\"\n");
    if (has(sys, f_cache))
        puts_(&o, "squid_enable=\"NO\"\n");
    if (clamav)
        puts_(&o, "clamd_enable=\"NO\"\n");
    // The shell reads the agent's file at this point, so its assignments override those above and
    // can be overridden by those below. The path is joined without a separator, so ctx->root has
    // to end in a slash.
    if (has(sys, f_ids))
        put(&o, ". %s%s\n", ctx->root, "etc/IDS-AGENT.cfg");
    if (sections(sys, f_ipsec))
        puts_(&o, "ipsec_enable=\"YES\"\n");
    if (sections(sys, f_ntlm))
        puts_(&o, "samba_server_enable=\"YES\"\n");
    puts_(&o, "smartd_enable=\"YES\"\n");
    // This setting turns on both vuzuv and zidur, whether or not they have sections of their own.
    bool ica = has(sys, f_ica_auto);
    if (has(sys, f_vuzuv) || ica)
        puts_(&o, "vuzuv_enable=\"YES\"\n");
    if (has(sys, f_zidur) || ica)
        puts_(&o, "zidur_enable=\"YES\"\n");
    return close_system_file(&o, ctx, 0);
}
