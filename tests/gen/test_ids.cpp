// The intrusion detection files, the IPsec files and the DHCP servers' files.
#include "tests/gen/gen_fixture.h"

#include <sys/stat.h>

namespace {

using namespace gen_fixture;

using Ids = Generate;

// The agent needs its home network.
std::string ids_system(const std::string &agent, const std::string &update = "",
                       const std::string &af = "address-groups { home-net { [10.1.0.0/16] }; }")
{
    // The three texts land at different depths: agent inside ids-agent, af beside it in
    // adaptive-firewall, and update after that section has closed. A caller that passes its own af
    // replaces the default home-net group and has to bring a home-net again.
    return system_text("  packet-filter { filter-acl any { accept; } }\n"
                       "  adaptive-firewall { ids-agent { iface lan; " +
                       agent + " } " + af + " }\n" + update);
}

// Goes into the update argument of ids_system. It still carries a schedule, so the tests that use
// it also show that enabled no wins over a schedule that is present.
const std::string no_update = "  update { adaptive-firewall { ids-agent { enabled no; schedule daily time 0330; } } }\n";

// Follows one agent section through the files made from it: the rule file, the threshold file, the
// yaml that names both, and the call of the script that merges the yaml.
TEST_F(Ids, CustomRulesThresholdsAndTheMergeScriptsArguments)
{
    // The stub has to be in place before generate reaches the merge step; merge_args below reads
    // back what the stub was called with.
    merge_stub();
    // No update text is passed, so downloads stay on and the downloader's files are expected
    // further down. The threshold's sid is above 4294967295 on purpose: held in 32 bits,
    // 5000000000 would come out as 705032704.
    ASSERT_EQ(generate(ids_system("rules { add-rule web { action block; protocol http; dst { [10.0.0.0/8] } { 80 };"
                                  " options \"msg:\\\"web\\\"; sid:9000001;\"; }\n"
                                  "    rule-threshold t1 { sid 5000000000; type limit; track-by src; count 1;"
                                  " seconds 60; } }")),
              0)
        << all();
    std::string rules = body("usr/local/share/suricata/rules/velkor-cml.rules");
    // The action block is written as Suricata's drop. The rule names no source, which gives "any
    // any", and the port set { 80 } keeps its brackets. The escaped quotes of the options string
    // arrive as plain quotes.
    EXPECT_TRUE(has_line(rules, "drop http any any -> [10.0.0.0/8] [80] (msg:\"web\"; sid:9000001;)")) << rules;
    std::string thresholds = body("usr/local/velkor/etc/threshold.config");
    EXPECT_TRUE(has_line(thresholds, "threshold gen_id 1, sig_id 5000000000, type limit, track by_src, count 1,"
                                     " seconds 60"))
        << thresholds;
    // The generated yaml is passed to the script by its place under the system directory, while
    // the agent's own sample keeps its plain installed path. The arguments are compared as one
    // text, so their order counts too.
    std::string root = system_dir() + "/usr/local/velkor/etc/";
    // The agent's file and the generated one; the merged file is the script's output.
    EXPECT_EQ(merge_args(), "/usr/local/velkor/conf/samples/shared/ids-agent.yaml\n" + root + "velkor-suricata.yaml\n");
    // With the stub, the merged text equals the generated one, which shows that the script's
    // output ended up in suricata.yaml.
    EXPECT_EQ(file("usr/local/velkor/etc/suricata.yaml"), file("usr/local/velkor/etc/velkor-suricata.yaml"));
    std::string yaml = file("usr/local/velkor/etc/velkor-suricata.yaml");
    // rfind with position 0 can match at the start only, so this is a prefix test. Suricata
    // refuses a configuration that does not begin with these two lines.
    EXPECT_EQ(yaml.rfind("%YAML 1.1\n---\n", 0), 0u) << yaml;
    EXPECT_TRUE(has_line(yaml, " - /usr/local/share/suricata/rules/downloaded-pulledpork.rules")) << yaml;
    EXPECT_TRUE(has_line(yaml, " - /usr/local/share/suricata/rules/velkor-cml.rules")) << yaml;
    // The path inside the yaml is the one on the running system, without the directory the test
    // generates into.
    EXPECT_TRUE(has_line(yaml, "threshold-file: /usr/local/velkor/etc/threshold.config")) << yaml;
    EXPECT_TRUE(exists("usr/local/velkor/etc/pulledpork.conf"));
    // The section name lan has been resolved to its device em0. The blank before the closing quote
    // is part of the expected line.
    EXPECT_TRUE(has_line(file("usr/local/velkor/etc/IDS-AGENT.cfg"), "suricata_interface=\"em0 \"")) << all();
}

// The counterpart of the test above: no add-rule, no rule-threshold and no downloads, which leaves
// the yaml with its defaults.
TEST_F(Ids, WithoutRulesOrUpdatesTheYamlListsNoRuleFilesAndNoDownloaderFiles)
{
    merge_stub();
    ASSERT_EQ(generate(ids_system("", no_update)), 0) << all();
    std::string yaml = file("usr/local/velkor/etc/velkor-suricata.yaml");
    // The key itself must be absent, not just its entries, because neither a downloaded nor a
    // local rule file exists to be listed.
    EXPECT_EQ(yaml.find("rule-files:"), std::string::npos) << yaml;
    // No external group is configured, so the default is the negation of the home network. The
    // quotes are needed because a plain YAML value cannot start with an exclamation mark without
    // being read as a tag.
    EXPECT_TRUE(has_line(yaml, "    EXTERNAL_NET: '!$HOME_NET'")) << yaml;
    // The default is a bare number; a configured ssh-ports group is written as a quoted list
    // instead, as the next test shows.
    EXPECT_TRUE(has_line(yaml, "    SSH_PORTS: 22")) << yaml;
    EXPECT_EQ(body("usr/local/velkor/etc/suricata-pass-list.txt"), "10.1.0.0/16\n");
    EXPECT_FALSE(exists("usr/local/velkor/etc/pulledpork.conf"));
    EXPECT_FALSE(exists("usr/local/velkor/etc/modifysid.conf"));
    // The agent's settings file is still written when updates are off, but without a trace of the
    // downloader.
    EXPECT_EQ(file("usr/local/velkor/etc/IDS-AGENT.cfg").find("PULLEDPORK"), std::string::npos);
    EXPECT_FALSE(exists("usr/local/share/suricata/rules/velkor-cml.rules"));
}

// A group has two possible destinations, the yaml variables and the pass list, and the whitelist
// setting affects just the second.
TEST_F(Ids, AddressGroupsGoToTheYamlAndThePassListUnlessWhitelisted)
{
    merge_stub();
    ASSERT_EQ(generate(ids_system("", no_update,
                                  "address-groups { home-net { [10.1.0.0/16] }; dns-servers { [10.1.0.53/32] }; }"
                                  " whitelist no-servers; port-groups { ssh-ports { 22, 2222 }; }")),
              0)
        << all();
    std::string yaml = file("usr/local/velkor/etc/velkor-suricata.yaml");
    EXPECT_TRUE(has_line(yaml, "    HOME_NET: '[10.1.0.0/16]'")) << yaml;
    EXPECT_TRUE(has_line(yaml, "    DNS_SERVERS: '[10.1.0.53/32]'")) << yaml;
    // Two ports become one bracketed list without blanks. The quotes make YAML read it as a single
    // string and not as a sequence of its own.
    EXPECT_TRUE(has_line(yaml, "    SSH_PORTS: '[22,2222]'")) << yaml;
    EXPECT_EQ(body("usr/local/velkor/etc/suricata-pass-list.txt"), "10.1.0.0/16\n");
}

TEST_F(Ids, AFailingMergeFailsTheSystem)
{
    // The stub is told to fail with 1. That has to reach the caller as a nonzero result of
    // generate, with exactly one error message.
    merge_stub(1);
    EXPECT_NE(generate(ids_system("", no_update)), 0);
    EXPECT_EQ(texts("IPSY-100-E").size(), 1u) << all();
    // What the script wrote before it failed is gone; the generated part stays.
    EXPECT_FALSE(exists("usr/local/velkor/etc/suricata.yaml"));
    // Keeping the script's input lets an administrator see what the merge was given.
    EXPECT_TRUE(exists("usr/local/velkor/etc/velkor-suricata.yaml"));
}

// No merge_stub is set up, since a system without an ids-agent section has nothing to hand to the
// merge script.
TEST_F(Generate, NoIdsAgentWritesNoIdsFiles)
{
    ASSERT_EQ(generate(system_text("")), 0) << all();
    EXPECT_FALSE(exists("usr/local/velkor/etc/velkor-suricata.yaml"));
    EXPECT_FALSE(exists("usr/local/velkor/etc/IDS-AGENT.cfg"));
}

// --- IPsec ---

const char *const ipsec_system =
    "  interface tn { dev gif0; ipv4 [10.9.0.1/30] [10.9.0.2]; tunnel [203.0.113.1] [203.0.113.2]; }\n"
    "  interface tg { dev gre0; ipv4 [10.9.1.1/30] [10.9.1.2]; tunnel [203.0.113.1] [203.0.113.3]; }\n"
    "  ipsec-remote peer-a { peer tunnel tn; authentication psk \"psk-one-secret\"; dpd 10; }\n"
    "  ipsec-remote peer-a2 { peer address [203.0.113.2]; authentication psk \"psk-two-secret\"; }\n"
    "  ipsec-remote peer-b { peer tunnel tg; authentication psk \"psk-three-secret\"; encryption aes 256; }\n"
    "  ipsec-remote peer-c { peer address [198.51.100.9]; authentication psk \"psk-four-secret\"; }\n"
    "  ipsec gif-t { transport-mode tn; phase2 { } }\n"
    "  ipsec gre-t { transport-mode tg; phase2 { encryption { aes, blowfish } 256; } }\n"
    "  ipsec net-t { tunnel-mode { tunnel [203.0.113.1/32] [198.51.100.9]; local { [10.0.0.0/24], [10.0.1.0/24] };"
    " remote { [172.16.0.0/16] }; protocol { tcp, udp }; } phase2 { pfs-group modp2048; } }\n";

// Covers the three shapes of tunnel in ipsec_system: transport mode over a gif interface,
// transport mode over a gre interface, and tunnel mode between networks. The number of policies
// differs for each.
TEST_F(Generate, IpsecPolicyFilesPerTunnel)
{
    ASSERT_EQ(generate(system_text(ipsec_system)), 0) << all();
    std::string gif = body("usr/local/velkor/etc/gif-t.cfg");
    // A gif interface carries IPv4 and IPv6, so it needs policies for IP protocols 4 and 41, each
    // with an out line and an in line whose addresses are swapped. The file is a set of quoted
    // shell assignments; SPD spans several lines and its closing quote stands on a line of its
    // own.
    EXPECT_EQ(gif, "SPD='203.0.113.1/32 203.0.113.2/32 4 -P out ipsec esp/transport//require;\n"
                   "203.0.113.2/32 203.0.113.1/32 4 -P in ipsec esp/transport//require;\n"
                   "203.0.113.1/32 203.0.113.2/32 41 -P out ipsec esp/transport//require;\n"
                   "203.0.113.2/32 203.0.113.1/32 41 -P in ipsec esp/transport//require;\n"
                   "'\nIFACE='gif0'\nLOCAL='203.0.113.1'\nREMOTE='203.0.113.2'\n");
    std::string gre = body("usr/local/velkor/etc/gre-t.cfg");
    // GRE is one IP protocol, so there is one out and one in policy. With the line of the closing
    // quote and those of IFACE, LOCAL and REMOTE that makes 2 + 1 + 3 = 6 lines; the gif file
    // above has 4 + 1 + 3 = 8.
    EXPECT_EQ(lines(gre).size(), 6u) << gre;
    std::string net = body("usr/local/velkor/etc/net-t.cfg");
    int out = 0, in = 0;
    for (const auto &l : lines(net)) {
        // A comparison adds 1 or 0, so the two sums count the policies in each direction.
        out += l.find("-P out") != std::string::npos;
        in += l.find("-P in") != std::string::npos;
    }
    // Two local networks, one remote network and two protocols give 2 * 1 * 2 = 4 policies per
    // direction.
    EXPECT_EQ(out, 4) << net;
    EXPECT_EQ(in, 4) << net;
    // Protocol tcp is written as its number 6. In tunnel mode the policy names both gateways,
    // where the transport policies above leave that place empty.
    EXPECT_TRUE(has_line(net, "10.0.1.0/24 172.16.0.0/16 6 -P out ipsec esp/tunnel/203.0.113.1-198.51.100.9/require;"))
        << net;
}

// The same system seen from the key exchange: racoon's blocks are shared by tunnels and peers that
// use the same address, while the key file keeps a line for each peer.
TEST_F(Generate, RacoonListensOncePerAddressAndKeepsItsKeysInAnOwnerOnlyFile)
{
    ASSERT_EQ(generate(system_text(ipsec_system)), 0) << all();
    std::string r = body("usr/local/velkor/etc/racoon/racoon.conf");
    int isakmp = 0, remotes = 0, sainfo = 0;
    for (const auto &l : lines(r)) {
        // The leading blanks belong to the pattern, so a listen entry counts only at the start of
        // its line.
        isakmp += l.find("    isakmp ") == 0;
        remotes += l.find("remote \"") == 0;
        sainfo += l.find("sainfo ") == 0;
    }
    EXPECT_EQ(isakmp, 1) << r;
    // peer-a2 has peer-a's address: one block for both.
    EXPECT_EQ(remotes, 3) << r;
    // One block per pair of selectors: gif-t needs 2 (protocols 4 and 41), gre-t 1, and net-t 4
    // (two local networks times two protocols).
    EXPECT_EQ(sainfo, 2 + 1 + 4) << r;
    EXPECT_TRUE(has_line(r, "    dpd_delay 10;")) << r;
    EXPECT_TRUE(has_line(r, "        encryption_algorithm aes 256;")) << r;
    // This is gre-t's phase 2: the one key length 256 is applied to both ciphers of the list. The
    // lifetime is not in the configuration, so 43200 seconds, twelve hours, is the default.
    EXPECT_NE(r.find("    lifetime time 43200 sec;\n    encryption_algorithm aes 256, blowfish 256;\n"
                     "    authentication_algorithm hmac_sha1;\n    compression_algorithm deflate;\n}\n"),
              std::string::npos)
        << r;
    // The configuration says modp2048; racoon gets the Diffie-Hellman group by its number, 14.
    EXPECT_TRUE(has_line(r, "    pfs_group 14;")) << r;
    std::string psk = body("usr/local/velkor/etc/racoon/psk.txt");
    EXPECT_EQ(psk, "203.0.113.2\tpsk-one-secret\n203.0.113.2\tpsk-two-secret\n203.0.113.3\tpsk-three-secret\n"
                   "198.51.100.9\tpsk-four-secret\n");
    struct stat st;
    ASSERT_EQ(stat((system_dir() + "/usr/local/velkor/etc/racoon/psk.txt").c_str(), &st), 0);
    // racoon rejects a key file that group or others have any access to, so this file must not get
    // a general 0444 mode.
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    // The keys are in psk.txt and in no message, traces included.
    for (const auto &m : verify_fixture::messages)
        EXPECT_EQ(m.find("-secret"), std::string::npos) << m;
}

// Both files are still written when there is no IPsec section: racoon.conf with an empty listen
// block, and a key file without a line.
TEST_F(Generate, WithoutIpsecRacoonHasItsFixedBlocksAndAnEmptyKeyFile)
{
    ASSERT_EQ(generate(system_text("")), 0) << all();
    std::string r = body("usr/local/velkor/etc/racoon/racoon.conf");
    EXPECT_NE(r.find("listen {\n}\n"), std::string::npos) << r;
    EXPECT_EQ(body("usr/local/velkor/etc/racoon/psk.txt"), "");
}

// --- DHCP ---

TEST_F(Generate, DhcpWithoutSectionsHoldsTheFixedLinesAndTheReservations)
{
    // Four cases in one table: a host with two names, one without a hardware address, and an IPv6
    // host. They have to be sorted into the IPv4 file, the IPv6 file or neither.
    ASSERT_EQ(generate(system_text("  hosts-table { host [192.0.2.10] { pc1, pc1-alias } \"00:11:22:33:44:55\";\n"
                                   "    host [192.0.2.11] { nomac }; host [2001:db8::10] { v6host } \"00:11:22:33:44:66\"; }\n")),
              0)
        << all();
    // Comparing the whole text proves the omissions as well: pc1-alias gets no entry of its own,
    // nomac has no hardware address to reserve for, and v6host belongs to the other file.
    EXPECT_EQ(body("usr/local/velkor/etc/dhcpd.conf"),
              "lease-file-name \"/data/var/db/dhcpd.leases\";\nauthoritative;\nddns-update-style none;\n"
              "option domain-name \"example.org\";\n"
              "\nhost pc1 {\n  fixed-address 192.0.2.10;\n  hardware ethernet 00:11:22:33:44:55;\n}\n");
    std::string six = body("usr/local/velkor/etc/dhcpd6.conf");
    EXPECT_TRUE(has_line(six, "dhcpv6-lease-file-name \"/data/var/db/dhcpd6.leases\";")) << six;
    EXPECT_TRUE(has_line(six, "  fixed-address6 2001:db8::10;")) << six;
    // The IPv6 reservation is matched by the client-id option, where the IPv4 one uses hardware
    // ethernet.
    EXPECT_TRUE(has_line(six, "  host-identifier option dhcp6.client-id 00:11:22:33:44:66;")) << six;
}

// Puts the settings shared by a server and those of its subnets side by side. s1 takes part in the
// failover pair, s2 opts out with disable-failover, and the golden text fixes the difference.
TEST_F(Generate, DhcpSubnetsDomainsAndFailover)
{
    ASSERT_EQ(generate(system_text(
                  "  dhcp-server { domain \"a.example\"; domain \"b.example\"; name-server [192.0.2.53];\n"
                  "    failover { primary [192.0.2.1]; secondary [192.0.2.2]; }\n"
                  "    subnet s1 { address [192.0.2.0/24]; range [192.0.2.100] [192.0.2.150]; router [192.0.2.1]; }\n"
                  "    subnet s2 { address [198.51.100.0/24]; range [198.51.100.10] [198.51.100.20]; disable-failover; } }\n"
                  "  dhcp6-server { domain \"a.example\"; domain \"b.example\";\n"
                  "    subnet v6 { address [2001:db8::/64]; range [2001:db8::100] [2001:db8::1ff]; } }\n"
                  "  interface lan2 { dev em1; ipv4 [198.51.100.1/24]; }\n")),
              0)
        << all();
    expect_golden(body("usr/local/velkor/etc/dhcpd.conf"), "dhcpd.conf");
    std::string six = body("usr/local/velkor/etc/dhcpd6.conf");
    // Repeated domain lines are collected into one option, in their order, with each name in its
    // own quotes.
    EXPECT_TRUE(has_line(six, "option dhcp6.domain-search \"a.example\",\"b.example\";")) << six;
    EXPECT_TRUE(has_line(six, "subnet6 2001:db8::/64 {")) << six;
    EXPECT_TRUE(has_line(six, "    range6 2001:db8::100 2001:db8::1ff;")) << six;
}

} // namespace
