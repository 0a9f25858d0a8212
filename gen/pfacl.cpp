// The packet filter's ACLs: their address lists become tables (or stay inline), the
// interfaces get their address tables for antispoofing, and every ACL expands into rules.
// The builders fill the table map in ACL order; the rule writers read it in the same order.
#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "gen/listen.h"
#include "gen/pf.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/zevprintf.h"

namespace gen::pf {

namespace {

// Turns scrub, rdr, nat and filter ACLs into pf.conf lines in two passes that share the run
// object. The first asks gen_pftable for each peer whether its addresses need a table and stores a
// record index or -1 in the slot at the cursor. The second derives the same slots from the peer
// counts, so gen_peer_list can write a table name or the inline list. Antispoof ACLs get rules on
// tables of interface addresses, networks and routes instead. Raw ACLs are copied line by line and
// own no slots.
const char *text(const char *s) { return s ? s : ""; }

// A path with bars names several section kinds, so one field object serves all of these ACL lists.
const char *const acls = "packet-filter.scrub-acl|packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl";
const char *const peers = "packet-filter.filter-acl.from|packet-filter.filter-acl.to";
const field a_raw(acls, "raw"), raw_line("packet-filter.filter-acl.raw", "line"), a_descr(acls, "descr"),
    descr_text("packet-filter.filter-acl.descr", "text"), a_from(acls, "from"), a_to(acls, "to"),
    p_addr(peers, "addr"), p_port(peers, "port"), a_iface(acls, "iface"),
    if_mode("packet-filter.filter-acl.iface", "mode"), if_name("packet-filter.filter-acl.iface", "name"),
    if_dir("packet-filter.filter-acl.iface", "dir"), a_ip(acls, "ip"), a_ip_version(acls, "ip.version"),
    a_proto(acls, "protocol"), pr_proto("packet-filter.filter-acl.protocol", "proto"),
    pr_flags("packet-filter.filter-acl.protocol", "flags"), pr_icmp("packet-filter.filter-acl.protocol", "icmp-type"),
    a_tagged("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "tagged"),
    a_tag("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "tagged.tag"),
    a_tps(acls, "time-period-set"), tps_exclude(acls, "time-period-set.exclude"),
    tps_spec(acls, "time-period-set.time-spec"), ts_dates("packet-filter.filter-acl.time-period-set.time-spec", "dates"),
    d_from_day("packet-filter.filter-acl.time-period-set.time-spec.dates", "from-day"),
    d_from_mon("packet-filter.filter-acl.time-period-set.time-spec.dates", "from-mon"),
    d_till_day("packet-filter.filter-acl.time-period-set.time-spec.dates", "till-day"),
    d_till_mon("packet-filter.filter-acl.time-period-set.time-spec.dates", "till-mon"),
    ts_weekdays("packet-filter.filter-acl.time-period-set.time-spec", "weekdays"),
    w_from("packet-filter.filter-acl.time-period-set.time-spec.weekdays", "from"),
    w_till("packet-filter.filter-acl.time-period-set.time-spec.weekdays", "till"),
    ts_hours("packet-filter.filter-acl.time-period-set.time-spec", "hours"),
    h_from("packet-filter.filter-acl.time-period-set.time-spec.hours", "from"),
    h_till("packet-filter.filter-acl.time-period-set.time-spec.hours", "till"), a_deny(acls, "deny"),
    a_accept(acls, "accept"), a_anchor("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "anchor"),
    a_anchor_path("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "anchor.path"),
    a_symmetric("packet-filter.scrub-acl|packet-filter.filter-acl", "symmetric"),
    f_antispoof("packet-filter.filter-acl", "antispoof"), f_loop("packet-filter.filter-acl", "antispoof.loop"),
    f_routes_key("packet-filter.filter-acl", "antispoof.routes"), f_log("packet-filter.filter-acl", "log"),
    f_log_mode("packet-filter.filter-acl", "log.mode"), f_continue("packet-filter.filter-acl", "continue"),
    f_return("packet-filter.filter-acl", "return"), f_return_icmp("packet-filter.filter-acl", "return.icmp"),
    f_return_code("packet-filter.filter-acl", "return.code"), f_fastroute("packet-filter.filter-acl", "fastroute"),
    f_route_to("packet-filter.filter-acl", "route-to"), f_route_iface("packet-filter.filter-acl", "route-to.iface"),
    f_route_addr("packet-filter.filter-acl", "route-to.addr"), f_queue("packet-filter.filter-acl", "queue"),
    f_queue_name("packet-filter.filter-acl", "queue.name"),
    a_process("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "process"),
    a_process_mode("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "process.mode"),
    a_process_tag("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "process.tag"),
    a_process_id("packet-filter.rdr-acl|packet-filter.nat-acl|packet-filter.filter-acl", "process.listen-socket-id"),
    f_no_state("packet-filter.filter-acl", "no-state"), f_option("packet-filter.filter-acl", "option"),
    option_text("packet-filter.filter-acl.option", "text"), s_no_df("packet-filter.scrub-acl", "no-df"),
    s_max_mss("packet-filter.scrub-acl", "max-mss"), s_max_mss_n("packet-filter.scrub-acl", "max-mss.number"),
    r_rdr_to("packet-filter.rdr-acl", "rdr-to"), r_rdr_addr("packet-filter.rdr-acl", "rdr-to.addr"),
    r_rdr_port("packet-filter.rdr-acl", "rdr-to.port"), n_map_addr("packet-filter.nat-acl", "map-to.addr"),
    n_map_port("packet-filter.nat-acl", "map-to.port"), n_static_port("packet-filter.nat-acl", "static-port"),
    f_iface("", "interface"), i_pike("interface", "pike"), i_pike_iface("interface", "pike.iface"),
    i_ipv4("interface", "ipv4"), i_ipv4_addr("interface", "ipv4.addr"), i_ipv6("interface", "ipv6"),
    i_ipv6_addr("interface", "ipv6.addr"), i_alias("interface", "alias"), al_ipv4("interface.alias", "ipv4"),
    al_ipv4_addr("interface.alias", "ipv4.addr"), al_ipv6("interface.alias", "ipv6"),
    al_ipv6_addr("interface.alias", "ipv6.addr"), f_filter("", "packet-filter.filter-acl"),
    f_static("", "routes.static"), st_dest("routes.static", "dest.dst"), st_gw("routes.static", "gw.gw"),
    f_default("", "routes.default"), f_default_gw("", "routes.default.gw");

// Indexed by the protocol code of the configuration, so the order must not change: 4 is tcp, 5 is
// udp. gen_pf_parameters handles the codes 0, 1, 6 and 15 itself and takes the others from here; a
// code of 23 or more lies past the end and gives no proto word.
const char *const proto_names[] = {"any",       "icmp",       "ipv6-icmp",  "ipencap",    "tcp",  "udp",
                                   "tcp-udp",   "gre",        "ipv6",       "ipv6-frag",  "ipv6-nonxt",
                                   "ipv6-opts", "ipv6-route", "esp",        "ah",         "esp-ah",
                                   "carp",      "pfsync",     "l2tp",       "ospf",       "egp",
                                   "igp",       "eigrp"};

// Gives pf's word for an ICMP type, such as "echoreq" for 8. The numbers have gaps, so the code is
// searched for and not used as an index.
const char *icmp_name(unsigned t)
{
    static const struct {
        unsigned code;
        const char *name;
    } names[] = {{0, "echorep"},    {3, "unreach"},  {4, "squench"},    {5, "redir"},     {6, "althost"},
                 {8, "echoreq"},    {9, "routeradv"}, {10, "routersol"}, {11, "timex"},    {12, "paramprob"},
                 {13, "timereq"},   {14, "timerep"}, {15, "inforeq"},    {16, "inforep"},  {17, "maskreq"},
                 {18, "maskrep"}};
    for (const auto &n : names)
        if (n.code == t)
            return n.name;
    return "";
}

// The codes are positions in proto_names: 0 is any, 4 tcp, 5 udp and 6 tcp-udp.
bool ports_allowed(uint64_t proto) { return proto == 0 || (proto >= 4 && proto <= 6); }

bool is_any(const cfg_list *l) { return l && (l->options & LIST_ANY); }

int count_items(const cfg_item *i)
{
    int n = 0;
    for (; i; i = i->next)
        ++n;
    return n;
}

// A side without peers still owns one slot and takes part in the rules once, so a count of 0
// becomes 1 while 3 stays 3. The slot count and the rule writer both rely on this.
int max1(int n) { return n ? n : 1; }

FILE *stream(out_file *o) { return o->f; }

// A list written into pf.conf: addresses with their prefix lengths, ranges as their addresses.
void print_pf_list(out_file *o, const cfg_list *l, const char *open, const char *close, const char *sep)
{
    // printlist writes straight to the stream, so a null stream has to be caught here.
    if (o->f)
        printlist(LIST_OUT_STREAM, stream(o), 0, l, 0, 0, 0, nullptr, nullptr, nullptr, open, sep, close, "! ",
                  nullptr, "0/0");
}

// A slot beyond the end makes the map grow, and the slots in between become -1, which means no
// table.
void set_slot(run &r, const cfg_section *acl, size_t slot, int value)
{
    if (slot >= r.map.size())
        r.map.resize(slot + 1, -1);
    r.map[slot] = value;
    logmsg(0, "CZMR-900-T %s(): ACL %[']s, table map item %d set to %d", "build_pftables_acl", text(acl->name),
           static_cast<int>(slot), value);
}

// Goes inside the table block that gen_pftable has opened in PF.cfg, hence the indentation. The
// values of a dates item stand in the order day, month, day, month, so 24 to 26 December is "dates
// 24 12 26 12".
void write_time_period_set(run &r, const cfg_section *acl)
{
    out_file *c = r.cfg;
    puts_(c, "    time-period-set {\n");
    if (has(acl, tps_exclude))
        puts_(c, "      exclude;\n");
    for (const cfg_section *s = sections(acl, tps_spec); s; s = s->next) {
        put(c, "      time-spec %s {\n", text(s->name));
        for (const cfg_item *d = items(s, ts_dates); d; d = d->next)
            put(c, "        dates %d %d %d %d;\n", static_cast<int>(num(d, d_from_day)),
                static_cast<int>(num(d, d_from_mon)), static_cast<int>(num(d, d_till_day)),
                static_cast<int>(num(d, d_till_mon)));
        for (const cfg_item *w = items(s, ts_weekdays); w; w = w->next)
            put(c, "        weekdays %d %d;\n", static_cast<int>(num(w, w_from)), static_cast<int>(num(w, w_till)));
        for (const cfg_item *h = items(s, ts_hours); h; h = h->next)
            put(c, "        hours %d %d;\n", static_cast<int>(num(h, h_from)), static_cast<int>(num(h, h_till)));
        puts_(c, "      }\n");
    }
    puts_(c, "    }\n");
}

// Decides whether one address list needs a table, writes it if so, and returns its record index,
// or -1 when the list stays inline. The first test that fits wins: time period, host name,
// exclusion, any, the nat/rdr flag, then size. A timed ACL without peers passes a null list, and
// the time test in front keeps it away from the list functions. Timed and named tables are
// dynamic: pf.conf declares them empty, and PF.cfg carries their contents.
int gen_pftable(run &r, const cfg_section *acl, unsigned ordinal, char letter, const cfg_list *l)
{
    bool time = has(acl, a_tps);
    bool forced = true, dynamic = false;
    const char *reason;
    if (time) {
        reason = "time";
        dynamic = true;
    } else if (nameinhostlist(l)) {
        reason = "name";
        dynamic = true;
    } else if (listhasexcl(l) == 1) {
        // pf expands an inline list into one rule per element, where a negated element would match
        // nearly everything on its own. In a table it is an exception to the wider entries, so
        // such a list has to become one.
        reason = "extensions";
    } else if (is_any(l)) {
        forced = false;
        reason = "ANY";
    } else if (r.nat_rdr) {
        reason = "nat/rdr";
    } else if (list_size(l) <= 6) {
        // Six entries still stay inline; the seventh makes a table.
        forced = false;
        reason = "no name & size";
    } else {
        reason = "size";
    }
    logmsg(0, "CZMR-900-T %s(): ACL %s table %d %s due to %s", "gen_pftable", text(acl->name),
           static_cast<int>(r.cursor), forced ? "forced" : "skipped", reason);
    if (!forced)
        return -1;
    // The flag forces at most one table per ACL. For an rdr ACL with one address in from and one
    // in to, from gets a table and to, tested with the flag cleared, stays inline. If from is any,
    // the function has returned above with the flag still set, and to gets the table.
    r.nat_rdr = false;
    table_record rec{};
    rec.ordinal = ordinal;
    rec.time = time;
    rec.letter = letter;
    rec.list = l;
    std::string name = std::string(1, letter) + std::to_string(ordinal) + "-" + text(acl->name);
    // 27 characters plus a hyphen and three digits make 31, the longest name pf accepts for a
    // table.
    zev_strlcpy(rec.name, name.substr(0, sizeof rec.name - 1).c_str(), sizeof rec.name);
    // A match returns the earlier record and writes nothing: if the second and the fifth filter
    // ACL list the same eight addresses, both use the table named after the second. Timed tables
    // are neither reused nor replaced by others, as their period is written into their own block
    // in PF.cfg.
    for (size_t i = 0; i < r.records.size(); ++i) {
        const table_record &t = r.records[i];
        // One table serves every equal list; an rdr or nat ACL always has its own.
        if (letter != 'R' && letter != 'N' && !time && !t.time && t.list && l && cmplist(t.list, l) == 0)
            return static_cast<int>(i);
        // Tables of one ACL are numbered from 0. Records are in order of creation, so the last hit
        // holds the highest number and the next table gets one more: 000, then 001.
        if (t.letter == letter && t.ordinal == ordinal)
            rec.sequence = t.sequence + 1;
    }
    r.records.push_back(rec);
    put(r.conf, "table <%s-%03d> persist {", rec.name, rec.sequence);
    if (!dynamic)
        print_pf_list(r.conf, l, " ", "", ", ");
    puts_(r.conf, " }\n");
    if (dynamic) {
        // This lands in the pf block that gen_pf keeps open, under the same name as in pf.conf.
        // The daemon's table and the kernel's belong together by that name, so both formats have
        // to change together.
        put(r.cfg, "  table %s-%03d {\n    list", rec.name, rec.sequence);
        // A time-limited ACL without peers has no list: the daemon reads it as "NULL".
        if (!l)
            puts_(r.cfg, " { NULL }");
        else if (r.cfg->f)
            printlist(LIST_OUT_STREAM, r.cfg->f, 0, l, 0, 0, LIST_PRINT_BRACKETS, nullptr, nullptr, nullptr, " { ",
                      ", ", " }", "! ", nullptr, "*");
        puts_(r.cfg, ";\n");
        if (time)
            write_time_period_set(r, acl);
        puts_(r.cfg, "  }\n");
    }
    logmsg(0, "CZMR-900-T %s(): Table item %d used for %s-%03d", "gen_pftable", static_cast<int>(r.records.size() - 1),
           rec.name, rec.sequence);
    return static_cast<int>(r.records.size() - 1);
}

// Uses up one slot per peer, and one slot with -1 when there is none. gen_pf_rule_set counts an
// absent side as one too; without this slot, the ACLs that follow would read the wrong tables.
void build_pftables_peer(run &r, const cfg_section *acl, unsigned ordinal, char letter, const cfg_item *first)
{
    if (!first) {
        set_slot(r, acl, r.cursor++, -1);
        return;
    }
    for (const cfg_item *p = first; p; p = p->next) {
        int t = gen_pftable(r, acl, ordinal, letter, list(p, p_addr));
        set_slot(r, acl, r.cursor++, t);
    }
}

// --- interfaces ---

void addnet2list(run &r, size_t i, const ip_addr *a)
{
    // Null and other address types are ignored, so callers can pass nullptr for an address that is
    // not configured.
    if (!a || (a->type != IP_V4 && a->type != IP_V6))
        return;
    std::vector<ip_addr> &nets = *r.ifaces[i].networks;
    for (const ip_addr &n : nets)
        if (n.type == a->type && ipinnet(a, &n) == 0)
            return;
    ip_addr net{};
    ip2netaddr(a, &net);
    nets.push_back(net);
    logmsg(0, "CZMR-900-T %s(): Added net %[nm]i to item %d.%d", "addnet2list", &net, static_cast<int>(i),
           static_cast<int>(nets.size() - 1));
}

void add_text(run &r, size_t i, const ip_addr *a)
{
    if (!a || (a->type != IP_V4 && a->type != IP_V6))
        return;
    // Each piece begins with a comma and a blank, even the first, so the texts of several
    // interfaces can be joined as they are. Whoever prints the result drops the first two
    // characters.
    std::string piece = std::string(", ") + host_text(a);
    *r.ifaces[i].text += piece.substr(0, 56);
}

std::string net_text(const ip_addr &n)
{
    char buf[IP_TEXT_SIZE];
    zevsnprintf(buf, sizeof buf, "%[nmd]i", &n);
    return buf;
}

size_t iface_number(const run &r, const cfg_section *s)
{
    // Entry 0 is unused, which leaves 0 free to mean not found. A null section gives 0 as well,
    // since the numbered entries all have one.
    for (size_t i = 1; i < r.ifaces.size(); ++i)
        if (r.ifaces[i].section == s)
            return i;
    return 0;
}

// The interfaces an antispoof ACL applies to: all without iface items or with one of mode any.
std::vector<bool> applies_to(const run &r, const cfg_section *acl)
{
    std::vector<bool> on(r.ifaces.size(), false);
    const cfg_item *first = items(acl, a_iface);
    bool all = !first;
    for (const cfg_item *i = first; i; i = i->next)
        if (num(i, if_mode) == 0)
            all = true;
    for (size_t n = 1; n < r.ifaces.size(); ++n) {
        if (all) {
            on[n] = true;
            continue;
        }
        for (const cfg_item *i = first; i; i = i->next) {
            size_t named = iface_number(r, linked(i, if_name));
            // Naming one interface of a pair selects the other too. takes_part later lets only the
            // higher one through, so the ACL works whichever of the two it names.
            if (named && (named == n || static_cast<int>(named) == r.ifaces[n].partner))
                on[n] = true;
        }
    }
    return on;
}

std::string join_texts(const run &r, const std::vector<bool> &on)
{
    std::string all;
    // Both members of a pair point to the same text, so without takes_part their addresses would
    // appear twice. The texts ", a, b" and ", c" become "a, b, c".
    for (size_t i = 1; i < r.ifaces.size(); ++i)
        if (on[i] && r.takes_part(i))
            all += *r.ifaces[i].text;
    return all.size() >= 2 ? all.substr(2) : std::string();
}

// --- rules ---

struct rule_ctx {
    run &r;
    const cfg_section *acl;
    acl_type type;
};

const char *dev_of(const cfg_item *iface) { return iface ? chk::iface_dev(linked(iface, if_name)) : ""; }

// True only for mode 1 with a link that resolves; head asks this before it prints the result of
// dev_of.
bool names_iface(const cfg_item *iface) { return iface && num(iface, if_mode) == 1 && linked(iface, if_name); }

// 3 stands for both directions, which also holds for an ACL without an interface item. Of the
// others, 1 is written as in and the rest as out.
unsigned dir_of(const cfg_item *iface) { return iface ? static_cast<unsigned>(num(iface, if_dir)) : 3; }

// Picks the tag by process mode: 0, or no process key, gives NOTRANSP, 1 gives APPLICATION and 2
// the configured tag. Mode 4 writes a greater-than sign and the number that proxy_tag_id derives
// from the listen socket id, where a missing id counts as 0. Other modes write no tag.
void gen_pf_tag(out_file *o, const cfg_section *acl)
{
    uint64_t mode = has(acl, a_process) ? num(acl, a_process_mode) : 0;
    switch (mode) {
    case 0:
        put(o, " tag \"%s\"", "NOTRANSP");
        break;
    case 1:
        put(o, " tag \"%s\"", "APPLICATION");
        break;
    case 2:
        put(o, " tag \"%s\"", text(str(acl, a_process_tag)));
        break;
    case 4: {
        const char *id = str(acl, a_process_id);
        put(o, " tag \">%d\"", proxy_tag_id(id ? atoi(id) : 0));
        break;
    }
    default:
        break;
    }
}

// Writes the start of a filter rule, for ordinary and antispoof ACLs alike. An anchor takes
// neither log nor quick. Without anchor and accept the rule blocks, whether or not deny is set. A
// return by ICMP with code 3 gives "block return-icmp (3) in log quick"; with code 0 the brackets
// are left out.
void gen_pf_action(out_file *o, int indent, const cfg_section *acl, const char *direction)
{
    bool anchor = has(acl, a_anchor);
    if (anchor) {
        put(o, "anchor \"%s\"", text(str(acl, a_anchor_path)));
    } else if (has(acl, a_accept)) {
        puts_(o, "pass");
    } else {
        put(o, "%*s", indent, "");
        if (!has(acl, f_return))
            puts_(o, "block drop");
        else if (!num(acl, f_return_icmp))
            puts_(o, "block return");
        else if (num(acl, f_return_code) == 0)
            puts_(o, "block return-icmp");
        else
            put(o, "block return-icmp (%d)", static_cast<int>(num(acl, f_return_code)));
    }
    puts_(o, direction);
    if (!anchor)
        puts_(o, " log");
    // quick ends pf's search at this rule. With the continue key it is left out, so a later
    // matching rule can still decide otherwise.
    if (!anchor && !has(acl, f_continue))
        puts_(o, " quick");
}

// A routing rule without a direction is written twice by gen_pf_rule_set, once for in and once for
// out, which is why head gives it a direction of its own.
bool routes(const cfg_section *acl) { return has(acl, f_fastroute) || has(acl, f_route_to); }

// Writes the part before the address family in the order pf's grammar wants: action, direction,
// log, quick, interface, routing. reverse turns the direction round for the second rule of a pair:
// dir 1 gives in, and out when reversed, while dir 2 gives out and then in.
void head(rule_ctx &c, const cfg_item *iface, bool reverse)
{
    out_file *o = c.r.conf;
    const cfg_section *acl = c.acl;
    unsigned dir = dir_of(iface);
    switch (c.type) {
    case SCRUB:
        puts_(o, has(acl, a_accept) ? "scrub" : "no scrub");
        if (dir != 3)
            puts_(o, (dir == 1) != reverse ? " in" : " out");
        puts_(o, " log");
        if (names_iface(iface))
            put(o, " on %s", dev_of(iface));
        break;
    case RDR:
    case NAT: {
        const char *word = c.type == RDR ? "rdr" : "nat";
        if (has(acl, a_anchor))
            put(o, "%s-anchor \"%s\"", word, text(str(acl, a_anchor_path)));
        else
            put(o, "%s%s", has(acl, a_accept) ? "" : "no ", word);
        if (names_iface(iface))
            put(o, " on %s", dev_of(iface));
        break;
    }
    case FILTER: {
        const char *direction = "";
        if (dir != 3)
            direction = (dir == 1) != reverse ? " in" : " out";
        else if (routes(acl))
            direction = reverse ? " out" : " in";
        gen_pf_action(o, 0, acl, direction);
        if (names_iface(iface))
            put(o, " on %s", dev_of(iface));
        if (has(acl, f_fastroute))
            puts_(o, " fastroute");
        if (has(acl, f_route_to)) {
            const cfg_section *to = linked(acl, f_route_iface);
            const ip_addr *a = addr(acl, f_route_addr);
            bool zero = a && a->type == IP_V4 && a->v4.addr == 0;
            if (to && !zero)
                put(o, " route-to (%s %s)", chk::iface_dev(to), zevip2asc(a, 0));
            else if (to)
                put(o, " route-to %s", chk::iface_dev(to));
        }
        break;
    }
    case BINAT:
        break;
    }
}

// Writes what follows the addresses. ports is false for protocols without ports, and the target
// port of rdr or nat is then dropped even if configured; port 0 counts as not set. A translation
// without accept was begun by head as "no rdr" or "no nat", so it gets neither a tag nor a target.
void tail(rule_ctx &c, bool ports)
{
    out_file *o = c.r.conf;
    const cfg_section *acl = c.acl;
    bool accept = has(acl, a_accept);
    switch (c.type) {
    case SCRUB:
        if (has(acl, s_no_df))
            puts_(o, " no-df");
        if (has(acl, s_max_mss))
            put(o, " max-mss %d", static_cast<int>(num(acl, s_max_mss_n)));
        break;
    case RDR:
        if (accept)
            gen_pf_tag(o, acl);
        if (has(acl, a_tagged))
            put(o, " tagged \"%s\"", text(str(acl, a_tag)));
        if (accept) {
            const ip_addr *a = addr(acl, r_rdr_addr);
            put(o, " -> %s", a ? zevip2asc(a, 0) : "");
            unsigned port = static_cast<unsigned>(num(acl, r_rdr_port));
            if (ports && port)
                put(o, " port %u", port);
        }
        break;
    case NAT:
        if (accept)
            gen_pf_tag(o, acl);
        if (has(acl, a_tagged))
            put(o, " tagged \"%s\"", text(str(acl, a_tag)));
        if (accept) {
            print_pf_list(o, list(acl, n_map_addr), " -> { ", " }", ", ");
            unsigned port = static_cast<unsigned>(num(acl, n_map_port));
            if (ports && port)
                put(o, " port %u", port);
            if (has(acl, n_static_port))
                puts_(o, " static-port");
        }
        break;
    case FILTER:
        if (has(acl, f_queue))
            if (const cfg_section *q = linked(acl, f_queue_name))
                put(o, " queue %s", text(q->name));
        if (accept)
            gen_pf_tag(o, acl);
        if (has(acl, a_tagged))
            put(o, " tagged \"%s\"", text(str(acl, a_tag)));
        if (has(acl, f_no_state))
            puts_(o, " no state");
        for (const cfg_item *i = items(acl, f_option); i; i = i->next)
            put(o, " %s", text(str(i, option_text)));
        // Log mode 0 shows only in the label: the ACL web gets "-web" instead of "web", while the
        // word log stays in the rule. Anchors carry no label.
        if (!has(acl, a_anchor))
            put(o, " label \"%s%s\"", has(acl, f_log) && num(acl, f_log_mode) == 0 ? "-" : "", text(acl->name));
        break;
    case BINAT:
        break;
    }
}

void gen_pf_parameters(run &r, const cfg_section *acl, const cfg_item *proto, const cfg_item *from, int fslot,
                       const cfg_item *to, int tslot)
{
    out_file *o = r.conf;
    if (has(acl, a_ip)) {
        // The version must be 4 or 6; another value is treated as an internal error and not
        // written as a rule without a family.
        uint64_t v = num(acl, a_ip_version);
        if (v == 4)
            puts_(o, " inet");
        else if (v == 6)
            puts_(o, " inet6");
        else
            GEN_PANIC("gen_pf_parameters", "IP version", static_cast<int>(v));
    }
    uint64_t code = proto ? num(proto, pr_proto) : 0;
    // The names for the codes 6 and 15 are the configuration's own words for two protocols at
    // once, so pf gets a list in braces for them.
    if (code == 1)
        puts_(o, " inet proto icmp");
    else if (code == 6)
        puts_(o, " proto {tcp,udp}");
    else if (code == 15)
        puts_(o, " proto {esp,ah}");
    else if (code != 0 && code < sizeof proto_names / sizeof *proto_names)
        put(o, " proto %s", proto_names[code]);
    bool ports = ports_allowed(code);
    // The short form is right only if neither side has a table. A timed ACL without peers has none
    // in from and to either, but both its slots name a table, so it must go through gen_peer_list
    // or it would apply at all times.
    if (!from && !to && r.map[fslot] == -1 && r.map[tslot] == -1) {
        puts_(o, " all");
    } else {
        gen_peer_list(r, "from", from, fslot, ports);
        gen_peer_list(r, "to", to, tslot, ports);
    }
    if (proto) {
        const char *flags = str(proto, pr_flags);
        if (flags && *flags)
            put(o, " flags %s", flags);
        const cfg_list *icmp = list(proto, pr_icmp);
        if (icmp && icmp->head && !is_any(icmp)) {
            puts_(o, " icmp-type {");
            bool first = true;
            each(icmp, [&](const cfg_list_member &m) {
                // A range is written type by type, so 3 to 5 gives "unreach,squench,redir". For a
                // member without MEMBER_RANGE hi is not used, and lo bounds the loop on both ends.
                for (uint32_t t = m.value.n.lo; t <= ((m.mflags & MEMBER_RANGE) ? m.value.n.hi : m.value.n.lo); ++t) {
                    put(o, "%s%s", first ? "" : ",", icmp_name(t));
                    first = false;
                }
            });
            puts_(o, "}");
        }
    }
}

} // namespace

// Has to agree with the slots that build_pftables_acl fills and gen_pf_rule_set steps over. Two
// from items and no to item make 2 + 1 = 3 slots; a raw ACL makes none.
size_t count_acl_tables(const cfg_section *first)
{
    size_t n = 0;
    for (const cfg_section *a = first; a; a = a->next)
        if (!items(a, a_raw))
            n += static_cast<size_t>(max1(count_items(items(a, a_from))) + max1(count_items(items(a, a_to))));
    return n;
}

void build_pftables_acl(run &r, const cfg_section *first, acl_type type)
{
    // Indexed by acl_type, so the letters must follow the order of that enum.
    static const char letters[] = {'S', 'R', 'N', 'B', 'F'};
    char letter = letters[type];
    unsigned ordinal = 0;
    for (const cfg_section *a = first; a; a = a->next) {
        // Raw ACLs are counted although they get no table, so the number in a table name is the
        // ACL's place in its configured list.
        ++ordinal;
        if (items(a, a_raw))
            continue;
        const cfg_item *from = items(a, a_from), *to = items(a, a_to);
        if (!has(a, a_tps) || from || to) {
            r.nat_rdr = letter == 'R' || letter == 'N';
            build_pftables_peer(r, a, ordinal, letter, from);
            build_pftables_peer(r, a, ordinal, letter, to);
            // The flag is still set when neither side made a table, for example with any on both,
            // and must not reach the next ACL.
            r.nat_rdr = false;
        } else {
            // A time period without peers makes a single table with a null list. Both slots point
            // to it, so the rules name it under from as well as under to.
            int t = gen_pftable(r, a, ordinal, letter, nullptr);
            set_slot(r, a, r.cursor, t);
            set_slot(r, a, r.cursor + 1, t);
            r.cursor += 2;
        }
    }
}

// Fills r.ifaces, then writes the tables ending in -nw for networks, -ad for addresses and, where
// an ACL asks for it, -rt for routes. The passes cannot be merged: pairs must be known before
// addresses are collected, and all addresses must be there before the first table is written.
// Without interfaces it writes nothing.
void build_antispoof_pftables(run &r)
{
    std::vector<const cfg_section *> list_of;
    for (const cfg_section *i = sections(r.ctx->sys, f_iface); i; i = i->next)
        list_of.push_back(i);
    if (list_of.empty())
        return;
    size_t n = list_of.size();
    r.ifaces.assign(n + 1, iface_entry{});
    // Stable storage: entries point into these.
    r.nets_store.assign(n + 1, {});
    r.text_store.assign(n + 1, {});
    for (size_t i = 1; i <= n; ++i) {
        r.ifaces[i].section = list_of[i - 1];
        int count = 0;
        for (const cfg_section *a = sections(list_of[i - 1], i_alias); a; a = a->next)
            ++count;
        r.ifaces[i].aliases = count;
    }
    for (size_t i = 1; i <= n; ++i) {
        const cfg_section *s = list_of[i - 1];
        // A bridge with a pike key forms a pair with the interface it links to. That one may stand
        // further down the list, so this runs only after all entries have their sections. Each
        // gets the other's number: if 2 and 5 are paired, takes_part holds for 5 and not for 2.
        if (strncmp(chk::iface_dev(s), "bridge", 6) != 0 || !has(s, i_pike))
            continue;
        size_t real = iface_number(r, linked(s, i_pike_iface));
        if (!real || real == i)
            continue;
        r.ifaces[i].partner = static_cast<int>(real);
        r.ifaces[real].partner = static_cast<int>(i);
        int sum = r.ifaces[i].aliases + r.ifaces[real].aliases;
        r.ifaces[i].aliases = r.ifaces[real].aliases = sum;
    }
    for (size_t i = 1; i <= n; ++i) {
        iface_entry &e = r.ifaces[i];
        const char *name = text(e.section->name);
        // The first of a pair to arrive gets storage of its own and the second joins it, so after
        // this loop both see the networks and addresses of the two.
        if (e.partner && r.ifaces[e.partner].networks) {
            logmsg(0, "CZMR-900-T %s(): Extending preallocated buffers (n=%d) for #%d (%[]s)", "build_antispoof_pftables",
                   static_cast<int>(r.ifaces[e.partner].networks->size()), static_cast<int>(i), name);
            e.networks = r.ifaces[e.partner].networks;
            e.text = r.ifaces[e.partner].text;
        } else {
            // This number only goes into the log; the vectors and strings grow by themselves.
            int room = 2 * e.aliases + 3 + (e.partner ? 2 : 0);
            logmsg(0, "CZMR-900-T %s(): Allocating %d items for iface #%d (%[]s)", "build_antispoof_pftables", room,
                   static_cast<int>(i), name);
            e.networks = &r.nets_store[i];
            e.text = &r.text_store[i];
        }
        const cfg_section *s = e.section;
        const ip_addr *v4 = has(s, i_ipv4) ? addr(s, i_ipv4_addr) : nullptr;
        const ip_addr *v6 = has(s, i_ipv6) ? addr(s, i_ipv6_addr) : nullptr;
        addnet2list(r, i, v4);
        addnet2list(r, i, v6);
        for (const cfg_section *a = sections(s, i_alias); a; a = a->next) {
            addnet2list(r, i, has(a, al_ipv4) ? addr(a, al_ipv4_addr) : nullptr);
            addnet2list(r, i, has(a, al_ipv6) ? addr(a, al_ipv6_addr) : nullptr);
        }
        add_text(r, i, v4);
        add_text(r, i, v6);
        for (const cfg_section *a = sections(s, i_alias); a; a = a->next) {
            add_text(r, i, has(a, al_ipv4) ? addr(a, al_ipv4_addr) : nullptr);
            add_text(r, i, has(a, al_ipv6) ? addr(a, al_ipv6_addr) : nullptr);
        }
    }
    for (size_t i = 1; i <= n; ++i) {
        if (!r.takes_part(i))
            continue;
        const iface_entry &e = r.ifaces[i];
        logmsg(0, "CZMR-900-D %s(): Address map #%d: %[']s", "build_antispoof_pftables", static_cast<int>(i),
               e.text->c_str());
        // The section name is cut after 20 characters, and the number keeps apart names that agree
        // that far. gen_antispoof_acl builds the same name again, so the formats must change
        // together.
        put(r.conf, "table <if-%.20s-%03d-nw> persist {", text(e.section->name), static_cast<int>(i));
        bool first = true;
        for (const ip_addr &net : *e.networks) {
            put(r.conf, "%s %s", first ? "" : ",", net_text(net).c_str());
            first = false;
        }
        puts_(r.conf, " }\n");
        // An interface without an address has an empty address table.
        put(r.conf, "table <if-%.20s-%03d-ad> persist { %s }\n", text(e.section->name), static_cast<int>(i),
            e.text->size() >= 2 ? e.text->c_str() + 2 : "");
    }
    // Route tables, for the interfaces that an antispoof ACL with its routes key names.
    std::vector<bool> needs(n + 1, false);
    // The needs of all ACLs are collected first, so an interface named by several of them gets its
    // route table just once.
    for (const cfg_section *acl = sections(r.ctx->sys, f_filter); acl; acl = acl->next) {
        if (!has(acl, f_antispoof) || !num(acl, f_routes_key))
            continue;
        std::vector<bool> on = applies_to(r, acl);
        for (size_t i = 1; i <= n; ++i)
            needs[i] = needs[i] || on[i];
    }
    for (size_t j = 1; j <= n; ++j) {
        if (!needs[j] || !r.takes_part(j))
            continue;
        const iface_entry &ej = r.ifaces[j];
        put(r.conf, "table <if-%.20s-%03d-rt> persist {", text(ej.section->name), static_cast<int>(j));
        bool first = true;
        for (size_t i = 1; i <= n; ++i) {
            if (!r.takes_part(i))
                continue;
            for (const ip_addr &net : *r.ifaces[i].networks) {
                put(r.conf, "%s %s%s", first ? "" : ",", i == j ? "" : "! ", net_text(net).c_str());
                first = false;
            }
        }
        // The family is compared first, so ipinnet sees only addresses of one kind. A route
        // without a gateway gives false, and its destination is then written negated.
        auto in_j = [&](const ip_addr *gw) {
            for (const ip_addr &net : *ej.networks)
                if (gw && gw->type == net.type && ipinnet(gw, &net) == 0)
                    return true;
            return false;
        };
        for (const cfg_section *s = sections(r.ctx->sys, f_static); s; s = s->next) {
            const ip_addr *dest = addr(s, st_dest);
            if (!dest)
                continue;
            put(r.conf, "%s %s%s", first ? "" : ",", in_j(addr(s, st_gw)) ? "" : "! ", net_text(*dest).c_str());
            first = false;
        }
        // Unlike a static route, the default route leaves no negated entry in the tables of other
        // interfaces; they simply lack 0/0.
        if (has(r.ctx->sys, f_default) && in_j(addr(r.ctx->sys, f_default_gw))) {
            put(r.conf, "%s 0/0", first ? "" : ",");
            first = false;
        }
        puts_(r.conf, " }\n");
    }
}

// Called twice for an antispoof ACL, with the same ordinal both times. Mode 1 writes the table
// with the addresses of all selected interfaces, and any other mode writes the rules, which find
// that table by the ordinal in its name.
void gen_antispoof_acl(run &r, const cfg_section *acl, unsigned ordinal, int mode)
{
    std::vector<bool> on = applies_to(r, acl);
    if (mode == 1) {
        std::string joined = join_texts(r, on);
        put(r.conf, "table <if-ACL-%u-ADDR-ad> persist {%s%s }\n", ordinal, joined.empty() ? "" : " ", joined.c_str());
        return;
    }
    out_file *o = r.conf;
    put(o, "\n# ACL %s\n", text(acl->name));
    for (const cfg_item *d = items(acl, a_descr); d; d = d->next)
        put(o, "# %s\n", text(str(d, descr_text)));
    gen_pf_action(o, 0, acl, " in");
    // This first rule matches packets that claim one of the selected addresses as their source but
    // are not meant for one. Without the loop key, lo0 is left out, where such traffic is normal.
    if (!num(acl, f_loop))
        puts_(o, " on ! lo0");
    put(o, " from <if-ACL-%u-ADDR-ad> to ! <if-ACL-%u-ADDR-ad> label \"%s\"\n", ordinal, ordinal, text(acl->name));
    for (size_t i = 1; i < r.ifaces.size(); ++i) {
        if (!on[i] || !r.takes_part(i))
            continue;
        const iface_entry &e = r.ifaces[i];
        const char *dev = chk::iface_dev(e.section);
        int depth = 0;
        // pf would expand a list of negated interfaces into separate rules, each matching on its
        // own. Nested anchors join the conditions instead: for bridge0 paired with em0, the outer
        // anchor demands not lo0, the inner one not em0, and the rule itself not bridge0. For lo0
        // the outer anchor would rule out the interface itself, so it is left away.
        if (strcmp(dev, "lo0") != 0) {
            puts_(o, "anchor on ! lo0 {\n");
            depth = 1;
        }
        if (e.partner) {
            put(o, "%*sanchor on ! %s {\n", 2 * depth, "", chk::iface_dev(r.ifaces[e.partner].section));
            ++depth;
        }
        put(o, "%*s", 2 * depth, "");
        gen_pf_action(o, 0, acl, " in");
        put(o, " on ! %s from <if-%.20s-%03d%s> to any label \"%s\"\n", dev, text(e.section->name),
            static_cast<int>(i), num(acl, f_routes_key) ? "-rt" : "-nw", text(acl->name));
        // Closes the innermost anchor first: with two open, one brace is indented by two blanks
        // and the last stands at the margin.
        for (int level = depth; level > 0; --level)
            put(o, "%*s}\n", 2 * (level - 1), "");
    }
    // Steps over the two slots the builder uses up for an ACL without from and to items, so the
    // next ACL finds its own.
    r.cursor += 2;
}

void gen_peer_list(run &r, const char *word, const cfg_item *peer, int slot, bool ports)
{
    out_file *o = r.conf;
    // A slot outside the map counts as -1, and the addresses are then written inline.
    int value = slot >= 0 && static_cast<size_t>(slot) < r.map.size() ? r.map[slot] : -1;
    logmsg(0, "CZMR-900-T %s(): Using table map item %d, value %d", "gen_peer_list", slot, value);
    put(o, " %s", word);
    const cfg_list *addrs = peer ? list(peer, p_addr) : nullptr;
    // The table is asked for first, because a timed ACL without peers has one although peer is
    // null. With the tests swapped it would be written as any and lose its time limit.
    if (value >= 0)
        put(o, " <%s-%03d>", r.records[value].name, r.records[value].sequence);
    else if (!peer || is_any(addrs))
        puts_(o, " any");
    else
        print_pf_list(o, addrs, " { ", " }", ", ");
    const cfg_list *port_list = peer ? list(peer, p_port) : nullptr;
    if (!ports || !port_list || is_any(port_list) || !port_list->head)
        return;
    // The map is static, so it still holds the ports of the previous call and must be cleared. For
    // the same reason only one call may run at a time.
    static uint8_t map[LIST_MAP_SIZE];
    memset(map, 0, sizeof map);
    list2map(0, port_list, map);
    std::vector<std::pair<unsigned, unsigned>> ranges;
    // Neighbouring ports are joined into ranges. The ports 80, 443 and 8000 to 8003 give "port { =
    // 80, = 443, 8000:8003 }", and a single port or range stands without braces. The loop starts
    // at 1, so port 0 is not written.
    for (unsigned p = 1; p < LIST_MAP_SIZE; ++p) {
        if (!map[p])
            continue;
        unsigned lo = p;
        while (p + 1 < LIST_MAP_SIZE && map[p + 1])
            ++p;
        ranges.emplace_back(lo, p);
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        const char *lead = i ? "," : ranges.size() == 1 ? " port" : " port {";
        if (ranges[i].first == ranges[i].second)
            put(o, "%s = %u", lead, ranges[i].first);
        else
            put(o, "%s %u:%u", lead, ranges[i].first, ranges[i].second);
    }
    if (ranges.size() > 1)
        puts_(o, " }");
}

// Writes one rule per combination of interface, protocol, from and to. On entry r.cursor must
// stand on the ACL's first slot, which holds only while the ACLs are written in the order they
// were built. Antispoof ACLs branch off first, and raw ACLs end after their lines without moving
// the cursor.
void gen_pf_rule_set(run &r, const cfg_section *acl, unsigned ordinal, acl_type type)
{
    out_file *o = r.conf;
    if (type == FILTER && has(acl, f_antispoof)) {
        gen_antispoof_acl(r, acl, ordinal, 2);
        return;
    }
    put(o, "\n# ACL %s\n", text(acl->name));
    for (const cfg_item *d = items(acl, a_descr); d; d = d->next)
        put(o, "# %s\n", text(str(d, descr_text)));
    if (const cfg_item *raw = items(acl, a_raw)) {
        for (; raw; raw = raw->next)
            put(o, "%s\n", text(str(raw, raw_line)));
        return;
    }
    // For binat only raw lines are written. The cursor stays where it is, which fits the slot
    // count, as binat has no part in it.
    if (type == BINAT)
        return;
    const cfg_item *froms = items(acl, a_from), *tos = items(acl, a_to);
    int nf = max1(count_items(froms)), nt = max1(count_items(tos));
    // The from slots come first, the to slots right after them. With the cursor at 10, two from
    // items and no to item, fidx is 10, tidx is 12 and the cursor ends at 13.
    int fidx = static_cast<int>(r.cursor), tidx = fidx + nf;
    logmsg(0, "CZMR-900-T %s(): Ruleset for %[']s, fidx=%d, tidx=%d", "gen_pf_rule_set", text(acl->name), fidx, tidx);
    // gen_pf_parameters reads the map without a range test, so it must reach at least to the last
    // slot of this ACL.
    if (r.map.size() < static_cast<size_t>(tidx + nt))
        r.map.resize(static_cast<size_t>(tidx + nt), -1);
    rule_ctx c{r, acl, type};
    const cfg_item *ifaces = items(acl, a_iface);
    const cfg_item *protos = items(acl, a_proto);
    // The loop heads have no end condition, since an absent list still has to run once with a null
    // item. The tests at the bottom end each loop and keep the step from following a null pointer.
    // No interface, two protocols, three from items and one to item give six rules.
    for (const cfg_item *iface = ifaces;; iface = iface->next) {
        for (const cfg_item *proto = protos;; proto = proto->next) {
            bool ports = ports_allowed(proto ? num(proto, pr_proto) : 0);
            int f = fidx;
            for (const cfg_item *from = froms;; from = from->next, ++f) {
                int t = tidx;
                for (const cfg_item *to = tos;; to = to->next, ++t) {
                    head(c, iface, false);
                    gen_pf_parameters(r, acl, proto, from, f, to, t);
                    tail(c, ports);
                    puts_(o, "\n");
                    unsigned dir = dir_of(iface);
                    if (dir != 3 && has(acl, a_symmetric)) {
                        // The mirrored rule covers the way back: the direction is reversed and the
                        // peers change places. Their slots must change with them, or from would
                        // name the table of to.
                        head(c, iface, true);
                        gen_pf_parameters(r, acl, proto, to, t, from, f);
                        tail(c, ports);
                        puts_(o, "\n");
                    } else if (dir == 3 && type == FILTER && routes(acl)) {
                        // Only the direction changes here, the peers stay: head wrote this routing
                        // rule as in the first time and writes it as out now.
                        head(c, iface, true);
                        gen_pf_parameters(r, acl, proto, from, f, to, t);
                        tail(c, ports);
                        puts_(o, "\n");
                    }
                    if (!to || !to->next)
                        break;
                }
                if (!from || !from->next)
                    break;
            }
            if (!proto || !proto->next)
                break;
        }
        if (!iface || !iface->next)
            break;
    }
    r.cursor += static_cast<size_t>(nf + nt);
}

} // namespace gen::pf
