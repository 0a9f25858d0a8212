// The mail transfer agent instances: the local mailer and the agent of every SMTP
// forwarder, each a directory etc/postfix.NAME with main.cf, master.cf and the map.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "gen/frame.h"
#include "runtime/log.h"
#include "runtime/porting.h"
#include "runtime/util.h"

using namespace gen;

namespace {

// Turns a null string into an empty one, because the results go to %s and std::string, and neither
// may be given a null pointer.
const char *text(const char *s) { return s ? s : ""; }

// The owner names two alternatives separated by a bar, so one set of field handles reads an agent
// from either the local mailer or a forwarder.
const char agent_owner[] = "local-mailer|smtp-forwarder.agent";
// The trailing blank belongs to the marker. Both the test and the skip in copy_master_cf use
// sizeof minus one, which leaves out the terminating NUL, so 7 characters are compared and
// skipped.
const char marker[] = "# ZMR: ";
enum { LINE_SIZE = 260 };

// Logs the failure and returns -1, so a caller can report and leave in one return statement.
int not_generated(const char *name)
{
    logmsg(0, "CZMR-121-E %s %[']s %s not generated", "Postfix", name, "agent");
    return -1;
}

// The second blank-separated field of a master.cf line starts with this character.
char service_type(const char *line)
{
    // Skips the service name, then the run of blanks after it. For "smtp inet n" the result is
    // 'i'; a line with no second field gives the NUL.
    const char *p = line;
    while (*p && *p != ' ' && *p != '\t')
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p;
}

// The model master.cf copied with its network listeners (and, for a forwarder beside a
// local mailer, its local delivery) commented out by the marker.
int copy_master_cf(out_file *o, const char *model, bool forwarder, bool has_local_mailer)
{
    // A null model path counts as an open failure, so a missing model makes the copy fail instead
    // of giving an empty service list.
    FILE *in = model ? zev_fopen(model, "r") : nullptr;
    if (!in)
        return -1;
    // This state outlives a line, because a service may run over several lines and its
    // continuation lines must share its fate.
    bool commenting = false;
    char line[LINE_SIZE];
    int rc = 0;
    while (fgets(line, sizeof line, in)) {
        // fgets stores at most 259 characters here, so a full buffer may hold only part of a line,
        // and the rest would then be taken for a new service. The longest line accepted is 258
        // characters, newline included.
        if (strlen(line) >= LINE_SIZE - 1) {
            logmsg(0, "CZMR-321-C Line %['.50]s too long", line);
            rc = -1;
            break;
        }
        // An old marker is stripped before the line is judged. A model that was already marked is
        // thus decided afresh: "# ZMR: smtp inet n" is read as "smtp inet n" and gets one marker,
        // not two.
        const char *t = line;
        if (!strncmp(t, marker, sizeof marker - 1))
            t += sizeof marker - 1;
        if (*t == ' ' || *t == '\t') {
            // A continuation line goes with its service.
        } else if (*t == '#') {
            // An ordinary comment ends the service above it and is copied unchanged.
            commenting = false;
        } else {
            char type = service_type(t);
            // Inet services are disabled for the local mailer as well as for forwarders; a
            // forwarder gets its own listeners from gen_postfix.
            if (type == 'i')
                commenting = true;
            else if (type == 'u' && has_local_mailer && !strncmp(t, "local", 5))
                commenting = forwarder;
            else
                commenting = false;
        }
        if (commenting)
            puts_(o, marker);
        puts_(o, t);
    }
    fclose(in);
    return rc;
}

} // namespace

// Writes one instance in the order directory, map, main.cf, master.cf. The map step comes before
// main.cf because it decides whether relay is still set when the relayhost line is written. A null
// agent means there is nothing to generate and counts as success; a null forwarder selects the
// local mailer's settings. Any failure returns -1 at once, and files already finished stay in
// place.
int gen_postfix(gen_context *ctx, const char *name, const cfg_section *agent, const cfg_section *forwarder)
{
    static const field hostname("", "hostname.name"), domain("", "domain.name"), local_mailer("", "local-mailer"),
        relayhost(agent_owner, "relayhost"), relay_addr(agent_owner, "relayhost.next-hop"),
        source(agent_owner, "source-address"), addr4(agent_owner, "source-address.addr4"),
        addr6(agent_owner, "source-address.addr6"), myhostname(agent_owner, "myhostname.hostname"),
        myorigin(agent_owner, "myorigin.hostname"), helo(agent_owner, "smtp-helo-name"),
        helo_name(agent_owner, "smtp-helo-name.hostname"), inet(agent_owner, "inet-protocol"),
        inet_version(agent_owner, "inet-protocol.version"), relay_domains(agent_owner, "relay-domains.domains"),
        mydestinations(agent_owner, "mydestinations.domains"), mynetworks(agent_owner, "mynetworks"),
        networks(agent_owner, "mynetworks.networks"), message_size(agent_owner, "message-size-limit.bytes"),
        bounce_size(agent_owner, "bounce-size-limit.bytes"), bounce_life(agent_owner, "bounce-queue-lifetime.seconds"),
        delay_warning(agent_owner, "delay-warning-time.seconds"), tls_level(agent_owner, "tls.security-level.level"),
        tls_log(agent_owner, "tls.log-level.level"), set_var(agent_owner, "set-var"),
        var_name("local-mailer.set-var|smtp-forwarder.agent.set-var", "name"),
        var_value("local-mailer.set-var|smtp-forwarder.agent.set-var", "value"),
        master_cf(agent_owner, "master-cf.file"), smtpd_option(agent_owner, "smtpd-option.option"),
        map_mode(agent_owner, "transport-map.mode"), map_fallback(agent_owner, "transport-map.fallback"),
        map_port(agent_owner, "transport-map.port"), map_file(agent_owner, "transport-map.file"),
        server("smtp-forwarder", "server"), server_addr("smtp-forwarder.server", "addr"),
        fwd_domain("smtp-forwarder", "domain"), domain_names("smtp-forwarder.domain", "names"),
        sf_path("shared-file", "path.name");
    if (!agent)
        return 0;
    cfg_section *s = ctx->sys;
    std::string full = std::string(text(str(s, hostname))) + "." + text(str(s, domain));
    const char *dir = make_system_path(ctx, 1, "etc/postfix.%s", name);
    if (!dir)
        return not_generated(name);
    std::string dir_path = dir;
    if (make_system_dir(ctx, dir_path.c_str(), -1) != 0)
        return not_generated(name);

    // Both start empty, and empty means not configured: relayhost is then written blank, and the
    // map gets no catch-all entry.
    char relay[IP_TEXT_SIZE + 16] = "";
    char fallback[IP_TEXT_SIZE + 16] = "";
    if (has(agent, relayhost))
        zevsnprintf(relay, sizeof relay, "%[np]i", addr(agent, relay_addr));
    const char *map = make_system_path(ctx, 1, "etc/postfix.%s/map", name);
    if (!map)
        return not_generated(name);
    std::string map_path = map;
    int mode = static_cast<int>(num(agent, map_mode));
    switch (mode) {
    case 3: {
        const cfg_section *file = linked(agent, map_file);
        if (!file)
            return not_generated(name);
        // The first character of root is skipped when it is appended to path. With root "/"
        // nothing is left of it, and "etc/shared/" follows path directly.
        std::string target =
            std::string(ctx->path) + (ctx->root + 1) + "etc/shared/" + shared_file_basename(str(file, sf_path));
        logmsg(0, "CZMR-999-D %s(): Making symlink %[']s -> %[']s", "gen_postfix", map_path.c_str(), target.c_str());
        // The link itself must stay in the tree; what it names is resolved on the appliance.
        if (!gen_below_root(ctx, map_path.c_str())) {
            logmsg(0, "CZMR-391-E Path %[']s lies outside the output root", map_path.c_str());
            return not_generated(name);
        }
        // symlink fails if the name exists, so a link or file from an earlier run is removed
        // first. The result of unlink is ignored because the name may well be absent; the check
        // above must come first, so that nothing outside the tree is deleted.
        unlink(map_path.c_str());
        if (symlink(target.c_str(), map_path.c_str()) != 0) {
            log_errno("VELK-100-E", "symlink", "zmr", __LINE__);
            return not_generated(name);
        }
        break;
    }
    case 2:
        // Mode 2 is mode 1 plus a catch-all entry, hence the fall through. The port is not added
        // here but when the "*" line is written.
        zevsnprintf(fallback, sizeof fallback, "%[n]i", addr(agent, map_fallback));
        [[fallthrough]];
    case 1: {
        out_file o;
        if (open_system_file(&o, ctx, 1, "etc/postfix.%s/map", name, nullptr, 0444, -1, HEADER_HASH) != 0)
            return not_generated(name);
        // Each domain gets two entries, since the plain name matches the domain itself and the
        // name with a leading dot matches its subdomains. For example.com these are "example.com
        // smtp:RELAY" and ".example.com smtp:RELAY".
        for (const cfg_item *d = items(forwarder, fwd_domain); d; d = d->next)
            each(list(d, domain_names), [&](const cfg_list_member &m) {
                put(&o, "%s smtp:%s\n.%s smtp:%s\n", text(m.value.str), relay, text(m.value.str), relay);
            });
        if (*fallback)
            put(&o, "* smtp:%s:%d\n", fallback, static_cast<int>(num(agent, map_port)));
        if (close_system_file(&o, ctx, 0) != 0)
            return not_generated(name);
        // The listed domains now reach the relay through the map. Were relay kept, the relayhost
        // line in main.cf would send mail for other domains there too.
        relay[0] = 0;
        break;
    }
    // Without a map relay stays set, so relayhost alone does the routing.
    case 0:
        break;
    default:
        GEN_PANIC("gen_postfix", "transport map mode", mode);
    }

    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/postfix.%s/main.cf", name, nullptr, 0444, -1, HEADER_HASH) != 0)
        return not_generated(name);
    // A configured name replaces the full host name separately for myhostname and myorigin; the
    // banner uses the full name in either case.
    const char *host = str(agent, myhostname), *origin = str(agent, myorigin);
    put(&o,
        "compatibility_level = 2\n"
        "command_directory = /usr/local/sbin\n"
        "daemon_directory = /usr/local/libexec/postfix\n"
        "mail_owner = postfix\n"
        "default_privs = nobody\n"
        "queue_directory = /data/var/spool/fwd-%s\n"
        "data_directory = /var/db/fwd-%s\n"
        "syslog_name = %s\n"
        "myhostname = %s\n"
        "myorigin = %s\n"
        "smtpd_banner = %s ESMTP %s Velkor %s\n"
        "disable_vrfy_command = yes\n"
        "local_recipient_maps =\n"
        "relay_domains = %s\n"
        "mydestination = %s\n"
        "maps_rbl_domains =\n",
        name, name, name, host ? host : full.c_str(), origin ? origin : full.c_str(), full.c_str(), name,
        forwarder ? "forwarder" : "UTM", text(str(agent, relay_domains)), text(str(agent, mydestinations)));
    // printlist writes to the raw stream, so o.f must not be null. Without configured networks
    // only IPv4 loopback clients are listed.
    if (has(agent, mynetworks) && o.f)
        printlist(LIST_OUT_STREAM, o.f, -1, list(agent, networks), 0, 0, 0, nullptr, "mynetworks = ", "\n", nullptr,
                  " ", nullptr, "!", "-", "*");
    else
        puts_(&o, "mynetworks = 127.0.0.0/8\n");
    // Modes 1 to 3 name the map, whether it was written here or is a link to a shared file.
    if (mode == 0)
        put(&o, "relayhost = %s\ntransport_maps =\n", relay);
    else
        put(&o, "relayhost = %s\ntransport_maps = hash:%setc/postfix.%s/map\n", relay, ctx->root, name);
    // A forwarder only passes mail on, so local delivery is turned into an error and no alias
    // tables are used.
    if (forwarder)
        puts_(&o, "local_transport = error:local mail delivery is disabled on this machine\nalias_database =\n"
                  "alias_maps =\n");
    else
        puts_(&o, "alias_database = hash:/etc/aliases\nalias_maps = hash:/etc/aliases\n");
    if (has(agent, inet))
        put(&o, "inet_protocols = ipv%d\n", static_cast<int>(num(agent, inet_version)));
    else
        puts_(&o, "inet_protocols = all\n");
    if (has(agent, source)) {
        const ip_addr *a4 = addr(agent, addr4), *a6 = addr(agent, addr6);
        const ip_addr *bind = nullptr;
        if (a4 && !(a4->type == IP_V4 && a4->v4.addr == 0))
            bind = a4;
        else if (a6 && !(a6->type == IP_V6 && ip6_is_any(a6->addr6)))
            bind = a6;
        if (bind)
            put(&o, "smtp_bind_address = %s\n", zevip2asc(bind, 0));
    } else {
        puts_(&o, "smtp_bind_address =\n");
    }
    if (has(agent, helo))
        put(&o, "smtp_helo_name = %s\n", text(str(agent, helo_name)));
    put(&o,
        "smtp_tls_security_level = %s\nsmtp_tls_loglevel = %d\nmessage_size_limit = %llu\n"
        "bounce_queue_lifetime = %us\nbounce_size_limit = %llu\ndelay_warning_time = %u\n",
        text(enum_name(agent, tls_level)), static_cast<int>(num(agent, tls_log)),
        static_cast<unsigned long long>(num(agent, message_size)), static_cast<unsigned>(num(agent, bounce_life)),
        static_cast<unsigned long long>(num(agent, bounce_size)), static_cast<unsigned>(num(agent, delay_warning)));
    // These come last on purpose: Postfix uses the last setting of a parameter in main.cf, so a
    // variable given here overrides any line above.
    for (const cfg_item *v = items(agent, set_var); v; v = v->next)
        put(&o, "%s = %s\n", text(str(v, var_name)), text(str(v, var_value)));
    if (close_system_file(&o, ctx, 0) != 0)
        return not_generated(name);

    // The one file of the instance its owner may change.
    if (open_system_file(&o, ctx, 1, "etc/postfix.%s/master.cf", name, nullptr, 0644, -1, HEADER_HASH) != 0)
        return not_generated(name);
    // The forwarder's own listeners, one smtpd service for each configured server. They are
    // written straight to the file, not through copy_master_cf, so they are not commented out. The
    // port is held in network byte order, hence ntohs.
    if (forwarder) {
        for (const cfg_item *v = items(forwarder, server); v; v = v->next) {
            const ip_addr *a = addr(v, server_addr);
            put(&o, "%s:%d inet n - y - - smtpd %s\n", a ? zevip2asc(a, 0) : "", a ? ntohs(a->port) : 0,
                text(str(agent, smtpd_option)));
        }
        puts_(&o, "\n");
    }
    const cfg_section *model = linked(agent, master_cf);
    const char *model_path = model ? gen_shared_source(model->name, str(model, sf_path)) : nullptr;
    // The result of the copy is passed on to close_system_file, so that a missing model or an
    // overlong line is known when the file is closed.
    int copied = copy_master_cf(&o, model_path, forwarder != nullptr, has(s, local_mailer));
    if (close_system_file(&o, ctx, copied) != 0)
        return not_generated(name);
    return 0;
}

// Runs gen_postfix for the local mailer and then for each forwarder. Results are combined with |=,
// so one failed instance does not stop the rest, yet a single -1 makes the total -1.
int gen_mail_agents(gen_context *ctx)
{
    static const field local_mailer("", "local-mailer"), forwarders("", "smtp-forwarder"),
        agent("smtp-forwarder", "agent");
    // Yields null for a section that is not configured, which gen_postfix takes as nothing to do.
    // The untyped pointer lets it serve both the system section and a forwarder.
    auto given = [](const void *s, const field &f) { return has(s, f) ? section(s, f) : nullptr; };
    int rc = gen_postfix(ctx, "LOCAL-MAILER", given(ctx->sys, local_mailer), nullptr);
    for (const cfg_section *f = sections(ctx->sys, forwarders); f; f = f->next)
        rc |= gen_postfix(ctx, f->name, given(f, agent), f);
    return rc;
}
