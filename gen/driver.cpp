// The generation driver: every system verified, its directory rebuilt, its component
// files written and the file generators called in their fixed order.
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "cfg/globsearch.h"
#include "cfg/system.h"
#include "cml/expand.h"
#include "cml/loaded.h"
#include "cml/tree.h"
#include "cml/verify.h"
#include "gen/daemons.h"
#include "gen/files.h"
#include "gen/frame.h"
#include "gen/openvpn.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/porting.h"

using namespace gen;

// Turns the loaded configuration into one directory tree per system, SYSTEM-name, next to the
// configuration file. generate_systems() builds the list of shared files, then takes each
// top-level system through generate_in(), which verifies it, removes its old tree, makes the
// directories, copies the shared files, writes the component files, calls the file generators and
// finally write-protects the tree. generate_system() does the same for a single system without a
// shared list. The state in file and global variables, such as run_shared and this flag, which is
// set anew for each system before its component files are written, means that only one generation
// can run at a time.
int gen_ipv6_disabled;

namespace {

// The shared files of the current run, borrowed from the list that generate_systems() builds and
// frees. It is null outside such a run, and component_head() and copy_shared() then have nothing
// to go through.
cml_node_item *run_shared;

bool is_system(const cml_node *n)
{
    return n->type == cml_sect && !(n->flags & CML_HIDDEN) && cml_has_keyword(n, "system");
}

// cdf_derives_from() returns 0 for a match, so this accepts what derives from "proxy" but not from
// "proxy-ng"; gen_app_configs() handles the latter.
bool is_proxy(const cml_node *n)
{
    return n->type == cml_sect && !(n->flags & CML_HIDDEN) && n->cdf && cdf_derives_from(n->cdf, "proxy") == 0 &&
           cdf_derives_from(n->cdf, "proxy-ng") != 0;
}

// The directory of the loaded file, else the working directory; never with a trailing "/".
std::string output_root()
{
    // Examples: "/a/fw.cfg" gives "/a", "/fw.cfg" gives "/", "conf/fw.cfg" gives the working
    // directory plus "/conf", and "fw.cfg" the working directory itself.
    std::string p = cml_loaded_path();
    size_t slash = p.rfind('/');
    std::string dir;
    if (slash != std::string::npos)
        dir = slash == 0 ? "/" : p.substr(0, slash);
    if (dir.empty() || dir[0] != '/') {
        char cwd[PATH_MAX];
        std::string here = getcwd(cwd, sizeof cwd) ? cwd : ".";
        dir = dir.empty() ? here : here + "/" + dir;
    }
    // The size test keeps a plain "/" from being emptied.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// A system's name becomes one directory: it may not lead elsewhere.
bool usable_name(const char *name)
{
    return name && *name && !strchr(name, '/') && strcmp(name, ".") && strcmp(name, "..");
}

// Fills the table that generate_in() opened with globsearch_begin(). Each proxy is linked to every
// ACL whose service list names it, then the system-wide links are added. All links must be in
// place before globsearch_warshall() works on them.
void relations(cml_node *system, cfg_section *sys)
{
    static const field acl("", "acl"), service("acl", "service.list"), resolver("", "use-resolver.name");
    bt_state w;
    for (cml_node *n = bt_init(&w, system, 1); n; n = bt_next(&w)) {
        if (!is_proxy(n))
            continue;
        char *name = nullptr;
        if (get_str_value(current_pool, &name, n, n) != 0 || !name)
            continue;
        // strinlist() returns 0 when the name is in the list.
        for (cfg_section *a = sections(sys, acl); a; a = a->next)
            if (strinlist(list(a, service), name) == 0)
                globsearch_addlink(name, a->name);
    }
    const cfg_name_value *r = chk::name(sys, resolver);
    // -1 stands for no resolver named, and the last step is then skipped.
    int index = r && r->name ? globsearch_nameid(r->name) : -1;
    link_system_globals(sys);
    globsearch_warshall();
    if (index >= 0)
        globsearch_relateall(index);
}

// The body every component file starts with; the component's own text follows.
void component_head(out_file *o, gen_context *ctx, cml_node *comp)
{
    put(o, "version \"%s\";\n\n", getcdfversion());
    if (gen_ipv6_disabled)
        puts_(o, "ipv6-mode disable;\n\n");
    // Only shared sections relevant to this component are declared. The path is the one on the
    // installed system: ctx->root + 1 drops the leading slash that the format supplies, so the
    // default root gives "/usr/local/velkor/etc/shared/" and the base name, matching where
    // copy_shared() puts the file.
    for (cml_node_item *i = run_shared; i; i = i->next)
        if (i->base && *i->base && is_relevant_for(i->node, comp) == 1)
            put(o, "%s %s {\n  path \"/%setc/shared/%s\";\n}\n\n", cml_node_keyword(i->node),
                i->node->string ? i->node->string : "", ctx->root + 1, i->base);
    print_cfg_for(&o->out, ctx->node, comp);
}

const char *const service_components[] = {"alertd", "fake-cert", "interface", "ntp", "openvpn", "doderoz"};

// Steps 8 to 10: the component files, then the lists. -1 when any failed.
int component_files(gen_context *ctx)
{
    int failed = 0;
    bt_state w;
    for (cml_node *n = bt_init(&w, ctx->node, 1); n; n = bt_next(&w)) {
        if (!is_proxy(n))
            continue;
        char *name = nullptr;
        out_file o;
        if (get_str_value(current_pool, &name, n, n) != 0 || !name ||
            open_system_file(&o, ctx, 1, "etc/%s.cfg", name, nullptr, 0444, -1, HEADER_HASH) != 0)
            return -1;
        component_head(&o, ctx, n);
        // The generator is handed this loop's own walker, so bt_rewind() has to follow before
        // bt_next() goes on.
        int rc = gen_proxy(&o.out, ctx->node, ctx->sys, &w, 0);
        bt_rewind(&w);
        // An earlier failure also goes into the status this file is closed with, so it is carried
        // along to gen_component_list().
        failed = close_system_file(&o, ctx, rc != 0 || failed ? -1 : 0) ? -1 : 0;
    }
    for (cml_node *n = bt_init(&w, ctx->node, 1); n; n = bt_next(&w)) {
        if (n->type != cml_sect || (n->flags & CML_HIDDEN))
            continue;
        const char *kw = cml_node_keyword(n);
        bool wanted = false;
        for (const char *k : service_components)
            wanted = wanted || (kw && !strcasecmp(kw, k));
        if (!wanted)
            continue;
        char *name = nullptr;
        // A section that may occur several times is named by its own value, so that each gets a
        // separate file; one that occurs once takes its keyword, as in "etc/ntp.cfg".
        if (n->cdf && (n->cdf->flags & CDF_REPEAT)) {
            if (get_str_value(current_pool, &name, n, n) != 0 || !name)
                return -1;
        } else {
            name = const_cast<char *>(kw);
        }
        out_file o;
        if (open_system_file(&o, ctx, 1, "etc/%s.cfg", name, nullptr, 0444, -1, HEADER_HASH) != 0)
            return -1;
        component_head(&o, ctx, n);
        int rc = gen_component(&o.out, ctx->node, &w, name);
        bt_rewind(&w);
        failed = close_system_file(&o, ctx, rc != 0 || failed ? -1 : 0) ? -1 : 0;
    }
    // The lists come last, as they are given the outcome of both passes.
    return gen_component_list(ctx, failed);
}

// Removes the system's earlier trees, whatever the case of their names: a renamed system
// (FW1 to fw1) leaves no stale one. A link among them goes itself, never what it names.
void remove_stale(gen_context *ctx, const std::string &root)
{
    logmsg(0, "CZMR-900-D %s(): Removing all SYSTEMs with identical names in %[']s", "generate_system",
           root.c_str());
    // For a system fw1 both SYSTEM-fw1 and SYSTEM-FW1 match, since the comparison below ignores
    // case.
    const std::string wanted = std::string("SYSTEM-") + ctx->name;
    DIR *d = opendir(root.c_str());
    if (!d)
        return;
    // Names are collected first and removed after closedir(), because deleting entries while
    // readdir() walks the directory may upset the walk.
    std::vector<std::string> found;
    while (const dirent *e = readdir(d))
        if (!strcasecmp(e->d_name, wanted.c_str()))
            found.push_back(root + "/" + e->d_name);
    closedir(d);
    for (const std::string &dir : found)
        if (gen_below_root(ctx, dir.c_str()))
            gen_remove_tree(dir.c_str());
}

int copy_shared(gen_context *ctx)
{
    int rc = 0;
    // ctx->path ends in a slash and ctx->root starts with one, hence the + 1. For fw1 with the
    // default root the target ends in "SYSTEM-fw1/usr/local/velkor/etc/shared/".
    std::string target = std::string(ctx->path) + (ctx->root + 1) + "etc/shared/";
    for (cml_node_item *i = run_shared; i; i = i->next) {
        if (!i->path[0])
            continue;
        // A failed copy is logged and remembered, and the other files are still copied.
        if (!gen_below_root(ctx, target.c_str()) || gen_copy_into(i->path, target.c_str()) != 0) {
            logmsg(0, "CZMR-100-E Copying of shared file %[']s (%[']s) failed", i->node->string ? i->node->string : "",
                   i->path);
            rc = -1;
        }
    }
    return rc;
}

// Returns 0 only when verification, copying and all generators succeeded. Everything up to the
// length checks happens before the disk is touched, so a system that fails verification or has an
// unusable name keeps its earlier tree.
int generate_in(cml_node *system, const std::string &root)
{
    globsearch_begin();
    // A guard object, because the function has many returns: the table opened above is cleared on
    // each of them. The guard for the directories further down works alike and, being declared
    // later, runs first.
    struct clear_table {
        ~clear_table() { globsearch_clear(); }
    } clear;
    void *data = nullptr;
    void *second = nullptr;
    // A node already marked erroneous isn't verified again.
    int v = (system->flags & CML_ERRONEOUS) ? -1 : verify_cml_node(system, &data, nullptr);
    if (v != 0)
        return v;
    if (!data)
        return -1;
    gen_context ctx{};
    ctx.node = system;
    ctx.sys = static_cast<cfg_section *>(data);
    ctx.second = second;
    ctx.name = system->string ? system->string : "";
    if (!usable_name(ctx.name)) {
        logmsg(0, "CZMR-392-E System name %[']s cannot name a directory", ctx.name);
        return -1;
    }
    // Needs the verified section tree, and comes before the generators run.
    relations(system, ctx.sys);

    static const field velkor_root("", "velkor-root.path");
    const char *r = str(ctx.sys, velkor_root);
    std::string inst = r && *r ? r : "/usr/local/velkor";
    // The root is kept with a trailing slash, since other code appends "etc/..." to it directly.
    if (inst.back() != '/')
        inst += '/';
    if (inst.size() > PATH_SIZE) {
        logmsg(0, "CZMR-390-E Too long filename %[']s", inst.c_str());
        return -1;
    }
    zev_strlcpy(ctx.root, inst.c_str(), sizeof ctx.root);
    ctx.root_len = static_cast<int>(inst.size());
    std::string prefix = root + "/SYSTEM-" + ctx.name + "/";
    if (prefix.size() >= PATH_SIZE) {
        logmsg(0, "CZMR-390-E Too long filename %[']s", prefix.c_str());
        return -1;
    }
    char path[PATH_SIZE];
    zev_strlcpy(path, prefix.c_str(), sizeof path);
    // ctx.path points into this function's own buffer, so the context must not be kept after the
    // return.
    ctx.path = path;
    ctx.path_len = static_cast<int>(prefix.size());

    // The old tree has to go before the directories are made, or the new one would be removed with
    // it.
    remove_stale(&ctx, root);
    gen_dirs_begin();
    struct end_dirs {
        ~end_dirs() { gen_dirs_end(); }
    } end;
    std::string top = prefix.substr(0, prefix.size() - 1);
    const std::string below_root = ctx.root + 1;
    // The empty entry is the system directory itself and comes first. Trailing slashes, as
    // below_root has, are stripped before each directory is made.
    const std::string dirs[] = {"", below_root, below_root + "etc/shared", "etc", "usr/local/etc", "etc/ssh",
                                "root/.ssh"};
    for (const std::string &d : dirs) {
        std::string p = d.empty() ? top : prefix + d;
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        if (make_system_dir(&ctx, p.c_str(), -1) != 0)
            return -1;
    }
    // The result is kept aside so that a failed copy doesn't stop the files from being written,
    // yet still fails the system at the end.
    int copied = copy_shared(&ctx);
    // Must be set before component_files(), as component_head() reads it to write "ipv6-mode
    // disable;".
    gen_ipv6_disabled = !system_has_ipv6(&ctx);
    int rc = component_files(&ctx);
    rc |= gen_system_files(&ctx, run_shared);
    // Comes last, since nothing more can be added to the tree once it is write-protected.
    if (!gen_below_root(&ctx, top.c_str()) || gen_write_protect(top.c_str()) != 0)
        rc = -1;
    return rc | copied;
}

} // namespace

// For use outside generate_systems(): it makes no pool of its own, so allocations come from the
// caller's current_pool, and it leaves cml.unverified as it is.
int generate_system(cml_node *system)
{
    std::string root = output_root();
    gen_set_output_root(root.c_str());
    return generate_in(system, root);
}

int gen_system_files(gen_context *ctx, cml_node_item *shared)
{
    // The order is the appliance's: a family of files that joins later takes its place
    // in the comments below. Every step runs, whatever the earlier ones gave.
    static const field use_resolver("", "use-resolver");
    // The results are gathered with |=, which doesn't short-circuit as || would: each call is
    // made, and one nonzero result makes the total nonzero.
    int rc = check_listen_socket_ids() ? -1 : 0;
    rc |= gen_velkor_system(ctx);
    rc |= gen_rc_conf(ctx);
    rc |= gen_ip6addrctl(ctx);
    rc |= gen_rtadvd(ctx);
    rc |= gen_sysctl(ctx);
    rc |= gen_crontab(ctx);
    rc |= gen_sv_uri(ctx);
    rc |= gen_periodic_conf(ctx);
    rc |= gen_services(ctx);
    rc |= gen_hosts(ctx);
    rc |= gen_rotate_log(ctx);
    rc |= gen_pf(ctx);
    rc |= gen_resolver_file(ctx, chk::slot(ctx->sys, use_resolver), 0, "etc/resolv.conf", nullptr);
    rc |= gen_named(ctx);
    rc |= gen_dhcpd(ctx);
    rc |= gen_dhcpd6(ctx);
    static const field bird4("", "bird4"), bird6("", "bird6");
    // One generator serves both routing daemons, told apart by family, section and name.
    rc |= gen_router_conf(ctx, 4, section(ctx->sys, bird4), "bird4");
    rc |= gen_router_conf(ctx, 6, section(ctx->sys, bird6), "bird6");
    rc |= gen_sshd(ctx);
    rc |= gen_authorized_keys(ctx);
    rc |= gen_ica(ctx);
    rc |= gen_mail_agents(ctx);
    rc |= gen_snmpd(ctx);
    rc |= gen_ids_files(ctx);
    rc |= gen_http_cache(ctx);
    rc |= gen_openvpn(ctx);
    rc |= gen_ipsec_conf(ctx);
    rc |= gen_ipsec_tunnel(ctx);
    rc |= gen_ipsec_isakmp(ctx);
    rc |= gen_krb5(ctx);
    rc |= gen_smb4(ctx);
    rc |= gen_apply_conf(ctx, shared);
    rc |= gen_sorvia_update(ctx);
    rc |= gen_svcatd(ctx);
    rc |= gen_usb_conf(ctx);
    rc |= gen_smartd_conf(ctx);
    rc |= gen_clamd(ctx);
    rc |= gen_app_configs(ctx);
    return rc;
}

// Opens one etc/NAME.cfg for each proxy-ng section, which component_files() passes over. Unlike
// there, a file that can't be opened costs only its own section; the loop goes on and -1 is
// returned at the end.
int gen_app_configs(gen_context *ctx)
{
    static const field proxy_ng("", "proxy-ng");
    int rc = 0;
    for (cfg_section *s = sections(ctx->sys, proxy_ng); s; s = s->next) {
        out_file o;
        if (open_system_file(&o, ctx, 1, "etc/%s.cfg", s->name, nullptr, 0444, -1, HEADER_NONE) != 0) {
            rc = -1;
            continue;
        }
        int w = write_app_cfg();
        if (close_system_file(&o, ctx, w ? -1 : 0) != 0)
            rc = -1;
    }
    return rc;
}

int generate_systems()
{
    // The configuration counts as unverified from here on, and the mark is cleared only when every
    // system succeeded.
    cml.unverified = 1;
    cml_node_item *list = nullptr;
    // A failure here doesn't stop the run: the systems are still generated, but each is then
    // reported as failed.
    int shared = build_shared_list(&list, 1);
    pool *previous = current_pool;
    // If no pool can be made, the work goes on in the pool already current.
    pool *p = pool_new(previous, "system generation", -1, -1, -1, nullptr);
    if (p)
        current_pool = p;
    std::string root = output_root();
    gen_set_output_root(root.c_str());
    // The same list is lent to three users: the functions here, cml_shared_list and the verifier.
    // All three give it up again before free_shared_list().
    run_shared = list;
    cml_shared_list = list;
    verify_lend_begin(list);
    int result = 0;
    bool any = false;
    for (cml_node *n = cml_tree.son; n; n = n->next) {
        if (!is_system(n))
            continue;
        any = true;
        const char *name = n->string ? n->string : "";
        logmsg(0, "CZMR-710-N ---- Preparing files for system %[']s...", name);
        // What a system's generation takes from the pool goes with it: the next one reuses it.
        pool *previous_system = current_pool;
        pool *sp = pool_new(previous_system, "system", -1, -1, -1, nullptr);
        if (sp)
            current_pool = sp;
        int generated = generate_in(n, root);
        // current_pool goes back to the outer pool before the system's own is destroyed, so that
        // it never points to a dead pool.
        current_pool = previous_system;
        if (sp)
            pool_destroy(sp);
        // One failed system makes the whole result -1, but the systems after it are still
        // generated.
        if (generated != 0 || shared != 0) {
            logmsg(0, "CZMR-718-E ---- System %[']s %s failed", name, "generation");
            result = -1;
        } else {
            logmsg(0, "CZMR-719-N ---- System %[']s successfully %s", name, "generated");
        }
    }
    verify_lend_end();
    cml_shared_list = nullptr;
    run_shared = nullptr;
    current_pool = previous;
    if (p)
        pool_destroy(p);
    free_shared_list(&list);
    // Having no system at all is an error too, and the unverified mark then stays set.
    if (!any) {
        logmsg(0, "CZMR-500-W Configuration is empty");
        return -1;
    }
    if (result == 0)
        cml.unverified = 0;
    return result;
}

// During a run with shared files the answer comes from the list alone, and a section not found
// there gives null. Without a list the path is built from value: an absolute one is taken as it
// is, a relative one is put behind cml_cfgdir. No slash is added between them, so cml_cfgdir has
// to end in one.
const char *gen_shared_source(const char *section_name, const char *value)
{
    for (cml_node_item *i = run_shared; i; i = i->next)
        if (i->path[0] && i->node->string && section_name && !strcmp(i->node->string, section_name))
            return i->path;
    if (run_shared || !value || !*value)
        return nullptr;
    // The static string keeps the returned pointer valid, but only until the next call that builds
    // a path; a caller that needs it longer must copy it.
    static std::string joined;
    joined = value[0] == '/' ? value : std::string(cml_cfgdir) + value;
    return joined.c_str();
}
