// etc/crontab and the two log-rotation tables.
#include <cstring>
#include <string>
#include <vector>

#include "gen/frame.h"
#include "gen/shellword.h"
#include "runtime/log.h"

using namespace gen;

namespace {

// Writes the system crontab and two log-rotation tables from the configuration. gen_crontab puts
// variables first, then the configured jobs, then the built-in ones; a value that cron_variable or
// cron_word refuses clears one flag, which decides at the end whether the table is kept.
// gen_rotate_log fills the two tables one after the other with the same out_file, passing rotation
// settings from read_rotation to print_rotate_line. Missing strings are turned into empty ones
// before they are printed.
const char *text(const char *s) { return s ? s : ""; }

// These item kinds share the names of their settings, so one field object can read at, by, cmd and
// report from whichever kind is being printed. schedule_owners does the same for the items given
// to print_cron_task.
const char *const task_owners = "crontab.monthly|crontab.weekly|crontab.daily|crontab.hourly|crontab.every";
const char *const schedule_owners = "adaptive-firewall.auto-blocking.refresh|update.adaptive-firewall.ids-agent.schedule|"
                                    "update.adaptive-firewall.adaptive-database.schedule|feedback.adaptive-firewall.schedule";

// Chooses what cron gets to mail: 0 discards both streams, 1 keeps standard output, 2 keeps
// standard error, 3 keeps both. In mode 0 the order matters, since 2>&1 copies wherever standard
// output points at that moment.
const char *cron_rdr(int report)
{
    switch (report) {
    case 0:
        return "> /dev/null 2>&1";
    case 1:
        return "2> /dev/null";
    case 2:
        return "> /dev/null";
    case 3:
        return "";
    default:
        GEN_PANIC("cron_rdr", "cron report mode", report);
    }
}

// Prints a job for root whose timing comes from a schedule item. form is itself a printf format
// and has to contain exactly one %s, which receives root.
void print_cron_task(out_file *o, const cfg_item *schedule, const char *form, const char *root)
{
    static const field frequency(schedule_owners, "frequency"), raw(schedule_owners, "raw"),
        minute(schedule_owners, "minute"), time_f(schedule_owners, "time"), period(schedule_owners, "period"),
        at(schedule_owners, "at"), report(schedule_owners, "report");
    int f = static_cast<int>(num(schedule, frequency));
    switch (f) {
    case 0: {
        // The time is hour * 100 + minute, and cron wants the minute first: 130 gives t % 100 = 30
        // and t / 100 = 1, printed as "30 01".
        int t = static_cast<int>(num(schedule, time_f));
        put(o, "%02d       %02d  *  *  * root ", t % 100, t / 100);
        break;
    }
    case 1:
        put(o, "%02d        *  *  *  * root ", static_cast<int>(num(schedule, minute)) % 100);
        break;
    case 2:
        // Starts at minute at and repeats every period minutes within the hour: 5 and 15 give
        // "05-59/15", which runs at 5, 20, 35 and 50.
        put(o, "%02d-59/%02d  *  *  *  * root ", static_cast<int>(num(schedule, at)),
            static_cast<int>(num(schedule, period)));
        break;
    case 3:
        // The configured text supplies the time fields by itself; only the user and the command
        // are added to it.
        put(o, "%s root ", text(str(schedule, raw)));
        break;
    case 4:
        break;
    default:
        GEN_PANIC("print_cron_task", "refresh time", f);
    }
    put(o, form, root);
    put(o, " %s\n", cron_rdr(static_cast<int>(num(schedule, report))));
}

// Rotation settings on their way to a table row. mode holds the octal digits as a decimal number,
// so 640 means rw-r----- and has to be printed with %d. A null user leaves the choice to the
// caller of print_rotate_line, and size 0 means no size limit.
struct rotation {
    const char *user;
    const char *group;
    int mode, count, size, when, zip;
};

// An absent item gives fixed defaults: group wheel, mode 640 and 31 old files. The user stays null
// there, so that the component's own user can fill in.
rotation read_rotation(const cfg_item *r)
{
    static const char *const owners = "rotate-log.rotate|log.rotate";
    static const field user(owners, "user"), group(owners, "group"), mode(owners, "mode"), count(owners, "count"),
        size(owners, "size"), when(owners, "when"), zip(owners, "zip");
    if (!r || !r->present)
        return {nullptr, "wheel", 640, 31, 0, 0, 0};
    return {str(r, user), str(r, group), static_cast<int>(num(r, mode)), static_cast<int>(num(r, count)),
            static_cast<int>(num(r, size)), static_cast<int>(num(r, when)), static_cast<int>(num(r, zip))};
}

// Writes one row in newsyslog's column order. The owner is the item's user, else the fallback
// user, else empty. With size 0, when 1, zip 2 and zip_mark set, the last columns read "*", "$D0"
// and "JC".
void print_rotate_line(out_file *o, const char *path, const char *prefix, const rotation &r, const char *user,
                       bool zip_mark, const char *pidfile, int signo)
{
    const char *u = r.user ? r.user : user ? user : "";
    std::string size = r.size ? std::to_string(r.size) : "*";
    // Indexed by the when setting: no fixed time, daily, weekly or monthly. A value outside 0 to 3
    // is printed as "*" instead of indexing past the table.
    static const char *const whens[] = {"*", "$D0", "$W0", "$M1"};
    const char *when = r.when >= 0 && r.when < 4 ? whens[r.when] : "*";
    const char *zip = !zip_mark ? "" : r.zip == 1 ? "Z" : r.zip == 2 ? "J" : "";
    std::string sig = signo ? "\t" + std::to_string(signo) : "";
    put(o, "%s%s\t%s:%s\t%d\t%d\t%s\t%s\t%sC%s%s%s\n", text(prefix), text(path), u, text(r.group), r.mode, r.count,
        size.c_str(), when, zip, pidfile ? "\t" : "", pidfile ? pidfile : "", sig.c_str());
}

// A crontab variable; false when cron's syntax cannot hold its value.
bool cron_variable(out_file *o, const char *name, const char *value)
{
    // Nothing is written for a refused value; the caller only learns of it through the result.
    std::string v;
    if (!cron_value(value, &v))
        return false;
    put(o, "%s=%s\n", name, v.c_str());
    return true;
}

} // namespace

// Builds the table in the order cron reads it and returns -1 when it cannot be opened; otherwise
// the result is that of the final close. Most jobs depend on a section being configured, a few are
// written regardless.
int gen_crontab(gen_context *ctx)
{
    static const field admin("", "admin"), admin_system("", "admin.system"), mailto("", "crontab.mailto"),
        mailto_addr("", "crontab.mailto.addr"), set_env("", "crontab.set-env"), plan("", "crontab.plan"),
        plan_line("crontab.plan", "line"), every("", "crontab.every"), hourly("", "crontab.hourly"),
        daily("", "crontab.daily"), weekly("", "crontab.weekly"), monthly("", "crontab.monthly"),
        t_min("crontab.every", "min"), t_at(task_owners, "at"), t_by(task_owners, "by"), t_cmd(task_owners, "cmd"),
        t_report(task_owners, "report"), t_on("crontab.weekly", "on"), watch_off("", "watch.disable"),
        smtp("", "smtp-proxy"), grey("smtp-proxy", "grey-listing"), fake("", "fake-cert"),
        purge("fake-cert", "purge.days"), sorvia("", "sorvia-db"), kerberos("", "kerberos-auth"),
        keytab("kerberos-auth", "keytab"), keytab_file("kerberos-auth", "keytab.path"), kinit("kerberos-auth", "kinit"),
        kinit_p("kerberos-auth", "kinit.principal"), k_domain("kerberos-auth", "domain.name"),
        hostname("", "hostname.name"), av("", "antivirus"), kav("antivirus", "kav-agent"),
        kav_dog("antivirus", "kav-agent.watchdog.enabled"), kav_dog_at("antivirus", "kav-agent.watchdog.schedule"),
        clamav("antivirus", "clamav-agent"), af("", "adaptive-firewall"), af_dog("", "adaptive-firewall.watchdog"),
        af_ids("", "adaptive-firewall.ids-agent"), af_honey("", "adaptive-firewall.honeypot"),
        af_db("", "adaptive-firewall.adaptive-database"), refresh("", "adaptive-firewall.auto-blocking.refresh"),
        up_ids("", "update.adaptive-firewall.ids-agent.enabled.val"),
        up_ids_at("", "update.adaptive-firewall.ids-agent.schedule"),
        up_db("", "update.adaptive-firewall.adaptive-database.enabled.val"),
        up_db_at("", "update.adaptive-firewall.adaptive-database.schedule"),
        fb_af("", "feedback.adaptive-firewall.enabled.val"), fb_af_at("", "feedback.adaptive-firewall.schedule");
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/crontab") != 0)
        return -1;
    cfg_section *s = ctx->sys;
    const char *R = ctx->root;
    static const field env_name("crontab.set-env", "name"), env_value("crontab.set-env", "value");
    // A value cron would misread spoils the whole table: the file is not saved.
    bool written = true;
    // Variables apply to the entries that follow them, so they come before the first job. MAILTO
    // can be set more than once; the one from crontab.mailto is written last and so takes effect.
    if (has(s, admin))
        written = cron_variable(&o, "MAILTO", str(s, admin_system)) && written;
    // The call stands to the left of && on purpose: the other way round, one refused value would
    // stop the later variables from being tried.
    for (const cfg_item *v = items(s, set_env); v; v = v->next)
        written = cron_variable(&o, text(str(v, env_name)), str(v, env_value)) && written;
    if (has(s, mailto))
        written = cron_variable(&o, "MAILTO", str(s, mailto_addr)) && written;
    puts_(&o, "\n");
    auto rdr = [&](const cfg_item *t) { return cron_rdr(static_cast<int>(num(t, t_report))); };
    // Minute at, then every min minutes: at 5 and min 10 give "05-59/10".
    for (const cfg_item *t = items(s, every); t; t = t->next)
        put(&o, "%02d-59/%02d  *  *  *  * %-8s %s %s\n", static_cast<int>(num(t, t_at) % 100),
            static_cast<int>(num(t, t_min) % 100), text(str(t, t_by)), text(str(t, t_cmd)), rdr(t));
    for (const cfg_item *t = items(s, hourly); t; t = t->next)
        put(&o, "%02d        *  *  *  * %-8s %s %s\n", static_cast<int>(num(t, t_at) % 100), text(str(t, t_by)),
            text(str(t, t_cmd)), rdr(t));
    // at is hour * 100 + minute, as in the weekly and monthly loops: 2315 becomes "15       23".
    for (const cfg_item *t = items(s, daily); t; t = t->next) {
        int at = static_cast<int>(num(t, t_at));
        put(&o, "%02d       %02d  *  *  * %-8s %s %s\n", at % 100, at / 100, text(str(t, t_by)), text(str(t, t_cmd)),
            rdr(t));
    }
    // Same split of the time as for daily tasks, with the configured day in cron's day-of-week
    // column.
    for (const cfg_item *t = items(s, weekly); t; t = t->next) {
        int at = static_cast<int>(num(t, t_at));
        put(&o, "%02d       %02d  *  * %2d %-8s %s %s\n", at % 100, at / 100, static_cast<int>(num(t, t_on)),
            text(str(t, t_by)), text(str(t, t_cmd)), rdr(t));
    }
    // The day of the month is fixed at 1; only the time can be configured.
    for (const cfg_item *t = items(s, monthly); t; t = t->next) {
        int at = static_cast<int>(num(t, t_at));
        put(&o, "%02d       %02d  1  *  * %-8s %s %s\n", at % 100, at / 100, text(str(t, t_by)), text(str(t, t_cmd)),
            rdr(t));
    }
    // Every night at 01:20 removes core files last modified more than 30 days ago.
    put(&o, "20       01  *  *  * root     find /data/coredumps/ -name '*.core' -mtime +%d -delete\n", 30);
    // Runs every minute. Disabling the watch does not remove the job, it only changes the argument
    // from update to proxy.
    put(&o, "00-59     *  *  *  * root     nice -5 %sbin/rrd %s > /dev/null 2>&1\n", R,
        has(s, watch_off) ? "proxy" : "update");
    // Plan lines are copied as they stand, so each has to bring its own time fields and user.
    for (const cfg_item *p = items(s, plan); p; p = p->next)
        put(&o, "%s\n", text(str(p, plan_line)));
    // At 03:30, one cleaning job for each SMTP proxy with grey-listing, using the configuration
    // file named after that proxy.
    for (cfg_section *p = sections(s, smtp); p; p = p->next)
        if (has(p, grey))
            put(&o, "%02d       %02d  *  *  * %-8s %sbin/triplicator -f %setc/%s.cfg -c clean %s\n", 30, 3, "velkor", R,
                R, p->name, ">/dev/null 2>/dev/null");
    for (cfg_section *f = sections(s, fake); f; f = f->next)
        put(&o, "%02d       %02d  *  *  * %-8s %sbin/fake-cert-cleanup.sh %s %d\n", 23, 1, "velkor", R, f->name,
            static_cast<int>(num(f, purge)));
    if (has(s, sorvia))
        put(&o, "00        *  *  *  * root     %sbin/sorvia-db-update.sh -w > /dev/null\n", R);
    // Only the first kerberos-auth section gets a job; this is an if, not a loop over the chain.
    if (cfg_section *k = sections(s, kerberos)) {
        std::string tab = "/etc/krb5.keytab";
        // The system keytab stays in use when no keytab is configured or when the shared file has
        // no target path.
        const char *t = has(k, keytab) ? shared_file_target(ctx, linked(k, keytab_file)) : nullptr;
        if (t)
            tab = t;
        const char *principal = str(k, kinit_p);
        std::string who;
        // A configured principal is joined with the domain. Without kinit the machine account is
        // used: host fw1 in domain EXAMPLE gives "fw1$@EXAMPLE". With kinit but no principal, who
        // stays empty and no job is written. "$@" means something to the shell, so who has to pass
        // through cron_word before it enters the command.
        if (has(k, kinit) && principal && *principal)
            who = std::string(principal) + "@" + text(str(k, k_domain));
        else if (!has(k, kinit))
            who = std::string(text(str(s, hostname))) + "$@" + text(str(k, k_domain));
        std::string tab_word, who_word;
        if (!who.empty()) {
            // If either word is refused, the job is left out and the whole table counts as failed.
            if (cron_word(tab.c_str(), &tab_word) && cron_word(who.c_str(), &who_word))
                put(&o, "15 * * * * velkor kinit -t %s %s > /dev/null 2>&1\n", tab_word.c_str(), who_word.c_str());
            else
                written = false;
        }
    }
    if (cfg_section *first = sections(s, av)) {
        bool any_clamav = false;
        for (cfg_section *a = first; a; a = a->next) {
            // Has to be noted before the continue below, or sections without the kav agent would
            // never be counted for the ClamAV job.
            any_clamav = any_clamav || has(a, clamav);
            if (!has(a, kav))
                continue;
            puts_(&o, "5 * * * * root service kavhttpd onebases_update_slp 2>/dev/null\n");
            // The watchdog schedule supplies the time fields. The job restarts the service only
            // when its onetest command fails.
            if (num(a, kav_dog))
                put(&o,
                    "%s root (service kavhttpd onetest >/dev/null 2>&1 || (logger -st kavhttpd 'crontab watchdog "
                    "restarting kavhttpd'; service kavhttpd onerestart) )\n",
                    text(str(a, kav_dog_at)));
        }
        // One update job serves all sections that have the ClamAV agent.
        if (any_clamav)
            put(&o, "33 *  *  *  * root nice %sbin/rc-clamd.sh bases_update clamav >/dev/null 2>&1\n", R);
    }
    put(&o, "15 2  *  *  * root nice %sbin/feedback-upload.sh sv %sbin/feedback-private-key >/dev/null 2>&1\n", R, R);
    // Any one of the watchdog, the IDS agent and the honeypot is enough for the refresh job. The
    // presence of the agent is reused for the rules download below.
    bool ids = has(s, af_ids);
    if (sections(s, af_dog) || ids || has(s, af_honey))
        print_cron_task(&o, chk::slot(s, refresh), "nice %sbin/uvo af blacklist refresh", R);
    if (get_yes_no_always(static_cast<int>(num(s, up_ids)), ids))
        print_cron_task(&o, chk::slot(s, up_ids_at), "nice %sbin/uvo af download ids-agent-rules", R);
    if (get_yes_no_always(static_cast<int>(num(s, up_db)), has(s, af_db)))
        print_cron_task(&o, chk::slot(s, up_db_at), "nice %sbin/uvo af download adaptive-database", R);
    if (get_yes_no_always(static_cast<int>(num(s, fb_af)), has(s, af)))
        print_cron_task(&o, chk::slot(s, fb_af_at), "nice %sbin/uvo af blacklist upload", R);
    // Reported once, however many values were refused; the flag then goes into the close as a
    // failure.
    if (!written)
        logmsg(0, "CZMR-395-E A value of file %[']s cannot be written in its syntax", o.rel);
    return close_system_file(&o, ctx, written ? 0 : -1);
}

// Writes etc/newsyslog.master from the rotate-log groups and fixed entries, then
// etc/rotatelog.master from the components' own log files. If the first fails, the second is not
// attempted.
int gen_rotate_log(gen_context *ctx)
{
    static const char *const kinds[] = {"atrmon",       "dns-proxy",   "ftp-proxy",  "gk-proxy",    "h323-proxy",
                                        "http-proxy",   "imap4-proxy", "pop3-proxy", "sip-proxy",   "smtp-proxy",
                                        "sqlnet-proxy", "tcp-proxy",   "udp-proxy",  "icap-server", "proxy-ng"};
    static const field groups("", "rotate-log"), g_rotate("rotate-log", "rotate"), g_file("rotate-log", "file"),
        f_name("rotate-log.file", "name"), f_pid("rotate-log.file", "pidfile"), f_sig("rotate-log.file", "signo"),
        ids("", "adaptive-firewall.ids-agent"), ids_rotate("", "adaptive-firewall.ids-agent.rotate-log");
    static const char *const logged = "atrmon|dns-proxy|ftp-proxy|gk-proxy|h323-proxy|http-proxy|imap4-proxy|"
                                      "pop3-proxy|sip-proxy|smtp-proxy|sqlnet-proxy|tcp-proxy|udp-proxy|icap-server|"
                                      "proxy-ng|svcatd|packet-filter|doderoz";
    static const field debug_file(logged, "log-debug.file"), debug_name(logged, "log-debug.file.name"),
        debug_rotate(logged, "log-debug.rotate"), stats_file(logged, "log-stats.file"),
        stats_name(logged, "log-stats.file.name"), stats_rotate(logged, "log-stats.rotate"),
        app_user(logged, "app-user.name");
    // Filled once and kept; its indexes have to match those of kinds, because the loop below uses
    // both with the same k.
    static std::vector<field> kind_fields;
    if (kind_fields.empty())
        for (const char *k : kinds)
            kind_fields.emplace_back("", k);
    // Kinds with a single section, fetched with section() instead of walked as a chain.
    static const field singles[] = {{"", "svcatd"}, {"", "packet-filter"}, {"", "doderoz"}};

    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/%slog.master", "newsys", nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    cfg_section *s = ctx->sys;
    for (cfg_section *g = sections(s, groups); g; g = g->next) {
        put(&o, "# Group %s\n", g->name);
        const cfg_item *r = chk::slot(g, g_rotate);
        rotation rot;
        if (r && r->present) {
            rot = read_rotation(r);
        } else {
            // The item's defaults, rotated daily.
            static const field user("rotate-log", "rotate.user"), group("rotate-log", "rotate.group"),
                mode("rotate-log", "rotate.mode"), count("rotate-log", "rotate.count"), size("rotate-log", "rotate.size"),
                zip("rotate-log", "rotate.zip");
            // There is no item to hand to read_rotation, whose fixed defaults would differ from
            // the group's, so the values are read through the group itself. The 1 is the when
            // index for "$D0".
            rot = {str(g, user), str(g, group), static_cast<int>(num(g, mode)), static_cast<int>(num(g, count)),
                   static_cast<int>(num(g, size)), 1, static_cast<int>(num(g, zip))};
        }
        // No fallback user is given, so a group without a user leaves the owner part empty before
        // the colon.
        for (const cfg_item *f = items(g, g_file); f; f = f->next)
            print_rotate_line(&o, str(f, f_name), "", rot, nullptr, true, str(f, f_pid), static_cast<int>(num(f, f_sig)));
    }
    // Fixed entries, written whatever the configuration says: 31 bzip2-compressed old files and a
    // rotation at midnight, which @T00 stands for.
    puts_(&o, "# Group <DEFAULT>\n/var/log/velkor-debug\t\t644\t31\t*\t@T00\tJ\n/var/log/velkor-stats\t\t644\t31\t*\t@T00\tJ\n"
              "/var/log/velkor-snort\t\t644\t31\t*\t@T00\tJ\n/var/log/postgresql\t\t644\t31\t*\t@T00\tJ\n");
    // The IDS log gets a row in each branch. The pid file is named only when the agent is
    // configured, so that newsyslog has a process to signal after rotating.
    if (has(s, ids)) {
        logmsg(0, "CZMR-941-T %s(): Building log rotation for %[']s", "gen_rotate_log", "ids-agent");
        const cfg_item *r = chk::slot(s, ids_rotate);
        if (r && r->present)
            print_rotate_line(&o, "/var/log/velkor-ids-agent", "", read_rotation(r), "root", true,
                              "/var/run/suricata.pid", 0);
        else
            put(&o, "/var/log/velkor-ids-agent\t\t644\t31\t*\t@T00\tJ%s\n", "\t/var/run/suricata.pid");
    } else {
        puts_(&o, "/var/log/velkor-ids-agent\t\t644\t31\t*\t@T00\tJ\n");
    }
    puts_(&o, "# End of file\n");
    // The same out_file is reused for the second table, so this close has to come first.
    if (close_system_file(&o, ctx, 0) != 0)
        return -1;

    if (open_system_file(&o, ctx, 1, "etc/%slog.master", "rotate", nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    // Adds up to two rows for a component, one for its debug log and one for its statistics log.
    // The component's app-user owns the file unless the rotation names a user. Compression
    // letters, pid file and signal are left out of this table.
    auto component = [&](const char *kind, cfg_section *c) {
        if (has(c, debug_file)) {
            logmsg(0, "CZMR-941-T %s(): Building log rotation for %[']s (%[']s)", "gen_rotate_log", kind, c->name);
            print_rotate_line(&o, str(c, debug_name), "", read_rotation(chk::slot(c, debug_rotate)), str(c, app_user),
                              false, nullptr, 0);
        }
        if (has(c, stats_file)) {
            logmsg(0, "CZMR-941-T %s(): Building log rotation for %[']s (%[']s)", "gen_rotate_log", kind, c->name);
            print_rotate_line(&o, str(c, stats_name), "", read_rotation(chk::slot(c, stats_rotate)), str(c, app_user),
                              false, nullptr, 0);
        }
    };
    for (size_t k = 0; k < kind_fields.size(); ++k) {
        logmsg(0, "CZMR-941-T %s(): Building log rotation for %[']s (%s)", "gen_rotate_log", kinds[k], "*");
        for (cfg_section *c = sections(s, kind_fields[k]); c; c = c->next)
            component(kinds[k], c);
    }
    for (const field &f : singles) {
        cfg_section *c = section(s, f);
        // section() can return one that is not configured, so the present flag is checked before
        // rows are written.
        if (c && c->present)
            component(c->name[0] ? c->name : "", c);
    }
    puts_(&o, "# End of file\n");
    return close_system_file(&o, ctx, 0);
}
