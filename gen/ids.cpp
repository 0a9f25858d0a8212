// The intrusion detection files: the engine's variable part (merged with the agent's base
// file), the pass list, the thresholds, the agent's variables, the rule downloader's files
// and the custom rules.
#include <cinttypes>
#include <string>
#include <unistd.h>

#include "gen/frame.h"
#include "gen/shellword.h"
#include "runtime/args.h"
#include "runtime/lists.h"
#include "runtime/log.h"
#include "runtime/util.h"
#include "runtime/zevprintf.h"

using namespace gen;

namespace {

// Turns the ids-agent section into the engine's YAML part, pass list, thresholds, shell variables,
// downloader settings and custom rules. gen_ids_files is the entry: it runs four generators in
// turn and ORs their results, so a failure in one does not keep the others from running. The first
// also calls a script that merges the generated YAML with a base file. The generators refer to
// each other's files by path, so tests such as enabled() and has_thresholds() are shared to keep a
// reference and its file together. The rule services' base addresses are module state and must be
// set before generation.
const char *text(const char *s) { return s ? s : ""; }

const char *const rules_dir = "/usr/local/share/suricata/rules";
// The downloader writes this file and the engine loads it, so both settings are taken from this
// one constant.
const char *const downloaded = "/usr/local/share/suricata/rules/downloaded-pulledpork.rules";

// File names are appended directly to these two bases, so the final "/" has to stay.
std::string ips_rule_service = "https://rules.velkor.invalid/ips/";
std::string public_rule_set = "https://rules.emergingthreats.invalid/";

const char *const ag = "adaptive-firewall.ids-agent";
// The x_ fields name one kind of rule section as owner, yet write_thresholds reads several of them
// from the other kinds too. A changed path here therefore reaches more lines than its owner
// suggests.
const field f_af("", "adaptive-firewall"), f_ids("", "adaptive-firewall.ids-agent"),
    f_update("", "update.adaptive-firewall.ids-agent"), i_iface(ag, "iface"),
    ii_name("adaptive-firewall.ids-agent.iface", "name"), i_flags(ag, "engine.flags.flags"),
i_cfg_file(ag, "engine.cfg-file"), i_cfg_file_name(ag, "engine.cfg-file.file"),
    i_level(ag, "engine.log-level.log-level"), b_direction(ag, "blocking.direction.direction"),
    b_alerts(ag, "blocking.alerts.val"), b_log(ag, "blocking.log.val"), b_block(ag, "blocking.block.val"),
    i_rules(ag, "rules"), r_add(ag, "rules.add-rule"), r_include(ag, "rules.include-rules"),
    inc_file("adaptive-firewall.ids-agent.rules.include-rules", "file"), r_modify(ag, "rules.modify-rules"),
    m_sid("adaptive-firewall.ids-agent.rules.modify-rules", "sid"),
    m_regex("adaptive-firewall.ids-agent.rules.modify-rules", "replace-regex"),
    m_with("adaptive-firewall.ids-agent.rules.modify-rules", "replace-with"), r_enable(ag, "rules.enable-rules"),
    r_enable_sid(ag, "rules.enable-rules.sid"), r_disable(ag, "rules.disable-rules"),
    r_disable_sid(ag, "rules.disable-rules.sid"), r_block(ag, "rules.change-rules-to-block"),
    r_block_sid(ag, "rules.change-rules-to-block.sid"), r_rrf(ag, "rules.rule-rate-filter"),
    r_grf(ag, "rules.global-rate-filter"), r_rth(ag, "rules.rule-threshold"), r_gth(ag, "rules.global-threshold"),
    r_rsu(ag, "rules.rule-suppress"), r_gsu(ag, "rules.global-suppress"),
    x_sid("adaptive-firewall.ids-agent.rules.rule-rate-filter", "sid"),
    x_sid_value("adaptive-firewall.ids-agent.rules.rule-rate-filter.sid", "sid"),
    x_track("adaptive-firewall.ids-agent.rules.rule-rate-filter", "track-by.track-by"),
    x_count("adaptive-firewall.ids-agent.rules.rule-rate-filter", "count.count"),
    x_seconds("adaptive-firewall.ids-agent.rules.rule-rate-filter", "seconds.seconds"),
    x_action("adaptive-firewall.ids-agent.rules.rule-rate-filter", "new-action.action"),
    x_timeout("adaptive-firewall.ids-agent.rules.rule-rate-filter", "timeout.timeout"),
    x_type("adaptive-firewall.ids-agent.rules.rule-threshold", "type.type"),
    x_direction("adaptive-firewall.ids-agent.rules.rule-suppress", "direction"),
    x_direction_v("adaptive-firewall.ids-agent.rules.rule-suppress", "direction.direction"),
    x_address("adaptive-firewall.ids-agent.rules.rule-suppress", "address.address"),
    a_action("adaptive-firewall.ids-agent.rules.add-rule", "action.action"),
    a_proto("adaptive-firewall.ids-agent.rules.add-rule", "protocol"),
    a_proto_v("adaptive-firewall.ids-agent.rules.add-rule", "protocol.proto"),
    a_src_hosts("adaptive-firewall.ids-agent.rules.add-rule", "src.hosts"),
    a_src_ports("adaptive-firewall.ids-agent.rules.add-rule", "src.ports"),
    a_dst_hosts("adaptive-firewall.ids-agent.rules.add-rule", "dst.hosts"),
    a_dst_ports("adaptive-firewall.ids-agent.rules.add-rule", "dst.ports"),
    a_options("adaptive-firewall.ids-agent.rules.add-rule", "options.options"),
    g_groups("adaptive-firewall", "address-groups"), g_whitelist("adaptive-firewall", "whitelist"),
    g_no_home("adaptive-firewall", "whitelist.no-home-net"), g_no_servers("adaptive-firewall", "whitelist.no-servers"),
    u_enabled("update.adaptive-firewall.ids-agent", "enabled.val"),
    u_type("update.adaptive-firewall.ids-agent", "source.type"),
    u_url("update.adaptive-firewall.ids-agent", "source.rule_url"),
    u_ignore("update.adaptive-firewall.ids-agent", "ignore-categories.ignore"),
    u_flags("update.adaptive-firewall.ids-agent", "downloader-extra-flags.flags"),
    u_raw("update.adaptive-firewall.ids-agent", "downloader-conf-raw"),
    ur_row("update.adaptive-firewall.ids-agent.downloader-conf-raw", "row");

// The configured number is the index in this and the following tables: level 7 is "info".
// Inserting a name in the middle would shift the meaning of the values after it.
const char *const levels[] = {"none", "emergency", "alert", "critical", "error", "warning",
                              "notice", "info", "perf", "config", "debug"};
const char *const directions[] = {"src", "dst", "both"};
const char *const tracks[] = {"src", "dst", "rule", "both"};
const char *const types[] = {"threshold", "limit", "both"};
const char *const protocols[] = {"ip",   "tcp",   "udp",  "dcerpc", "dhcp", "dns", "ftp", "http", "icmp",
                                 "ikev2", "imap", "krb5", "msn",    "nfs",  "ntp", "smtp", "ssh", "tls"};

// The table size is taken from the array type, so a value past the end gives "" instead of reading
// beyond it: types has three names, and 3 yields "".
template <size_t N>
const char *name_of(const char *const (&names)[N], uint64_t v)
{
    return v < N ? names[v] : "";
}

// Values other than 1 and 2 fall back to "alert", unlike name_of, which gives an empty text for an
// unknown value.
const char *ids_action_name(uint64_t action) { return action == 2 ? "drop" : action == 1 ? "pass" : "alert"; }

// A host or port set in the engine's list syntax.
std::string ids_set(const cfg_list *l)
{
    // A missing list means no restriction, the same as an explicit "any". Callers rely on this and
    // pass list() results without a check.
    if (!l || (l->options & LIST_ANY))
        return "any";
    // The text of one set has to fit in this buffer, whose size is handed to printlist as the
    // limit.
    char buf[4096];
    printlist(LIST_OUT_BUFFER, buf, sizeof buf, l, 0, 0, 0, nullptr, nullptr, nullptr, "[", ",", "]", "!", ":",
              "any");
    return buf;
}

// The members one per line, for the pass list.
void pass_lines(out_file *o, const cfg_list *l)
{
    each(l, [&](const cfg_list_member &m) {
        char buf[IP_TEXT_SIZE];
        // The library's own formatter is needed, because the bracketed address conversion is not a
        // standard printf one.
        zevsnprintf(buf, sizeof buf, "%[nmd]i", &m.value.host);
        put(o, "%s\n", buf);
    });
}

// The condition is fixed at 1, so the answer depends on the configured value alone. It decides
// together on the downloaded rule file in the YAML, the downloader's variables and its two
// configuration files.
bool enabled(const cfg_section *update) { return get_yes_no_always(static_cast<int>(num(update, u_enabled)), 1); }

// The result is a string of its own, so callers can keep it while they build further paths.
std::string base_name_of(gen_context *ctx, const cfg_section *shared)
{
    (void)ctx;
    static const field path("shared-file", "path.name");
    return shared_file_basename(str(shared, path));
}

// One entry of one of the six kinds is enough. The YAML reference, the threshold file and its hash
// line all depend on this answer, so a new kind must be added here as well as in write_thresholds.
bool has_thresholds(const cfg_section *ids)
{
    return sections(ids, r_rrf) || sections(ids, r_grf) || sections(ids, r_rth) || sections(ids, r_gth) ||
           sections(ids, r_rsu) || sections(ids, r_gsu);
}

// Writes one line per rule number for the rule kinds and one line per section for the global
// kinds. A rule kind uses gen_id 1 with its number; a global one uses gen_id 0 and sig_id 0.
int write_thresholds(gen_context *ctx, const cfg_section *ids)
{
    out_file t;
    if (open_system_file(&t, ctx, 1, "etc/threshold.config", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    // Calls f for each rule number of a section, so a section with the numbers 5 and 7 gives two
    // lines with equal limits. A section without numbers gives no line.
    auto sids = [](const cfg_section *s, auto &&f) {
        for (const cfg_item *i = items(s, x_sid); i; i = i->next)
            f(num(i, x_sid_value));
    };
    for (const cfg_section *s = sections(ids, r_rrf); s; s = s->next)
        sids(s, [&](uint64_t sid) {
            put(&t, "rate_filter gen_id 1, sig_id %" PRIu64 ", track by_%s, count %" PRIu64 ", seconds %" PRIu64
                    ", new_action %s, timeout %" PRIu64 "\n",
                sid, name_of(tracks, num(s, x_track)), num(s, x_count), num(s, x_seconds),
                ids_action_name(num(s, x_action)), num(s, x_timeout));
        });
    // Global sections have no rule numbers to walk, so each gives exactly one line.
    for (const cfg_section *s = sections(ids, r_grf); s; s = s->next)
        put(&t, "rate_filter gen_id 0, sig_id 0, track by_%s, count %" PRIu64 ", seconds %" PRIu64
                ", new_action %s, timeout %" PRIu64 "\n",
            name_of(tracks, num(s, x_track)), num(s, x_count), num(s, x_seconds), ids_action_name(num(s, x_action)),
            num(s, x_timeout));
    for (const cfg_section *s = sections(ids, r_rth); s; s = s->next)
        sids(s, [&](uint64_t sid) {
            put(&t, "threshold gen_id 1, sig_id %" PRIu64 ", type %s, track by_%s, count %" PRIu64 ", seconds %" PRIu64
                    "\n",
                sid, name_of(types, num(s, x_type)), name_of(tracks, num(s, x_track)), num(s, x_count),
                num(s, x_seconds));
        });
    for (const cfg_section *s = sections(ids, r_gth); s; s = s->next)
        put(&t, "threshold gen_id 0, sig_id 0, type %s, track by_%s, count %" PRIu64 ", seconds %" PRIu64 "\n",
            name_of(types, num(s, x_type)), name_of(tracks, num(s, x_track)), num(s, x_count), num(s, x_seconds));
    // Has its own mapping because the third choice is "either" here, while the tables above have
    // "rule" or "both" in that place.
    auto direction = [](const cfg_section *s) {
        uint64_t d = num(s, x_direction_v);
        return d == 0 ? "src" : d == 1 ? "dst" : "either";
    };
    for (const cfg_section *s = sections(ids, r_rsu); s; s = s->next)
        sids(s, [&](uint64_t sid) {
            // Without a direction the rule is suppressed altogether and a configured address is
            // not looked at.
            if (has(s, x_direction))
                put(&t, "suppress gen_id 1, sig_id %" PRIu64 ", track by_%s, ip %s\n", sid, direction(s),
                    ids_set(list(s, x_address)).c_str());
            else
                put(&t, "suppress gen_id 1, sig_id %" PRIu64 "\n", sid);
        });
    // The global form carries track and ip in both cases: a missing direction becomes "either", a
    // missing address list "any".
    for (const cfg_section *s = sections(ids, r_gsu); s; s = s->next)
        put(&t, "suppress gen_id 0, sig_id 0, track by_%s, ip %s\n", has(s, x_direction) ? direction(s) : "either",
            ids_set(list(s, x_address)).c_str());
    return close_system_file(&t, ctx, 0);
}

// Appends one path to IPS_HASH. The "$IPS_HASH" is left for the shell to expand, so the list grows
// line by line as the file is read. No separator is put between root and file: ctx->root ends in
// "/", while rules_dir does not, so its caller starts the file with one. The suffix is not escaped
// and must be plain text.
void hash_line(out_file *o, const char *root, const char *file, const char *suffix = "")
{
    put(o, "IPS_HASH=\"$IPS_HASH %s%s%s\"\n", sh_dq(root).c_str(), sh_dq(file).c_str(), suffix);
}

} // namespace

// Null leaves the current address as it is; it does not bring back the default. The texts are
// copied, so the caller need not keep them.
void gen_set_ids_endpoints(const char *ips_service, const char *public_rules)
{
    if (ips_service)
        ips_rule_service = ips_service;
    if (public_rules)
        public_rule_set = public_rules;
}

// Writes the generated YAML and the pass list side by side, with the threshold file in between
// when needed, then closes them and runs the merge. The merge is reached only if all of these
// files were written.
int gen_suri_yaml(gen_context *ctx, const cfg_section *af, const cfg_section *update)
{
    static const field ids_f("adaptive-firewall", "ids-agent");
    const cfg_section *ids = section(af, ids_f);
    out_file y, p;
    if (open_system_file(&y, ctx, 1, "etc/velkor-suricata.yaml", nullptr, nullptr, 0444, -1, HEADER_YAML) != 0)
        return -1;
    if (open_system_file(&p, ctx, 1, "etc/suricata-pass-list.txt", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0) {
        // The YAML file is already open, so it is closed as failed before leaving.
        close_system_file(&y, ctx, -1);
        return -1;
    }
    bool rules = section(ids, i_rules) && section(ids, i_rules)->present;
    // The "rule-files:" key may appear once only, so it is written either with the downloaded file
    // or alone ahead of the custom rules. With neither source the key is left out.
    if (enabled(update))
        put(&y, "rule-files:\n - %s\n", downloaded);
    else if (rules)
        puts_(&y, "rule-files:\n");
    if (rules) {
        put(&y, " - %s/velkor-cml.rules\n", rules_dir);
        // ctx->root ends in "/", so the directory follows it without a separator.
        for (const cfg_item *i = items(ids, r_include); i; i = i->next)
            put(&y, " - %s%s/%s\n", ctx->root, "etc/shared", base_name_of(ctx, linked(i, inc_file)).c_str());
    }
    // The syslog format is passed as an argument, so its "%d" reaches the file instead of being
    // taken as a conversion by put.
    put(&y,
        "logging:\n  default-log-level: %s\n  outputs:\n  - __REPLACE__\n  - console:\n      enabled: no\n  - file:\n"
        "      enabled: no\n      filename: /var/log/velkor-ids-debug\n      level: info\n  - syslog:\n"
        "      enabled: yes\n      facility: local7\n      format: '%s'\n",
        name_of(levels, num(ids, i_level)), "<%d> ");
    const cfg_section *groups = section(af, g_groups);
    // The fields come in pairs: the first tells whether a group is configured, the one ending in
    // _v holds its list.
    static const field g_dns("adaptive-firewall.address-groups", "dns-servers"),
        g_dns_v("adaptive-firewall.address-groups", "dns-servers.dns-servers"),
        g_ext("adaptive-firewall.address-groups", "external-net"),
        g_ext_v("adaptive-firewall.address-groups", "external-net.external-net"),
        g_home("adaptive-firewall.address-groups", "home-net"),
        g_home_v("adaptive-firewall.address-groups", "home-net.home-net"),
        g_http("adaptive-firewall.address-groups", "http-servers"),
        g_http_v("adaptive-firewall.address-groups", "http-servers.http-servers"),
        g_smtp("adaptive-firewall.address-groups", "smtp-servers"),
        g_smtp_v("adaptive-firewall.address-groups", "smtp-servers.smtp-servers"),
        g_sql("adaptive-firewall.address-groups", "sql-servers"),
        g_sql_v("adaptive-firewall.address-groups", "sql-servers.sql-servers"),
        p_http("adaptive-firewall.port-groups", "http-ports"),
        p_http_v("adaptive-firewall.port-groups", "http-ports.http-ports"),
        p_ssh("adaptive-firewall.port-groups", "ssh-ports"), p_ssh_v("adaptive-firewall.port-groups", "ssh-ports.ssh-ports"),
        p_oracle("adaptive-firewall.port-groups", "oracle-ports"),
        p_oracle_v("adaptive-firewall.port-groups", "oracle-ports.oracle-ports"),
        p_shell("adaptive-firewall.port-groups", "shellcode-ports"),
        p_shell_v("adaptive-firewall.port-groups", "shellcode-ports.shellcode-ports"),
        f_ports("adaptive-firewall", "port-groups");
    const cfg_section *ports = section(af, f_ports);
    // A configured set is written between single quotes, but a fallback goes out as given and has
    // to bring its own where YAML needs them. "'!80'" is quoted because a bare leading "!" would
    // start a tag; "22" needs none.
    auto value = [&](const cfg_section *s, const field &item, const field &v, const char *name, const char *fallback) {
        if (has(s, item))
            put(&y, "    %s: '%s'\n", name, ids_set(list(s, v)).c_str());
        else
            put(&y, "    %s: %s\n", name, fallback);
    };
    // The fixed entries use the same four-space indentation as value(), since they belong to the
    // same YAML mapping.
    puts_(&y, "vars:\n  address-groups:\n    AIM_SERVERS: $EXTERNAL_NET\n    DNP3_CLIENT: $HOME_NET\n"
              "    DNP3_SERVER: $HOME_NET\n");
    value(groups, g_dns, g_dns_v, "DNS_SERVERS", "$HOME_NET");
    puts_(&y, "    ENIP_CLIENT: $HOME_NET\n    ENIP_SERVER: $HOME_NET\n");
    value(groups, g_ext, g_ext_v, "EXTERNAL_NET", "'!$HOME_NET'");
    value(groups, g_home, g_home_v, "HOME_NET", "'[192.168.0.0/16,10.0.0.0/8,172.16.0.0/12]'");
    value(groups, g_http, g_http_v, "HTTP_SERVERS", "$HOME_NET");
    puts_(&y, "    MODBUS_CLIENT: $HOME_NET\n    MODBUS_SERVER: $HOME_NET\n");
    value(groups, g_smtp, g_smtp_v, "SMTP_SERVERS", "$HOME_NET");
    value(groups, g_sql, g_sql_v, "SQL_SERVERS", "$HOME_NET");
    // Starts the port-groups mapping. Address variables must be written before this line and port
    // variables after it, or they end up in the wrong group.
    puts_(&y, "    TELNET_SERVERS: $HOME_NET\n  port-groups:\n    DNP3_PORTS: 20000\n"
              "    FILE_DATA_PORTS: '[$HTTP_PORTS,110,143]'\n    FTP_PORTS: 21\n");
    value(ports, p_http, p_http_v, "HTTP_PORTS", "'80,8080'");
    value(ports, p_ssh, p_ssh_v, "SSH_PORTS", "22");
    puts_(&y, "    MODBUS_PORTS: 502\n");
    value(ports, p_oracle, p_oracle_v, "ORACLE_PORTS", "1521");
    value(ports, p_shell, p_shell_v, "SHELLCODE_PORTS", "'!80'");
    // The pass list: the home networks and the servers unless the whitelist leaves them out.
    if (!num(af, g_no_home)) {
        // Without a home-net the same three private networks are listed as in the HOME_NET
        // fallback above; the two have to change together.
        if (has(groups, g_home))
            pass_lines(&p, list(groups, g_home_v));
        else
            puts_(&p, "192.168.0.0/16\n10.0.0.0/8\n172.16.0.0/12\n");
    }
    if (!num(af, g_no_servers)) {
        // Only configured server groups add lines. An unset one refers to $HOME_NET in the YAML
        // and has no addresses of its own to list.
        if (has(groups, g_dns))
            pass_lines(&p, list(groups, g_dns_v));
        if (has(groups, g_http))
            pass_lines(&p, list(groups, g_http_v));
        if (has(groups, g_smtp))
            pass_lines(&p, list(groups, g_smtp_v));
        if (has(groups, g_sql))
            pass_lines(&p, list(groups, g_sql_v));
    }
    // Two answers are inverted: a set alerts value gives block-drops-only "no", and a set block
    // value gives log-only "no". The pass-list path must name the file opened above.
    put(&y,
        "outputs:\n- __REPLACE__\n- syslog:\n    enabled: no\n    facility: local7\n- alert-pf-control:\n"
        "    enabled: yes\n    identity: suricata\n    facility: local7\n    level: Info\n    filetype: syslog\n"
        "    pass-list: %s%s\n    block-ip: %s\n    block-drops-only: %s\n    log-blocks: %s\n    log-only: %s\n"
        "- eve-log:\n    enabled: yes\n    identity: suricata\n    facility: local7\n    level: Info\n"
        "    filetype: syslog\n    types:\n      - alert:\n          metadata: yes\n          tagged-packets: yes\n"
        "          xff:\n            enabled: no\n            mode: extra-data\n            deployment: reverse\n"
        "            header: X-Forwarded-For\n",
        ctx->root, "etc/suricata-pass-list.txt", name_of(directions, num(ids, b_direction)),
        num(ids, b_alerts) ? "no" : "yes", num(ids, b_log) ? "yes" : "no",
        num(ids, b_block) ? "no" : "yes");
    int rc = 0;
    // The reference and the file are made under the same test, so the engine is not pointed at a
    // file that was not generated. A failure is only noted in rc, because the two open files still
    // have to be closed.
    if (has_thresholds(ids)) {
        put(&y, "threshold-file: %s%s\n", ctx->root, "etc/threshold.config");
        if (write_thresholds(ctx, ids) != 0)
            rc = -1;
    }
    puts_(&y, "pcap:\n  - __REPLACE__\n  - interface: default\n    checksum-checks: no\n"
              "default-rule-path: /usr/local/share/suricata/rules\n\n# End of file\n");
    // Both files are closed before the merge, since the script reads the YAML from disk and
    // buffered text would be lacking there.
    rc |= close_system_file(&p, ctx, 0);
    rc |= close_system_file(&y, ctx, 0);
    if (rc)
        return -1;

    // The merge: the local script with its three paths as arguments, never through a shell.
    set_velkor_root();
    std::string script = std::string(velkor_root) + "/bin/yaml_merge.pl";
    std::string agent;
    // The base file is the configured one or the sample. gen_ids_agent_cfg makes the same choice
    // for SURI_CML_YAML, so both places must agree.
    if (has(ids, i_cfg_file)) {
        const char *p2 = make_system_path(ctx, 1, "etc/shared/%s",
                                          base_name_of(ctx, linked(ids, i_cfg_file_name)).c_str());
        // A path that is too long comes back as null and becomes an empty string, which the test
        // before the merge catches.
        agent = p2 ? p2 : "";
    } else {
        agent = std::string(ctx->root) + "conf/samples/shared/ids-agent.yaml";
    }
    const char *gen_path = make_system_path(ctx, 1, "etc/velkor-suricata.yaml");
    // Each path is copied before the next make_system_path call, so none depends on an earlier
    // returned pointer staying valid.
    std::string generated = gen_path ? gen_path : "";
    const char *out_path = make_system_path(ctx, 1, "etc/suricata.yaml");
    std::string merged = out_path ? out_path : "";
    // The output is created by redirection and removed on failure, not handled by
    // open_system_file, so its place below the output root is checked here.
    if (agent.empty() || generated.empty() || merged.empty() || !gen_below_root(ctx, merged.c_str())) {
        logmsg(0, "IPSY-100-E %s(): Cannot create ips llcfg file '%s'", "gen_suri_yaml", merged.c_str());
        return -1;
    }
    // The script belongs to the appliance's installation: where it is missing (a desktop
    // without one) that says so, rather than a command that could not be run.
    bool ran = zev_stat(script.c_str(), FILE_REGULAR, nullptr) == FILE_REGULAR &&
               call_system("%s %s %s >%s", script.c_str(), agent.c_str(), generated.c_str(), merged.c_str()) == 0;
    // Covers a missing script as well as a failed one. In the first case there may be no output
    // file, so the result of unlink is ignored.
    if (!ran) {
        // The redirection has made the file before the script failed: no half file stays.
        unlink(merged.c_str());
        logmsg(0, "IPSY-100-E %s(): Cannot create ips llcfg file '%s'", "gen_suri_yaml", merged.c_str());
        return -1;
    }
    return 0;
}

// Writes the agent's settings as shell assignments, with a hash line for the configuration files
// the agent depends on. Conditions for optional files repeat those of the generators that write
// them, so the list names no file that was left out.
int gen_ids_agent_cfg(gen_context *ctx, const cfg_section *update)
{
    const cfg_section *ids = section(ctx->sys, f_ids);
    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/IDS-AGENT.cfg", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    const char *root = ctx->root;
    put(&o, "IPS_ENGINE=\"%s\"\n", "suricata");
    hash_line(&o, root, "etc/IDS-AGENT.cfg");
    put(&o, "IPS_MODE=\"%s\"\n", "ids");
    put(&o, "SURI_VELKOR_YAML=\"%s%s\"\n", root, "etc/velkor-suricata.yaml");
    hash_line(&o, root, "etc/velkor-suricata.yaml");
    if (has(ids, i_cfg_file)) {
        std::string f = "etc/shared/" + base_name_of(ctx, linked(ids, i_cfg_file_name));
        put(&o, "SURI_CML_YAML=\"%s%s\"\n", sh_dq(root).c_str(), sh_dq(f.c_str()).c_str());
        hash_line(&o, root, f.c_str());
    } else {
        put(&o, "SURI_CML_YAML=\"%s%s\"\n", root, "conf/samples/shared/ids-agent.yaml");
        hash_line(&o, root, "conf/samples/shared/ids-agent.yaml");
    }
    // Names the merged file, not either of its two sources.
    put(&o, "# suricata_conf is merged from SURI_VELKOR_YAML and SURI_CML_YAML upon start:\nsuricata_conf=\"%s%s\"\n",
        root, "etc/suricata.yaml");
    // The quoted value is built in pieces: the quote opens here, each interface adds its name and
    // a space, and the quote closes after the loop, as in "em0 em1 ".
    puts_(&o, "suricata_interface=\"");
    for (const cfg_item *i = items(ids, i_iface); i; i = i->next)
        put(&o, "%s ", sh_dq(chk::iface_dev(linked(i, ii_name))).c_str());
    puts_(&o, "\"\n");
    // The second assignment extends the first when the shell reads them, so "-D" is kept in front
    // of the configured flags. Without flags neither line is written.
    if (const char *flags = str(ids, i_flags))
        put(&o, "suricata_flags=\"-D\" # (default)\nsuricata_flags=\"$suricata_flags %s\"\n", sh_dq(flags).c_str());
    // gen_pulledpork_conf writes its two files under the same test.
    if (enabled(update)) {
        put(&o, "PULLEDPORK_CONF=\"%s%s\"\n", root, "etc/pulledpork.conf");
        hash_line(&o, root, "etc/pulledpork.conf");
        put(&o, "PULLEDPORK_EXTRA_FLAGS=\"%s\"\n", sh_dq(str(update, u_flags)).c_str());
        put(&o, "PULLEDPORK_RULES=\"%s\"\n", downloaded);
        put(&o, "PULLEDPORK_TMP=\"%s\"\n", "/data/tmp/pulledpork");
        hash_line(&o, root, "etc/modifysid.conf");
    }
    if (section(ids, i_rules) && section(ids, i_rules)->present) {
        // This path starts at rules_dir, not at the installation root, which matches the place
        // where gen_ids_rules puts the file.
        hash_line(&o, rules_dir, "/velkor-cml.rules");
        for (const cfg_item *i = items(ids, r_include); i; i = i->next) {
            std::string f = "etc/shared/" + base_name_of(ctx, linked(i, inc_file));
            hash_line(&o, root, f.c_str());
        }
    }
    // The threshold file exists only when gen_suri_yaml found entries by this same test.
    if (has_thresholds(ids))
        hash_line(&o, root, "etc/threshold.config");
    puts_(&o, "# End of file\n");
    hash_line(&o, root, "etc/IDS-AGENT.cfg");
    return close_system_file(&o, ctx, 0);
}

// Writes the downloader's main file and the list of rule changes it refers to. With updates off it
// succeeds without creating either.
int gen_pulledpork_conf(gen_context *ctx, const cfg_section *update)
{
    const cfg_section *ids = section(ctx->sys, f_ids);
    if (!enabled(update))
        return 0;
    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/pulledpork.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    // Types 0 and 1 build the "base|file|code" value from the service addresses. Type 2 writes the
    // configured text alone, so that text must already hold the complete value. Another number
    // ends the process.
    uint64_t type = num(update, u_type);
    if (type == 0)
        put(&o, "rule_url=%s|xmit.php?velkor-ips|open\n", ips_rule_service.c_str());
    else if (type == 1)
        put(&o, "rule_url=%s|emerging.rules.tar.gz|open\n", public_rule_set.c_str());
    else if (type == 2)
        put(&o, "rule_url=%s\n", text(str(update, u_url)));
    else
        GEN_PANIC("gen_pulledpork_conf", "snort rules-download source download type", static_cast<int>(type));
    // temp_path has to equal PULLEDPORK_TMP in the agent's settings, and rule_path is the file
    // listed in the engine's YAML.
    put(&o,
        "temp_path=%s\nrule_path=%s\nsid_msg=%s\nsnort_version=%s\nsnort_path=%s\npid_path=%s\nsid_msg_version=1\n"
        "sid_changelog=/var/log/messages\ndistro=FreeBSD-10-0\nversion=%s\n",
        "/data/tmp/pulledpork", downloaded, "/usr/local/etc/suricata/sid-msg.map", "suricata-5.0.2",
        "/usr/local/bin/suricata", "/var/run/suricata.pid", "0.7.4");
    // Raw rows are copied unchanged after the built-in settings and before the modifysid and
    // ignore lines.
    for (const cfg_item *r = items(update, u_raw); r; r = r->next)
        put(&o, "%s\n", text(str(r, ur_row)));
    out_file m;
    int rc = 0;
    // A failure here does not return, because the main file is still open and has to be finished
    // and closed; rc carries the error to the end.
    if (open_system_file(&m, ctx, 1, "etc/modifysid.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0) {
        rc = -1;
    } else {
        // Writes the numbers straight into the file's stream, so a long list is not bound by a
        // buffer as in ids_set.
        auto sid_list = [&](const cfg_list *l) {
            if (m.f)
                printlist(LIST_OUT_STREAM, m.f, 0, l, 0, 0, 0, nullptr, nullptr, nullptr, "", ",", "", "", nullptr, "");
        };
        if (section(ids, i_rules) && section(ids, i_rules)->present) {
            // Each line holds rule numbers, a search pattern and its replacement. This one removes
            // leading blanks and "#", so "# alert tcp" becomes "alert tcp".
            if (has(ids, r_enable)) {
                sid_list(list(ids, r_enable_sid));
                puts_(&m, " \"^[\\s#]*\" \"\"\n");
            }
            // Replaces the leading blanks and "#" with a single "#", so a rule that is already
            // commented out does not collect a second one.
            if (has(ids, r_disable)) {
                sid_list(list(ids, r_disable_sid));
                puts_(&m, " \"^[\\s#]*\" \"#\"\n");
            }
            // The \K keeps the matched prefix out of the replacement, so only the action word
            // changes: "#alert tcp" becomes "#drop tcp" and stays commented out.
            if (has(ids, r_block)) {
                sid_list(list(ids, r_block_sid));
                puts_(&m, " \"^[\\s#]*\\K\\w+\" \"drop\"\n");
            }
            for (const cfg_item *i = items(ids, r_modify); i; i = i->next) {
                sid_list(list(i, m_sid));
                // Starts empty, so an entry without an expression gives an empty pattern and not
                // leftover bytes.
                char re[1024] = "";
                if (const void *r = cfg_at(m_regex.on(i), i))
                    zevsnprintf(re, sizeof re, "%[]r", static_cast<const regexp_obj *>(r));
                put(&m, " \"%s\" \"%s\"\n", re, text(str(i, m_with)));
            }
        }
        puts_(&m, "# End of file\n");
        rc = close_system_file(&m, ctx, 0);
    }
    put(&o, "modifysid=%s%s\nignore=%s\n# End of file\n", ctx->root, "etc/modifysid.conf", text(str(update, u_ignore)));
    // The single "|" combines both results after the close has run, so an error in either file
    // makes the function fail.
    return close_system_file(&o, ctx, 0) | rc;
}

// Writes the add-rule sections as engine rules. The paths here are made with below_root 0, so they
// start at the system directory and not at the installation root; without a rules section nothing
// is created.
int gen_ids_rules(gen_context *ctx)
{
    const cfg_section *ids = section(ctx->sys, f_ids);
    const cfg_section *rules = section(ids, i_rules);
    if (!rules || !rules->present)
        return 0;
    // The directory has to exist before the file is opened in it. A null path means the name was
    // too long.
    const char *dir = make_system_path(ctx, 0, "usr/local/share/suricata/rules");
    if (!dir || make_system_dir(ctx, dir, -1) != 0)
        return -1;
    out_file o;
    if (open_system_file(&o, ctx, 0, "usr/local/share/suricata/rules/velkor-cml.rules", nullptr, nullptr, 0444, -1,
                         HEADER_HASH) != 0)
        return -1;
    // A section without protocol, hosts or ports becomes "alert ip any any -> any any (...)" when
    // its action is 0. The name goes into a comment line above the rule.
    for (const cfg_section *a = sections(ids, r_add); a; a = a->next) {
        put(&o, "# %s\n%s %s ", text(a->name), ids_action_name(num(a, a_action)),
            has(a, a_proto) ? name_of(protocols, num(a, a_proto_v)) : "ip");
        put(&o, "%s %s -> %s %s (%s)\n\n", ids_set(list(a, a_src_hosts)).c_str(), ids_set(list(a, a_src_ports)).c_str(),
            ids_set(list(a, a_dst_hosts)).c_str(), ids_set(list(a, a_dst_ports)).c_str(), text(str(a, a_options)));
    }
    puts_(&o, "# End of file\n");
    return close_system_file(&o, ctx, 0);
}

// Without an ids-agent section this succeeds and writes nothing. Otherwise all four generators
// run, and a failure in one or more of them gives -1.
int gen_ids_files(gen_context *ctx)
{
    const cfg_section *ids = section(ctx->sys, f_ids);
    if (!ids || !ids->present)
        return 0;
    const cfg_section *af = section(ctx->sys, f_af), *update = section(ctx->sys, f_update);
    int rc = gen_suri_yaml(ctx, af, update);
    rc |= gen_ids_agent_cfg(ctx, update);
    rc |= gen_pulledpork_conf(ctx, update);
    rc |= gen_ids_rules(ctx);
    return rc ? -1 : 0;
}
