// The inter-node daemons' files: the master (zidur) and the slave (vuzuv), from their
// sections or, with ica-auto, for a pair of systems each master and slave of the other.
#include <arpa/inet.h>
#include <cstring>
#include <string>

#include "cml/tree.h"
#include "gen/listen.h"
#include "gen/shellword.h"
#include "runtime/log.h"

using namespace gen;

namespace {

// Writes etc/zidur.conf and etc/vuzuv.conf as shell assignments for one system. With ica-auto both
// files are derived from the doderoz listen address and the one other system in the configuration;
// otherwise each comes from its own section and is left out when that section is not present.
// gen_ica checks the systems first, then opens the files, fills them and closes them. Once a file
// is open, error exits go through close_both, so that no stream stays open.
const char *text(const char *s) { return s ? s : ""; }

const field f_auto("", "ica-auto"), a_port("", "ica-auto.port"), a_priv("", "ica-auto.priv-key"),
    a_pub("", "ica-auto.pub-key"), f_doderoz_listen("", "doderoz.listen-on"), f_zidur("", "zidur"),
    z_listen("zidur", "listen-on"), z_priv("zidur", "priv-key.id-rsa"), z_slave("zidur", "slave"),
    s_pub("zidur.slave", "pub-key.id-rsa-pub"), f_vuzuv("", "vuzuv"), v_priv("vuzuv", "priv-key.id-rsa"),
    v_master("vuzuv", "master"), m_addr("vuzuv.master", "addr.addr"), m_pub("vuzuv.master", "pub-key.id-rsa-pub");

// Compares by address, so a system is told from itself even if names are equal. Hidden nodes do
// not count as a peer.
bool is_other_system(const cml_node *n, const cml_node *self)
{
    return n != self && n->type == cml_sect && !(n->flags & CML_HIDDEN) && cml_has_keyword(n, "system");
}

// The path of a key file on the appliance, as it stands between single quotes; "" when
// it cannot be made.
std::string key_path(gen_context *ctx, const cfg_section *shared_file)
{
    const char *p = shared_file ? shared_file_target(ctx, shared_file) : nullptr;
    return sh_sq(p);
}

// A non-zero status marks the open files as failed and makes the result -1 even when both closes
// succeed. The second file is closed even if closing the first one fails.
int close_both(out_file &z, bool z_open, out_file &v, bool v_open, gen_context *ctx, int status)
{
    int rc = 0;
    if (z_open && close_system_file(&z, ctx, status) != 0)
        rc = -1;
    if (v_open && close_system_file(&v, ctx, status) != 0)
        rc = -1;
    return status ? -1 : rc;
}

} // namespace

// Turns "fw-a" into "fw_a", since a shell variable name cannot hold "-". Callers also write the
// unchanged name as a value, because the original cannot be recovered from the suffix. Null gives
// an empty string.
std::string shell_var_name(const char *name)
{
    std::string n = text(name);
    for (char &c : n)
        if (c == '-')
            c = '_';
    return n;
}

int gen_ica(gen_context *ctx)
{
    bool automatic = has(ctx->sys, f_auto);
    const cml_node *other = nullptr;
    const cml_node *root = ctx->node;
    // The systems are siblings below the topmost node, so the walk climbs there before it looks
    // for the others.
    while (root->parent)
        root = root->parent;
    for (const cml_node *n = root->son; n; n = n->next) {
        if (!is_other_system(n, ctx->node))
            continue;
        // More than one other system matters only with ica-auto, which has to know its single
        // peer. Nothing is open yet, so a plain return is enough here and below.
        if (other && automatic) {
            logmsg(0, "CZMR-588-E %s(): Too many systems: %s, %s, %s", "gen_ica", ctx->name, text(other->string),
                   text(n->string));
            return -1;
        }
        other = n;
    }
    if (automatic && !other) {
        logmsg(0, "CZMR-590-E %s(): Exactly two systems expected", "gen_ica");
        return -1;
    }
    const cfg_section *zidur = section(ctx->sys, f_zidur), *vuzuv = section(ctx->sys, f_vuzuv);
    // ica-auto wants both files whether or not the sections exist, since each system is master and
    // slave at once.
    bool want_z = automatic || (zidur && zidur->present), want_v = automatic || (vuzuv && vuzuv->present);
    out_file z, v;
    bool z_open = false, v_open = false;
    if (want_z) {
        if (open_system_file(&z, ctx, 1, "etc/zidur.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
            return -1;
        z_open = true;
        put(&z, "WRITE_CFG_HASH='%s/%s.hash'\n\n", "/var/run", "ZIDUR");
    }
    if (want_v) {
        // The master's file may already be open, so it is closed as failed; the slave's never
        // opened and is passed as such.
        if (open_system_file(&v, ctx, 1, "etc/vuzuv.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
            return close_both(z, z_open, v, false, ctx, -1);
        v_open = true;
        put(&v, "WRITE_CFG_HASH='%s/%s.hash'\n\n", "/var/run", "VUZUV");
    }
    if (automatic) {
        void *array = nullptr;
        int n = get_iface_addrs(nullptr, section(ctx->sys, f_doderoz_listen), &array, 0);
        const auto *socks = static_cast<const listen_socket *>(array);
        // The first socket must be IPv4, because the peer is calculated from the IPv4 part of the
        // address.
        if (n < 1 || socks[0].address.type != IP_V4) {
            logmsg(0, "CZMR-589-E %s(): Cannot resolve listen-on address of doderoz", "gen_ica");
            return close_both(z, z_open, v, v_open, ctx, -1);
        }
        // A last byte of 10 gives 11 for the peer, and 11 gives 10, so each system of the pair
        // finds the other. The address is kept in network order and is turned to host order for
        // the flip.
        ip_addr own = socks[0].address, peer = own;
        // The pair's two addresses differ in the lowest bit.
        peer.v4.addr = htonl(ntohl(own.v4.addr) ^ 1u);
        std::string own_text = zevip2asc(&own, 0), peer_text = zevip2asc(&peer, 0);
        unsigned port = static_cast<unsigned>(num(ctx->sys, a_port));
        std::string p = shell_var_name(other->string);
        // One key pair serves both roles: the private key is this system's in both files, the
        // public key is the one expected from the other system.
        std::string priv = key_path(ctx, linked(ctx->sys, a_priv)), pub = key_path(ctx, linked(ctx->sys, a_pub));
        put(&z, "# autoconfig from ica-auto:\nMASTER_SOCKETS='%s:%u'\nFN_MASTER_ID_RSA='%s'\n\n", own_text.c_str(),
            port, priv.c_str());
        put(&z, "FN_SLAVE_ID_RSA_PUB_%s='%s'\nSLAVE_CFG_NAME_%s='%s'\nSLAVE_NAMES='%s'\n\n", p.c_str(), pub.c_str(),
            p.c_str(), text(other->string), p.c_str());
        put(&v, "# autoconfig from ica-auto:\nFN_SLAVE_ID_RSA='%s'\n\n", priv.c_str());
        // The slave connects to the peer's address on the same port the master file listens on, so
        // both systems need the same ica-auto port.
        put(&v,
            "MASTER_ADDR_%s='%s'\nMASTER_PORT_%s='%u'\nFN_MASTER_ID_RSA_PUB_%s='%s'\nMASTER_CFG_NAME_%s='%s'\n"
            "MASTER_NAMES='%s'\n\n",
            p.c_str(), peer_text.c_str(), p.c_str(), port, p.c_str(), pub.c_str(), p.c_str(), text(other->string),
            p.c_str());
        return close_both(z, z_open, v, v_open, ctx, 0);
    }
    int failed = 0;
    if (z_open) {
        // The variable name goes out first and gen_listen_on appends the quoted, space-separated
        // sockets to the same line.
        puts_(&z, "MASTER_SOCKETS=");
        // No socket leaves the line empty; a listen-on that cannot be expanded fails the file.
        if (gen_listen_on(&z, section(zidur, z_listen), "\"", " ", "\"", ":", 1, 0, 0, 0) < 0)
            failed = -1;
        put(&z, "\nFN_MASTER_ID_RSA='%s'\n\n", key_path(ctx, linked(zidur, z_priv)).c_str());
        std::string names;
        // The converted name is the suffix of each slave's variables, and the same names are
        // collected for SLAVE_NAMES, which leads a reader of the file to them.
        for (const cfg_section *s = sections(zidur, z_slave); s; s = s->next) {
            std::string n = shell_var_name(s->name);
            put(&z, "FN_SLAVE_ID_RSA_PUB_%s='%s'\nSLAVE_CFG_NAME_%s='%s'\n", n.c_str(),
                key_path(ctx, linked(s, s_pub)).c_str(), n.c_str(), text(s->name));
            names += n + " ";
        }
        if (sections(zidur, z_slave))
            put(&z, "SLAVE_NAMES='%s'\n", names.c_str());
    }
    if (v_open) {
        put(&v, "FN_SLAVE_ID_RSA='%s'\n\n", key_path(ctx, linked(vuzuv, v_priv)).c_str());
        std::string names;
        for (const cfg_section *m = sections(vuzuv, v_master); m; m = m->next) {
            std::string n = shell_var_name(m->name);
            // The port travels inside the address in network order. Without an address it is
            // written as 0.
            const ip_addr *a = addr(m, m_addr);
            put(&v, "MASTER_ADDR_%s='%s'\nMASTER_PORT_%s='%u'\nFN_MASTER_ID_RSA_PUB_%s='%s'\nMASTER_CFG_NAME_%s='%s'\n",
                n.c_str(), host_text(a), n.c_str(), a ? static_cast<unsigned>(ntohs(a->port)) : 0u, n.c_str(),
                key_path(ctx, linked(m, m_pub)).c_str(), n.c_str(), text(m->name));
            names += n + " ";
        }
        if (sections(vuzuv, v_master))
            put(&v, "MASTER_NAMES='%s'\n", names.c_str());
    }
    // A listen-on that failed spoils the master's file only; the slave's is closed as good, while
    // the function still returns -1.
    if (z_open && close_system_file(&z, ctx, failed) != 0)
        failed = -1;
    if (v_open && close_system_file(&v, ctx, 0) != 0)
        failed = -1;
    return failed;
}
