// etc/component.lst, the statistics reporter's script and its settings.
#include <cstring>
#include <string>
#include <vector>

#include "cfg/interp.h"
#include "gen/frame.h"
#include "runtime/proc.h"

using namespace gen;

namespace {

// Writes three files in a single walk over the configuration: the component list, the reporter's
// script and the reporter's settings. gen_component_list opens them in a writer and sends
// components through of() or line() for a list row and through stats() for reporting, which calls
// gen_stats_period once for each period. Rows appear in the order of the calls. The settings file
// holds an open Perl list during the walk, so stats() calls must come after the list is opened and
// before it is closed.
const char *const any_owner = "http-proxy|ntp|zidur|vuzuv|svcatd|dhcp-server|dhcp6-server|nameserver|ssh-server|"
                              "local-mailer|smtp-forwarder.agent|antivirus.kav-agent|antivirus.clamav-agent|doderoz|"
                              "adaptive-firewall.ids-agent|ipsec-global|ipsec|interface|openvpn|bird4|bird6|"
                              "packet-filter|alertd|snmpd|rtadvd|http-cache";
const field f_phase(any_owner, "phase.number"), f_has_phase(any_owner, "phase"), f_tag(any_owner, "tag"),
    f_tag_value("interface.tag", "value"), f_log_file("http-proxy|svcatd|doderoz|packet-filter", "log-debug.file"),
    f_log_rotate("http-proxy|svcatd|doderoz|packet-filter", "log-debug.rotate"),
    f_log_zip("http-proxy|svcatd|doderoz|packet-filter", "log-debug.rotate.zip"),
    f_mon("http-proxy|svcatd|doderoz", "monitoring"), f_mon_off("http-proxy|svcatd|doderoz", "monitoring.disabled"),
    f_mon_dir("http-proxy|svcatd|doderoz", "monitoring.comm-dir.path"),
    f_daily("http-proxy|openvpn|packet-filter|adaptive-firewall|", "stats-daily"),
    f_weekly("http-proxy|openvpn|packet-filter|adaptive-firewall|", "stats-weekly"),
    f_monthly("http-proxy|openvpn|packet-filter|adaptive-firewall|", "stats-monthly");

// Bundles the output files so that one call can reach them. It neither opens nor closes them:
// gen_component_list does both, and drops the ones already open when a later open fails.
struct writer {
    gen_context *ctx;
    out_file list, script, settings;

    // Writes one tab-separated row: phase, group, program, name, log format, tags, monitoring
    // directory. owner may be null, which leaves the tags, log settings and monitoring empty; a
    // null log_format becomes "-".
    void line(int phase, const char *group, const char *program, const char *name, const char *log_format,
              const cfg_section *owner, bool with_log, bool with_monitoring)
    {
        std::string fmt = log_format ? log_format : "-";
        // The owner's log settings replace the format passed in, which is why such callers pass
        // null. No log file gives "-", a file without rotation "RLF0", and a file with rotation
        // and zip 2 "RLFJ".
        if (with_log && owner) {
            if (!has(owner, f_log_file))
                fmt = "-";
            else if (!has(owner, f_log_rotate))
                fmt = "RLF0";
            else
                switch (num(owner, f_log_zip)) {
                case 0:
                    fmt = "RLF";
                    break;
                case 1:
                    fmt = "RLFZ";
                    break;
                case 2:
                    fmt = "RLFJ";
                    break;
                default:
                    fmt = "-";
                }
        }
        // The row's tag column starts with a colon and each tag adds one after itself: no tags
        // give ":", tags a and b give ":a:b:". Each tag thus has a colon on both sides.
        put(&list, "%d\t%s\t%s%s\t%s%s\t%s\t:", phase, group, "", program, "", name, fmt.c_str());
        for (const cfg_item *t = owner ? items(owner, f_tag) : nullptr; t; t = t->next)
            put(&list, "%s:", str(t, f_tag_value) ? str(t, f_tag_value) : "");
        const char *mon = "-";
        // The directory is given only when monitoring is configured and not disabled; a missing
        // path also falls back to "-".
        if (with_monitoring && owner && has(owner, f_mon) && !has(owner, f_mon_off))
            mon = str(owner, f_mon_dir) ? str(owner, f_mon_dir) : "-";
        put(&list, "\t%s\n", mon);
    }
    // A component whose phase and tags come from its own section.
    void of(const cfg_section *s, const char *group, const char *program, const char *name, const char *fmt = "-",
            bool with_log = false, bool with_monitoring = false)
    {
        line(static_cast<int>(num(s, f_phase)), group, program, name, fmt, s, with_log, with_monitoring);
    }
    // The three periods have separate sections under owner. An absent one needs no check here,
    // because gen_stats_period returns at once for it.
    void stats(const char *component, const char *type, const char *name, const cfg_section *owner)
    {
        gen_stats_period(component, type, name, &script, &settings, "daily", section(owner, f_daily));
        gen_stats_period(component, type, name, &script, &settings, "weekly", section(owner, f_weekly));
        gen_stats_period(component, type, name, &script, &settings, "monthly", section(owner, f_monthly));
    }
};

// Returns the kind itself when the reporter has a type for it, otherwise null. Null is a valid
// answer: for an ftp-proxy, gen_stats_period then omits --type and writes no activity report.
const char *stats_type(const char *kind)
{
    for (const char *k : {"http-proxy", "icap-server", "smtp-proxy", "dns-proxy", "sip-proxy", "openvpn"})
        if (!strcmp(kind, k))
            return k;
    return nullptr;
}

// A non-null section is not enough, since section() can return one whose present flag is clear;
// such a section is reported here as null.
const cfg_section *present_section(const cfg_section *s, const cfg_field &f)
{
    const cfg_section *x = section(s, f);
    return x && x->present ? x : nullptr;
}

} // namespace

// Appends one period line to the script and the name to the settings list, or nothing when the
// period's section is absent. For example: period daily web --name=web --type=http-proxy --limit
// client=10. component and type may be null, and their options are then omitted.
void gen_stats_period(const char *component, const char *type, const char *stats_name, out_file *script,
                      out_file *settings, const char *period, const cfg_section *stats)
{
    static const char *const owners = "stats-daily|http-proxy.stats-daily|openvpn.stats-daily|packet-filter.stats-daily|"
                                      "adaptive-firewall.stats-daily";
    struct limit {
        const char *name;
        field f;
    };
    // Maps the name used in --limit to the setting that holds its value. The order here does not
    // affect the output, which follows the name lists further down.
    static const limit limits[] = {
        {"client", {owners, "top-clients.top"}},       {"user", {owners, "top-users.top"}},
        {"group", {owners, "top-groups.top"}},         {"server", {owners, "top-servers.top"}},
        {"category", {owners, "top-categories.top"}},  {"sender", {owners, "top-senders.top"}},
        {"recipient", {owners, "top-recipients.top"}}, {"qname", {owners, "top-qnames.top"}},
        {"qtype", {owners, "top-qtypes.top"}},         {"caller", {owners, "top-callers.top"}},
        {"receiver", {owners, "top-receivers.top"}},   {"sid", {owners, "top-sids.top"}},
        {"server-port", {owners, "top-server-ports.top"}}, {"src_ip", {owners, "top-src-ips.top"}},
        {"dest_ip", {owners, "top-dst-ips.top"}},      {"alert_signature", {owners, "top-rules.top"}},
    };
    static const field spam(owners, "spam-threshold"), spam_v(owners, "spam-threshold.value"),
        activity(owners, "activity-report"), server_max(owners, "activity-report.server-max.val");
    if (!stats || !stats->present)
        return;
    // Runs for each active period, so a component with daily and weekly statistics puts its name
    // in the list twice.
    put(settings, "%s ", stats_name);
    put(script, "period %s %s", period, stats_name);
    if (component)
        put(script, " --name=%s", component);
    if (type)
        put(script, " --type=%s", type);
    auto write = [&](const char *name) {
        for (const limit &l : limits) {
            if (strcmp(l.name, name))
                continue;
            // The handle depends on the kind of section; a null target means there is nothing to
            // read and has to be tested before parent is followed. The return leaves only this
            // lambda, so the remaining limits are still written.
            const cfg_handle &h = l.f.on(stats);
            // A limit the section's kind leaves out is not counted.
            if (!h.target || (h.target->parent && cfg_interp_excluded(h.target->parent)))
                return;
            // Zero means no limit is set, and the option is left out.
            unsigned v = static_cast<unsigned>(cfg_uint(h, stats));
            if (v)
                put(script, " --limit %s=%u", name, v);
        }
    };
    // The intrusion-detection types count by source, destination and alert in place of client,
    // server, sid and server port. The second list of names is tried for both groups.
    bool ids = type && (!strcmp(type, "ids-agent") || !strcmp(type, "ids-block"));
    for (const char *n : ids ? std::vector<const char *>{"src_ip", "dest_ip", "alert_signature"}
                             : std::vector<const char *>{"client", "server", "sid", "server-port"})
        write(n);
    for (const char *n : {"user", "group", "category", "sender", "recipient", "qname", "qtype", "caller", "receiver"})
        write(n);
    const cfg_handle &sh = spam.on(stats);
    if (sh.target && !cfg_interp_excluded(sh.target) && has(stats, spam))
        put(script, " --spam-threshold %d", static_cast<int>(num(stats, spam_v)));
    puts_(script, "\n");
    // The period line is complete at this point. Leaving here also keeps a null type away from the
    // strcmp calls below.
    if (!type)
        return;
    const cfg_handle &ah = activity.on(stats);
    bool report = ah.target && !cfg_interp_excluded(ah.target) && has(stats, activity);
    // Written for the daily period only, since the date range in the line is fixed to one day. The
    // line needs a component name, and gen_component_list passes the section name together with
    // this type.
    if (report && !strcmp(period, "daily") && !strcmp(type, "http-proxy")) {
        put(script,
            "user_http_activity %s_ACTIVITY \"User activity in HTTP proxy %s\" \"$ISO_DATE-1d\" \"$ISO_DATE\" --name=%s",
            stats_name, component, component);
        unsigned m = static_cast<unsigned>(num(stats, server_max));
        if (m)
            put(script, " --server-max=%hu", static_cast<unsigned short>(m));
        puts_(script, "\n");
    }
    // Unlike the HTTP report, this one is written for each active period and takes the period as
    // its first argument.
    if (report && !strcmp(type, "openvpn"))
        put(script, "user_vpn_activity %s %s_ACTIVITY \"User activity in VPN network %s\" --name=%s\n", period,
            stats_name, component, component);
}

// Returns the result of the last close, or -1 when a file cannot be opened. failed is the caller's
// status so far and goes into the first close at the end.
int gen_component_list(gen_context *ctx, int failed)
{
    static const char *const kinds[] = {"atrmon",       "dns-proxy",   "ftp-proxy",  "gk-proxy",    "h323-proxy",
                                        "http-proxy",   "imap4-proxy", "pop3-proxy", "sip-proxy",   "smtp-proxy",
                                        "sqlnet-proxy", "tcp-proxy",   "udp-proxy",  "icap-server", "proxy-ng"};
    // Filled on the first call and kept. Its indexes match those of kinds, and the proxy loop
    // relies on that when it pairs kind_fields[k] with kinds[k].
    static std::vector<field> kind_fields;
    if (kind_fields.empty())
        for (const char *k : kinds)
            kind_fields.emplace_back("", k);
    static const field keep_days("", "stats.keep-days.val"), stats_off("", "stats.disable"), ntp("", "ntp"),
        zidur("", "zidur"), vuzuv("", "vuzuv"), ica("", "ica-auto"), svcatd("", "svcatd"), dhcp("", "dhcp-server"),
        dhcp6("", "dhcp6-server"), ns("", "nameserver"), ssh("", "ssh-server"), mailer("", "local-mailer"),
        fwd("", "smtp-forwarder"), fwd_agent("smtp-forwarder", "agent"), av("", "antivirus"),
        kav("antivirus", "kav-agent"), clam("antivirus", "clamav-agent"), doderoz("", "doderoz"),
        af("", "adaptive-firewall"), ids("", "adaptive-firewall.ids-agent"), honey("", "adaptive-firewall.honeypot"),
        ipsec("", "ipsec"), ipsec_global("", "ipsec-global"), iface("", "interface"), dev("interface", "dev.name"),
        rtadv("interface", "ipv6-rtadv"), ovpn("", "openvpn"), bird4("", "bird4"), bird6("", "bird6"),
        pf("", "packet-filter"), alertd("", "alertd"), snmpd("", "snmpd"), rtadvd("", "rtadvd"),
        cache("", "http-cache");

    writer w{ctx, {}, {}, {}};
    if (open_plain(&w.list, ctx, 1, "etc/component.lst") != 0)
        return -1;
    if (open_plain(&w.script, ctx, 1, "etc/reporter_stats.cfg") != 0) {
        drop_system_file(&w.list);
        return -1;
    }
    if (open_plain(&w.settings, ctx, 1, "etc/reporter.cfg") != 0) {
        drop_system_file(&w.list);
        drop_system_file(&w.script);
        return -1;
    }
    cfg_section *s = ctx->sys;
    // Zero days means no retention limit: neither the delete step in the script nor db_keep_days
    // in the settings is written.
    unsigned days = static_cast<unsigned>(num(s, keep_days));
    if (days)
        put(&w.script,
            "# Leave only last %hu days\nif $UPDATE_DB; then\n    verbose 'reporter delete'\n"
            "    reporter $VERBOSE $LOG_SQL delete -d %hu\nfi\n\n",
            static_cast<unsigned short>(days), static_cast<unsigned short>(days));
    puts_(&w.script, "#Generate statistics\nverbose statistics\n\n");
    if (days)
        put(&w.settings, "# Load data only from last %hu days\n$Cfg::db_keep_days = %hu;\n",
            static_cast<unsigned short>(days), static_cast<unsigned short>(days));
    // Opens the Perl word list that gen_stats_period extends with one name per active period.
    puts_(&w.settings, "\n$Cfg::program_whitelist = [ qw( ");

    for (size_t k = 0; k < kind_fields.size(); ++k)
        for (cfg_section *p = sections(s, kind_fields[k]); p; p = p->next) {
            w.of(p, "proxy", kinds[k], p->name, nullptr, true, true);
            w.stats(p->name, stats_type(kinds[k]), p->name, p);
        }
    // Statistics for the whole system: no component and no type, so only the plain period lines
    // appear, under the context's name.
    w.stats(nullptr, nullptr, ctx->name, s);
    if (const cfg_section *x = present_section(s, ntp))
        w.of(x, "system", "ntpd", "NTP");
    bool ica_auto = has(s, ica);
    const cfg_section *z = section(s, zidur), *v = section(s, vuzuv);
    // ica-auto alone is enough for this row and the next, even when the section itself is not
    // present.
    if ((z && z->present) || ica_auto)
        w.of(z, "system", "zidur", "ZIDUR");
    if ((v && v->present) || ica_auto)
        w.of(v, "system", "vuzuv", "VUZUV");
    if (const cfg_section *x = present_section(s, svcatd))
        w.of(x, "system", "svcatd", "SVCATD", nullptr, true, true);
    if (const cfg_section *x = present_section(s, dhcp))
        w.of(x, "system", "dhcpd", "DHCP-SERVER");
    if (const cfg_section *x = present_section(s, dhcp6))
        w.of(x, "system", "dhcpd", "DHCP6-SERVER");
    for (cfg_section *x = sections(s, ns); x; x = x->next)
        w.of(x, "system", "named", x->name);
    for (cfg_section *x = sections(s, ssh); x; x = x->next)
        w.of(x, "system", "sshd", x->name);
    if (const cfg_section *x = present_section(s, mailer))
        w.of(x, "system", "postfix", "LOCAL-MAILER");
    // Phase and tags come from the agent subsection, while the row carries the forwarder's name.
    for (cfg_section *x = sections(s, fwd); x; x = x->next)
        if (const cfg_section *a = present_section(x, fwd_agent))
            w.of(a, "system", "postfix", x->name);
    // One section can give two rows with the same name, one for each agent it has.
    for (cfg_section *x = sections(s, av); x; x = x->next) {
        if (const cfg_section *a = present_section(x, kav))
            w.of(a, "system", "kavhttpd", x->name);
        if (const cfg_section *a = present_section(x, clam))
            w.of(a, "system", "clamd", x->name);
    }
    if (const cfg_section *x = present_section(s, doderoz))
        w.of(x, "networking", "doderoz", "doderoz", nullptr, true, true);
    // The row belongs to the agent, but both sets of statistics take their periods from the
    // enclosing adaptive-firewall section.
    if (const cfg_section *x = present_section(s, ids)) {
        w.of(x, "system", "ids-agent", "IDS-AGENT");
        w.stats(nullptr, "ids-agent", "IDS-AGENT", section(s, af));
        w.stats(nullptr, "ids-block", "IDS-BLOCK", section(s, af));
    }
    // One row covers the ipsec sections together. Its phase and tags come from ipsec-global, whose
    // present flag is not consulted.
    if (sections(s, ipsec))
        w.of(section(s, ipsec_global), "system", "racoon", "RACOON");
    w.line(-1, "system", "sysctl", "SYSCTL", "-", nullptr, false, false);
    for (cfg_section *x = sections(s, ipsec); x; x = x->next)
        w.of(x, "system", "ipsec", x->name);
    // The log format column carries the device name here. with_log has to stay false, or line()
    // would overwrite it; the section is passed for its tags.
    for (cfg_section *x = sections(s, iface); x; x = x->next)
        w.line(-1, "networking", "interface", x->name, str(x, dev) ? str(x, dev) : "-", x, false, false);
    for (cfg_section *x = sections(s, ovpn); x; x = x->next) {
        w.of(x, "system", "openvpn", x->name);
        w.stats(x->name, "openvpn", x->name, x);
    }
    w.line(-1, "networking", "routing", "ROUTES", "-", nullptr, false, false);
    if (const cfg_section *x = present_section(s, bird4))
        w.of(x, "networking", "router", "bird4");
    if (const cfg_section *x = present_section(s, bird6))
        w.of(x, "networking", "router", "bird6");
    if (const cfg_section *x = present_section(s, pf)) {
        w.of(x, "networking", "pf-control", "PF", nullptr, true, false);
        w.stats(nullptr, "packet-filter", "PF", x);
    }
    // Adds statistics only; no row for it goes into the component list.
    if (present_section(s, honey))
        w.stats(nullptr, "honeypot", "HONEYPOT", section(s, af));
    if (!has(s, stats_off))
        w.line(50, "system", "reporter", "REPORTER", "-", nullptr, false, false);
    if (const cfg_section *x = present_section(s, alertd))
        w.of(x, "system", "alertd", "alertd");
    if (const cfg_section *x = present_section(s, snmpd))
        w.of(x, "system", "snmpd", "SNMPD");
    // The daemon gets a single row as soon as one interface has the setting, however many do.
    bool rtadv_any = false;
    for (cfg_section *x = sections(s, iface); x; x = x->next)
        rtadv_any = rtadv_any || has(x, rtadv);
    if (rtadv_any)
        w.of(section(s, rtadvd), "system", "rtadvd", "RTADVD");
    if (const cfg_section *x = present_section(s, cache))
        w.of(x, "system", "squid", "HTTP-CACHE");
    // Closes the word list. The final 1 is the true value that Perl expects from a file loaded
    // with require.
    puts_(&w.settings, ")];\n\n1;\n");
    // Each result is passed to the next close, so component.lst is closed last, with the outcome
    // of the other two files.
    int rc = close_system_file(&w.script, ctx, failed);
    rc = close_system_file(&w.settings, ctx, rc);
    return close_system_file(&w.list, ctx, rc);
}
