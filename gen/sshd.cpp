// The SSH servers: one daemon configuration per ssh-server section, and the
// authorized_keys files of root and of every configured user.
#include <cctype>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "gen/listen.h"
#include "runtime/log.h"

using namespace gen;

namespace {

const char *text(const char *s) { return s ? s : ""; }

// The k_ fields name both key sections, which lets write_keys serve root's keys and the users'
// keys alike.
const field f_server("", "ssh-server"), s_listen("ssh-server", "listen-on"), s_passwd("ssh-server", "passwd-auth"),
    s_ciphers("ssh-server", "ciphers.list"), s_kex("ssh-server", "kex-algorithms.list"),
    s_macs("ssh-server", "macs.list"), s_option("ssh-server", "option"), o_name("ssh-server.option", "name"),
    o_value("ssh-server.option", "value"), s_subsystem("ssh-server", "subsystem"),
    sub_name("ssh-server.subsystem", "name"), sub_cmd("ssh-server.subsystem", "cmd"), f_keys("", "ssh-keys.key2"),
    k_email("ssh-keys.key2|users.user.ssh-key", "email"), k_type("ssh-keys.key2|users.user.ssh-key", "type"),
    k_key("ssh-keys.key2|users.user.ssh-key", "key"), f_user("", "users.user"), u_role("users.user", "role.type"),
    u_keys("users.user", "ssh-key");

// The uid that owns an audit user's files.
const int audit_owner = 1003;

// Writes type, key and e-mail in the order an authorized_keys line needs, the last being just a
// comment to sshd. An empty list writes no line.
void write_keys(out_file *o, const cfg_item *first)
{
    for (const cfg_item *k = first; k; k = k->next) {
        const char *type = enum_name(k, k_type);
        put(o, "%s %s %s\n", text(type), text(str(k, k_key)), text(str(k, k_email)));
    }
}

// An owner that this run can give; reported once when it cannot (not run as root), and
// the files keep the runner's own.
int usable_owner(int owner)
{
    static bool told = false;
    // An owner of -1 asks for no change, so it passes even when the run is not root.
    if (owner == -1 || geteuid() == 0)
        return owner;
    if (!told) {
        logmsg(0, "CZMR-720-W Not running as root: owner %d of the audit users' files is not set", owner);
        told = true;
    }
    return -1;
}

// Creates the home directory, then .ssh, then the key file, since each needs the one before it. A
// failure returns -1 and leaves in place what was already made; the caller reports it.
int user_keys(gen_context *ctx, const cfg_section *user)
{
    int owner = usable_owner(num(user, u_role) == 1 ? audit_owner : -1);
    std::string name = text(user->name);
    for (char &c : name)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The name becomes one part of a path, so a slash, "." or ".." would lead out of its own
    // directory, and an empty name would mean home/ itself. This is checked before anything is
    // created.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return -1;
    std::string home = std::string(ctx->path) + "home/" + name;
    // Only the home path is measured. "/.ssh/authorized_keys" adds 21 characters later, so the
    // full path has at most 252.
    if (home.size() > 231) {
        logmsg(0, "CZMR-390-E Too long filename %[']s", home.c_str());
        return -1;
    }
    if (make_system_dir(ctx, home.c_str(), owner) != 0)
        return -1;
    std::string ssh = home + "/.ssh";
    if (make_system_dir(ctx, ssh.c_str(), owner) != 0)
        return -1;
    // The order matters: chmod runs only after the path has passed gen_below_root. Mode 0700
    // closes the directory to other users.
    if (!gen_below_root(ctx, ssh.c_str()) || chmod(ssh.c_str(), 0700) != 0) {
        log_errno("VELK-100-E", "chmod", "zmr", __LINE__);
        return -1;
    }
    out_file o;
    if (open_system_file(&o, ctx, 0, "home/%s/.ssh/authorized_keys", name.c_str(), nullptr, 0444, owner,
                         HEADER_HASH) != 0)
        return -1;
    write_keys(&o, items(user, u_keys));
    return close_system_file(&o, ctx, 0);
}

} // namespace

int gen_sshd(gen_context *ctx)
{
    int rc = 0;
    // A server that fails does not stop the others; rc keeps the failure for the caller.
    for (const cfg_section *s = sections(ctx->sys, f_server); s; s = s->next) {
        out_file o;
        if (open_system_file(&o, ctx, 0, "etc/ssh/sshd_%s_config", s->name, nullptr, 0444, -1, HEADER_HASH) != 0) {
            rc = -1;
            continue;
        }
        // A listen-on that cannot be expanded fails the file: the daemon would listen everywhere.
        int listen = gen_listen_on(&o, section(s, s_listen), "ListenAddress ", nullptr, "\n", ":", 1, 0, 0, 0);
        // The presence of the setting decides here, not a value.
        put(&o, "PasswordAuthentication %s\n", has(s, s_passwd) ? "yes" : "no");
        // sshd keeps the first value it reads for most keywords. Options written here therefore
        // win over the fixed lines below, but not over PasswordAuthentication above.
        for (const cfg_item *i = items(s, s_option); i; i = i->next)
            put(&o, "%s %s\n", text(str(i, o_name)), text(str(i, o_value)));
        // "without-password" lets root log in with a key but not with a password.
        put(&o,
            "PermitRootLogin without-password\nChallengeResponseAuthentication no\nUseDNS no\nLogLevel VERBOSE\n"
            "HostbasedAuthentication no\nPubkeyAuthentication yes\nCiphers %s\nKexAlgorithms %s\nMACs %s\n"
            "DenyUsers _zidur _vuzuv\n",
            text(str(s, s_ciphers)), text(str(s, s_kex)), text(str(s, s_macs)));
        for (const cfg_item *i = items(s, s_subsystem); i; i = i->next)
            put(&o, "Subsystem %s %s\n", text(str(i, sub_name)), text(str(i, sub_cmd)));
        // close_system_file stands first in the condition so that it runs even after a failed
        // listen-on, and it receives that failure as its status.
        if (close_system_file(&o, ctx, listen < 0 ? -1 : 0) != 0 || listen < 0)
            rc = -1;
    }
    return rc;
}

int gen_authorized_keys(gen_context *ctx)
{
    int rc = 0;
    out_file o;
    // A failure with root's file is remembered in rc, and the users' files are still generated.
    if (open_system_file(&o, ctx, 0, "root/.ssh/authorized_keys", nullptr, nullptr, 0444, -1, HEADER_HASH) == 0) {
        write_keys(&o, items(ctx->sys, f_keys));
        rc = close_system_file(&o, ctx, 0);
    } else {
        rc = -1;
    }
    for (const cfg_section *u = sections(ctx->sys, f_user); u; u = u->next)
        if (user_keys(ctx, u) != 0) {
            logmsg(0, "CZMR-121-E %s %[']s %s not generated", "User", text(u->name), "key");
            rc = -1;
        }
    return rc;
}
