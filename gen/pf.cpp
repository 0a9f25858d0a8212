// The packet filter's two files: pf.conf for the kernel (options, limits, tables,
// normalisation, queues, translation and filtering) and PF.cfg for the packet-filter
// daemon (the path of pf.conf, the dynamic tables and the adaptive firewall).
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <unistd.h>

#include "cml/expand.h"
#include "cml/tree.h"
#include "cml/verify.h"
#include "gen/pf.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/porting.h"

using namespace gen;
using namespace gen::pf;

namespace {

// Writes both files side by side from the packet-filter and adaptive-firewall sections of the
// configuration tree. gen_pf drives it: it opens PF.cfg, leaves its pf block open, and then writes
// pf.conf while the table builders add the daemon's tables to that open block. Builders and rule
// writers share one run object, whose map slots are filled in ACL order and read back in the same
// order once its cursor is set to 0 again. The helpers print the queues, add up the table limit
// and remove a file that cannot be finished.
const char *text(const char *s) { return s ? s : ""; }

const field f_pf("", "packet-filter"), p_set("packet-filter", "set-option"), set_line("packet-filter.set-option", "line"),
    p_timeouts("packet-filter", "timeouts"), p_limits_states("packet-filter", "limits.states.size"),
    p_limits_frags("packet-filter", "limits.frags.size"), p_limits_tables("packet-filter", "limits.table-entries.size"),
    p_scrub("packet-filter", "scrub-acl"), p_rdr("packet-filter", "rdr-acl"), p_nat("packet-filter", "nat-acl"),
    p_binat("packet-filter", "binat-acl"), p_filter("packet-filter", "filter-acl"),
    f_antispoof("packet-filter.filter-acl", "antispoof"), p_altq("packet-filter", "altq"),
    q_on("packet-filter.altq", "on"), q_on_name("packet-filter.altq", "on.name"),
    q_scheduler("packet-filter.altq", "scheduler.name"), q_bandwidth("packet-filter.altq", "bandwidth"),
    q_bandwidth_bits("packet-filter.altq", "bandwidth.bits"), q_qlimit("packet-filter.altq", "qlimit"),
    q_qlimit_n("packet-filter.altq", "qlimit.packets"), q_tbrsize("packet-filter.altq", "tbrsize"),
    q_tbrsize_n("packet-filter.altq", "tbrsize.bytes"), q_queue("packet-filter.altq", "queue"),
    qq_name("packet-filter.altq.queue", "name"), i_aggregate("interface", "aggregate.iface"),
    p_load_anchor("packet-filter", "load-anchor"), la_path("packet-filter.load-anchor", "path"),
    la_from("packet-filter.load-anchor", "from"), f_queue("", "pf-queue"), u_parent("pf-queue", "parent"),
    u_parent_name("pf-queue", "parent.name"), u_bandwidth("pf-queue", "bandwidth"),
    u_bw_mode("pf-queue", "bandwidth.mode"), u_bw_bits("pf-queue", "bandwidth.bits"),
    u_bw_percent("pf-queue", "bandwidth.percent"), u_priority("pf-queue", "priority"),
    u_priority_n("pf-queue", "priority.prty"), u_qlimit("pf-queue", "qlimit"), u_qlimit_n("pf-queue", "qlimit.packets"),
    u_cbq("pf-queue", "cbq"), u_priq("pf-queue", "priq"), u_hfsc("pf-queue", "hfsc"),
    o_default("pf-queue.hfsc", "default"), o_red("pf-queue.hfsc", "red"), o_rio("pf-queue.hfsc", "rio"),
    o_ecn("pf-queue.hfsc", "ecn"), o_borrow("pf-queue.cbq", "borrow"), o_realtime("pf-queue.hfsc", "realtime"),
    o_upperlimit("pf-queue.hfsc", "upperlimit"), o_linkshare("pf-queue.hfsc", "linkshare"),
    sc_mode("pf-queue.hfsc.realtime", "mode"), sc_init("pf-queue.hfsc.realtime", "init-bw"),
    sc_ms("pf-queue.hfsc.realtime", "milliseconds"), sc_total("pf-queue.hfsc.realtime", "total-bw"),
    f_af("", "adaptive-firewall"), af_ids("adaptive-firewall", "ids-agent"),
    af_ids_max("adaptive-firewall", "ids-agent.max-entries.size"), af_watchdog("adaptive-firewall", "watchdog"),
    wd_max("adaptive-firewall.watchdog", "max-entries.size"), af_honeypot("adaptive-firewall", "honeypot"),
    af_honeypot_max("adaptive-firewall", "honeypot.max-entries.size"), af_adb("adaptive-firewall", "adaptive-database"),
    af_adb_max("adaptive-firewall", "adaptive-database.max-entries.size"), af_blacklist("adaptive-firewall", "blacklist"),
    af_blacklist_list("adaptive-firewall", "blacklist.list"), f_proxy_ng("", "proxy-ng");

// Row i supplies the two halves of the timeout name for present_f[i] and value_f[i] in gen_pf, so
// the three arrays must keep the same order and length. Row 1 with a value of 45 becomes "set
// timeout tcp.finwait 45".
const char *const timeout_items[][2] = {{"tcp", "closing"}, {"tcp", "finwait"}, {"tcp", "closed"},
                                        {"udp", "first"}, {"udp", "single"},  {"udp", "multiple"}};

// A null pointer counts as absent, so callers can pass the result of section() straight in.
bool present_section(const cfg_section *s) { return s && s->present; }

// Searches the direct children of ctx->node, not deeper levels, and returns the first visible
// section that carries the keyword. Null means there is none; gen_pf takes that as an internal
// error, because it asks only after the configuration data has shown the section as present.
cml_node *find_section_node(gen_context *ctx, const char *keyword)
{
    for (cml_node *n = ctx->node->son; n; n = n->next)
        if (n->type == cml_sect && !(n->flags & CML_HIDDEN) && cml_has_keyword(n, keyword))
            return n;
    return nullptr;
}

// A section's own contents, without its keyword line: its members by keyword, in the
// order their keywords first appear.
void print_contents(cml_output *out, cml_node *section)
{
    std::vector<std::string> printed;
    for (cml_node *n = section->son; n; n = n->next) {
        if ((n->type != cml_sect && n->type != cml_item) || (n->flags & CML_HIDDEN))
            continue;
        const char *kw = cml_node_keyword(n);
        // print_named_cfg is given the section and the keyword, not the node, so a second call for
        // the same keyword would ask for the same output again. Members with the keywords a, b, a
        // lead to two calls.
        if (!kw || std::find(printed.begin(), printed.end(), kw) != printed.end())
            continue;
        printed.push_back(kw);
        print_named_cfg(out, section, kw);
    }
}

// Logs the place and the failed condition, then ends the process. As it never returns, gen_pf can
// use a node pointer after its null test without a further check.
[[noreturn]] void assertion(const char *func, int line, const char *what)
{
    logmsg(0, "VELK-002-X **PANIC** [%[]s:%d] %[]s(): Assertion failed %[']s", "zmr", line, func, what);
    abort();
}

// Writes one altq line for one device, or one without "on" when dev is null. Bandwidth carries the
// suffix b for bits per second, while qlimit counts packets and tbrsize bytes. Two queues q1 and
// q2 end the line with "queue { q1, q2 }".
void gen_altq(out_file *o, const cfg_section *q, const char *dev)
{
    puts_(o, "altq");
    if (dev)
        put(o, " on %s", dev);
    const char *sched = enum_name(q, q_scheduler);
    put(o, " %s", text(sched));
    if (has(q, q_bandwidth))
        put(o, " bandwidth %" PRIu64 "b", num(q, q_bandwidth_bits));
    if (has(q, q_qlimit))
        put(o, " qlimit %u", static_cast<unsigned>(num(q, q_qlimit_n)));
    if (has(q, q_tbrsize))
        put(o, " tbrsize %" PRIu64, num(q, q_tbrsize_n));
    bool first = true;
    for (const cfg_item *i = items(q, q_queue); i; i = i->next) {
        const cfg_section *named = linked(i, qq_name);
        put(o, "%s %s", first ? " queue {" : ",", named ? text(named->name) : "");
        first = false;
    }
    puts_(o, " }\n");
}

// Writes one curve, such as "realtime(20000)", or with mode 1 "realtime(10000 5 20000)": the
// initial bandwidth, its duration in milliseconds, then the lasting bandwidth. The caller passes
// sep because only it knows whether the curve opens the option list or continues it.
void print_service_curve(out_file *o, const char *sep, const char *name, const cfg_section *sched, const field &curve)
{
    // The curve's values lie below its item: read them through the scheduler section.
    static const field rt_mode("pf-queue.hfsc", "realtime.mode"), rt_init("pf-queue.hfsc", "realtime.init-bw"),
        rt_ms("pf-queue.hfsc", "realtime.milliseconds"), rt_total("pf-queue.hfsc", "realtime.total-bw"),
        ul_mode("pf-queue.hfsc", "upperlimit.mode"), ul_init("pf-queue.hfsc", "upperlimit.init-bw"),
        ul_ms("pf-queue.hfsc", "upperlimit.milliseconds"), ul_total("pf-queue.hfsc", "upperlimit.total-bw"),
        ls_mode("pf-queue.hfsc", "linkshare.mode"), ls_init("pf-queue.hfsc", "linkshare.init-bw"),
        ls_ms("pf-queue.hfsc", "linkshare.milliseconds"), ls_total("pf-queue.hfsc", "linkshare.total-bw");
    const field *mode = &rt_mode, *init = &rt_init, *ms = &rt_ms, *total = &rt_total;
    // The curve is recognised by the address of its field object, not by its content. A caller has
    // to pass o_upperlimit or o_linkshare itself; a copy of either would be taken for realtime.
    if (&curve == &o_upperlimit) {
        mode = &ul_mode, init = &ul_init, ms = &ul_ms, total = &ul_total;
    } else if (&curve == &o_linkshare) {
        mode = &ls_mode, init = &ls_init, ms = &ls_ms, total = &ls_total;
    }
    put(o, "%s%s(", sep, name);
    if (num(sched, *mode) == 1)
        put(o, "%" PRIu64 " %u ", num(sched, *init), static_cast<unsigned>(num(sched, *ms)));
    put(o, "%" PRIu64 ")", num(sched, *total));
}

void print_queue_scheduler(out_file *o, const char *name, const cfg_section *sched)
{
    put(o, " %s", name);
    int written = 0;
    // The first call yields the opening bracket and later calls a blank, so sep must be called
    // once per written option and not for one that is left out. With default and red the result is
    // "hfsc(default red)"; with no option at all, written stays 0 and the name stands without
    // brackets.
    auto sep = [&]() { return written++ ? " " : "("; };
    const struct {
        const field *f;
        const char *word;
    } flags[] = {{&o_default, "default"}, {&o_red, "red"}, {&o_rio, "rio"}, {&o_ecn, "ecn"}, {&o_borrow, "borrow"}};
    for (const auto &fl : flags)
        if (has(sched, *fl.f))
            put(o, "%s%s", sep(), fl.word);
    const struct {
        const field *f;
        const char *word;
    } curves[] = {{&o_realtime, "realtime"}, {&o_upperlimit, "upperlimit"}, {&o_linkshare, "linkshare"}};
    for (const auto &c : curves)
        if (has(sched, *c.f))
            print_service_curve(o, sep(), c.word, sched, *c.f);
    if (written)
        puts_(o, ")");
}

void queue_lines(out_file *o, gen_context *ctx)
{
    for (const cfg_section *q = sections(ctx->sys, f_queue); q; q = q->next) {
        int depth = 0;
        // Counts the ancestors by following the parent links. A missing link ends the walk, and
        // the bound of 64 ends it when the links form a circle. A queue with a parent and a
        // grandparent has depth 2 and is indented by four blanks.
        for (const cfg_section *p = q; has(p, u_parent) && (p = linked(p, u_parent_name)) && depth < 64;)
            ++depth;
        put(o, "%*squeue %s", 2 * depth, "", text(q->name));
        if (has(q, u_bandwidth)) {
            if (num(q, u_bw_mode) == 1)
                put(o, " bandwidth %u%%", static_cast<unsigned>(num(q, u_bw_percent)));
            else
                put(o, " bandwidth %" PRIu64 "b", num(q, u_bw_bits));
        }
        if (has(q, u_priority))
            put(o, " priority %u", static_cast<unsigned>(num(q, u_priority_n)));
        if (has(q, u_qlimit))
            put(o, " qlimit %u", static_cast<unsigned>(num(q, u_qlimit_n)));
        const struct {
            const field *f;
            const char *name;
        } scheds[] = {{&u_cbq, "cbq"}, {&u_priq, "priq"}, {&u_hfsc, "hfsc"}};
        for (const auto &s : scheds) {
            const cfg_section *sec = section(q, *s.f);
            if (present_section(sec))
                print_queue_scheduler(o, s.name, sec);
        }
        bool first = true;
        // Children are found by a pass over all queues that compares each linked parent with q by
        // address. They appear in configuration order, as in "queue root { web, mail }", and a
        // queue without children gets no braces.
        for (const cfg_section *c = sections(ctx->sys, f_queue); c; c = c->next)
            if (has(c, u_parent) && linked(c, u_parent_name) == q) {
                put(o, "%s%s", first ? " { " : ", ", text(c->name));
                first = false;
            }
        if (!first)
            puts_(o, " }");
        puts_(o, "\n");
    }
}

// An altq section whose interface is unset or does not resolve gives a line without a device. For
// lagg0 with the members em0 and em1 the same parameters are written twice, once per member, and
// lagg0 itself gets no line.
void altq_lines(out_file *o, const cfg_section *pfs)
{
    for (const cfg_section *q = sections(pfs, p_altq); q; q = q->next) {
        const cfg_section *iface = has(q, q_on) ? linked(q, q_on_name) : nullptr;
        if (!iface) {
            gen_altq(o, q, nullptr);
            continue;
        }
        const char *dev = chk::iface_dev(iface);
        if (strncmp(dev, "lagg", 4) != 0) {
            gen_altq(o, q, dev);
            continue;
        }
        // An aggregated interface queues on each of its members.
        each(list(iface, i_aggregate), [&](const cfg_list_member &m) { gen_altq(o, q, chk::iface_dev(m.value.sect)); });
    }
}

// Adds to the configured limit what the adaptive firewall may put into its tables, so that its
// entries do not use up the room meant for the others. A limit of 100000, a blacklist of 20
// entries, a honeypot maximum of 500 and two watchdogs of 1000 each make 102520. Without an
// adaptive firewall the configured limit stands alone.
uint64_t table_entries(const cfg_section *pfs, const cfg_section *af)
{
    uint64_t n = num(pfs, p_limits_tables);
    if (!present_section(af))
        return n;
    if (has(af, af_blacklist))
        n += static_cast<uint64_t>(list_size(list(af, af_blacklist_list)));
    if (present_section(section(af, af_honeypot)))
        n += num(af, af_honeypot_max);
    if (present_section(section(af, af_ids)))
        n += num(af, af_ids_max);
    if (present_section(section(af, af_adb)))
        n += num(af, af_adb_max);
    for (const cfg_section *w = sections(af, af_watchdog); w; w = w->next)
        n += num(w, wd_max);
    return n;
}

// Closes a file that cannot be completed as failed and removes it: no half file stays.
void abandon(out_file *o, gen_context *ctx)
{
    // The path is put together before the file is closed, so it does not depend on what closing
    // leaves in o.
    std::string full = std::string(ctx->path, static_cast<size_t>(ctx->path_len)) + o->rel;
    close_system_file(o, ctx, -1);
    // Only a path that gen_below_root accepts is removed. The result of unlink is not looked at,
    // since the callers return -1 in any case.
    if (gen_below_root(ctx, full.c_str()))
        unlink(full.c_str());
}

} // namespace

// Returns 0 without touching either file when there is no packet filter, and -1 when a file cannot
// be opened or closed. The steps must keep their order: count the slots, build the tables, reset
// the cursor, then write the rules as scrub, rdr, nat and filter, the order in which the builders
// ran.
int gen_pf(gen_context *ctx)
{
    const cfg_section *pfs = section(ctx->sys, f_pf);
    if (!present_section(pfs))
        return 0;
    const cfg_section *af = section(ctx->sys, f_af);
    bool has_af = present_section(af);
    // These flags are used twice below, once for declaring tables and once for the rules that
    // refer to them, so both places must test the same flags. has_af comes first in each
    // expression, which keeps the lookups away from a missing section.
    bool ids = has_af && present_section(section(af, af_ids));
    bool honeypot = has_af && present_section(section(af, af_honeypot));
    bool adb = has_af && present_section(section(af, af_adb));
    bool watchdog = has_af && sections(af, af_watchdog);
    bool blacklist = has_af && has(af, af_blacklist);

    out_file cfg, conf;
    if (open_system_file(&cfg, ctx, 1, "etc/PF.cfg", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    put(&cfg, "version \"%s\";\n\n", getcdfversion());
    cml_node *pf_node = find_section_node(ctx, "packet-filter");
    if (!pf_node)
        assertion("gen_pf", __LINE__, "cp");
    // What the daemon needs of the system: the sections before the packet filter that matter for it.
    std::vector<std::string> printed;
    for (cml_node *n = ctx->node->son; n && n != pf_node; n = n->next) {
        const char *kw = cml_node_keyword(n);
        // A keyword is noted only after its section has passed the other tests. When the first
        // section of a keyword is hidden or irrelevant, a later one can therefore still cause it
        // to be printed.
        if ((n->flags & CML_HIDDEN) || !kw || is_relevant_for(n, pf_node) == 0 ||
            std::find(printed.begin(), printed.end(), kw) != printed.end())
            continue;
        printed.push_back(kw);
        print_named_cfg(&cfg.out, ctx->node, kw);
    }
    if (gen_ipv6_disabled)
        puts_(&cfg, "ipv6-mode disable;\n");
    // This block stays open until the closing brace near the end: after the members and the path
    // of pf.conf, gen_pftable writes its daemon tables into it through r.cfg.
    puts_(&cfg, "\npf {\n");
    print_contents(&cfg.out, pf_node);
    // When pf.conf cannot be created, the started PF.cfg is removed too, since it would end inside
    // an open block.
    if (open_system_file(&conf, ctx, 1, "etc/pf.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0) {
        abandon(&cfg, ctx);
        return -1;
    }
    // rel is the path below the output root, so the slash makes it absolute: "etc/pf.conf" becomes
    // "/etc/pf.conf".
    put(&cfg, "  pf-conf \"/%s\";\n", conf.rel);

    puts_(&conf, "# OPTIONS setting\n");
    for (const cfg_item *s = items(pfs, p_set); s; s = s->next)
        put(&conf, "set %s\n", text(str(s, set_line)));
    if (present_section(section(pfs, p_timeouts))) {
        static const field present_f[] = {{"packet-filter", "timeouts.tcp-closing"},
                                          {"packet-filter", "timeouts.tcp-finwait"},
                                          {"packet-filter", "timeouts.tcp-closed"},
                                          {"packet-filter", "timeouts.udp-first"},
                                          {"packet-filter", "timeouts.udp-single"},
                                          {"packet-filter", "timeouts.udp-multiple"}};
        static const field value_f[] = {{"packet-filter", "timeouts.tcp-closing.seconds"},
                                        {"packet-filter", "timeouts.tcp-finwait.seconds"},
                                        {"packet-filter", "timeouts.tcp-closed.seconds"},
                                        {"packet-filter", "timeouts.udp-first.seconds"},
                                        {"packet-filter", "timeouts.udp-single.seconds"},
                                        {"packet-filter", "timeouts.udp-multiple.seconds"}};
        for (size_t i = 0; i < sizeof timeout_items / sizeof *timeout_items; ++i)
            if (has(pfs, present_f[i]))
                put(&conf, "set timeout %s.%s %u\n", timeout_items[i][0], timeout_items[i][1],
                    static_cast<unsigned>(num(pfs, value_f[i])));
    }
    // Unlike the timeouts, the three limits are written without asking whether they are
    // configured.
    put(&conf, "set limit %s %u\n", "frags", static_cast<unsigned>(num(pfs, p_limits_frags)));
    put(&conf, "set limit %s %u\n", "states", static_cast<unsigned>(num(pfs, p_limits_states)));
    put(&conf, "set limit %s %u\n", "table-entries", static_cast<unsigned>(table_entries(pfs, af)));

    puts_(&conf, "\n# TABLE definition\n");
    // Three features share this table, so any one of them is enough to declare it. persist makes
    // the kernel keep a table even while no rule refers to it.
    if (watchdog || ids || honeypot)
        puts_(&conf, "table <auto-blacklist> persist { }\n");
    if (blacklist) {
        puts_(&conf, "table <af-blacklist> persist {");
        if (conf.f)
            printlist(LIST_OUT_STREAM, conf.f, 0, list(af, af_blacklist_list), 0, 0, 0, nullptr, nullptr, nullptr, "",
                      ",", "", "! ", "-", "0/0");
        puts_(&conf, "}\n");
    }
    if (honeypot)
        puts_(&conf, "table <ids-honeypot> persist { }\n");
    if (adb)
        puts_(&conf, "table <adaptive-database-src-block> persist { }\ntable <adaptive-database-dst-block> persist { }\n"
                     "table <adaptive-database-any-block> persist { }\n");

    run r;
    r.ctx = ctx;
    r.conf = &conf;
    r.cfg = &cfg;
    const cfg_section *scrubs = sections(pfs, p_scrub), *rdrs = sections(pfs, p_rdr), *nats = sections(pfs, p_nat),
                      *binats = sections(pfs, p_binat), *filters = sections(pfs, p_filter);
    // One slot per rule peer, in the order of the builder calls below. The binat list is left out
    // because gen_pf_rule_set returns for BINAT before it reads a slot or moves the cursor. A slot
    // leads to at most one new record, so the same number bounds the records.
    size_t slots = count_acl_tables(scrubs) + count_acl_tables(rdrs) + count_acl_tables(nats) +
                   count_acl_tables(filters);
    r.map.assign(slots, -1);
    r.records.reserve(slots);
    build_pftables_acl(r, scrubs, SCRUB);
    build_pftables_acl(r, rdrs, RDR);
    build_pftables_acl(r, nats, NAT);
    build_pftables_acl(r, filters, FILTER);
    // The builders have moved the cursor to the end of the map; the rule writers go over the same
    // slots again from 0.
    r.cursor = 0;
    // Has to run before the loop below, whose calls look up their interfaces in r.ifaces, which is
    // filled here.
    build_antispoof_pftables(r);
    unsigned ordinal = 0;
    // The ordinal counts all filter ACLs, not just the antispoof ones, because it is part of the
    // table name and the FILTER loop near the end counts the same way. In the list web, spoof, ssh
    // the second ACL gets if-ACL-2-ADDR-ad in both places.
    for (const cfg_section *a = filters; a; a = a->next)
        if (++ordinal, has(a, f_antispoof))
            gen_antispoof_acl(r, a, ordinal, 1);

    // pfctl by default insists on the order options, normalisation, queueing, translation,
    // filtering, so these parts of the file cannot change places.
    puts_(&conf, "\n# Traffic Normalization\n");
    ordinal = 0;
    for (const cfg_section *a = scrubs; a; a = a->next)
        gen_pf_rule_set(r, a, ++ordinal, SCRUB);
    if (!scrubs)
        puts_(&conf, "scrub in all\n");

    puts_(&conf, "\n# ALTQ definition\n");
    altq_lines(&conf, pfs);
    queue_lines(&conf, ctx);

    puts_(&conf, "\n# Network Address Translation\n");
    // pf takes the first translation rule that matches, so these exemptions must stand before the
    // configured rdr rules.
    if (adb)
        puts_(&conf, "\n# ADAPTIVE-DATABASE NAT rules\nno rdr from <adaptive-database-any-block> to any\n"
                     "no rdr from any to <adaptive-database-any-block>\nno rdr from <adaptive-database-src-block> to any\n"
                     "no rdr from any to <adaptive-database-dst-block>\n\n");
    ordinal = 0;
    for (const cfg_section *a = rdrs; a; a = a->next)
        gen_pf_rule_set(r, a, ++ordinal, RDR);
    ordinal = 0;
    for (const cfg_section *a = nats; a; a = a->next)
        gen_pf_rule_set(r, a, ++ordinal, NAT);
    ordinal = 0;
    for (const cfg_section *a = binats; a; a = a->next)
        gen_pf_rule_set(r, a, ++ordinal, BINAT);

    puts_(&conf, "\n# Packet Filtering\n");
    const char *blocked = blocked_transp_ports();
    // The rule has no quick, and in pf the last matching rule decides unless a quick one matches
    // first, so a later ACL can still pass such a port. An empty port list is skipped because it
    // would leave empty braces.
    if (sections(ctx->sys, f_proxy_ng) && blocked && *blocked)
        put(&conf, "\n# NG-TRANSP-PORT blocked directly\nblock in proto {tcp, udp} from any to any port { %s }\n",
            blocked);
    // These blocks are quick and stand before the configured ACLs, so a packet of a listed address
    // is dropped before an ACL is looked at.
    if (watchdog || ids || honeypot)
        puts_(&conf, "\n# AUTO-BLOCKING\n"
                     "block drop log quick from <auto-blacklist> to any label \"+af-src-auto-blacklist\"\n"
                     "block drop log quick from any to <auto-blacklist> label \"+af-dst-auto-blacklist\"\n");
    if (blacklist)
        puts_(&conf, "\n# BLACKLIST\n"
                     "block drop log quick from <af-blacklist> to any label \"+af-src-cfg-blacklist\"\n"
                     "block drop log quick from any to <af-blacklist> label \"+af-dst-cfg-blacklist\"\n");
    // Without state pf checks each packet, so a single log rule would log them all. The first rule
    // logs TCP packets with SYN set, the second passes the rest of TCP without a log, and the
    // third logs what is not TCP. With the first two swapped, TCP openings would go unlogged.
    if (honeypot)
        puts_(&conf, "\n# HONEYPOT\n"
                     "pass log quick proto tcp from any to <ids-honeypot> flags S/S no state label \"+af-src-honeypot\"\n"
                     "pass quick proto tcp from any to <ids-honeypot> no state\n"
                     "pass log quick from any to <ids-honeypot> no state label \"+af-src-honeypot\"\n");
    // The blocks are quick but the two pass rules are not, so these hold only when no later rule
    // matches.
    if (adb)
        puts_(&conf,
              "\n# ADAPTIVE-DATABASE block and pass rules\n"
              "block drop log quick from <adaptive-database-any-block> to any label \"+af-src-adaptive-database\"\n"
              "block drop log quick from any to <adaptive-database-any-block> label \"+af-dst-adaptive-database\"\n"
              "block drop in log quick from <adaptive-database-src-block> to any label \"+af-src-adaptive-database\"\n"
              "block drop log quick from any to <adaptive-database-dst-block> label \"+af-dst-adaptive-database\"\n"
              "pass out log from any to <adaptive-database-src-block> tagged \"\" label \"-af\"\n"
              "pass in log from <adaptive-database-dst-block> to any tagged \"\" label \"-af\"\n");
    ordinal = 0;
    for (const cfg_section *a = filters; a; a = a->next)
        gen_pf_rule_set(r, a, ++ordinal, FILTER);

    puts_(&conf, "\n# Miscellaneous\n");
    for (const cfg_item *l = items(pfs, p_load_anchor); l; l = l->next)
        put(&conf, "load anchor \"%s\" from \"%s\"\n", text(str(l, la_path)), text(str(l, la_from)));
    puts_(&conf, "\n# End of file\n");
    // pf.conf is finished first; if that fails, PF.cfg, which names it, is removed as well.
    if (close_system_file(&conf, ctx, 0) != 0) {
        abandon(&cfg, ctx);
        return -1;
    }

    if (ids)
        puts_(&cfg, "  ignore-iface { ng0 };\n");
    puts_(&cfg, "}\n");
    if (has_af) {
        cml_node *af_node = find_section_node(ctx, "adaptive-firewall");
        // has_af comes from the section data and the node from the tree, so a section found in one
        // but not in the other is an internal error.
        if (!af_node)
            assertion("gen_adaptive_firewall", __LINE__, "cp_af");
        puts_(&cfg, "\nadaptive-firewall {\n");
        print_contents(&cfg.out, af_node);
        puts_(&cfg, "}\n");
    }
    return close_system_file(&cfg, ctx, 0) != 0 ? -1 : 0;
}
