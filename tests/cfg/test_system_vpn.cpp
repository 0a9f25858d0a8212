// OpenVPN, IPsec and the routing daemons verified through the facade with the compiled
// schema: one valid system, and one-line changes of it that each break one rule.
#include "tests/cfg/verify_fixture.h"

#include <algorithm>

#include "cfg/interp.h"

namespace {

using verify_fixture::Strings;
using verify_fixture::messages;

using Vpn = verify_fixture::Verify;

const std::vector<std::string> base_lines = {
    "  hostname gw;",
    "  domain example.org;",
    "  shared-file services { path \"services\"; }",
    "  shared-file ca { path \"ca.pem\"; }",
    "  shared-file cert { path \"cert.pem\"; }",
    "  shared-file key { path \"key.pem\"; }",
    "  shared-file dh { path \"dh.pem\"; }",
    "  interface lan { dev em0; ipv4 [192.168.1.1/24]; }",
    "  interface tun0 { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }",
    "  interface gif0 { dev gif0; ipv4 [10.9.0.1/30] [10.9.0.2]; tunnel [198.51.100.1] [203.0.113.9]; }",
    "  use-services services;",
    "  use-resolver r1;",
    "  resolver r1 { server ns [192.0.2.53]; }",
    "  crontab { }",
    "  openvpn vpn1 {",
    "    interface tun0;",
    "    server;",
    "    tls-mat ca-cert-key ca cert key;",
    "    dh dh;",
    "    keepalive 10 60;",
    "    ccd alice { ifconfig-push [10.8.0.5]; route [192.168.50.0/24]; }",
    "  }",
    "  openvpn vpn2 {",
    "    interface tun0;",
    "    tls-client;",
    "    pull;",
    "    route-nopull;",
    "    tls-mat ca-cert-key ca cert key;",
    "    remote [203.0.113.7] 1194;",
    "  }",
    "  ipsec-global { phase 45; }",
    "  ipsec-remote peer1 { peer address [203.0.113.9]; authentication psk \"Zq8-psk-never-shown\"; lifetime 3600; }",
    "  ipsec t1 { transport-mode gif0; phase2 { lifetime 3600; encryption { aes } 256; } }",
    "  ipsec t2 { tunnel-mode { tunnel [198.51.100.1/32] [203.0.113.9]; local { [192.168.1.0/24] }; "
    "remote { [172.16.0.0/16] }; protocol { any }; } phase2 { auth-alg { hmac_sha256 }; pfs-group modp2048; } }",
    "  bird4 {",
    "    use-id lan;",
    "    kernel { scan time 20; persist yes; }",
    "    ospf { area backbone { id number 0; interface i1 { iface name lan; authentication simple \"Pw8chars\"; } } }",
    "  }",
    "  bird6 { use-id lan; }",
};

// With both arguments empty this is the unchanged base. To delete, callers leave the replacement
// empty; to insert, they repeat the matched text in it, as the bare openvpn section does when it
// is put in front of bird6.
std::string base_text(const std::string &from = "", const std::string &to = "")
{
    return verify_fixture::system_of(base_lines, from, to);
}

// The later tests build on this result: a -1 after a change proves something only because the base
// gives 0.
TEST_F(Vpn, TheBaseSystemVerifies)
{
    EXPECT_EQ(verify(base_text()), 0) << all();
    EXPECT_EQ(errors(), 0) << all();
    EXPECT_EQ(faults(), Strings{}) << all();
}

// One change, one broken rule: the rule's message is among the faults.
TEST_F(Vpn, EachConstraintHasItsMessage)
{
    static const struct {
        const char *from, *to, *message;
    } rows[] = {
        // openvpn
        {"    interface tun0;\n    server;", "    server;", "INTERFACE must be specified"},
        {"    route-nopull;\n", "", "ROUTE-NOPULL must be specified if CLIENT or PULL is used"},
        {"    tls-client;", "    tls-client; secret dh;", "CLIENT, TLS-CLIENT, SERVER, TLS-SERVER and SECRET are mutually exclusive"},
        {"    tls-mat ca-cert-key ca cert key;\n    remote", "    remote",
         "Cryptographic material (TLS-MAT) required for any of SERVER, TLS-SERVER, CLIENT, TLS-CLIENT"},
        {"    tls-client;\n    pull;\n    route-nopull;\n", "",
         "tls options (DH, TLS-MAT, PKCS12, VERIFY-X509-NAME, CRL-VERIFY, NS-CERT-TYPE, REMOTE-CERT-KU, "
         "REMOTE-CERT-EKU) can only be specified in tls mode (SERVER, TLS-SERVER, CLIENT, TLS-CLIENT)"},
        {"    dh dh;\n", "", "DH required for SERVER or TLS-SERVER"},
        {"    tls-client;", "    tls-client; duplicate-cn;",
         "Each of IFCONFIG-POOL, CLIENT-CONNECT, CCD, CCD-EXCLUSIVE, CLIENT-TO-CLIENT, DUPLICATE-CN requires SERVER"},
        {"    ccd alice { ifconfig-push [10.8.0.5]; route [192.168.50.0/24]; }", "    ccd-exclusive;",
         "CCD-EXCLUSIVE requires some CCD section"},
        {"    server;", "    server; proto tcp-client;", "SERVER may be used only with proto UDP or TCP-SERVER"},
        {"    tls-client;\n    pull;", "    pull;", "PULL can only be used with CLIENT, TLS-CLIENT or TLS-SERVER"},
        {"    server;", "    server; remote [203.0.113.7];", "REMOTE ad SERVER are mutually exclusive"},
        {"    server;", "    server; proto tcp-client;", "REMOTE must be used in proto mode TCP-CLIENT"},
        {"    remote [203.0.113.7] 1194;", "    remote [203.0.113.7]; remote [203.0.113.8]; proto tcp-server;",
         "proto mode TCP-SERVER allows at most one REMOTE"},
        {"    remote [203.0.113.7] 1194;", "    nobind;", "NOBIND can only be used with REMOTE and without LOCAL"},
        {"    remote [203.0.113.7] 1194;", "    remote [2001:db8::7] 1194 udp;",
         "Items PROTO, LOCAL and REMOTE must respect each other's address family"},
        {"    server;", "    server; ifconfig-ipv6-pool [2001:db8::100/120];",
         "Item SERVER is mutually exclusive with items IFCONFIG-POOL and IFCONFIG-IPV6-POOL"},
        {"    route-nopull;", "    route-nopull; secret dh; cipher AES-128-GCM;", "Cipher AES-GCM is not supported in SECRET mode"},
        {"    route-nopull;", "    route-nopull; fast-io; proto tcp-client;", "FAST-IO mode is allowed only in UDP"},
        {"ifconfig-push [10.8.0.5]; ", "", "ROUTE can only be used with IFCONFIG-PUSH"},
        // the system checks of openvpn
        {"interface tun0 { dev tun0;", "interface tun0 { dev vlan0;", "Openvpn sections must refer interface of type TUN or TAP"},
        {"ifconfig-push [10.8.0.5]", "ifconfig-push [10.7.0.5]",
         "Addresses used in OPENVPN section must respect INTERFACE network range"},
        {"ifconfig-push [10.8.0.5]", "ifconfig-push [10.8.0.7]", "Address pushing in OPENVPN section must respect INTERFACE type"},
        {"ifconfig-push [10.8.0.5]", "ifconfig-push [10.8.0.2]", "Addresses pushing in OPENVPN section must not collide"},
        // ipsec
        {"peer address [203.0.113.9]; ", "", "Remote peer must be specified"},
        {"authentication psk \"Zq8-psk-never-shown\"; ", "", "Authentication method must be specified"},
        {"lifetime 3600; }\n", "lifetime 0; }\n", "Lifetime must not be zero"},
        {"lifetime 3600; }\n", "lifetime 3600; dh-group 3; }\n", "Bad DH group number"},
        {"phase2 { lifetime 3600;", "phase2 { lifetime 0;", "Lifetime must not be zero"},
        {"encryption { aes } 256;", "encryption { } 256;", "At least one algorithm required"},
        {"auth-alg { hmac_sha256 };", "auth-alg { };", "At least one algorithm required"},
        {"pfs-group modp2048;", "pfs-group 7;", "Bad DH group number"},
        {"tunnel [198.51.100.1/32] [203.0.113.9];", "tunnel [198.51.100.1/32] [2001:db8::9];",
         "Tunnel addresses must have the same family."},
        {"tunnel [198.51.100.1/32] [203.0.113.9];", "tunnel [198.51.100.1/32] [0.0.0.0];", "Remote IP address must be specified."},
        {"local { [192.168.1.0/24] };", "local { };", "At least one LOCAL network must be specified"},
        {"remote { [172.16.0.0/16] };", "remote { };", "At least one REMOTE network must be specified"},
        {"protocol { any };", "protocol { };", "At least one PROTOCOL must be specified"},
        {"tunnel [198.51.100.1/32] [203.0.113.9]; ", "", "Tunnel addresses must be specified"},
        {"local { [192.168.1.0/24] }; ", "", "LOCAL networks must be specified"},
        {"remote { [172.16.0.0/16] }; ", "", "REMOTE networks must be specified"},
        {"protocol { any }; ", "", "PROTOCOL must be specified"},
        {"ipsec t1 { transport-mode gif0; ", "ipsec t1 { ", "Either TRANSPORT-MODE or TUNNEL-MODE must be specified"},
        {"ipsec t1 { transport-mode gif0; ", "ipsec t1 { transport-mode gif0; tunnel-mode { } ",
         "TRANSPORT-MODE and TUNNEL-MODE are mutually exclusive"},
        {"phase2 { lifetime 3600; encryption { aes } 256; } ", "", "Section PHASE2 required"},
        {"transport-mode gif0;", "transport-mode lan;", "IPSEC sections can refer interface of type GIF or GRE only"},
        {"peer address [203.0.113.9];", "peer address [203.0.113.10];",
         "For every IPSEC section must exist IPSEC-REMOTE section with proper remote address"},
        {"ipsec-global { phase 45; }", "ipsec-global { phase 45; tag \"a b\"; }",
         "Tag must contain letters, digits, hyphens and dots, only"},
        // routing daemons
        {"  bird6 { use-id lan; }", "  bird6 { }", "USE-ID is mandatory in IPv6"},
        {"area backbone { id number 0;", "area second { } area backbone { id number 0;", "Multiple OSPF area 0 definition"},
        {"area backbone { id number 0;", "area backbone { id number 0; stub;", "Backbone area cannot be stub"},
        {"area backbone { id number 0;", "area backbone { id dotted \"1.2.3.256\";",
         "Dotted area ID must comply with IPv4 address format"},
        {"interface i1 { iface name lan;", "interface i1 {", "At least one IFACE item required."},
        {"authentication simple \"Pw8chars\"", "authentication simple \"Pw9chars!\"",
         "Password can be max. 8 (simple) or 16 (cryptographic) charaters long"},
    };
    for (const auto &r : rows) {
        // The two checks complement each other: -1 shows that the change had an effect at all, and
        // the message below shows that the intended rule refused it, not some syntax error.
        // Additional faults are tolerated.
        EXPECT_EQ(verify(base_text(r.from, r.to)), -1) << r.from << " -> " << r.to;
        EXPECT_TRUE(has_fault(r.message)) << r.from << " -> " << r.to << "\n" << all();
    }
}

TEST_F(Vpn, AnEmptyOpenvpnOnlyLacksItsInterface)
{
    EXPECT_EQ(verify(base_text("  bird6", "  openvpn bare { }\n  bird6")), -1);
    // Here the whole list is compared, code included, so an extra fault fails the test. The rules
    // about modes, remotes and key material stay silent while the section names none of them.
    EXPECT_EQ(faults(), Strings{"CFGR-500-E INTERFACE must be specified"}) << all();
    EXPECT_EQ(errors(), 1);
}

TEST_F(Vpn, Net30OnTunCollidesInsideOneBlock)
{
    static const struct {
        const char *first, *second, *topology;
        int collisions;  // OVPN-506-E lines
    } rows[] = {
        {"10.8.0.5", "10.8.0.6", "", 2},
        {"10.8.0.5", "10.8.0.9", "", 0},
        {"10.8.0.5", "10.8.0.6", "topology subnet;", 0},
        {"10.8.0.5", "10.8.0.5", "topology subnet;", 2},
    };
    for (const auto &r : rows) {
        std::string ccds = std::string("    ") + r.topology + "\n    ccd alice { ifconfig-push [" + r.first +
                           "]; }\n    ccd bob { ifconfig-push [" + r.second + "]; }\n";
        verify(base_text("    ccd alice { ifconfig-push [10.8.0.5]; route [192.168.50.0/24]; }\n", ccds));
        // The hits belong to the latest verify alone: the second row expects 0 right after the
        // first expected 2, so messages must not carry over between calls.
        Strings hits = texts("OVPN-506-E");
        EXPECT_EQ(hits.size(), (size_t)r.collisions) << r.first << " " << r.second << " " << r.topology << all();
        EXPECT_EQ(has_fault("Addresses pushing in OPENVPN section must not collide"), r.collisions != 0) << all();
    }
    // Both sides, each at its own section.
    verify(base_text("    ccd alice { ifconfig-push [10.8.0.5]; route [192.168.50.0/24]; }\n",
                     "    ccd alice { ifconfig-push [10.8.0.5]; }\n    ccd bob { ifconfig-push [10.8.0.6]; }\n"));
    // Whole messages are collected here, because the two reports must differ from each other.
    // Calling rfind with position 0 matches only at the start, so a line that merely mentions the
    // code is left out.
    Strings hits;
    for (const auto &m : messages)
        if (m.rfind("OVPN-506-E", 0) == 0)
            hits.push_back(m);
    ASSERT_EQ(hits.size(), 2u) << all();
    EXPECT_NE(hits[0], hits[1]);
    // The report shows the address with the /30 of its block, although the text pushes a bare
    // 10.8.0.5.
    EXPECT_NE(hits[0].find("[10.8.0.5/30]"), std::string::npos) << hits[0];
}

TEST_F(Vpn, ModeQuirksOfTheTcpChecks)
{
    // Only tcp-client and tcp-server are tested; their IPv6 twins pass.
    EXPECT_EQ(verify(base_text("    server;", "    server; proto tcp6-client;")), 0) << all();
    // The table above has two remotes refused under tcp-server; under tcp6-server the same number
    // passes. Both remotes are IPv6 so that the address family rule does not interfere.
    EXPECT_EQ(verify(base_text("    remote [203.0.113.7] 1194;",
                               "    remote [2001:db8::7]; remote [2001:db8::8]; proto tcp6-server;")),
              0)
        << all();
    // A remote of the other family with an implicit protocol: at PROTO and at the remote.
    verify(base_text("    remote [203.0.113.7] 1194;", "    remote [2001:db8::7];"));
    EXPECT_EQ(texts("OVPN-514-E").size(), 2u) << all();
}

TEST_F(Vpn, IpsecWithoutItsRemotePeer)
{
    // Only the section's name changes and the system still verifies, because a peer is found by
    // its address and not by its name.
    EXPECT_EQ(verify(base_text("  ipsec-remote peer1", "  ipsec-remote unused")), 0) << all();
    verify(base_text("peer address [203.0.113.9];", "peer address [203.0.113.10];"));
    EXPECT_EQ(texts("IPSE-520-E").size(), 2u) << all();  // t1 and t2 both lack their peer
    EXPECT_EQ(texts("IPSE-522-W").size(), 1u) << all();  // the peer nobody uses warns only
}

// An address that is not set prints as the formatter prints an empty address.
TEST_F(Vpn, UnsetRemoteAddressesPrintAsNoAddress)
{
    // Must equal the peer1 entry of base_lines character for character, because the loop compares
    // whole lines. If the two drift apart, the entry passes through unchanged and keep_peer1 and
    // add_bare have no effect.
    const std::string peer1 = "  ipsec-remote peer1 { peer address [203.0.113.9]; authentication psk "
                              "\"Zq8-psk-never-shown\"; lifetime 3600; }";
    const std::string bare = "  ipsec-remote bare { authentication psk \"Zq8-psk-never-shown\"; lifetime 3600; }";
    // The first two flags choose which remotes stand in peer1's place, ipsecs keeps or drops t1
    // and t2, and modeless takes transport-mode from t1 and with it the only source of its remote
    // address.
    static const struct {
        const char *code;
        bool keep_peer1, add_bare, ipsecs, modeless;
        const char *text;
    } rows[] = {
        // A second remote without a peer matches the first.
        {"IPSE-521-W", true, true, true, false, "Duplicite remote address (<NOIP>) found in 'peer1' section"},
        // No remote at all for an IPsec section that names no remote address.
        {"IPSE-520-E", false, false, true, true, "No IPSEC-REMOTE section found for remote address (<NOIP>)"},
        // A remote without a peer and no IPsec section.
        {"IPSE-522-W", false, true, false, false, "No IPSEC section refers to remote address (<NOIP>)"},
    };
    for (const auto &r : rows) {
        std::vector<std::string> lines;
        for (const std::string &l : base_lines) {
            // The blank after ipsec keeps the ipsec-global and ipsec-remote lines out of this
            // match.
            bool ipsec = l.rfind("  ipsec t", 0) == 0;
            if (l == peer1) {
                if (r.keep_peer1)
                    lines.push_back(l);
                // The bare remote has to follow peer1, since the first row expects the duplicate
                // to be reported as found in 'peer1'.
                if (r.add_bare)
                    lines.push_back(bare);
            } else if (ipsec && !r.ipsecs) {
                continue;
            } else if (l.rfind("  ipsec t1 ", 0) == 0 && r.modeless) {
                lines.push_back("  ipsec t1 { phase2 { lifetime 3600; encryption { aes } 256; } }");
            } else {
                lines.push_back(l);
            }
        }
        verify(verify_fixture::system_of(lines));
        Strings hits = texts(r.code);
        EXPECT_NE(std::find(hits.begin(), hits.end(), r.text), hits.end()) << r.code << "\n" << all();
        EXPECT_EQ(all().find("[0.0.0.0])"), std::string::npos) << all();
    }
}

TEST_F(Vpn, OspfBackbones)
{
    // The base already has an area with number 0, so b2 is a second backbone when it gives number
    // 0 or no id at all. With number 7 it is an ordinary area and may be a stub.
    static const struct {
        const char *area;
        int backbones_message;  // CZMR-541-E lines
        const char *fault;      // another expected fault, or null
    } rows[] = {
        {"area b2 { id number 0; }", 1, nullptr},
        {"area b2 { }", 1, nullptr},
        // A dotted identifier keeps the stored number 0: the backbone rules see it, the count does not.
        {"area b2 { id dotted \"0.0.0.0\"; }", 0, nullptr},
        {"area b2 { id dotted \"0.0.0.1\"; stub; }", 0, "Backbone area cannot be stub"},
        {"area b2 { id dotted \"10.1\"; }", 0, nullptr},
        {"area b2 { id number 7; stub; }", 0, nullptr},
    };
    for (const auto &r : rows) {
        verify(base_text("area backbone {", std::string(r.area) + " area backbone {"));
        EXPECT_EQ(texts("CZMR-541-E").size(), (size_t)r.backbones_message) << r.area << all();
        int expected = r.backbones_message + (r.fault ? 1 : 0);
        EXPECT_EQ(errors(), expected) << r.area << all();
        if (r.fault) {
            EXPECT_TRUE(has_fault(r.fault)) << r.area << all();
        }
    }
}

TEST_F(Vpn, Bird6RefusesOspfAuthenticationAndWarningsCountNothing)
{
    // This part asks the compiled schema directly, without verifying a text. The authentication
    // node exists under both daemons, and only the one under bird6 may be marked as excluded.
    cdf_node *sys = find_cdf(schema_cml_root(), "system");
    ASSERT_NE(sys, nullptr);
    for (const char *daemon : {"bird4", "bird6"}) {
        std::string path = std::string(daemon) + ".ospf.area.interface.authentication";
        const cdf_node *auth = find_cdf(sys, path.c_str());
        ASSERT_NE(auth, nullptr) << path;
        EXPECT_EQ(cfg_interp_excluded(auth), daemon == std::string("bird6")) << path;
    }
    EXPECT_EQ(verify(base_text("interface i1 { iface name lan;", "interface i1 { iface any; iface name lan;")), 0)
        << all();
    EXPECT_EQ(texts("CZMR-550-W").size(), 1u) << all();
    // The matched braces close i1, the area and ospf. The new text closes i1, adds i2 to the same
    // area and then closes i2, the area and ospf, so lan is named by two interfaces, which warns
    // but leaves the result at 0.
    EXPECT_EQ(verify(base_text("} } }\n  }", "} interface i2 { iface name lan; } } }\n  }")), 0) << all();
    EXPECT_EQ(texts("CZMR-554-W").size(), 1u) << all();
}

TEST_F(Vpn, SecretsNeverReachTheLog)
{
    std::string text = base_text();
    // The text has to verify, so that the sections holding the two secrets are known to have been
    // accepted before their messages are searched.
    EXPECT_EQ(verify(text), 0) << all();
    ASSERT_FALSE(of_levels("T").empty());  // the traces are captured too
    for (const auto &m : messages) {
        EXPECT_EQ(m.find("Zq8-psk-never-shown"), std::string::npos) << m;
        EXPECT_EQ(m.find("Pw8chars"), std::string::npos) << m;
    }
}

} // namespace
