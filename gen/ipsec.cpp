// IPsec: a policy file per tunnel, and the key-exchange daemon's configuration with its
// pre-shared keys.
#include <string>
#include <vector>

#include "gen/listen.h"
#include "gen/shellword.h"
#include "runtime/lists.h"
#include "runtime/log.h"

using namespace gen;

namespace {

// Turns a null string into an empty one, so that std::string and the %s conversions below get a
// valid pointer.
const char *text(const char *s) { return s ? s : ""; }

// The first argument says what kind of node the path is read from: empty for the system
// configuration itself, "ipsec" for a tunnel section, "ipsec.phase2.encryption" for one item
// inside it. A field must be used with a node of that kind, as e_alg is with the items that
// t_encryption yields.
const field f_ipsec("", "ipsec"), t_transport("ipsec", "transport-mode"), t_iface("ipsec", "transport-mode.interface"),
    t_tunnel_mode("ipsec", "tunnel-mode"), t_local_addr("ipsec", "tunnel-mode.tunnel.addr"),
    t_dest_addr("ipsec", "tunnel-mode.tunnel.dest"), t_local("ipsec", "tunnel-mode.local.nets"),
    t_remote("ipsec", "tunnel-mode.remote.nets"), t_proto("ipsec", "tunnel-mode.protocol.proto"),
    t_sa_mode("ipsec", "tunnel-mode.sa-mode.mode"), t_lifetime("ipsec", "phase2.lifetime.sec"),
    t_encryption("ipsec", "phase2.encryption"), e_alg("ipsec.phase2.encryption", "alg"),
    e_bits("ipsec.phase2.encryption", "bits"), t_auth("ipsec", "phase2.auth-alg"),
    t_auth_alg("ipsec", "phase2.auth-alg.alg"), t_pfs("ipsec", "phase2.pfs-group"),
    t_pfs_group("ipsec", "phase2.pfs-group.group"), i_tunnel_addr("interface", "tunnel.addr"),
    i_tunnel_dest("interface", "tunnel.dest"), f_remote("", "ipsec-remote"), r_mode("ipsec-remote", "peer.mode"),
    r_iface("ipsec-remote", "peer.iface"), r_peer("ipsec-remote", "peer.peer"),
    r_lifetime("ipsec-remote", "lifetime.sec"), r_enc("ipsec-remote", "encryption.alg"),
    r_enc_bits("ipsec-remote", "encryption.bits"), r_hash("ipsec-remote", "hash.alg"),
    r_dh("ipsec-remote", "dh-group.group"), r_method("ipsec-remote", "authentication.method"),
    r_psk("ipsec-remote", "authentication.psk"), r_ca("ipsec-remote", "authentication.ca"),
    r_cert("ipsec-remote", "authentication.cert"), r_key("ipsec-remote", "authentication.key"),
    r_dpd("ipsec-remote", "dpd"), r_dpd_delay("ipsec-remote", "dpd.delay"), r_dpd_retry("ipsec-remote", "dpd.retry"),
    r_dpd_maxfail("ipsec-remote", "dpd.maxfail"), r_rekey("ipsec-remote", "rekey"),
    r_rekey_mode("ipsec-remote", "rekey.mode"), r_ike_frag("ipsec-remote", "ike-frag"),
    r_ike_frag_mode("ipsec-remote", "ike-frag.mode"), r_esp_frag("ipsec-remote", "esp-frag"),
    r_esp_frag_len("ipsec-remote", "esp-frag.fraglen");

// These tables are indexed by the number stored in the configuration, so their order is the
// mapping: 1 gives "3des" here and 2 gives "sha256" in the next one. Reordering or inserting an
// entry changes what existing configurations generate.
const char *const enc_names[] = {"aes", "3des", "cast128", "blowfish", "rc5", "rc4", "idea", "twofish"};
const char *const hash_names[] = {"md5", "sha1", "sha256", "sha384", "sha512"};
const char *const auth_names[] = {"hmac_md5", "hmac_sha1", "hmac_sha256", "hmac_sha384", "hmac_sha512"};
const char *const mode_names[] = {"off", "on", "force"};

// The array bound is deduced from the table, so the range check follows when a name is added. A
// number past the end yields an empty string: name_of(mode_names, 3) gives "" because that table
// ends at index 2.
template <size_t N>
const char *name_of(const char *const (&names)[N], uint64_t v)
{
    return v < N ? names[v] : "";
}

// The prefix that covers exactly one host. Whatever is not IPv4, a null address included, gets
// 128.
int host_prefix(const ip_addr *a) { return a && a->type == IP_V4 ? 32 : 128; }


// Collects pointers to the addresses inside the list members, not copies, so the list must outlive
// the returned vector.
std::vector<const ip_addr *> nets(const cfg_list *l)
{
    std::vector<const ip_addr *> out;
    each(l, [&](const cfg_list_member &m) { out.push_back(&m.value.host); });
    return out;
}

// Expands ranges into single protocol numbers: a range 6-8 yields 6, 7, 8, while a plain 17 yields
// just 17. The hi bound is read only when MEMBER_RANGE is set. An empty list yields no protocols,
// and the loops over networks then write nothing for that section.
std::vector<unsigned> protos(const cfg_list *l)
{
    std::vector<unsigned> out;
    each(l, [&](const cfg_list_member &m) {
        for (uint32_t p = m.value.n.lo; p <= ((m.mflags & MEMBER_RANGE) ? m.value.n.hi : m.value.n.lo); ++p)
            out.push_back(p);
    });
    return out;
}

// Protocol 0 is the wildcard: it is written as "any", while 6 is written as "6".
std::string proto_text(unsigned p) { return p ? std::to_string(p) : "any"; }

int net_prefix(const ip_addr *n) { return getmaskbits(n); }

// Maps the configured SA mode to the level that ends a tunnel policy. There is no return after the
// panic, so GEN_PANIC must not come back.
const char *sa_level(uint64_t mode)
{
    if (mode == 0)
        return "require";
    if (mode == 1)
        return "unique";
    GEN_PANIC("gen_ipsec_tunnel", "tunnel SA mode", static_cast<int>(mode));
}

// The local address of a section (transport: its interface's tunnel; tunnel: the tunnel item).
const ip_addr *local_address(const cfg_section *s)
{
    // A transport section never falls back to the tunnel address. If its interface link does not
    // resolve, the result is null and the listen loop leaves the section out.
    if (has(s, t_transport)) {
        const cfg_section *iface = linked(s, t_iface);
        return iface ? addr(iface, i_tunnel_addr) : nullptr;
    }
    return addr(s, t_local_addr);
}

// In mode 1 the peer is the destination of the linked interface's tunnel, otherwise it is the
// address given in the section. The remote blocks and psk.txt both take the address from here, so
// that a key is filed under the address its remote block names.
const ip_addr *peer_address(const cfg_section *r)
{
    if (num(r, r_mode) == 1) {
        const cfg_section *iface = linked(r, r_iface);
        return iface ? addr(iface, i_tunnel_dest) : nullptr;
    }
    return addr(r, r_peer);
}

// Compares the printed form rather than the pointers, so the same address configured in two places
// counts as equal. A null address equals nothing, not even another null.
bool same(const ip_addr *a, const ip_addr *b) { return a && b && std::string(host_text(a)) == host_text(b); }

// Writes the body of a sainfo block. The caller has already written the opening line with its
// brace, and this function writes the closing one.
void gen_racoon_proposal(const cfg_section *s, out_file *o)
{
    put(o, "    lifetime time %d sec;\n    encryption_algorithm", static_cast<int>(num(s, t_lifetime)));
    // Counts algorithms over all encryption items, because they share one comma-separated line. An
    // item with aes and 256 bits followed by one with 3des and 0 bits gives "encryption_algorithm
    // aes 256, 3des;".
    int written = 0;
    for (const cfg_item *e = items(s, t_encryption); e; e = e->next) {
        unsigned bits = static_cast<unsigned>(num(e, e_bits));
        each(list(e, e_alg), [&](const cfg_list_member &m) {
            const char *sep = written++ ? "," : "";
            if (bits)
                put(o, "%s %s %u", sep, name_of(enc_names, m.value.n.lo), bits);
            else
                put(o, "%s %s", sep, name_of(enc_names, m.value.n.lo));
        });
    }
    // The keyword is already in the file, so an empty selection needs a name before the semicolon;
    // it becomes plain aes.
    if (!written)
        put(o, " %s", enc_names[0]);
    puts_(o, ";\n    authentication_algorithm");
    // The counter starts again for the second list; otherwise its first name would get a leading
    // comma and the fallback below could be missed.
    written = 0;
    if (has(s, t_auth))
        each(list(s, t_auth_alg), [&](const cfg_list_member &m) {
            put(o, "%s %s", written++ ? "," : "", name_of(auth_names, m.value.n.lo));
        });
    // Covers both a missing phase2.auth-alg and one whose list is empty; the fallback is
    // hmac_sha1.
    if (!written)
        put(o, " %s", auth_names[1]);
    puts_(o, ";\n    compression_algorithm deflate;\n");
    if (has(s, t_pfs))
        put(o, "    pfs_group %u;\n", static_cast<unsigned>(num(s, t_pfs_group)));
    puts_(o, "}\n");
}

} // namespace

// Writes one file of shell assignments per ipsec section: SPD holds the policy lines, and IFACE,
// LOCAL and REMOTE describe the transport interface. The first failure ends the run, leaving the
// files of earlier sections in place.
int gen_ipsec_tunnel(gen_context *ctx)
{
    for (const cfg_section *s = sections(ctx->sys, f_ipsec); s; s = s->next) {
        out_file o;
        if (open_system_file(&o, ctx, 1, "etc/%s.cfg", s->name, nullptr, 0444, -1, HEADER_HASH) != 0)
            return -1;
        // This single quote stays open across all policy lines and is closed by the text that
        // starts the IFACE assignment in either branch.
        puts_(&o, "SPD='");
        // Null for tunnel mode, and also for a transport section whose interface link does not
        // resolve; both take the else branch.
        const cfg_section *iface = has(s, t_transport) ? linked(s, t_iface) : nullptr;
        if (iface) {
            const ip_addr *l = addr(iface, i_tunnel_addr), *r = addr(iface, i_tunnel_dest);
            int p = get_iface_proto(iface);
            std::string lt = host_text(l), rt = host_text(r);
            // Protocol 4 carries IPv4 inside IP and 41 carries IPv6. An interface with p = 4 gets
            // a policy pair for 4 and another for 41; with p = 47 the loop stops after the first
            // pair.
            for (int proto : {p, 41}) {
                // The part between the two slashes is empty because transport mode has no separate
                // tunnel endpoints.
                put(&o, "%s/%d %s/%d %d -P out ipsec esp/transport//require;\n", lt.c_str(), host_prefix(l), rt.c_str(),
                    host_prefix(r), proto);
                put(&o, "%s/%d %s/%d %d -P in ipsec esp/transport//require;\n", rt.c_str(), host_prefix(r), lt.c_str(),
                    host_prefix(l), proto);
                if (p != 4)
                    break;
            }
            put(&o, "'\nIFACE='%s'\nLOCAL='%s'\nREMOTE='%s'\n", sh_sq(chk::iface_dev(iface)).c_str(), lt.c_str(),
                rt.c_str());
        } else {
            const char *level = sa_level(num(s, t_sa_mode));
            std::string t1 = host_text(addr(s, t_local_addr)), t2 = host_text(addr(s, t_dest_addr));
            // Every combination of local network, remote network and protocol gets an out and an
            // in policy: 2 local and 3 remote networks with one protocol give 12 lines.
            for (const ip_addr *ln : nets(list(s, t_local)))
                for (const ip_addr *rn : nets(list(s, t_remote)))
                    for (unsigned p : protos(list(s, t_proto))) {
                        std::string lt = host_text(ln), rt = host_text(rn), pt = proto_text(p);
                        put(&o, "%s/%d %s/%d %s -P out ipsec esp/tunnel/%s-%s/%s;\n", lt.c_str(), net_prefix(ln),
                            rt.c_str(), net_prefix(rn), pt.c_str(), t1.c_str(), t2.c_str(), level);
                        // The inbound policy mirrors the outbound one, so both the networks and
                        // the tunnel endpoints t1 and t2 change places.
                        put(&o, "%s/%d %s/%d %s -P in ipsec esp/tunnel/%s-%s/%s;\n", rt.c_str(), net_prefix(rn),
                            lt.c_str(), net_prefix(ln), pt.c_str(), t2.c_str(), t1.c_str(), level);
                    }
            // The three names are assigned even when empty, so a shell that reads several of these
            // files does not keep values from the previous one.
            puts_(&o, "'\nIFACE=''\nLOCAL=''\nREMOTE=''\n");
        }
        if (close_system_file(&o, ctx, 0) != 0)
            return -1;
    }
    return 0;
}

int gen_ipsec_isakmp(gen_context *ctx)
{
    // The directory has to exist before racoon.conf and psk.txt are opened in it, so failing here
    // ends the function with neither file started.
    const char *dir = make_system_path(ctx, 1, "etc/racoon");
    if (!dir || make_system_dir(ctx, dir, -1) != 0) {
        logmsg(0, "IPSE-802-E %s(): ISAMKP daemon configuration not generated", "gen_ipsec_isakmp");
        return -1;
    }
    out_file o;
    if (open_system_file(&o, ctx, 1, "etc/racoon/racoon.conf", nullptr, nullptr, 0444, -1, HEADER_HASH) != 0)
        return -1;
    put(&o, "path include \"%s%s\";\npath pre_shared_key \"%s%s\";\npath certificate \"%s%s\";\n", ctx->root,
        "etc/racoon", ctx->root, "etc/racoon/psk.txt", ctx->root, "etc/racoon");
    puts_(&o, "padding {\n    maximum_length 20;\n    randomize off;\n    strict_check off;\n    exclusive_tail off;\n}\n"
              "timer {\n    counter 5;\n    interval 20 sec;\n    persend 1;\n    phase1 30 sec;\n    phase2 15 sec;\n}\n"
              "listen {\n");
    // Several tunnels may share a local address. Each distinct address gets one listen entry, in
    // the order of first appearance.
    std::vector<const ip_addr *> seen;
    for (const cfg_section *s = sections(ctx->sys, f_ipsec); s; s = s->next) {
        const ip_addr *a = local_address(s);
        bool dup = false;
        for (const ip_addr *b : seen)
            dup = dup || same(a, b);
        if (!a || dup)
            continue;
        seen.push_back(a);
        // 500 is the standard UDP port for IKE.
        put(&o, "    isakmp %s [%d];\n", host_text(a), 500);
    }
    puts_(&o, "}\n");
    // One remote block per peer address: the first section with an address wins, and the settings
    // of later ones with the same address are not written.
    std::vector<const ip_addr *> peers;
    for (const cfg_section *r = sections(ctx->sys, f_remote); r; r = r->next) {
        const ip_addr *peer = peer_address(r);
        bool dup = false;
        for (const ip_addr *b : peers)
            dup = dup || same(peer, b);
        if (dup)
            continue;
        peers.push_back(peer);
        put(&o, "remote \"%s\" {\n    remote_address %s;\n    exchange_mode main;\n    proposal_check obey;\n"
                "    lifetime time %u sec;\n",
            text(r->name), host_text(peer), static_cast<unsigned>(num(r, r_lifetime)));
        // The optional settings are written only when present in the section; otherwise the
        // daemon's own defaults apply.
        if (has(r, r_ike_frag))
            put(&o, "    ike_frag %s;\n", name_of(mode_names, num(r, r_ike_frag_mode)));
        if (has(r, r_esp_frag))
            put(&o, "    esp_frag %u;\n", static_cast<unsigned>(num(r, r_esp_frag_len)));
        if (has(r, r_dpd))
            put(&o, "    dpd_delay %u;\n    dpd_retry %u;\n    dpd_maxfail %u;\n",
                static_cast<unsigned>(num(r, r_dpd_delay)), static_cast<unsigned>(num(r, r_dpd_retry)),
                static_cast<unsigned>(num(r, r_dpd_maxfail)));
        if (has(r, r_rekey))
            put(&o, "    rekey %s;\n", name_of(mode_names, num(r, r_rekey_mode)));
        // Method 1 selects certificates with RSA signatures. The other branch announces a
        // pre-shared key, which is looked up in the psk.txt written at the end.
        if (num(r, r_method) == 1) {
            // The certificates as the appliance holds them: below the installation root.
            std::string cert = text(shared_file_target(ctx, linked(r, r_cert)));
            std::string key = text(shared_file_target(ctx, linked(r, r_key)));
            std::string ca = text(shared_file_target(ctx, linked(r, r_ca)));
            put(&o, "    certificate_type x509 \"%s\" \"%s\";\n    ca_type x509 \"%s\";\n    my_identifier asn1dn;\n"
                    "    proposal {\n        authentication_method rsasig;\n",
                cert.c_str(), key.c_str(), ca.c_str());
        } else {
            puts_(&o, "    my_identifier address;\n    proposal {\n        authentication_method pre_shared_key;\n");
        }
        // A key length of 0 means that none was configured, and the number is then left out.
        unsigned bits = static_cast<unsigned>(num(r, r_enc_bits));
        if (bits)
            put(&o, "        encryption_algorithm %s %u;\n", name_of(enc_names, num(r, r_enc)), bits);
        else
            put(&o, "        encryption_algorithm %s;\n", name_of(enc_names, num(r, r_enc)));
        // Closes two levels, the proposal block opened in either branch above and the remote block
        // around it.
        put(&o, "        hash_algorithm %s;\n        dh_group %u;\n    }\n}\n", name_of(hash_names, num(r, r_hash)),
            static_cast<unsigned>(num(r, r_dh)));
    }
    // These selectors must match the policies written by gen_ipsec_tunnel, since the daemon finds
    // the phase 2 parameters by them. The choice of branch, the 4 and 41 rule and the network
    // loops are the same there; change both together.
    for (const cfg_section *s = sections(ctx->sys, f_ipsec); s; s = s->next) {
        const cfg_section *iface = has(s, t_transport) ? linked(s, t_iface) : nullptr;
        if (iface) {
            const ip_addr *l = addr(iface, i_tunnel_addr), *r = addr(iface, i_tunnel_dest);
            int p = get_iface_proto(iface);
            for (int proto : {p, 41}) {
                put(&o, "sainfo address %s/%d %d address %s/%d %d {\n", std::string(host_text(l)).c_str(), host_prefix(l), proto,
                    host_text(r), host_prefix(r), proto);
                gen_racoon_proposal(s, &o);
                if (p != 4)
                    break;
            }
            continue;
        }
        for (const ip_addr *ln : nets(list(s, t_local)))
            for (const ip_addr *rn : nets(list(s, t_remote)))
                for (unsigned p : protos(list(s, t_proto))) {
                    std::string pt = proto_text(p);
                    put(&o, "sainfo address %s/%d %s address %s/%d %s {\n", std::string(host_text(ln)).c_str(), net_prefix(ln),
                        pt.c_str(), host_text(rn), net_prefix(rn), pt.c_str());
                    gen_racoon_proposal(s, &o);
                }
    }
    if (close_system_file(&o, ctx, 0) != 0)
        return -1;
    // The keys: readable by their owner only, and never logged.
    out_file k;
    // This is the path that racoon.conf names as pre_shared_key. Mode 0400 replaces the 0444 used
    // for the other files.
    if (open_system_file(&k, ctx, 1, "etc/racoon/psk.txt", nullptr, nullptr, 0400, -1, HEADER_HASH) != 0)
        return -1;
    // Only sections with method 0 have a key to list; each line is the peer address, a tab and the
    // key.
    for (const cfg_section *r = sections(ctx->sys, f_remote); r; r = r->next)
        if (num(r, r_method) == 0)
            put(&k, "%s\t%s\n", host_text(peer_address(r)), text(str(r, r_psk)));
    return close_system_file(&k, ctx, 0) != 0 ? -1 : 0;
}
