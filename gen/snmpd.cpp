// Three small service files: the SNMP agent, the HTTP cache and the Samba client that
// joins the appliance to an Active Directory domain.
#include <arpa/inet.h>
#include <cinttypes>
#include <cstring>

#include "gen/listen.h"
#include "runtime/log.h"
#include "runtime/zevprintf.h"

using namespace gen;

namespace {

const char *text(const char *s) { return s ? s : ""; }

// The first argument names the section a field is read from, and "|" lets one field serve several:
// raw_line reads the raw lines of both snmpd and http-cache.
const field f_snmpd("", "snmpd"), n_listen("snmpd", "listen-on"), n_user("snmpd", "user"),
    u_name("snmpd.user", "name"), u_hash("snmpd.user", "hash"), u_passwd("snmpd.user", "passwd"),
    u_alg("snmpd.user", "alg"), u_priv("snmpd.user", "privacy-passwd"), u_readonly("snmpd.user", "readonly"),
    n_location("snmpd", "location.text"), n_raw("snmpd", "raw"), raw_line("snmpd.raw|http-cache.raw", "line"),
    n_group("snmpd", "group"), g_community("snmpd.group", "community.name"),
    g_mode("snmpd.group", "community.mode"), g_host("snmpd.group", "community.host"),
    g_net("snmpd.group", "community.net"), g_level("snmpd.group", "access.level"),
    g_prefix("snmpd.group", "access.prefix"), g_context("snmpd.group", "access.context"),
    g_read("snmpd.group", "access.read"), g_write("snmpd.group", "access.write"),
    g_notify("snmpd.group", "access.notify"), n_proc("snmpd", "proc"), p_name("snmpd.proc", "name"),
    p_min("snmpd.proc", "min"), p_max("snmpd.proc", "max"), n_exec("snmpd", "exec"), e_name("snmpd.exec", "name"),
    e_text("snmpd.exec", "text"), n_disk("snmpd", "disk"), d_path("snmpd.disk", "path"),
    d_mode("snmpd.disk", "mode"), d_percent("snmpd.disk", "percent"), d_space("snmpd.disk", "space"),
    n_swap("snmpd", "swap"), n_swap_min("snmpd", "swap.min"), f_admin("", "admin"), f_admin_system("", "admin.system"),
    f_cache("", "http-cache"), c_listen("http-cache", "listen-on"), c_size("http-cache", "cache-size.size"),
    c_max("http-cache", "max-object-size"), c_max_size("http-cache", "max-object-size.size"),
    c_handoff("http-cache", "hand-off"), c_handoff_addr("http-cache", "hand-off.addr"), c_raw("http-cache", "raw"),
    f_hostname("", "hostname.name"), f_domain("", "domain.name"), f_ntlm("", "ntlm-auth"),
    a_domain("ntlm-auth", "domain.name"), a_workgroup("ntlm-auth", "workgroup"),
    a_workgroup_name("ntlm-auth", "workgroup.name"), a_controller("ntlm-auth", "ad-controller"),
    ac_addr("ntlm-auth.ad-controller", "addr"), a_ifaces("ntlm-auth", "interfaces"),
    ai_iface("ntlm-auth.interfaces", "interface"), ai_iface_name("ntlm-auth.interfaces.interface", "name"),
    ai_network("ntlm-auth.interfaces", "network"), ai_net_addr("ntlm-auth.interfaces.network", "addr");

// "none" or "all", by the view type.
const char *view_name(uint64_t v) { return v == 1 ? "all" : "none"; }

// Values other than 1 and 2 give "noauth", the level without authentication or encryption.
const char *level_name(uint64_t v) { return v == 2 ? "priv" : v == 1 ? "auth" : "noauth"; }


} // namespace

int gen_snmpd(gen_context *ctx)
{
    // A service that is not configured is no error: the function returns 0 and opens no file.
    const cfg_section *s = section(ctx->sys, f_snmpd);
    if (!s || !s->present)
        return 0;
    out_file o;
    // The file holds the users' passwords: readable by its owner only.
    if (open_system_file(&o, ctx, 1, "etc/snmpd.conf", nullptr, nullptr, 0400, -1, HEADER_HASH) != 0)
        return -1;
    // A failure is kept in status rather than returned at once, so that the open file still
    // reaches close_system_file, which is told of it.
    int status = gen_listen_on(&o, section(s, n_listen), "agentaddress ", ",", "\n", ":", 0, 0, 0, 1) < 0 ? -1 : 0;
    puts_(&o, "smuxsocket 127.0.0.1\n");
    for (const cfg_item *u = items(s, n_user); u; u = u->next) {
        // Builds the directive name from one letter: a read-only user gives "rouser", any other
        // "rwuser".
        put(&o, "r%cuser %s\n", has(u, u_readonly) && num(u, u_readonly) ? 'o' : 'w', text(str(u, u_name)));
        // Zero selects MD5 and DES, any other value SHA and AES.
        const char *hash = num(u, u_hash) == 0 ? "MD5" : "SHA", *alg = num(u, u_alg) == 0 ? "DES" : "AES";
        // Without a privacy password the line ends after the cipher, and the agent then uses the
        // authentication password for privacy as well.
        const char *priv = str(u, u_priv);
        if (priv)
            put(&o, "createUser %s %s \"%s\" %s \"%s\"\n", text(str(u, u_name)), hash, text(str(u, u_passwd)), alg,
                priv);
        else
            put(&o, "createUser %s %s \"%s\" %s\n", text(str(u, u_name)), hash, text(str(u, u_passwd)), alg);
    }
    put(&o, "syslocation %s\n", text(str(s, n_location)));
    if (has(ctx->sys, f_admin))
        put(&o, "syscontact <%s>\n", text(str(ctx->sys, f_admin_system)));
    for (const cfg_item *r = items(s, n_raw); r; r = r->next)
        put(&o, "%s\n", text(str(r, raw_line)));
    // view_name gives "all" for 1, so the view must keep exactly this name for the access lines
    // below to find it.
    puts_(&o, "view all included iso\n");
    // Each group takes four lines that build on one another. com2sec maps a community and source
    // to a security name, the two group lines put that name into a group for v1 and v2c, and
    // access gives the group its views. The section's name serves as both security name and group
    // name, so a section mon gives "group mon v1 mon".
    for (const cfg_section *g = sections(s, n_group); g; g = g->next) {
        // Modes other than 1 and 2 keep "default", which matches any source address.
        char source[51] = "default";
        uint64_t mode = num(g, g_mode);
        if (mode == 1)
            zevsnprintf(source, sizeof source, "%[dmn]i", addr(g, g_host));
        else if (mode == 2)
            zevsnprintf(source, sizeof source, "%[dmn]i", addr(g, g_net));
        const char *name = text(g->name);
        put(&o, "com2sec %s %s %s\n", name, source, text(str(g, g_community)));
        put(&o, "group %s %s %s\n", name, "v1", name);
        put(&o, "group %s %s %s\n", name, "v2c", name);
        // The context is quoted because it may be empty; without the quotes the later columns
        // would move one place to the left.
        put(&o, "access %s \"%s\" any %s %s %s %s %s\n", name, text(str(g, g_context)), level_name(num(g, g_level)),
            num(g, g_prefix) ? "prefix" : "exact", view_name(num(g, g_read)), view_name(num(g, g_write)),
            view_name(num(g, g_notify)));
    }
    // The directive takes the maximum before the minimum, so the arguments are in that order: at
    // most 5 and at least 1 gives "proc name 5 1".
    for (const cfg_item *p = items(s, n_proc); p; p = p->next)
        put(&o, "proc %s %d %d\n", text(str(p, p_name)), static_cast<int>(num(p, p_max)),
            static_cast<int>(num(p, p_min)));
    for (const cfg_item *e = items(s, n_exec); e; e = e->next)
        put(&o, "exec %s %s\n", text(str(e, e_name)), text(str(e, e_text)));
    for (const cfg_item *d = items(s, n_disk); d; d = d->next) {
        // The percent sign decides how the agent reads the number. Mode 1 with 10 gives "disk
        // /data 10%", a share of the disk, while a bare number is an amount in kilobytes.
        if (num(d, d_mode) == 1)
            put(&o, "disk %s %u%%\n", text(str(d, d_path)), static_cast<unsigned>(num(d, d_percent)));
        else
            put(&o, "disk %s %" PRIu64 "\n", text(str(d, d_path)), num(d, d_space));
    }
    if (has(s, n_swap))
        put(&o, "swap %" PRIu64 "\n", num(s, n_swap_min));
    return close_system_file(&o, ctx, status);
}

int gen_http_cache(gen_context *ctx)
{
    const cfg_section *s = section(ctx->sys, f_cache);
    if (!s || !s->present)
        return 0;
    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/http-cache.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    // A part of a mebibyte still takes a whole one.
    uint64_t mib = (num(s, c_size) + 1048575u) / 1048576u;
    // The cache size was rounded up above: 1048576 bytes give 1 and 1048577 give 2. The numbers 16
    // and 256 after it are the counts of first-level and second-level cache directories.
    put(&o,
        "visible_hostname %s.%s\ndns_v4_first on\nshutdown_lifetime 1 seconds\nhttp_access allow all\n"
        "pid_filename /var/run/squid/VELKOR.pid\ncache_dir ufs %s %" PRId64 " 16 256\n",
        text(str(ctx->sys, f_hostname)), text(str(ctx->sys, f_domain)), "/data/var/http-cache/cache",
        static_cast<int64_t>(mib));
    // Passes no separator, unlike gen_snmpd: the agent takes a comma-separated list of addresses,
    // while the proxy wants an http_port line for each.
    int status = gen_listen_on(&o, section(s, c_listen), "http_port ", nullptr, "\n", ":", 0, 0, 0, 0) < 0 ? -1 : 0;
    // The limit is given in KB and rounded up too, so 1025 bytes give 2 KB.
    if (has(s, c_max))
        put(&o, "maximum_object_size %" PRIu64 " KB\n", (num(s, c_max_size) + 1023u) / 1024u);
    // never_direct makes the proxy send requests through the parent instead of contacting servers
    // itself. The 0 after the parent's port is its ICP port, which no-query leaves unused.
    if (has(s, c_handoff)) {
        const ip_addr *a = addr(s, c_handoff_addr);
        put(&o, "cache_peer %s parent %d 0 no-query default\nnever_direct allow all\n", host_text(a),
            a ? static_cast<int>(ntohs(a->port)) : 0);
    }
    // Raw lines follow the generated ones and are copied word for word.
    for (const cfg_item *r = items(s, c_raw); r; r = r->next)
        put(&o, "%s\n", text(str(r, raw_line)));
    return close_system_file(&o, ctx, status);
}

int gen_smb4(gen_context *ctx)
{
    // Only the first ntlm-auth section is used; without one no file is opened and the result is 0.
    const cfg_section *s = sections(ctx->sys, f_ntlm);
    if (!s)
        return 0;
    out_file o;
    if (open_system_file(&o, ctx, 0, "usr/local/etc/smb4.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    puts_(&o, "[global]\n");
    // text() keeps this non-null, which strchr, strlen and the formats below rely on.
    const char *domain = text(str(s, a_domain));
    if (has(s, a_workgroup)) {
        put(&o, "    workgroup = %s\n", text(str(s, a_workgroup_name)));
    } else {
        // Without a configured workgroup the first label of the domain is used: corp.example gives
        // corp, and a domain without a dot is taken whole. The cast is needed because "%.*s"
        // expects its length as an int.
        const char *dot = strchr(domain, '.');
        put(&o, "    workgroup = %.*s\n", static_cast<int>(dot ? dot - domain : strlen(domain)), domain);
    }
    // "%%m" reaches the file as "%m", which Samba replaces with the client's machine name.
    put(&o,
        "    netbios name = %s\n    realm = %s\n    server string = Velkor\n    security = ads\n"
        "    encrypt passwords = Yes\n    syslog = 0\n    log file = /var/log/samba4/%%m.log\n    max log size = 50\n"
        "    preferred master = False\n    local master = No\n    domain master = False\n    dns proxy = No\n"
        "    winbind separator = /\n    winbind enum users = yes\n    winbind enum groups = yes\n"
        "    winbind use default domain = yes\n    idmap uid = 10000-20000\n    idmap gid = 10000-20000\n",
        text(str(ctx->sys, f_hostname)), domain);
    // The same controllers are listed twice, as password servers and as WINS servers. Each list
    // fills one line, hence the two loops.
    puts_(&o, "    password server =");
    for (const cfg_item *c = items(s, a_controller); c; c = c->next)
        put(&o, " %s", zevip2asc(addr(c, ac_addr), 0));
    puts_(&o, "\n    wins server =");
    for (const cfg_item *c = items(s, a_controller); c; c = c->next)
        put(&o, " %s", zevip2asc(addr(c, ac_addr), 0));
    puts_(&o, "\n");
    const cfg_section *ifs = section(s, a_ifaces);
    // A section can be there without being marked present, so both tests are needed before the
    // bind lines are written.
    if (ifs && ifs->present) {
        puts_(&o, "    bind interfaces only = yes\n    interfaces =");
        for (const cfg_item *i = items(ifs, ai_iface); i; i = i->next)
            put(&o, " %s", chk::iface_dev(linked(i, ai_iface_name)));
        for (const cfg_item *n = items(ifs, ai_network); n; n = n->next) {
            const ip_addr *a = addr(n, ai_net_addr);
            put(&o, " %s", host_text(a));
            if (a && a->type == IP_V4)
                put(&o, "/%s", dotted_mask(a));
        }
        puts_(&o, "\n");
    }
    return close_system_file(&o, ctx, 0);
}
