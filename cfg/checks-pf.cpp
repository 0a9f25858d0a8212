// Checks of the packet filter, its queues and rule sets, the host sets and orders of the
// ACLs, and the SSL parameters.
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "cfg/checks-util.h"
#include "runtime/log.h"
#include "runtime/porting.h"

namespace {

using namespace chk;

// Only a full_list is searched for patterns; a list of another type gives false.
bool pattern_in(const cfg_list *l) { return listtype(l) == full_list && listhaspattern(l) != 0; }
bool bad_members(const cfg_list *l) { return listtype(l) == full_list && (listhaspattern(l) || listcheckmasks(l)); }

// Logs a warning and returns 0 even when a pattern is found, so the configuration is still
// accepted.
int regexp_in(void *b, const cfg_field &f, const char *item)
{
    if (pattern_in(list(b, f)))
        logmsg(0, "VELK-510-W %[]F Regexps not allowed in %s item", print_parser_pos, here(), item);
    return 0;
}

int regexp_in_acl_from(void *b)
{
    static const cfg_field f("addr");
    return regexp_in(b, f, "FROM");
}

int regexp_in_acl_to(void *b)
{
    static const cfg_field f("destinations");
    return regexp_in(b, f, "TO");
}

// Unlike the regexp checks above, this one returns the finding as its result: a pattern or a mask
// rejected by listcheckmasks() gives 1.
int pf_list_bad_members(void *b)
{
    static const cfg_field f("addr");
    return bad_members(list(b, f));
}

int bind_list_bad_members(void *b)
{
    static const cfg_field f("clients");
    return bad_members(list(b, f));
}

int ident_method_count(void *b)
{
    static const cfg_field f("order");
    const cfg_list *l = list(b, f);
    // Up to three methods pass, a fourth gives 1; a missing list gives 0.
    return l && getlistsize(l) > 3;
}

// At least one transport protocol among the rule set's protocols, and none of them any.
bool transport_ok(void *acl)
{
    static const cfg_field protocol("protocol"), proto("proto");
    bool transport = false;
    for (cfg_item *p = items(acl, protocol); p; p = p->next) {
        // "any" decides at once, even after a transport protocol: tcp followed by any gives false.
        // With no protocol items the loop does not run and the result is false as well.
        if (is(p, proto, "any"))
            return false;
        transport = transport || is(p, proto, "tcp") || is(p, proto, "udp") || is(p, proto, "tcp-udp");
    }
    return transport;
}

int ori_port_w_o_protocol(void *b)
{
    static const cfg_field from("from"), to("to"), port("port");
    bool ports = false;
    // The search ends at the first entry whose port set is not "any". The flag is tested before
    // each entry, so a hit in "from" is not overwritten while "to" is visited.
    for (const cfg_field *f : {&from, &to})
        for (cfg_item *e = items(b, *f); e && !ports; e = e->next)
            ports = listtype(list(e, port)) != any_list;
    return ports && !transport_ok(b);
}

int nat_port_w_o_protocol(void *b)
{
    static const cfg_field port("map-to.port");
    // Port 0 stands for no port to map, and then the protocols do not matter.
    return num(b, port) != 0 && !transport_ok(b);
}

int rdr_port_w_o_protocol(void *b)
{
    static const cfg_field port("rdr-to.port");
    return num(b, port) != 0 && !transport_ok(b);
}

int pf_acl_ifaces(void *b)
{
    static const cfg_field iface("iface"), mode("mode");
    int n = 0;
    bool any = false;
    for (cfg_item *i = items(b, iface); i; i = i->next, ++n)
        any = any || is(i, mode, "any");
    // A single "any" is fine; the warning needs a second entry beside it. It is a warning only, so
    // the result stays 0.
    if (n > 1 && any)
        logmsg(0, "CZMR-550-W %[]F Cannot use IFACE ANY with other IFACEs", print_parser_pos, here());
    return 0;
}

int pf_fastroute_interface(void *b)
{
    static const cfg_field fastroute("fastroute"), iface("iface"), mode("mode"), name_f("name");
    if (!has(b, fastroute))
        return 0;
    // Starts false for an empty interface list, so that case is warned about too. Otherwise it
    // stays true only while each entry is in name mode and carries a name; one other entry ends
    // the loop and leads to the warning.
    bool named = items(b, iface) != nullptr;
    for (cfg_item *i = items(b, iface); i && named; i = i->next) {
        const cfg_name_value *n = name(i, name_f);
        named = is(i, mode, "name") && n && n->name;
    }
    if (!named)
        logmsg(0, "CASE-804-W %[]F FASTROUTE that includes the loopback interface may hang the system",
               print_parser_pos, here());
    return 0;
}

// The argument is unused and is there to fit the function type of the check table.
int proxy_ng_listen_socket_id_check(void *) { return check_listen_socket_ids(); }

int ssl_params_fake_cert_check(void *b)
{
    static const cfg_field params("ssl-params"), fake("fake-cert"), action("fake-cert.action"),
        faking("fake-cert.faking"), fail_ca("fail-ca");
    int bad = 0;
    for (cfg_section *p = sections(b, params); p; p = p->next) {
        if (!has(p, fake) || !is(p, action, "pass"))
            continue;
        cfg_section *cert = target(name(p, faking));
        // A fake-cert whose faking name leads to no section is passed over here. A finding does
        // not end the loop, so each ssl-params section concerned gets its own message.
        if (cert && !has(cert, fail_ca)) {
            logmsg(0, "HTTX-540-E %[]F FAIL-CA must be defined if FAKE-CERT with PASS is used (in SSL-PARAMS %[']s section)",
                   print_parser_pos, &cert->pos, p->name);
            bad = 1;
        }
    }
    return bad;
}

int distrusted(void *b)
{
    static const cfg_field auth("auth-cert"), type("type"), type_in("auth-cert.type"), dist("distrusted-certs");
    bool wanted = false;
    const cfg_handle &h = auth.on(b);
    // auth-cert may be a repeatable item or a single one, and the handle tells which. For the
    // repeatable form the type is read from each entry, for the single form through the dotted
    // path on the section itself.
    if (h.place == CFG_ITEMS) {
        for (cfg_item *a = items(b, auth); a && !wanted; a = a->next)
            wanted = is(a, type, "velkor-dist");
    } else {
        wanted = has(b, auth) && is(b, type_in, "velkor-dist");
    }
    if (wanted && !has(b, dist))
        logmsg(0, "OSSL-516-W %[]F DISTRUSTED-CERTS should be specified when AUTH-CERT is VELKOR-DIST", print_parser_pos,
               &static_cast<cfg_section *>(b)->pos);
    return 0;
}

int obsoleted_ssl_versions(void *b)
{
    static const cfg_field ver("ver");
    const cfg_list *l = list(b, ver);
    long ssl3 = enum_number(ver.on(b), "SSLv3");
    // The sign is tested before the cast, because -1 would turn into 4294967295 and be searched
    // for as a number. The position is read through a cfg_item, so this check has to be attached
    // to an item, not to a section.
    if (l && ssl3 >= 0 && intinlist(l, static_cast<uint32_t>(ssl3)) == 0)
        logmsg(0, "OSSL-511-W %[]F Using of SSL protocols was deprecated by RFC 7568", print_parser_pos,
               &static_cast<cfg_item *>(b)->pos);
    return 0;
}

// The queue tree of the packet filter's ALTQ sections.
struct queue_tree {
    std::vector<cfg_section *> queues;
    std::vector<cfg_section *> path;  // the queues being descended through
    int defaults = 0;
};

const cfg_field q_parent("parent"), q_parent_name("parent.name"), q_bandwidth("bandwidth"), q_mode("bandwidth.mode"),
    q_bits("bandwidth.bits"), q_percent("bandwidth.percent"), q_priority("priority"), q_prty("priority.prty"),
    q_cbq("cbq"), q_priq("priq"), q_hfsc("hfsc"), q_cbq_default("cbq.default"), q_priq_default("priq.default"),
    q_hfsc_default("hfsc.default"), a_on("on.name"), a_scheduler("scheduler.name"), a_bandwidth("bandwidth"),
    a_bits("bandwidth.bits"), a_queue("queue"), a_queue_name("name");

cfg_section *parent_of(cfg_section *q) { return has(q, q_parent) ? target(name(q, q_parent_name)) : nullptr; }

// Checks one queue and then its children, depth first. limit is what the parent can give: bits,
// 100 when shares are counted in percent, or 0 when bandwidth is not accounted. The queue adds its
// own share to *sum, which belongs to the caller and is compared there after the siblings are
// done. Returns true if something was reported below or at this queue.
bool check_altq_tree(queue_tree &t, cfg_section *altq, cfg_section *q, uint64_t limit, uint64_t *sum)
{
    logmsg(0, "CZMR-964-T %s(): Checking queue %s, bandwidth: limit=%qu, sum=%qu", "check_altq_tree", q->name, limit,
           *sum);
    bool bad = false;
    auto wrong = [&](const char *form, const cfg_position *at, auto... args) {
        logmsg(0, form, print_parser_pos, at, args...);
        bad = true;
    };
    bool priq = is(altq, a_scheduler, "priq"), cbq = is(altq, a_scheduler, "cbq");
    uint64_t max_prty = 7;
    if (priq) {
        if (has(q, q_cbq) || has(q, q_hfsc))
            wrong("CZMR-564-E %[]F Queue must respect scheduler type of ALTQ %s", &q->pos, altq->name);
        if (has(q, q_bandwidth))
            wrong("CZMR-566-E %[]F No %s allowed for PRIQ scheduler", &q->pos, "bandwidth");
        // PRIQ takes priorities 0 to 15 instead of 0 to 7. Setting the limit to 0 turns off the
        // bandwidth sums for the queue.
        max_prty = 15;
        limit = 0;
    } else if (cbq) {
        if (has(q, q_priq) || has(q, q_hfsc))
            wrong("CZMR-564-E %[]F Queue must respect scheduler type of ALTQ %s", &q->pos, altq->name);
    } else if (has(q, q_priq) || has(q, q_cbq)) {
        wrong("CZMR-564-E %[]F Queue must respect scheduler type of ALTQ %s", &q->pos, altq->name);
    }
    if (has(q, q_priority) && num(q, q_prty) > max_prty)
        wrong("CZMR-567-E %[]F Maximum priority %d allowed for this scheduler", &q->pos, static_cast<int>(max_prty));
    // A queue without a bandwidth of its own counts with the full limit of its parent.
    uint64_t own = limit;
    bool account = true;
    if (has(q, q_bandwidth)) {
        if (is(q, q_mode, "ratio")) {
            // With a limit of 10000000 bits, 40 percent gives 4000000; with a limit of 100 it
            // gives 40, the percentage itself.
            own = limit * num(q, q_percent) / 100;
        } else if (limit == 100) {
            // An absolute figure cannot be compared with percentages. The zeroed limit keeps this
            // queue's own sum check from running, and the cleared *sum drops what the siblings had
            // added so far.
            logmsg(0, "CZMR-965-D %s(): Bandwidth mixture, check stopped for %s", "check_altq_tree", q->name);
            *sum = 0;
            own = limit = 0;
            account = false;
        } else {
            own = num(q, q_bits);
        }
    }
    if (account && limit != 0) {
        *sum += own;
        // The share is added before the reset. In percent mode the children measure themselves
        // against this queue, so they start again from 100: children of 60 and 50 percent add up
        // to 110 and are reported, whatever share the queue itself has.
        if (limit == 100)
            own = 100;
    }
    if (has(q, q_cbq_default) || has(q, q_priq_default) || has(q, q_hfsc_default)) {
        // The old count is tested, so the first default queue passes and each further one is
        // reported. That there is at least one is checked by pf_queue_hierarchy() after the walk.
        if (t.defaults++)
            wrong("CZMR-563-E %[]F Exactly one default queue must be defined for ALTQ %s", &q->pos, altq->name);
    }
    uint64_t children = 0;
    // Pushed before the children are visited, so that a queue naming itself as parent is
    // recognised as well; the matching pop must follow the loop, or siblings would look like
    // ancestors.
    t.path.push_back(q);
    for (cfg_section *c : t.queues) {
        if (parent_of(c) != q)
            continue;
        if (priq) {
            // PRIQ queues are flat, so a child is reported at its own position and its subtree is
            // not walked.
            wrong("CZMR-566-E %[]F No %s allowed for PRIQ scheduler", &c->pos, "hierarchy");
            continue;
        }
        // A parent loop was reported when the queues were walked upwards: stop here.
        bool on_path = false;
        for (cfg_section *p : t.path)
            on_path = on_path || p == c;
        if (on_path) {
            bad = true;
            continue;
        }
        if (check_altq_tree(t, altq, c, own, &children))
            bad = true;
    }
    t.path.pop_back();
    // Tests limit, not own, because limit is 0 where the accounting was turned off.
    if (limit != 0 && children > own)
        wrong("CZMR-565-E %[]F Bandwidth limit (%qu) exceeded (%qu)", &q->pos, own, children);
    return bad;
}

// First gathers the queues, then checks that roots are listed and parent chains end, and last
// walks the tree of each ALTQ. Findings are collected instead of ending the check, so later steps
// must cope with broken chains; check_altq_tree() does this through its path.
int pf_queue_hierarchy(void *b)
{
    static const cfg_field pf("packet-filter"), queues_f("pf-queue"), altqs_f("packet-filter.altq");
    if (!has(b, pf))
        return 0;
    queue_tree t;
    bool bad = false;
    for (cfg_section *q = sections(b, queues_f); q; q = q->next)
        t.queues.push_back(q);
    // Roots must hang below an ALTQ.
    for (cfg_section *q : t.queues) {
        if (has(q, q_parent))
            continue;
        bool listed = false;
        for (cfg_section *a = sections(b, altqs_f); a && !listed; a = a->next)
            for (cfg_item *i = items(a, a_queue); i && !listed; i = i->next)
                listed = target(name(i, a_queue_name)) == q;
        if (!listed) {
            logmsg(0, "CZMR-562-E %[]F ALTQ queue has no parent", print_parser_pos, &q->pos);
            bad = true;
        }
    }
    // Parent chains must end.
    for (cfg_section *q : t.queues) {
        std::set<cfg_section *> seen;
        // With A below B and B below A, the walk from A visits B, then A, then B again; the failed
        // insert reports B and ends a walk that would otherwise go on forever. A queue that merely
        // leads into the loop is reported too.
        for (cfg_section *up = parent_of(q); up; up = parent_of(up)) {
            if (!seen.insert(up).second) {
                logmsg(0, "CZMR-568-E %[]F Queue parent chain loops back to %[']s", print_parser_pos, &q->pos,
                       up->name);
                bad = true;
                break;
            }
        }
    }
    const char *owners[16] = {};
    for (cfg_section *a = sections(b, altqs_f); a; a = a->next) {
        cfg_section *iface = target(name(a, a_on));
        // Looks at earlier sections only, so a pair is reported once, at the later section. An
        // ALTQ whose interface does not resolve is not compared.
        for (cfg_section *e = sections(b, altqs_f); e != a && iface; e = e->next)
            if (target(name(e, a_on)) == iface) {
                logmsg(0, "CZMR-560-E %[]F ALTQ for interface %s already exists (%s)", print_parser_pos, &a->pos,
                       iface->name, e->name);
                bad = true;
                break;
            }
        // Without a bandwidth of its own the ALTQ is counted in percent, with 100 as the whole.
        uint64_t limit = has(a, a_bandwidth) ? num(a, a_bits) : 100, sum = 0;
        t.defaults = 0;
        for (cfg_item *i = items(a, a_queue); i; i = i->next) {
            const cfg_name_value *n = name(i, a_queue_name);
            cfg_section *q = target(n);
            for (cfg_item *e = items(a, a_queue); e != i && q; e = e->next)
                if (target(name(e, a_queue_name)) == q) {
                    logmsg(0, "CZMR-561-E %[]F Queue %s already exists in ALTQ %s", print_parser_pos, &i->pos,
                           q->name, a->name);
                    bad = true;
                    break;
                }
            if (!q)
                continue;
            if (check_altq_tree(t, a, q, limit, &sum))
                bad = true;
            uint64_t prty = num(q, q_prty);
            // The upper bound keeps the index within the sixteen slots of owners.
            if (is(a, a_scheduler, "priq") && prty <= 15) {
                if (owners[prty])
                    logmsg(0, "CZMR-569-E %[]F Queue %s already has priority %d", print_parser_pos, &i->pos,
                           owners[prty], static_cast<int>(prty));
                owners[prty] = q->name;
            }
        }
        // In percent mode, top queues of 60 and 50 percent give 110 against 100 and are reported.
        // Under PRIQ nothing is added to sum, so this stays quiet.
        if (limit != 0 && sum > limit) {
            logmsg(0, "CZMR-565-E %[]F Bandwidth limit (%qu) exceeded (%qu)", print_parser_pos, &a->pos, limit, sum);
            bad = true;
        }
        // Together with the count in check_altq_tree(), which reports a second default, this
        // enforces exactly one.
        if (t.defaults == 0) {
            logmsg(0, "CZMR-563-E %[]F Exactly one default queue must be defined for ALTQ %s", print_parser_pos,
                   &a->pos, a->name);
            bad = true;
        }
    }
    return bad;
}

} // namespace

// The pair of null pointers ends the table, so new checks go above it.
extern const cdf_check_def cdf_pf_checks[] = {
    {"cdf_regexp_in_acl_from", regexp_in_acl_from},
    {"cdf_regexp_in_acl_to", regexp_in_acl_to},
    {"cdf_pf_list_bad_members", pf_list_bad_members},
    {"cdf_bind_list_bad_members", bind_list_bad_members},
    {"cdf_ident_method_count", ident_method_count},
    {"cdf_ori_port_w_o_protocol", ori_port_w_o_protocol},
    {"cdf_nat_port_w_o_protocol", nat_port_w_o_protocol},
    {"cdf_rdr_port_w_o_protocol", rdr_port_w_o_protocol},
    {"cdf_pf_acl_ifaces", pf_acl_ifaces},
    {"cdf_pf_fastroute_interface", pf_fastroute_interface},
    {"cdf_proxy_ng_listen_socket_id_check", proxy_ng_listen_socket_id_check},
    {"cdf_ssl_params_fake_cert_check", ssl_params_fake_cert_check},
    {"cdf_distrusted", distrusted},
    {"cdf_obsoleted_ssl_versions", obsoleted_ssl_versions},
    {"cdf_pf_queue_hierarchy", pf_queue_hierarchy},
    {nullptr, nullptr},
};
