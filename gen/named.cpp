// The name-server instances: directories, named.conf with its zones, and the zone
// databases generated from the host table.
#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gen/listen.h"
#include "runtime/log.h"
#include "runtime/zevprintf.h"

using namespace gen;

namespace {

// Turns an unset string into an empty one, since a null passed for %s is undefined.
const char *text(const char *s) { return s ? s : ""; }

const field f_ns("", "nameserver"), f_cookie("nameserver", "send-cookie"), f_dnssec("nameserver", "dnssec"),
    f_validate("nameserver", "dnssec.validate.val"), f_keys("nameserver", "dnssec.managed-keys"),
    f_keys_dir("nameserver", "dnssec.managed-keys.directory.path"),
    f_initial("nameserver", "dnssec.managed-keys.initial-key"),
    k_domain("nameserver.dnssec.managed-keys.initial-key", "domain"),
    k_flags("nameserver.dnssec.managed-keys.initial-key", "flags"),
    k_proto("nameserver.dnssec.managed-keys.initial-key", "protocol"),
    k_alg("nameserver.dnssec.managed-keys.initial-key", "algorithm"),
    k_key("nameserver.dnssec.managed-keys.initial-key", "key"), f_forward("nameserver", "forward.mode"),
    f_forwarder("nameserver", "forwarder"), fw_mode("nameserver.forwarder", "mode"),
    fw_addr("nameserver.forwarder", "addr"), f_listen("nameserver", "listen-on"), f_from("nameserver", "from"),
    from_clients("nameserver.from", "clients"), f_option("nameserver", "option"), opt_line("nameserver.option", "line"),
    f_raw("nameserver", "raw"), raw_line("nameserver.raw", "line"), f_zone("nameserver", "zone"),
    z_name("nameserver.zone", "name.zone"), z_has_name("nameserver.zone", "name"),
    z_reverse("nameserver.zone", "reverse.zone"), z_has_reverse("nameserver.zone", "reverse"),
    z_master("nameserver.zone", "master-server"), zm_addr("nameserver.zone.master-server", "addr"),
    z_raw("nameserver.zone", "raw"), zr_line("nameserver.zone.raw", "line"), z_generate("nameserver.zone", "generate"),
    z_gen_raw("nameserver.zone", "generate.raw"), zg_line("nameserver.zone.generate.raw", "line"),
    f_hostname("", "hostname.name"), f_domain("", "domain.name"), f_host("", "hosts-table.host"),
    h_addr("hosts-table.host", "address"), h_names("hosts-table.host", "names");

// One zone to declare: a configured one or a built-in localhost zone.
struct zone_spec {
    const cfg_section *section;  // null for a built-in zone
    const char *name;
    ip_addr reverse;             // type 0 for a forward zone
    bool generate;
};

// State shared by all zones of one name server. The serial is taken once, so every database
// generated for the instance carries the same number. gen_zone_block clears keep4 or keep6 when a
// configured zone covers the same network as a built-in one, which then is left out.
struct instance {
    gen_context *ctx;
    const cfg_section *ns;
    time_t serial;
    zone_spec builtin4, builtin6;
    bool keep4 = true, keep6 = true;
};

// The same network: family, address and mask (the library's comparison looks at the
// address alone).
bool same_network(const ip_addr &a, const ip_addr &b)
{
    if (ipcmp(&a, &b) != 0)
        return false;
    // IPv4 keeps its network size as a mask, IPv6 as a prefix length, so each family compares its
    // own member.
    return a.type == IP_V4 ? a.v4.mask == b.v4.mask : a.prefix == b.prefix;
}

// The stored port is in network byte order; a null address or a zero port means the DNS default,
// 53.
int port_of(const ip_addr *a) { return a && a->port ? ntohs(a->port) : 53; }

} // namespace

const char *make_rev_name(const ip_addr *a, char *buf, int labels)
{
    if (a->type == IP_V4) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(&a->v4.addr);
        int n1, n2, n3;
        // Each %n records the offset just after a dot, which is where the shortened name begins.
        snprintf(buf, 80, "%u.%n%u.%n%u.%n%u.in-addr.arpa", b[3], &n1, b[2], &n2, b[1], &n3, b[0]);
        return buf + (labels == 0 ? 0 : labels == 2 ? n2 : labels == 3 ? n3 : n1);
    }
    if (a->type == IP_V6) {
        static const char hex[] = "0123456789abcdef";
        char *p = buf;
        for (int i = 15; i >= 0; --i) {
            *p++ = hex[a->addr6[i] & 15];
            *p++ = '.';
            *p++ = hex[a->addr6[i] >> 4];
            *p++ = '.';
        }
        strcpy(p, "ip6.arpa");
        return buf + 2 * labels;
    }
    GEN_PANIC("make_rev_name", "IP type", a->type);
}

int make_fqdn(char *buf, size_t size, const char *name, const char *domain)
{
    const char *dot = strchr(name, '.');
    if (dot && dot[1]) {
        zev_strlcpy(buf, name, size);
        return static_cast<int>(dot - name);
    }
    if (dot) {
        size_t n = static_cast<size_t>(dot - name);
        zev_strlcpy(buf, name, n + 1 < size ? n + 1 : size);
        return 0;
    }
    snprintf(buf, size, "%s.%s", name, domain ? domain : "");
    return static_cast<int>(strlen(name));
}

namespace {

// Counts the leading reverse labels that lie inside the block and so are not part of its zone
// name. A /16 gives 2. An IPv6 /48 has 12 of its 32 hex digits in the zone name and gives 20. The
// block must already be widened to an octet or hex-digit boundary, as gen_zone_block does.
int rev_labels(const ip_addr &block)
{
    if (block.type == IP_V4) {
        uint32_t m = ntohl(block.v4.mask);
        return m == 0xff000000u ? 3 : m == 0xffff0000u ? 2 : 1;
    }
    return 32 - block.prefix / 4;
}

// Declares one zone in named.conf and, if asked, writes its database from the host table. A named
// zone comes with a null block; a reverse zone has no name and takes it from the block. With
// neither, nothing is written and the result is 0.
int gen_nameserver_zone(out_file *conf, instance &in, const zone_spec &z, const ip_addr *block)
{
    gen_context *ctx = in.ctx;
    char revbuf[128];
    std::string zname;
    int labels = 0;
    if (z.name) {
        zname = z.name;
    } else if (block && (block->type == IP_V4 || block->type == IP_V6)) {
        labels = rev_labels(*block);
        zname = make_rev_name(block, revbuf, labels);
    } else {
        return 0;
    }
    put(conf, "zone %s {\n", zname.c_str());
    const cfg_item *masters = z.section ? items(z.section, z_master) : nullptr;
    // Any configured master server makes this a slave zone, whose file goes to slave/ instead of
    // master/.
    if (masters) {
        puts_(conf, "  type slave;\n  masters {\n");
        for (const cfg_item *m = masters; m; m = m->next)
            put(conf, "    %s port %d;\n", zevip2asc(addr(m, zm_addr), 0), port_of(addr(m, zm_addr)));
        put(conf, "  };\n  file \"slave/%s.db\";\n", zname.c_str());
    } else {
        put(conf, "  type master;\n  file \"master/%s.db\";\n", zname.c_str());
    }
    for (const cfg_item *r = z.section ? items(z.section, z_raw) : nullptr; r; r = r->next)
        put(conf, "%s;\n\n", text(str(r, zr_line)));
    puts_(conf, "};\n\n");
    if (!z.generate)
        return 0;

    out_file db;
    int rc = open_system_file(&db, ctx, 0, "etc/namedb.%s/master/%s.db", in.ns->name, zname.c_str(), 0444, -1,
                              HEADER_SEMICOLON);
    if (rc == 0) {
        const char *host = text(str(ctx->sys, f_hostname)), *domain = text(str(ctx->sys, f_domain));
        put(&db,
            "$TTL\t3600\n\n@\tIN\tSOA\t%s.%s. root.%s.%s. (\n\t\t\t\t%ld\t; Serial\n\t\t\t\t3600\t; Refresh\n"
            "\t\t\t\t900\t; Retry\n\t\t\t\t3600000\t; Expire\n\t\t\t\t3600 )\t; Minimum\n\tIN\tNS\t%s.%s.\n",
            host, domain, host, domain, static_cast<long>(in.serial), host, domain);
        for (const cfg_item *r = z.section ? items(z.section, z_gen_raw) : nullptr; r; r = r->next)
            put(&db, "%s;\n\n", text(str(r, zg_line)));
        int ptrs = 0;
        for (const cfg_item *h = items(ctx->sys, f_host); h; h = h->next) {
            const cfg_list *names = list(h, h_names);
            const ip_addr *a = addr(h, h_addr);
            // Hosts without a name or without an IPv4 or IPv6 address cannot give a record; past
            // this check all[0] exists.
            if (!names || !names->head || !a || (a->type != IP_V4 && a->type != IP_V6))
                continue;
            std::vector<const char *> all;
            each(names, [&](const cfg_list_member &m) { all.push_back(text(m.value.str)); });
            char fqdn[300];
            int d = make_fqdn(fqdn, sizeof fqdn, all[0], domain);
            // No name means a reverse zone, and the test at the top guarantees a block here. Only
            // the host's first name gets a PTR record; the further names are not looked at.
            if (!z.name) {
                if (a->type != block->type)
                    continue;
                char hbuf[128];
                const char *full = make_rev_name(a, hbuf, 0);
                char cbuf[128];
                if (zname == make_rev_name(a, cbuf, labels)) {
                    put(&db, "%s.\tIN\tPTR\t%s.\n", full, fqdn);
                    ++ptrs;
                }
                continue;
            }
            const char *type = a->type == IP_V4 ? "A" : "AAAA";
            const char *atext = zevip2asc(a, 0);
            if (d != 0 && !strcasecmp(fqdn + d + 1, zname.c_str()))
                put(&db, "%s.\tIN\t%s\t%s\n", fqdn, type, atext);
            else if (!strcasecmp(fqdn, zname.c_str()))
                put(&db, "@\tIN\t%s\t%s\n", type, atext);
            // The further names become CNAME records pointing to the first name. Each is judged by
            // its own domain part, so the target may lie in another zone.
            for (size_t k = 1; k < all.size(); ++k) {
                char alias[300];
                make_fqdn(alias, sizeof alias, all[k], domain);
                const char *dot = strchr(alias, '.');
                if (strcmp(alias, fqdn) && dot && !strcasecmp(dot + 1, zname.c_str()))
                    put(&db, "%s.\tIN\tCNAME\t%s.\n", alias, fqdn);
                else if (!strcasecmp(alias, zname.c_str()))
                    put(&db, "@\tIN\tCNAME\t%s.\n", fqdn);
            }
        }
        // A built-in zone for which the host table gave no PTR record still answers for localhost.
        // The full name of the network address starts with the digit 0; skipping it and writing 1
        // turns 0.0.0.127.in-addr.arpa into 1.0.0.127.in-addr.arpa, and :: into ::1 likewise.
        if (!z.section && !ptrs) {
            char full[128];
            put(&db, "1%s.\tIN\tPTR\tlocalhost.\n", make_rev_name(block, full, 0) + 1);
        }
        rc = close_system_file(&db, ctx, 0);
    }
    // Reached with a non-zero rc from opening as well as from closing the database.
    if (rc != 0) {
        logmsg(0, "CZMR-121-E %s %[']s %s not generated", "Zone", zname.c_str(), "database");
        return -1;
    }
    return 0;
}

// Splits a reverse network into blocks that can be named in the reverse tree, and declares one
// zone per block. IPv4 names break at octets, IPv6 names at hex digits, so a network in between
// needs several zones. A failing block does not stop the others, but makes the result -1. A
// forward zone passes straight through.
int gen_zone_block(out_file *conf, instance &in, const zone_spec &z)
{
    if (z.name)
        return gen_nameserver_zone(conf, in, z, nullptr);
    const ip_addr &net = z.reverse;
    int rc = 0;
    if (net.type == IP_V4) {
        // Only configured zones may switch off the built-in one, which is why they have to be
        // processed before it.
        if (z.section && same_network(net, in.builtin4.reverse))
            in.keep4 = false;
        int bits = getmaskbits(&net);
        // Networks outside /1 to /24 produce no zone and no error.
        if (bits < 1 || bits > 24)
            return 0;
        int size = bits <= 8 ? 8 : bits <= 16 ? 16 : 24;
        ip_addr block = net;
        block.v4.mask = htonl(0xffffffffu << (32 - size));
        uint32_t at = ntohl(net.v4.addr & net.v4.mask);
        for (;;) {
            block.v4.addr = htonl(at);
            // ipinnet returns 0 while the block is inside the network, so the first block past the
            // end stops the loop.
            if (ipinnet(&block, &net) != 0)
                break;
            rc |= gen_nameserver_zone(conf, in, z, &block);
            uint32_t next = at + (1u << (32 - size));
            if (next <= at)
                break;
            at = next;
        }
        return rc ? -1 : 0;
    }
    if (net.type == IP_V6) {
        if (z.section && same_network(net, in.builtin6.reverse))
            in.keep6 = false;
        int p = net.prefix;
        if (p < 1 || p > 124)
            return 0;
        // Rounds the prefix up to a whole hex digit. A /46 becomes /48 with 4 blocks; a prefix
        // already divisible by 4 gives exactly one.
        int raised = (p + 3) / 4 * 4;
        int count = 1 << (raised - p);
        ip_addr block = net;
        block.prefix = static_cast<uint8_t>(raised);
        // Bits beyond the configured prefix start at zero.
        for (int bit = p; bit < 128; ++bit)
            block.addr6[bit / 8] &= static_cast<uint8_t>(~(0x80 >> (bit % 8)));
        for (int k = 0; k < count; ++k) {
            ip_addr b = block;
            // The blocks step through the nibble that ends at the raised prefix.
            unsigned value = static_cast<unsigned>(k);
            // Places the bits of k so that the lowest lands just before the raised prefix. For
            // 2001:db8:4::/46, k from 0 to 3 gives third groups 4, 5, 6 and 7.
            for (int bit = raised - 1; bit >= p; --bit, value >>= 1)
                if (value & 1)
                    b.addr6[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            rc |= gen_nameserver_zone(conf, in, z, &b);
        }
        return rc ? -1 : 0;
    }
    GEN_PANIC("gen_zone_block", "IP type", net.type);
}

// Builds one instance: directories first, because the files go into them, then named.conf from top
// to bottom, with zone databases opened while named.conf is still open. Before named.conf is open
// a failure returns at once; afterwards it is noted in rc, so the file still gets closed.
int one_instance(gen_context *ctx, const cfg_section *ns)
{
    const char *N = ns->name;
    const char *dir = make_system_path(ctx, 0, "etc/namedb.%s", N);
    if (!dir)
        return -1;
    std::string base = dir;
    if (make_system_dir(ctx, base.c_str(), -1) || make_system_dir(ctx, (base + "/master").c_str(), -1) ||
        make_system_dir(ctx, (base + "/slave").c_str(), -1))
        return -1;
    if (chmod((base + "/slave").c_str(), 0777) != 0) {
        log_errno("VELK-100-E", "chmod", "zmr", __LINE__);
        return -1;
    }
    out_file o;
    if (open_system_file(&o, ctx, 0, "etc/namedb.%s/named.conf", N, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    int rc = 0;
    put(&o, "options {\n  directory \"/etc/namedb.%s\";\n  pid-file \"/var/run/velkor/%s.pid\";\n", N, N);
    if (!has(ns, f_cookie))
        puts_(&o, "  send-cookie no;\n");
    puts_(&o, "  dnssec-enable yes;\n");
    // Validation needs both the dnssec section and a non-zero value in it; otherwise it is written
    // as "no".
    put(&o, "  dnssec-validation %s;\n", has(ns, f_dnssec) && num(ns, f_validate) ? "auto" : "no");
    bool keys = has(ns, f_dnssec) && has(ns, f_keys);
    if (keys)
        put(&o, "  managed-keys-directory \"%s\";\n", text(str(ns, f_keys_dir)));
    bool dynamic = false;
    // Mode 2 leaves out forwarding altogether, 1 tries the forwarders first, and other values rely
    // on them alone.
    if (num(ns, f_forward) != 2) {
        put(&o, "  forward %s;\n  forwarders {\n", num(ns, f_forward) == 1 ? "first" : "only");
        int dyn = 0;
        for (const cfg_item *f = items(ns, f_forwarder); f; f = f->next) {
            if (num(f, fw_mode) == 1) {
                // The address is a placeholder, and the number in the port position counts the
                // dynamic forwarders from 1. One such entry is enough to request the dhclient.data
                // link below.
                put(&o, "    x.x.x.x port %d ; # dynamic\n", ++dyn);
                dynamic = true;
            } else {
                put(&o, "    %s port %d ; # static\n", zevip2asc(addr(f, fw_addr), 0), port_of(addr(f, fw_addr)));
            }
        }
        puts_(&o, "  };\n");
    }
    const cfg_section *listen = section(ns, f_listen);
    if (gen_listen_on(&o, listen, "  listen-on port ", nullptr, " ; };\n", " { ", 0, 1, 4, 0) < 0 ||
        gen_listen_on(&o, listen, "  listen-on-v6 port ", nullptr, " ; };\n", " { ", 0, 1, 6, 0) < 0)
        rc = -1;
    if (const cfg_item *first = items(ns, f_from)) {
        puts_(&o, "  allow-query {");
        for (const cfg_item *f = first; f; f = f->next) {
            const cfg_list *l = list(f, from_clients);
            if (listtype(l) == any_list) {
                puts_(&o, " 0/0; ");
                continue;
            }
            bool lead = true;
            // BIND uses the first element that matches, so the members keep their configured
            // order; an excluded one is marked with "!" and works only ahead of a wider entry.
            each(l, [&](const cfg_list_member &m) {
                char a[IP_TEXT_SIZE];
                zevsnprintf(a, sizeof a, "%[ndm]i", &m.value.host);
                put(&o, "%s%s%s", lead ? " " : "", (m.mflags & MEMBER_EXCL) ? "! " : "", a);
                puts_(&o, "; ");
                lead = false;
            });
        }
        puts_(&o, "};\n");
    }
    for (const cfg_item *l = items(ns, f_option); l; l = l->next)
        put(&o, "  %s;\n", text(str(l, opt_line)));
    puts_(&o, "};\n\n");
    for (const cfg_item *l = items(ns, f_raw); l; l = l->next)
        put(&o, "%s;\n\n", text(str(l, raw_line)));
    if (keys) {
        puts_(&o, "managed-keys {\n");
        for (const cfg_item *k = items(ns, f_initial); k; k = k->next)
            put(&o, "  \"%s\" initial-key %d %d %d \"%s\";\n", text(str(k, k_domain)), static_cast<int>(num(k, k_flags)),
                static_cast<int>(num(k, k_proto)), static_cast<int>(num(k, k_alg)), text(str(k, k_key)));
        puts_(&o, "};\n\n");
    }

    // The built-in localhost zones belong to this instance alone.
    instance in{ctx, ns, gen_now(), {}, {}};
    in.builtin4.name = nullptr;
    in.builtin4.generate = true;
    in.builtin4.reverse.type = IP_V4;
    in.builtin4.reverse.v4.addr = htonl(0x7f000000u);
    in.builtin4.reverse.v4.mask = htonl(0xffffff00u);
    in.builtin6.generate = true;
    in.builtin6.reverse.type = IP_V6;
    // The address stays all zero, so this is ::/124, the smallest block gen_zone_block accepts and
    // the one holding ::1.
    in.builtin6.reverse.prefix = 124;
    bool zones_ok = true;
    // The first zone that fails ends the loop and also skips the built-in zones.
    for (const cfg_section *z = sections(ns, f_zone); z && zones_ok; z = z->next) {
        zone_spec spec{z, has(z, z_has_name) ? str(z, z_name) : nullptr, {}, has(z, z_generate)};
        if (!spec.name && has(z, z_has_reverse) && addr(z, z_reverse))
            spec.reverse = *addr(z, z_reverse);
        // A zone with neither a name nor a reverse network is skipped; type 0 must not reach
        // gen_zone_block, which panics on it.
        if (!spec.name && !spec.reverse.type)
            continue;
        zones_ok = gen_zone_block(&o, in, spec) == 0;
    }
    // Runs after the configured zones, since they decide whether keep4 and keep6 are still set.
    if (zones_ok && in.keep4)
        zones_ok = gen_zone_block(&o, in, in.builtin4) == 0;
    if (zones_ok && in.keep6)
        zones_ok = gen_zone_block(&o, in, in.builtin6) == 0;
    if (!zones_ok)
        rc = -1;
    if (close_system_file(&o, ctx, 0) != 0)
        rc = -1;
    if (dynamic) {
        char link[PATH_SIZE];
        // There is no slash between the two parts, so ctx->path has to end with one.
        int n = snprintf(link, sizeof link, "%setc/namedb.%s/dhclient.data", ctx->path, N);
        if (n >= PATH_SIZE - 1) {
            logmsg(0, "CZMR-390-E Too long filename %[']s", "etc/namedb.%s/dhclient.data");
            // The link is created inside the generated tree, but its target is an absolute path
            // that is resolved on the running system. symlink does not replace an existing entry,
            // so one left at that place counts as a failure.
            rc = -1;
        } else if (!gen_below_root(ctx, link) || symlink("/var/run/dhclient.data", link) != 0) {
            log_errno("VELK-100-E", "symlink", "zmr", __LINE__);
            logmsg(0, "CZMR-122-E Cannot make symlink %[']s -> %[']s", link, "/var/run/dhclient.data");
            rc = -1;
        }
    }
    return rc;
}

} // namespace

// Generates every configured instance even if an earlier one failed; a single failure is enough
// for the result -1.
int gen_named(gen_context *ctx)
{
    int rc = 0;
    for (cfg_section *ns = sections(ctx->sys, f_ns); ns; ns = ns->next)
        if (one_instance(ctx, ns) != 0) {
            logmsg(0, "CZMR-121-E %s %[']s %s not generated", "Nameserver", ns->name, "configuration");
            rc = -1;
        }
    return rc;
}
