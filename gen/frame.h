// The frame every generated file goes through, and the routines several generators share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cfg/checks-util.h"
#include "cml/printer.h"
#include "gen/gen.h"

namespace gen {

// A path of the read configuration below an owner (a dotted path from the system, "" the
// system itself; several owners separated by "|"). Every path is registered, so that a
// test can resolve each one against the schema: a mistyped path would read as absent.
class field : public cfg_field {
public:
    field(const char *owner, const char *path);
};
struct field_use {
    const char *owner;
    const char *path;
};
const std::vector<field_use> &fields();

using chk::has;
using chk::items;
using chk::linked;
using chk::list;
using chk::num;
using chk::section;
using chk::sections;
using chk::str;
inline const ip_addr *addr(const void *s, const cfg_field &f) { return chk::addr(s, f); }
// The keyword of an enumerated value; null when it has none.
const char *enum_name(const void *s, const cfg_field &f);
// Whether an item or section given by the field is there.
inline bool present(const void *s, const cfg_field &f) { return chk::has(s, f); }

// The library's list walk: every member, sub-lists flattened.
template <class F>
void each(const cfg_list *l, F &&f)
{
    chk::each_member(l, f);
}
int list_size(const cfg_list *l);

// Output file of a generator.
struct out_file {
    cml_output out;
    FILE *f = nullptr;
    char *buffer = nullptr;  // the stream's, large enough that most files are one write
    char rel[262] = "";      // the path below the system directory, for messages
};
void put(out_file *o, const char *form, ...) __attribute__((format(printf, 2, 3)));
void puts_(out_file *o, const char *text);

// A value the verification keeps out reached a generator: the process ends.
[[noreturn]] void panic_invalid(const char *func, int line, const char *what, int value);
#define GEN_PANIC(func, what, value) ::gen::panic_invalid(func, __LINE__, what, value)

// Header styles of open_system_file.
enum { HEADER_NONE = 0, HEADER_HASH = 1, HEADER_SHELL = 2, HEADER_SEMICOLON = 3, HEADER_YAML = 4 };
enum { PATH_SIZE = 260 };

} // namespace gen

// The path below the system directory (and the installation root with below_root);
// null after "CZMR-390-E Too long filename" when it does not fit in 260 bytes.
const char *make_system_path(gen_context *ctx, int below_root, const char *form, const char *first = nullptr,
                             const char *second = nullptr);
int open_system_file(gen::out_file *o, gen_context *ctx, int below_root, const char *form, const char *first,
                     const char *second, int mode, int owner, int style);
int close_system_file(gen::out_file *o, gen_context *ctx, int failed);
// Closes the file without a message.
void drop_system_file(gen::out_file *o);
// The common case: a fixed path, the "#" header, owner unchanged.
inline int open_plain(gen::out_file *o, gen_context *ctx, int below_root, const char *path, int mode = 0444)
{
    return open_system_file(o, ctx, below_root, path, nullptr, nullptr, mode, -1, gen::HEADER_HASH);
}
// Creates the directory with its parents; it must lie below the output root.
int make_system_dir(gen_context *ctx, const char *path, int owner);
const char *shared_file_basename(const char *path);
// "<root>etc/shared/<base name of the section's path>".
const char *shared_file_target(gen_context *ctx, const cfg_section *shared_file);
int get_yes_no_always(int value, int condition);
int get_iface_proto(const cfg_section *iface);
void print_var_name(gen::out_file *o, const char *prefix, const char *name, const char *suffix);
// The (name, value) pairs of a chain of set-var items as shell assignments.
void print_shell_vars(gen::out_file *o, const cfg_item *first, int append);
int system_has_ipv6(gen_context *ctx);
int count_or_one(const cfg_list *l);
void find_max_children(unsigned *max, const cfg_section *first, const char *what);

// Whether path lies below the output root of the context (lexically, no "..").
void gen_set_output_root(const char *root);
bool gen_below_root(const gen_context *ctx, const char *path);
// The output root of this run (no trailing "/").
const char *gen_output_root();

// The file generators of this library.
int gen_velkor_system(gen_context *ctx);
int gen_rc_conf(gen_context *ctx);
int gen_ip6addrctl(gen_context *ctx);
int gen_rtadvd(gen_context *ctx);
int gen_sysctl(gen_context *ctx);
int gen_crontab(gen_context *ctx);
int gen_sv_uri(gen_context *ctx);
int gen_periodic_conf(gen_context *ctx);
int gen_services(gen_context *ctx);
int gen_hosts(gen_context *ctx);
int gen_rotate_log(gen_context *ctx);
int gen_resolver_file(gen_context *ctx, const cfg_item *use_resolver, int below_root, const char *form,
                      const char *arg);
int gen_named(gen_context *ctx);
int gen_ipsec_conf(gen_context *ctx);
int gen_krb5(gen_context *ctx);
int gen_apply_conf(gen_context *ctx, cml_node_item *shared);
int gen_sorvia_update(gen_context *ctx);
int gen_usb_conf(gen_context *ctx);
int gen_smartd_conf(gen_context *ctx);
int gen_app_configs(gen_context *ctx);
// The packet filter, routing, IDS, IPsec, DHCP, SSH, SNMP, cache, Samba and cluster files.
int gen_pf(gen_context *ctx);
int gen_dhcpd(gen_context *ctx);
int gen_dhcpd6(gen_context *ctx);
int gen_router_conf(gen_context *ctx, int family, const cfg_section *router, const char *name);
int gen_sshd(gen_context *ctx);
int gen_authorized_keys(gen_context *ctx);
int gen_ica(gen_context *ctx);
int gen_snmpd(gen_context *ctx);
// Only with an IDS agent: the engine's YAML (merged by the appliance's script), the agent's
// variables, the rule downloader's files and the custom rules.
int gen_ids_files(gen_context *ctx);
// The base addresses of the two rule-download services (each ending in "/").
void gen_set_ids_endpoints(const char *ips_service, const char *public_rules);
int gen_http_cache(gen_context *ctx);
int gen_ipsec_tunnel(gen_context *ctx);
int gen_ipsec_isakmp(gen_context *ctx);
int gen_smb4(gen_context *ctx);
// A configuration name as a shell variable name: every "-" an "_".
std::string shell_var_name(const char *name);
// The component list and the reporter's files; failed is the flag the component files left.
int gen_component_list(gen_context *ctx, int failed);
void gen_stats_period(const char *component, const char *type, const char *stats_name, gen::out_file *script,
                      gen::out_file *settings, const char *period, const cfg_section *stats);

// The source path of a shared file of this run, resolved against the configuration's
// directory; value is the section's path as written (used when the run lists no source).
const char *gen_shared_source(const char *section_name, const char *value);
// Set while a system is generated: components wanting the IPv6-less mode.
extern int gen_ipv6_disabled;
// The download location of the URL-categorisation database when the configuration names none.
const char *gen_sorvia_download_default();
void gen_set_sorvia_download_default(const char *url);
