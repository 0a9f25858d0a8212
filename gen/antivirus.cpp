// The daemons the proxies consult: the ClamAV scanner with its signature updater, and
// the URL-categorisation daemon.
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <string>

#include "cml/expand.h"
#include "cml/tree.h"
#include "gen/daemons.h"
#include "gen/frame.h"
#include "runtime/log.h"
#include "runtime/util.h"

using namespace gen;

namespace {

// Turns antivirus sections into configuration files for clamd and freshclam, and the svcatd
// sections of the source tree into one svcatd configuration. gen_clamd hands the sections it
// accepts to clamd_section, which writes both files through a single out_file, so the first has to
// be closed before the second is opened. The mirror host is shared state: gen_set_clamav_mirror
// has to run before gen_clamd to affect the output. Failures travel up as -1, and gen_clamd stops
// at the first.
const char *text(const char *s) { return s ? s : ""; }

std::string clamav_mirror = "database.clamav.net";

// Includes the terminating NUL, so fgets delivers at most 259 characters. The longest accepted
// line is 257 characters plus its newline, because a length of 259 counts as too long.
enum { LINE_SIZE = 260 };

// One antivirus section's two files; -1 at the first failure.
int clamd_section(gen_context *ctx, const cfg_section *av)
{
    static const field conn_addr("antivirus", "connection.inet-socket"), exclude("antivirus", "clamav-agent.exclude-pua.list"),
        clamd_raw("antivirus", "clamav-agent.clamd-raw"), clamd_line("antivirus.clamav-agent.clamd-raw", "line"),
        db_src("antivirus", "clamav-agent.custom-db-source.src"),
        db_file("antivirus", "clamav-agent.custom-db-source.file"), db_url("antivirus", "clamav-agent.custom-db-url"),
        url("antivirus.clamav-agent.custom-db-url", "url"), fresh_raw("antivirus", "clamav-agent.freshclam-raw"),
        fresh_line("antivirus.clamav-agent.freshclam-raw", "line");
    const char *name = av->name;
    const char *made = make_system_path(ctx, 1, "etc/antivirus");
    if (!made)
        return -1;
    const std::string dir = made;
    if (make_system_dir(ctx, dir.c_str(), -1) != 0)
        return -1;
    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/antivirus/clamd.%s.conf", name, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    // Without an address the file gets an empty TCPAddr and port 0. The port is held in network
    // byte order, hence ntohs.
    const ip_addr *a = addr(av, conn_addr);
    put(&o, "PidFile /var/run/clamd.%s/clamd.pid\n", name);
    put(&o, "TCPAddr %s\n", a ? zevip2asc(a, 0) : "");
    put(&o, "TCPSocket %d\n", a ? ntohs(a->port) : 0);
    puts_(&o, "DatabaseDirectory /data/var/db/clamav\n"
              "ScanXMLDOCS yes\nMaxScanSize 450M\nMaxRecursion 30\nMaxEmbeddedPE 100M\nMaxHTMLNormalize 10M\n"
              "MaxHTMLNoTags 10M\nMaxRecHWP3 32\n");
    const char *pua = text(str(av, exclude));
    while (*pua) {
        const char *comma = strchr(pua, ',');
        // Each round takes the name up to the next comma and steps past both: for "A.B,C" n is 3
        // and the pointer moves 4, then n is 1 and it moves 1 onto the final NUL, which ends the
        // loop.
        int n = comma ? static_cast<int>(comma - pua) : static_cast<int>(strlen(pua));
        put(&o, "ExcludePUA %.*s\n", n, pua);
        pua += n + (comma ? 1 : 0);
    }
    for (const cfg_item *r = items(av, clamd_raw); r; r = r->next)
        put(&o, "%s\n", text(str(r, clamd_line)));
    if (close_system_file(&o, ctx, 0) != 0)
        return -1;

    if (make_system_dir(ctx, dir.c_str(), -1) != 0 ||
        open_system_file(&o, ctx, 1, "etc/antivirus/freshclam.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    put(&o,
        "DatabaseDirectory /data/var/db/clamav\nDatabaseOwner clamav\nDatabaseMirror %s\n"
        "PidFile /var/run/clamd.%s/freshclam.pid\nLogSyslog yes\nLogFacility LOG_LOCAL5\nLogTime yes\n"
        "LogVerbose yes\n",
        clamav_mirror.c_str(), name);
    int failed = 0;
    if (num(av, db_src) == 1) {
        FILE *in = zev_fopen(text(str(av, db_file)), "r");
        if (!in) {
            // Only recorded, because o is open: control still has to reach close_system_file
            // before the function returns -1.
            failed = -1;
        } else {
            char line[LINE_SIZE];
            while (fgets(line, sizeof line, in)) {
                size_t n = strlen(line);
                // A full buffer means the newline may not have been read; the next fgets would
                // then return the rest of the line as if it were an entry of its own.
                if (n >= LINE_SIZE - 1) {
                    logmsg(0, "CZMR-321-C Line %['.50]s too long", line);
                    failed = -1;
                    break;
                }
                // Skips blank lines, comments and indented text. The cast matters because isalnum
                // is undefined for negative char values.
                if (!isalnum(static_cast<unsigned char>(line[0])))
                    continue;
                // Drops the newline and trailing blanks by shortening n alone; the %.*s below
                // prints just n characters.
                while (n && isspace(static_cast<unsigned char>(line[n - 1])))
                    --n;
                put(&o, "DatabaseCustomURL %.*s\n", static_cast<int>(n), line);
            }
            fclose(in);
        }
    }
    if (!failed) {
        for (const cfg_item *u = items(av, db_url); u; u = u->next)
            put(&o, "DatabaseCustomURL %s\n", text(str(u, url)));
        for (const cfg_item *r = items(av, fresh_raw); r; r = r->next)
            put(&o, "%s\n", text(str(r, fresh_line)));
    }
    // The section's failure is reported once, by the caller.
    if (close_system_file(&o, ctx, 0) != 0)
        failed = -1;
    return failed;
}

} // namespace

const char *gen_clamav_mirror() { return clamav_mirror.c_str(); }
// A null host is stored as an empty string, since std::string cannot be built from null. Setting a
// host invalidates pointers obtained earlier from gen_clamav_mirror.
void gen_set_clamav_mirror(const char *host) { clamav_mirror = host ? host : ""; }

int gen_clamd(gen_context *ctx)
{
    static const field antivirus("", "antivirus"), agent("antivirus", "clamav-agent"),
        protocol("antivirus", "connection.protocol");
    for (const cfg_section *av = sections(ctx->sys, antivirus); av; av = av->next) {
        uint64_t p = num(av, protocol);
        if (!has(av, agent) || (p != 0 && p != 1))
            continue;
        if (clamd_section(ctx, av) != 0) {
            logmsg(0, "CZMR-121-E %s %[']s %s not generated", "ClamAV", av->name, "configuration");
            return -1;
        }
    }
    return 0;
}

int gen_svcatd(gen_context *ctx)
{
    static const field svcatd("", "svcatd");
    if (!has(ctx->sys, svcatd))
        return 0;
    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/SVCATD.cfg", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    put(&o, "version \"%s\";\n\n", getcdfversion());
    print_resolver_cfg(&o.out, ctx->node);
    puts_(&o, "\nsvcatd SVCATD {\n");
    // Works on the source tree, not on the interpreted section: the children of each visible
    // svcatd section are printed, so several such sections merge into the one block opened above.
    for (cml_node *n = *body_head(ctx->node); n; n = n->next)
        if (n->type == cml_sect && !(n->flags & CML_HIDDEN) && cml_has_keyword(n, "svcatd"))
            for (cml_node *m = *body_head(n); m; m = m->next)
                print_expanded(&o.out, m, 1, EXPAND_LOCATIONS);
    puts_(&o, "}\n");
    return close_system_file(&o, ctx, 0);
}
