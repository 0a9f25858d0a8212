// The SSH, SNMP, HTTP cache, Samba, cluster daemon and routing daemon files.
#include "tests/gen/gen_fixture.h"

#include <sys/stat.h>

namespace {

using namespace gen_fixture;

// Two servers that differ in their ports and in passwd-auth, and three kinds of key owner: root,
// an admin whose name has a capital letter, and an audit user without a key. Two tests share this
// text, so a change here touches both and the golden file.
const char *const ssh_system =
    "  ssh-server main { listen-on { socket address [192.0.2.1] port 22 to 23; socket address [2001:db8::1]; }\n"
    "    option MaxAuthTries \"3\"; subsystem sftp \"/usr/libexec/sftp-server\"; }\n"
    "  ssh-server open { listen-on { socket address [192.0.2.1] port 2222; } passwd-auth; }\n"
    "  ssh-keys { key2 \"root@example.org\" ssh-ed25519 \"AAAAC3root\"; }\n"
    "  users { user Alice { role admin; ssh-key \"alice@example.org\" ssh-rsa \"AAAAB3alice\"; }\n"
    "          user checker { role audit; } }\n";

TEST_F(Generate, SshdListensOnEveryPortOfTheSocketsAndMatchesItsGoldenText)
{
    ASSERT_EQ(generate(system_text(ssh_system)), 0) << all();
    std::string main = file("etc/ssh/sshd_main_config");
    EXPECT_TRUE(has_line(main, "ListenAddress 192.0.2.1:22")) << main;
    // A range of ports is written out as one line per port: 22 to 23 gives this line and the one
    // before it.
    EXPECT_TRUE(has_line(main, "ListenAddress 192.0.2.1:23")) << main;
    // The second socket names no port and gets 22. The IPv6 address is put in brackets to keep its
    // colons apart from the one before the port.
    EXPECT_TRUE(has_line(main, "ListenAddress [2001:db8::1]:22")) << main;
    // The main server does not mention passwd-auth, and passwords are then refused; the open
    // server below sets it and gets "yes".
    EXPECT_TRUE(has_line(main, "PasswordAuthentication no")) << main;
    // Compares the whole file, so a wanted change in the output also needs a new golden text. The
    // single checks before it say which point broke.
    expect_golden(main, "sshd_main_config");
    EXPECT_TRUE(has_line(file("etc/ssh/sshd_open_config"), "PasswordAuthentication yes"));
}

TEST_F(Generate, AuthorizedKeysOfRootAndOfEveryUserInLowerCase)
{
    ASSERT_EQ(generate(system_text(ssh_system)), 0) << all();
    // The configuration gives the comment first, then type and key; the file needs type, key,
    // comment.
    EXPECT_EQ(body("root/.ssh/authorized_keys"), "ssh-ed25519 AAAAC3root root@example.org\n");
    // The user is configured as Alice, but the home directory is in lower case.
    EXPECT_EQ(body("home/alice/.ssh/authorized_keys"), "ssh-rsa AAAAB3alice alice@example.org\n");
    struct stat st;
    ASSERT_EQ(stat((system_dir() + "/home/alice/.ssh").c_str(), &st), 0);
    // Only the owner may enter the directory; sshd by default ignores keys in one that others can
    // write to.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An admin's directory must not end up with the audit account, which is checked for checker
    // below.
    EXPECT_NE(st.st_uid, 1003u);
    // The audit user's directories and file belong to the audit account (the tests run as root).
    if (geteuid() == 0) {
        // Giving a file to another account needs root, so without it there is no ownership to
        // check. The user has no key, but the file must exist all the same.
        ASSERT_EQ(stat((system_dir() + "/home/checker/.ssh/authorized_keys").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1003u);
        ASSERT_EQ(stat((system_dir() + "/home/checker/.ssh").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1003u);
    }
}

TEST_F(Generate, RootKeysFileHoldsOnlyItsHeaderWithoutKeysAndNoServerWritesNoSshdFile)
{
    ASSERT_EQ(generate(system_text("")), 0) << all();
    // body() leaves out the header, so an empty string here means a file that was written but
    // holds no key.
    EXPECT_EQ(body("root/.ssh/authorized_keys"), "");
    EXPECT_FALSE(std::filesystem::exists(system_dir() + "/etc/ssh/sshd_main_config"));
}

TEST_F(Generate, ListenOnThatCannotBeExpandedFailsTheSshdFile)
{
    // A name only the appliance could resolve: no ListenAddress could be written.
    ASSERT_NE(generate(system_text("  ssh-server main { listen-on { socket address ssh.example.org; } }\n")), 0);
    // Two messages are expected: one for the listen-on that could not be expanded and one for the
    // file that was therefore not saved.
    EXPECT_FALSE(texts("CZMR-393-E").empty()) << all();
    EXPECT_FALSE(texts("CZMR-799-C").empty()) << all();
}

// The writer spells out hash, cipher and privacy password, while the reader has a password alone
// and shows the defaults. The group public has a community of a different name, pub, so that the
// two cannot be mixed up unnoticed in the output.
const char *const snmp_system =
    "  admin \"noc@example.org\";\n"
    "  snmpd { listen-on { socket address [192.0.2.1]; }\n"
    "    user \"writer\" hash md5 \"secret-pass\" alg des privacy-passwd \"private-pass\";\n"
    "    user \"reader\" \"secret-pass\";\n"
    "    group public { community \"pub\"; access noauth \"\" all; }\n"
    "    group lan { community \"lan\" net [10.0.0.0/8]; access priv prefix \"c1\" all all; }\n"
    "    disk \"/data\" percent 10; disk \"/var\" space 2048; swap 1000; proc \"sshd\" min 1 max 2; exec echo \"/bin/echo\";\n"
    "    raw \"master agentx\"; }\n";

TEST_F(Generate, SnmpdFileIsReadableByItsOwnerOnlyAndMatchesItsGoldenText)
{
    ASSERT_EQ(generate(system_text(snmp_system)), 0) << all();
    std::string s = file("usr/local/velkor/etc/snmpd.conf");
    // A socket without a port gets 161 and is opened for both UDP and TCP.
    EXPECT_TRUE(has_line(s, "agentaddress udp:192.0.2.1:161,tcp:192.0.2.1:161")) << s;
    // A user without readonly may write.
    EXPECT_TRUE(has_line(s, "rwuser writer")) << s;
    // No hash or cipher is configured for this user, so SHA and AES are filled in, and no privacy
    // password follows.
    EXPECT_TRUE(has_line(s, "createUser reader SHA \"secret-pass\" AES")) << s;
    EXPECT_TRUE(has_line(s, "createUser writer MD5 \"secret-pass\" DES \"private-pass\"")) << s;
    EXPECT_TRUE(has_line(s, "com2sec public default pub")) << s;
    EXPECT_TRUE(has_line(s, "com2sec lan 10.0.0.0/8 lan")) << s;
    EXPECT_TRUE(has_line(s, "disk /data 10%")) << s;
    expect_golden(s, "snmpd.conf");
    struct stat st;
    ASSERT_EQ(stat((system_dir() + "/usr/local/velkor/etc/snmpd.conf").c_str(), &st), 0);
    // The passwords stand in this file in clear text, so nobody but the owner may read it, and not
    // even the owner has a write bit.
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    // The passwords and communities are in the file and in no message, traces included.
    bool masked = false;
    for (const auto &m : verify_fixture::messages) {
        // The community is searched for with its quotes or parentheses, because a bare pub would
        // also match the harmless group name public.
        for (const char *secret : {"secret-pass", "private-pass", "\"pub\"", "(pub)", "'pub'"})
            EXPECT_EQ(m.find(secret), std::string::npos) << m;
        masked = masked || m.find("(passwd)/4:11(****)") != std::string::npos;
    }
    EXPECT_TRUE(masked);
}

// The readonly flag changes the first line of the user's pair from rwuser to rouser; createUser
// stays the same.
TEST_F(Generate, AReadOnlySnmpUserGetsRouser)
{
    ASSERT_EQ(generate(system_text("  snmpd { listen-on { socket address [192.0.2.1]; }\n"
                                   "    user \"reader\" \"secret-pass\" readonly;\n"
                                   "    user \"writer\" \"secret-pass\"; }\n")),
              0)
        << all();
    std::string s = body("usr/local/velkor/etc/snmpd.conf");
    // One string across three lines also fixes their order: each user's access line comes directly
    // before its createUser line, and the users follow in the order of the configuration.
    EXPECT_NE(s.find("rouser reader\ncreateUser reader SHA \"secret-pass\" AES\nrwuser writer\n"), std::string::npos)
        << s;
}

// The size is configured in bytes and written in mebibytes. 1 byte gives 1, exactly 1048576 bytes
// still give 1, and one byte more gives 2, so a small cache never becomes 0.
TEST_F(Generate, HttpCacheSizeRoundsAPartOfAMebibyteUp)
{
    struct row {
        const char *size;
        const char *line;
    } rows[] = {
        {"1", "cache_dir ufs /data/var/http-cache/cache 1 16 256"},
        {"1048576", "cache_dir ufs /data/var/http-cache/cache 1 16 256"},
        {"1048577", "cache_dir ufs /data/var/http-cache/cache 2 16 256"},
    };
    for (const row &r : rows) {
        // The object size of 1025 is one byte over a kibibyte and checks the same rounding in the
        // other unit.
        ASSERT_EQ(generate(system_text(std::string("  http-cache { listen-on { socket address [192.0.2.1] port 3128; }"
                                                   " cache-size ") +
                                       r.size + "; max-object-size 1025; hand-off [192.0.2.7]:8080; }\n")),
                  0)
            << all();
        std::string c = file("usr/local/velkor/etc/http-cache.conf");
        EXPECT_TRUE(has_line(c, r.line)) << r.size << "\n" << c;
        EXPECT_TRUE(has_line(c, "http_port 192.0.2.1:3128")) << c;
        // 1025 bytes are rounded up to 2 KB; rounding down would refuse objects that the
        // configuration allows.
        EXPECT_TRUE(has_line(c, "maximum_object_size 2 KB")) << c;
        // The hand-off address and port become the parent cache, with 8080 as its HTTP port and 0
        // for the query port that is not used.
        EXPECT_TRUE(has_line(c, "cache_peer 192.0.2.7 parent 8080 0 no-query default")) << c;
    }
}

TEST_F(Generate, SambaWorkgroupFromTheDomainAndControllersOnBothLines)
{
    ASSERT_EQ(generate(system_text("  ntlm-auth ad { domain \"CORP.example.org\"; ad-controller [192.0.2.10];"
                                   " ad-controller [192.0.2.11];\n"
                                   "    interfaces { interface lan; network [10.0.0.0/24]; network [2001:db8::/64]; } }\n")),
              0)
        << all();
    std::string s = file("usr/local/etc/smb4.conf");
    // The workgroup is the part of the domain before the first dot, so CORP.example.org gives
    // CORP.
    EXPECT_TRUE(has_line(s, "    workgroup = CORP")) << s;
    // Both controllers go on one line, separated by a space, in the order in which they are
    // configured.
    EXPECT_TRUE(has_line(s, "    password server = 192.0.2.10 192.0.2.11")) << s;
    EXPECT_TRUE(has_line(s, "    wins server = 192.0.2.10 192.0.2.11")) << s;
    EXPECT_TRUE(has_line(s, "    interfaces = em0 10.0.0.0/255.255.255.0 2001:db8::")) << s;
    // %m is a variable of Samba, which puts the client's name there itself, so it must reach the
    // file unchanged.
    EXPECT_TRUE(has_line(s, "    log file = /var/log/samba4/%m.log")) << s;
}

// The cluster pieces every system of the pair carries.
// Shared files are the configuration's: only the first system declares them.
std::string ica_system(const std::string &name, const std::string &addr, bool first = true)
{
    // A later system still refers to services, key and key-pub by name. Declaring them again would
    // give the configuration the same shared files twice, so callers pass first = false for all
    // but the first system.
    std::string shared = first ? "  shared-file services { path \"services\"; }\n"
                                 "  shared-file key { path \"id_rsa\"; } shared-file key-pub { path \"id_rsa.pub\"; }\n"
                               : "";
    // Builds the whole system by hand, since the cluster tests need several in one configuration,
    // each with its own name and address. The address serves both the interface and the doderoz
    // socket.
    return "system " + name +
           " {\n  hostname " + name +
           ";\n  domain example.org;\n" +
           shared +
           "  interface lan { dev em0; ipv4 [" +
           addr +
           "/24]; }\n"
           "  use-services services;\n  use-resolver r1;\n  resolver r1 { server ns [192.0.2.53]; }\n  crontab { }\n"
           "  ica-auto 5000 key key-pub;\n"
           "  doderoz { listen-on { socket address [" +
           addr +
           "] port 7000; } hmac \"s3cret\"; virtual-cluster v1 { interface br; } }\n"
           "  interface br { dev bridge0; pike lan; ipv4 [10.9.9.1/24]; }\n}\n";
}

// Tries one system and then three, the counts on either side of the pair that is required.
TEST_F(Generate, IcaAutoNeedsExactlyTwoSystems)
{
    EXPECT_NE(generate(ica_system("node-a", "10.1.1.5")), 0);
    EXPECT_EQ(texts("CZMR-590-E"), Strings{"Exactly two systems expected"}) << all();
    // The failed check must not leave a daemon file behind.
    EXPECT_FALSE(exists("usr/local/velkor/etc/zidur.conf", "node-a"));

    EXPECT_NE(generate(ica_system("node-a", "10.1.1.5") + ica_system("node-b", "10.1.1.4", false) +
                       ica_system("node-c", "10.1.1.6", false)),
              0);
    // With three systems the message comes once for each of them.
    EXPECT_EQ(texts("CZMR-588-E").size(), 3u) << all();
}

// Both systems are generated in one run, and the second argument of body() picks whose file is
// read. zidur.conf describes the system as master, vuzuv.conf its view of the other one.
TEST_F(Generate, IcaAutoMakesEachOfThePairMasterAndSlaveOfTheOther)
{
    ASSERT_EQ(generate(ica_system("node-a", "10.1.1.5") + ica_system("node-b", "10.1.1.4", false)), 0) << all();
    std::string z = body("usr/local/velkor/etc/zidur.conf", "node-a");
    std::string v = body("usr/local/velkor/etc/vuzuv.conf", "node-a");
    // The address is node-a's own and the port comes from ica-auto; the 7000 of the doderoz
    // section has no part in it.
    EXPECT_TRUE(has_line(z, "MASTER_SOCKETS='10.1.1.5:5000'")) << z;
    EXPECT_TRUE(has_line(z, "FN_MASTER_ID_RSA='/usr/local/velkor/etc/shared/id_rsa'")) << z;
    // The name is part of a shell variable, which cannot contain a hyphen, so node-b becomes
    // node_b there. The value keeps the real name.
    EXPECT_TRUE(has_line(z, "SLAVE_CFG_NAME_node_b='node-b'")) << z;
    // The file of node-a points to the address of node-b; the last check of this test reads the
    // opposite direction.
    EXPECT_TRUE(has_line(v, "MASTER_ADDR_node_b='10.1.1.4'")) << v;
    EXPECT_TRUE(has_line(v, "MASTER_PORT_node_b='5000'")) << v;
    EXPECT_TRUE(has_line(v, "FN_MASTER_ID_RSA_PUB_node_b='/usr/local/velkor/etc/shared/id_rsa.pub'")) << v;
    EXPECT_TRUE(has_line(body("usr/local/velkor/etc/vuzuv.conf", "node-b"), "MASTER_ADDR_node_a='10.1.1.5'"));
}

// The same two files from explicit sections in place of ica-auto, and so with more than one socket
// and freely chosen names.
TEST_F(Generate, ConfiguredMasterAndSlaveFiles)
{
    ASSERT_EQ(generate(system_text("  shared-file key { path \"id_rsa\"; } shared-file key-pub { path \"id_rsa.pub\"; }\n"
                                   "  zidur { listen-on { socket address [192.0.2.1] port 7001; socket address [192.0.2.2]"
                                   " port 7001; } priv-key key; slave node-b { pub-key key-pub; } }\n"
                                   "  vuzuv { priv-key key; master m-1 { addr [192.0.2.9]:7001; pub-key key-pub; } }\n")),
              0)
        << all();
    std::string z = body("usr/local/velkor/etc/zidur.conf");
    // Several sockets share one variable, separated by a space.
    EXPECT_TRUE(has_line(z, "MASTER_SOCKETS=\"192.0.2.1:7001 192.0.2.2:7001\"")) << z;
    EXPECT_TRUE(has_line(z, "FN_SLAVE_ID_RSA_PUB_node_b='/usr/local/velkor/etc/shared/id_rsa.pub'")) << z;
    // The list of names uses the form with the underscore, so that a script can build the other
    // variable names from it. Each name is followed by a space, the last one too.
    EXPECT_TRUE(has_line(z, "SLAVE_NAMES='node_b '")) << z;
    std::string v = body("usr/local/velkor/etc/vuzuv.conf");
    EXPECT_TRUE(has_line(v, "MASTER_ADDR_m_1='192.0.2.9'")) << v;
    EXPECT_TRUE(has_line(v, "MASTER_PORT_m_1='7001'")) << v;
    EXPECT_TRUE(has_line(v, "MASTER_NAMES='m_1 '")) << v;
}

TEST_F(Generate, NoClusterSectionsWriteNoDaemonFiles)
{
    ASSERT_EQ(generate(system_text("")), 0) << all();
    EXPECT_FALSE(exists("usr/local/velkor/etc/zidur.conf"));
    EXPECT_FALSE(exists("usr/local/velkor/etc/vuzuv.conf"));
}

TEST_F(Generate, RouterFileHoldsTheDefaultProtocolsAndTheStaticRoutesOfItsFamily)
{
    // Holds one default and one static route of each family, so that each daemon's file has
    // something to take and something to leave out.
    ASSERT_EQ(generate(system_text("  interface lan6 { dev em1; ipv4 [198.51.100.1/24]; ipv6 [2001:db8::1/64]; }\n"
                                   "  routes { default [192.0.2.254]; default6 [2001:db8::fe];\n"
                                   "    static a { dest [10.20.0.0/16]; gw [192.0.2.253]; }\n"
                                   "    static b { dest [2001:db8:5::/48]; gw [2001:db8::fd]; } }\n"
                                   "  bird4 { use-id lan; }\n  bird6 { use-id lan6; }\n")),
              0)
        << all();
    std::string r4 = body("usr/local/velkor/etc/router.bird4.conf");
    // The bird4 section sets nothing but the id, so the kernel, device and static protocols here
    // are the defaults. Comparing the whole text also proves that no IPv6 route got in.
    EXPECT_EQ(r4,
              "router id 192.0.2.1;\n"
              "\nprotocol kernel {\n  import all;\n  export all;\n  scan time 10;\n};\n"
              "\nprotocol device {\n  import all;\n  scan time 10;\n};\n"
              "\nprotocol static {\n  import all;\n  export all;\n  route 0.0.0.0/0 via 192.0.2.254;\n"
              "  route 10.20.0.0/16 via 192.0.2.253;\n};\n"
              "# End of file\n");
    std::string r6 = body("usr/local/velkor/etc/router.bird6.conf");
    EXPECT_TRUE(has_line(r6, "  route ::/0 via 2001:db8::fe;")) << r6;
    EXPECT_TRUE(has_line(r6, "  route 2001:db8:5::/48 via 2001:db8::fd;")) << r6;
    // The opposite check for the other file: the IPv4 route stays out of it.
    EXPECT_FALSE(has_line(r6, "  route 10.20.0.0/16 via 192.0.2.253;")) << r6;
}

TEST_F(Generate, RouterOspfAreasAndInterfaces)
{
    // Covers both ways to write an area id, dotted and as a number, an interface entry with two
    // names and one with "any", and a kernel section that replaces the default scan time of 10.
    ASSERT_EQ(generate(system_text("  interface lan2 { dev em1; ipv4 [198.51.100.1/24]; }\n"
                                   "  bird4 { direct { interface lan; } ospf { rfc1583compat;\n"
                                   "    area a1 { id dotted \"0.0.0.1\"; interface i1 { iface name lan; iface name lan2; cost 20;"
                                   " authentication simple \"pw\"; } }\n"
                                   "    area a0 { id number 0; interface i2 { iface any; } } } kernel { persist yes; scan time 30; } }\n")),
              0)
        << all();
    expect_golden(body("usr/local/velkor/etc/router.bird4.conf"), "router.bird4.conf");
    struct stat st;
    ASSERT_EQ(stat((system_dir() + "/usr/local/velkor/etc/router.bird4.conf").c_str(), &st), 0);
    // The file contains the OSPF password, so it gets the same owner-only mode as the SNMP file.
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    // There is no bird6 section, so no file is written for that daemon.
    EXPECT_FALSE(exists("usr/local/velkor/etc/router.bird6.conf"));
}

} // namespace
