// Small settings files of the appliance's own scripts: the system marker, periodic jobs,
// feedback uploads, URL-database updates, the apply procedure, USB and disk monitoring.
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <string>

#include "cml/expand.h"
#include "cml/lexer.h"
#include "cml/loaded.h"
#include "gen/frame.h"
#include "gen/shellword.h"

using namespace gen;

namespace {

const char *text(const char *s) { return s ? s : ""; }

// Drops the last character of the root, so "/" gives an empty string and "/mnt/" gives "/mnt".
// root_len must be at least 1, because with 0 the subtraction would wrap to a huge length.
std::string root_without_slash(const gen_context *ctx) { return std::string(ctx->root, ctx->root_len - 1); }

} // namespace

// Writes no line of its own: whatever the file holds comes from the helpers that open and close
// it.
int gen_velkor_system(gen_context *ctx)
{
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/velkor-system") != 0)
        return -1;
    return close_system_file(&o, ctx, 0);
}

int gen_periodic_conf(gen_context *ctx)
{
    // The fields are static, so they are built at the first call and reused by later ones.
    static const field mailto("", "periodic-conf.mailto"), mailto_addr("", "periodic-conf.mailto.addr"),
        admin("", "admin"), admin_system("", "admin.system"), set_env("", "periodic-conf.set-env");
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/periodic.conf") != 0)
        return -1;
    cfg_section *s = ctx->sys;
    // The mailto setting wins over the administrator. If it is present but has no address, the
    // administrator is not tried instead: the pointer stays null and no output line is written.
    const char *to = has(s, mailto) ? str(s, mailto_addr) : has(s, admin) ? str(s, admin_system) : nullptr;
    if (to)
        for (const char *v : {"daily_output", "weekly_output", "monthly_output", "daily_status_security_output",
                              "weekly_status_security_output", "monthly_status_security_output"})
            put(&o, "%s='%s'\n", v, sh_sq(to).c_str());
    // Written after the output settings, because in a file that sh sources a later assignment to
    // the same name replaces the earlier one.
    print_shell_vars(&o, items(s, set_env), 0);
    return close_system_file(&o, ctx, 0);
}

int gen_sv_uri(gen_context *ctx)
{
    static const field sorvia_fb("", "feedback.sorvia.enabled.val"), sorvia_db("", "sorvia-db"),
        status("", "feedback.system-status.enabled"), errors("", "feedback.errors.enabled"),
        reporter("", "feedback.reporter.enabled");
    out_file o;
    if (open_plain(&o, ctx, 1, "etc/sv-uri.conf") != 0)
        return -1;
    cfg_section *s = ctx->sys;
    // An enabled flag becomes "1" and a disabled one an empty string, so a script can tell them
    // apart by testing for a non-empty value.
    auto on = [](bool b) { return b ? "1" : ""; };
    // The stored setting is passed together with the presence of sorvia-db, so the answer can
    // depend on both.
    put(&o, "%s='%s'\n", "CFG_VARIABLE_SV_EVENTS",
        on(get_yes_no_always(static_cast<int>(num(s, sorvia_fb)), has(s, sorvia_db))));
    put(&o, "%s='%s'\n", "CFG_VARIABLE_SYSTEM_STATUS", on(num(s, status)));
    // This name and the next are written with an empty value whatever the configuration says.
    put(&o, "%s='%s'\n", "CFG_VARIABLE_SV_CFG", "");
    put(&o, "%s='%s'\n", "CFG_VARIABLE_CLOUD_BACKUP", "");
    put(&o, "%s='%s'\n", "CFG_VARIABLE_ERRORS", on(num(s, errors)));
    put(&o, "%s='%s'\n", "CFG_VARIABLE_REPORTER", on(num(s, reporter)));
    return close_system_file(&o, ctx, 0);
}

int gen_sorvia_update(gen_context *ctx)
{
    static const field db("", "sorvia-db.db.dir"), url("", "update.sorvia.db-download.url"),
        credentials("", "update.sorvia.credentials"), user("", "update.sorvia.credentials.user"),
        password("", "update.sorvia.credentials.password"), nosig("", "update.sorvia.no-sig-check"),
        proxy_ng("", "proxy-ng");
    out_file o;
    // It can hold the download password: readable by its owner only.
    if (open_plain(&o, ctx, 0, "etc/.sorvia-db-update.conf", 0400) != 0)
        return -1;
    cfg_section *s = ctx->sys;
    std::string root = root_without_slash(ctx);
    // sh_dq returns a temporary string that lives until the end of the whole call, so its c_str()
    // pointer holds while put formats it. Don't move such a pointer into a variable.
    put(&o, "VELKOR_ROOT=\"%s\"\n", sh_dq(root.c_str()).c_str());
    // The null test has to come before the std::string is built, since building one from a null
    // pointer is undefined.
    std::string dir = str(s, db) ? str(s, db) : "/data/var/sorvia-db";
    put(&o, "SORVIA_DB_DIR=\"%s\"\n", sh_dq(dir.c_str()).c_str());
    put(&o, "DOWNLOAD_URL=\"%s\"\n", sh_dq(str(s, url) ? str(s, url) : gen_sorvia_download_default()).c_str());
    // A missing user or password still gives its line, with an empty value, because sh_dq takes
    // null as empty text.
    if (has(s, credentials))
        put(&o, "DOWNLOAD_USER=\"%s\"\nDOWNLOAD_PASSWORD=\"%s\"\n", sh_dq(str(s, user)).c_str(),
            sh_dq(str(s, password)).c_str());
    if (has(s, nosig))
        puts_(&o, "SKIP_SIG_CHECK=\"NOSIG\"\n");
    if (sections(s, proxy_ng))
        puts_(&o, "FORMAT_SQLITE=\"YES\"\n");
    return close_system_file(&o, ctx, 0);
}

// Writes shell variables, several of which hold a whole list in one double-quoted string. Most
// list entries bring their own leading space, so these values start with a blank that disappears
// when the shell splits them into words. The shared chain is only read here, and a null one gives
// an empty SHARED_FILES.
int gen_apply_conf(gen_context *ctx, cml_node_item *shared)
{
    static const field apply_host("", "apply-host"), apply_addr("", "apply-host.addr"), hostname("", "hostname.name"),
        domain("", "domain.name"), sync("", "config-sync"), sync_list("", "config-sync.systems"), admin("", "admin"),
        admin_system("", "admin.system"), users("", "users"), user("", "users.user"), role("users.user", "role.type"),
        gecos("users.user", "full-name.gecos"), ntp("", "ntp"), drift("", "ntp.drift-file"),
        drift_path("", "ntp.drift-file.path"), dhcp("", "dhcp-server"), lease("", "dhcp-server.lease-file.path"),
        dhcp6("", "dhcp6-server"), lease6("", "dhcp6-server.lease-file.path"), ns("", "nameserver"),
        ns_keys("nameserver", "dnssec.managed-keys"), ns_dnssec("nameserver", "dnssec"),
        ns_keys_dir("nameserver", "dnssec.managed-keys.directory.path"), mailer("", "local-mailer"),
        fwd("", "smtp-forwarder"), fwd_agent("smtp-forwarder", "agent"), ssl("", "ssl-params"),
        auth_cert("ssl-params", "auth-cert"), ac_type("ssl-params.auth-cert", "type"),
        ac_file("ssl-params.auth-cert", "file"), ac_dir("ssl-params.auth-cert", "dir"),
        sf_path("shared-file|shared-dir", "path.name");
    out_file o;
    if (open_plain(&o, ctx, 0, "etc/.velkor-apply.conf") != 0)
        return -1;
    cfg_section *s = ctx->sys;
    // No quotes in the format, as sh_word adds them when needed: gw-1 stays bare, while "gw 1"
    // becomes 'gw 1'.
    put(&o, "SYSTEM_NAME=%s\n", sh_word(ctx->name).c_str());
    if (has(s, apply_host)) {
        const ip_addr *a = addr(s, apply_addr);
        put(&o, "HOST_NAME=\"%s.%s\"\n", sh_dq(str(s, hostname)).c_str(), sh_dq(str(s, domain)).c_str());
        put(&o, "SSH_HOST=\"%s\"\n", a ? zevip2asc(a, 0) : "");
        // The port is kept in network byte order. On a little-endian machine port 22 would
        // otherwise print as 5632. Without an address the host is empty and the port 0.
        put(&o, "SSH_PORT=%u\n", a ? static_cast<unsigned>(ntohs(a->port)) : 0u);
    } else {
        // In this case SSH_HOST and SSH_PORT are not written at all.
        puts_(&o, "HOST_NAME=localhost\n");
    }
    if (has(s, sync)) {
        puts_(&o, "CONFIG_SYNC=\"");
        // Puts the space between entries and not before the first one: systems a and b give
        // CONFIG_SYNC="a b".
        bool first = true;
        each(list(s, sync_list), [&](const cfg_list_member &m) {
            put(&o, "%s%s", first ? "" : " ", sh_dq(m.value.str).c_str());
            first = false;
        });
        puts_(&o, "\"\n");
    }
    put(&o, "VELKOR_ROOT=\"%s\"\n", sh_dq(root_without_slash(ctx).c_str()).c_str());
    if (has(s, admin))
        put(&o, "VELKOR_ADMIN=\"%s\"\n", sh_dq(str(s, admin_system)).c_str());
    if (has(s, users)) {
        // One quoted value that spans several lines, one for each user: name, "+", role and full
        // name, divided by colons. A user OPS with the role name admin and no full name gives
        // ops:+:admin::
        puts_(&o, "VELKOR_USERS=\"");
        for (cfg_section *u = sections(s, user); u; u = u->next) {
            std::string name = u->name;
            // user_keys in gen/sshd.cpp lowers names the same way for the home directories, so
            // keep the two in step. The cast matters because tolower is undefined for negative
            // char values.
            for (char &c : name)
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            const char *r = enum_name(u, role);
            put(&o, "%s:+:%s:%s:\n", sh_dq(name.c_str()).c_str(), sh_dq(r).c_str(), sh_dq(str(u, gecos)).c_str());
        }
        puts_(&o, "\"\n");
    }
    const char *loaded_path = cml_loaded_path();
    // The names end in "*" for the script that globs them; sourcing keeps it literal.
    put(&o, "SOURCE_FILES=\"%s*", sh_dq(loaded_path).c_str());
    // The loaded file already heads the list, so it is skipped here to avoid a second entry.
    // Inputs with an empty name are skipped too.
    for (cfg_input *in = cfg_parser.closed; in; in = in->next_closed)
        if (in->filename[0] && strcmp(in->filename, loaded_path))
            put(&o, " %s*", sh_dq(in->filename).c_str());
    puts_(&o, "\"\n");
    puts_(&o, "SHARED_FILES=\"");
    // An entry with an empty path adds nothing, not even the space.
    for (cml_node_item *i = shared; i; i = i->next)
        if (i->path[0])
            put(&o, " %s", sh_dq(i->path).c_str());
    puts_(&o, "\"\n");
    puts_(&o, "CREATE_FILES=\"");
    // The drift file is named only when its path is really there. For the two lease files below,
    // the presence of the server is enough.
    if (has(s, ntp) && has(s, drift) && str(s, drift_path))
        put(&o, " %s", sh_dq(str(s, drift_path)).c_str());
    if (has(s, dhcp))
        put(&o, " %s", sh_dq(str(s, lease)).c_str());
    if (has(s, dhcp6))
        put(&o, " %s", sh_dq(str(s, lease6)).c_str());
    puts_(&o, "\"\n");
    // Null means that the nameserver lacks dnssec or managed keys. If it has both but no path, the
    // result is an empty string, which callers still take as a directory because they test the
    // pointer. CREATE_DIRS and VELKOR_FILES share this test so that they name the same
    // directories.
    auto keys_dir = [&](const cfg_section *n) -> const char * {
        return has(n, ns_dnssec) && has(n, ns_keys) ? text(str(n, ns_keys_dir)) : nullptr;
    };
    puts_(&o, "CREATE_DIRS=\"");
    for (cfg_section *n = sections(s, ns); n; n = n->next)
        if (const char *d = keys_dir(n))
            put(&o, " %s", sh_dq(d).c_str());
    puts_(&o, "\"\nREMOVE_DIRS=\"");
    // The nameservers are walked once for each list, since the file is written in sequence and a
    // list must be complete before its closing quote. For a nameserver ns1 this list gets
    // /etc/namedb.ns1/master and the next one /etc/namedb.ns1.
    for (cfg_section *n = sections(s, ns); n; n = n->next)
        put(&o, " /etc/namedb.%s/master", n->name);
    puts_(&o, "\"\nVELKOR_FILES=\"");
    for (cfg_section *n = sections(s, ns); n; n = n->next) {
        put(&o, " /etc/namedb.%s", n->name);
        if (const char *d = keys_dir(n))
            put(&o, " %s", sh_dq(d).c_str());
    }
    puts_(&o, "\"\nPOSTFIX_AGENTS=\"");
    if (has(s, mailer))
        puts_(&o, " LOCAL-MAILER");
    // A forwarder without an agent is left out of the list.
    for (cfg_section *f = sections(s, fwd); f; f = f->next)
        if (has(f, fwd_agent))
            put(&o, " %s", f->name);
    puts_(&o, "\"\nAUTH_CERT=\"");
    // Each section that is listed gives its name followed by one colon-led entry for each
    // certificate. The line end goes before a section rather than after it, so the value does not
    // end in one.
    cfg_section *first_ssl = sections(s, ssl);
    for (cfg_section *p = first_ssl; p; p = p->next) {
        const cfg_item *certs = items(p, auth_cert);
        int count = 0;
        for (const cfg_item *c = certs; c; c = c->next)
            ++count;
        // Skips a section without certificates, and one whose single certificate is not of type 0.
        // A single type 0 certificate on a section web therefore gives web:+, while two or more
        // are listed whatever their types.
        if (!count || (count == 1 && num(certs, ac_type) != 0))
            continue;
        put(&o, "%s%s", p == first_ssl ? "" : "\n", p->name);
        for (const cfg_item *c = certs; c; c = c->next) {
            switch (num(c, ac_type)) {
            case 0:
                puts_(&o, ":+");
                break;
            case 1:
                put(&o, ":%s", sh_dq(shared_file_basename(str(linked(c, ac_file), sf_path))).c_str());
                break;
            default:
                put(&o, ":%s/*", sh_dq(shared_file_basename(str(linked(c, ac_dir), sf_path))).c_str());
                break;
            }
        }
    }
    puts_(&o, "\"\n");
    return close_system_file(&o, ctx, 0);
}

int gen_usb_conf(gen_context *ctx)
{
    static const field usb("", "usb-auto-setup"), policy("", "usb-auto-setup.value");
    out_file o;
    if (open_plain(&o, ctx, 1, "etc/usb.conf") != 0)
        return -1;
    // A missing section counts as policy 0. Policies other than 0 and 1 add no text to the file.
    int p = has(ctx->sys, usb) ? static_cast<int>(num(ctx->sys, policy)) : 0;
    if (p == 0)
        puts_(&o, "ifheadless applycfg");
    else if (p == 1)
        puts_(&o, "applycfg");
    return close_system_file(&o, ctx, 0);
}

int gen_smartd_conf(gen_context *ctx)
{
    out_file o;
    if (open_plain(&o, ctx, 0, "usr/local/etc/smartd.conf") != 0)
        return -1;
    // Fixed text that takes nothing from the configuration. The -s pattern reads
    // type/month/day/weekday/hour, with dots matching any digit: a long self-test every Sunday in
    // the hour from 02:00.
    puts_(&o, "DEVICESCAN -a -m root -M daily -s L/../../7/02\n");
    return close_system_file(&o, ctx, 0);
}
