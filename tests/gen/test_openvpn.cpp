// OpenVPN: the instance files, and the answers given to a connecting client.
#include "tests/gen/gen_fixture.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "gen/acl.h"
#include "gen/openvpn.h"
#include "gen/ovpn_fields.h"

namespace {

using namespace gen_fixture;

// The certificate files that the tls-mat and dh lines refer to by section name.
const std::string keys =
    "  shared-file ca { path \"ca.pem\"; }\n  shared-file cert { path \"cert.pem\"; }\n"
    "  shared-file key { path \"key.pem\"; }\n  shared-file dh { path \"dh.pem\"; }\n";

// Uses many settings at once for the golden texts: pushed routes with and without a gateway,
// flags, raw lines, and two client sections, of which bob has a common name that differs from its
// section name.
const std::string server_vpn = keys +
                               "  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                               "  openvpn vpn1 {\n"
                               "    interface vpn; server; tls-mat ca-cert-key ca cert key; dh dh; comp-lzo none;\n"
                               "    persist-tun no; max-clients 20; remote-cert-tls client; cipher AES-256-GCM;\n"
                               "    push { route [192.168.1.0/24]; route [192.168.2.0/24] [10.8.0.254];\n"
                               "      redirect-gateway { def1, bypass-dhcp }; redirect-gateway-ipv6;\n"
                               "      dhcp-option DNS [192.0.2.53]; dhcp-option DOMAIN \"example.org\"; raw \"ping 5\"; }\n"
                               "    ccd alice { ifconfig-push [10.8.0.5]; route [192.168.60.0/24]; }\n"
                               "    ccd bob { cn \"Bob B.\"; ifconfig-push [10.8.0.9]; }\n"
                               "    raw \"verb-extra 1\";\n"
                               "  }\n";

const char real_conf[] = "usr/local/velkor/etc/openvpn.vpn1/openvpn.conf";

// Besides the real configuration there is a .test twin, which must be harmless to run beside a
// live server.
TEST_F(Generate, OpenvpnRealAndTestFilesMatchTheirGoldenTexts)
{
    ASSERT_EQ(generate(system_text(server_vpn)), 0) << all();
    expect_golden(body(real_conf), "openvpn.conf");
    std::string test = body(std::string(real_conf) + ".test");
    expect_golden(test, "openvpn.conf.test");
    // The twin names a device of its own and not tun0, which the real instance may be using.
    EXPECT_EQ(lines(test).at(0), "dev tun_trap1000000");
    // These settings would log, open a management channel or run a client script. The test looks
    // at the start of each line, so the same word inside an argument does no harm.
    for (const char *word : {"syslog", "setenv", "management", "client-connect", "ifconfig-noexec"})
        for (const auto &l : lines(test))
            EXPECT_NE(l.rfind(word, 0), 0u) << l;
    expect_golden(file("usr/local/velkor/etc/openvpn_reporter.cfg"), "openvpn_reporter.cfg");
}

// The smallest instance, on a tap device and without server, which also shows the defaults.
TEST_F(Generate, OpenvpnWithoutClientSectionsStillWritesTheReport)
{
    ASSERT_EQ(generate(system_text(keys + "  interface vpn { dev tap1; ipv4 [10.9.0.1/24]; }\n"
                                          "  openvpn v { interface vpn; }\n")),
              0)
        << all();
    EXPECT_TRUE(exists("usr/local/velkor/etc/openvpn_reporter.cfg"));
    // The report exists but is empty. Comparing the text alone might not tell an empty file from
    // an absent one, hence the check before it.
    EXPECT_EQ(file("usr/local/velkor/etc/openvpn_reporter.cfg"), "");
    std::string conf = body("usr/local/velkor/etc/openvpn.v/openvpn.conf");
    EXPECT_EQ(lines(conf).at(1), "dev tap1") << conf;
    EXPECT_TRUE(has_line(conf, "comp-lzo adaptive")) << conf;
    EXPECT_TRUE(has_line(conf, "persist-tun")) << conf;
    // An instance that sets no cipher gets no such line, in contrast to comp-lzo and persist-tun,
    // which are written with their defaults.
    EXPECT_FALSE(has_line(conf, "cipher AES-256-CBC")) << conf;
    EXPECT_EQ(lines(body("usr/local/velkor/etc/openvpn.v/openvpn.conf.test")).at(0), "dev tap_trap1000000");
}

// Loads a configuration and keeps its first openvpn section and the interface linked to it. Both
// point into the loaded system, so a second load in the same test sets them anew.
struct Vpn : Direct {
    const cfg_section *vpn = nullptr;
    const cfg_section *iface = nullptr;
    bool load(const std::string &extra)
    {
        // Records the messages here and returns false, so the caller's ASSERT_TRUE ends the test
        // before a null section is used.
        if (!prepare(system_text(extra))) {
            ADD_FAILURE() << all();
            return false;
        }
        vpn = gen::sections(ctx.sys, gen::ovpn::f_openvpn);
        iface = vpn ? gen::linked(vpn, gen::ovpn::f_ifname) : nullptr;
        return vpn && iface;
    }
    // What a writer puts into a stream.
    template <class F>
    static std::string written(F &&f)
    {
        char *buf = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&buf, &size);
        f(out);
        // The buffer and its size are reliable only after the stream is flushed or closed, so the
        // string is built after this. The buffer then belongs to the caller and is freed below.
        fclose(out);
        std::string s(buf, size);
        free(buf);
        return s;
    }
};

TEST_F(Vpn, PoolLineOfATunInterfaceKeepsItsTrailingBlank)
{
    // The verification keeps a pool from a server; the writer is called by itself.
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; ifconfig-pool [10.8.0.10] [10.8.0.50]; }\n"));
    ASSERT_EQ(gen_openvpn_instance(&ctx, vpn, 0), 0) << all();
    // The mask comes from the interface's /24. The blank at the end is part of the comparison.
    EXPECT_TRUE(has_line(body("usr/local/velkor/etc/openvpn.v/openvpn.conf"),
                         "ifconfig-pool 10.8.0.10 10.8.0.50 255.255.255.0 "));
}

// A common name is turned into a section name by putting an underscore for a blank or a dot. Names
// that look like a path find no section.
TEST_F(Vpn, CommonNamesChooseTheirClientSection)
{
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server;\n"
                     "    ccd John_Smith { } ccd a_b { } ccd other { cn \"John Smith\"; } }\n"));
    // "John Smith" fits John_Smith by its name and other by its cn; the first is expected. "a/b"
    // finds nothing although a_b exists, so a slash is refused and not replaced.
    struct row {
        const char *cn, *section;
    } rows[] = {
        {"John Smith", "John_Smith"}, {"a.b", "a_b"}, {"nobody", nullptr}, {"../x", nullptr},
        {"a/b", nullptr},             {"..", nullptr},
    };
    for (const row &r : rows) {
        const cfg_section *c = ccd_for_cn(vpn, r.cn);
        // A std::string must not be built from a null pointer, so "(none)" stands for no section
        // on both sides.
        EXPECT_EQ(c ? std::string(c->name) : "(none)", r.section ? r.section : "(none)") << r.cn;
    }
}

TEST_F(Vpn, SectionsWithACommonNameAndTheDefault)
{
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server;\n"
                     "    ccd x { cn \"John Smith\"; } ccd DEFAULT { } }\n"));
    // The section's own name x has nothing to do with the client; its cn alone makes the match.
    EXPECT_STREQ(ccd_for_cn(vpn, "John Smith")->name, "x");
    EXPECT_STREQ(ccd_for_cn(vpn, "Jane")->name, "DEFAULT");
    // Names compare without regard to case, but only "DEFAULT" as written is the default.
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server; ccd default { } }\n"));
    EXPECT_EQ(ccd_for_cn(vpn, "Jane"), nullptr);
}

TEST_F(Vpn, Net30AndSubnetRemoteEnds)
{
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server; }\n"));
    // Returns the text written and hands the result code out through rc, since a failure can leave
    // part of a line in the stream.
    auto push = [&](const char *address, int *rc) {
        ip_addr a{};
        a.type = IP_V4;
        inet_pton(AF_INET, address, &a.v4.addr);
        a.v4.mask = 0xffffffff;
        return written([&](FILE *out) { *rc = openvpn_gen_ifconfig(out, iface, vpn, &a); });
    };
    // Starts at 1, so the 0 expected below has to come from the call.
    int rc = 1;
    EXPECT_EQ(push("10.8.0.5", &rc), "ifconfig-push 10.8.0.5 10.8.0.6\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(push("10.8.0.6", &rc), "ifconfig-push 10.8.0.6 10.8.0.5\n");
    EXPECT_EQ(rc, 0);
    // .4 is the network and .7 the broadcast address of the block, so neither has a partner. The
    // start of the line is already written when this is noticed; a caller has to go by the -1 and
    // not by the text.
    EXPECT_EQ(push("10.8.0.4", &rc), "ifconfig-push 10.8.0.4 ");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(push("10.8.0.7", &rc), "ifconfig-push 10.8.0.7 ");
    EXPECT_EQ(rc, -1);
}

TEST_F(Vpn, SubnetTopologyPushesTheInterfaceMask)
{
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server; topology subnet; }\n"));
    ip_addr a{};
    a.type = IP_V4;
    inet_pton(AF_INET, "10.8.0.4", &a.v4.addr);
    EXPECT_EQ(written([&](FILE *out) { EXPECT_EQ(openvpn_gen_ifconfig(out, iface, vpn, &a), 0); }),
              "ifconfig-push 10.8.0.4 255.255.255.0\n");
}

// Asks about the same clients at two times, with the flag, the schedule and ccd-exclusive playing
// together.
TEST_F(Vpn, ClientAnswersBySchedulesFlagsAndExclusiveness)
{
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server; ccd-exclusive;\n"
                     "    ccd off { disable; schedule enable { wed }; }\n"
                     "    ccd night { schedule disable * { 2200-2359 }; ifconfig-push [10.8.0.9]; iroute [10.50.0.0/16];\n"
                     "      push-reset; raw \"inactive 600\"; }\n"
                     "    ccd stopped { disable; } }\n"));
    // Schedules are compared in local time, so the zone is fixed and tzset makes it take effect;
    // otherwise the result would depend on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    // Wednesday 2023-11-15, 22:13 UTC.
    gen_set_clock([] { return static_cast<time_t>(1700086380); });
    // On a Wednesday the enabling schedule overrides the section's disable flag. On Thursday,
    // below, the flag applies again.
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "off", nullptr), 1);
    // 22:13 lies within 2200-2359.
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "night", nullptr), 0);
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "stopped", nullptr), 0);
    // With ccd-exclusive a client without a section of its own is refused.
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "stranger", nullptr), 0);
    // A client that is off at the moment gets this one line and none of its other settings.
    EXPECT_EQ(written([&](FILE *out) { openvpn_gen_ccd(out, iface, vpn, "night"); }), "disable\n");
    // Thursday, 10:00.
    gen_set_clock([] { return static_cast<time_t>(1700128800); });
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "off", nullptr), 0);
    EXPECT_EQ(written([&](FILE *out) { EXPECT_EQ(openvpn_gen_ccd(out, iface, vpn, "night"), 0); }),
              "push-reset\nifconfig-push 10.8.0.9 10.8.0.10\niroute 10.50.0.0 255.255.0.0\ninactive 600\n");
}

// A local socket server that reads one request and gives one answer, or none.
struct AnswerServer {
    std::string path;
    int listener = -1;
    std::string request;
    std::thread worker;
    // Binding and listening happen here and not in the thread, so a client that connects right
    // after construction finds the socket ready.
    AnswerServer(const std::string &p, const std::string &answer, bool silent) : path(p)
    {
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
        // bind fails if the path exists, and the rows of the test use the same path one after
        // another.
        unlink(path.c_str());
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
        EXPECT_EQ(listen(listener, 1), 0);
        worker = std::thread([this, answer, silent] {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0)
                return;
            char ch;
            // Takes the request up to its line end, which is not stored.
            while (read(c, &ch, 1) == 1 && ch != '\n')
                request += ch;
            if (!silent) {
                EXPECT_EQ(write(c, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
                // Nothing follows the answer: an answer without its line end ends there.
                shutdown(c, SHUT_WR);
            }
            // Held open until the client gives up and closes its end.
            while (read(c, &ch, 1) > 0) {
            }
            close(c);
        });
    }
    ~AnswerServer()
    {
        // A thread must be joined before its object is destroyed, or the program is terminated.
        // The worker ends after one client has come and closed its end, so a server made by a test
        // has to be given a client.
        worker.join();
        close(listener);
    }
};

// Anything other than the word accept in lower case with its line end refuses the client: wrong
// case, a cut-off answer, silence, or no server at all.
TEST_F(Vpn, TheClientConnectSocketAdmitsOnlyAnExactAccept)
{
    std::string sock = dir + "/cc.sock";
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server; client-connect-socket \"" + sock + "\"; }\n"));
    struct row {
        const char *answer;
        bool silent;
        int expected;
    } rows[] = {{"accept\n", false, 1}, {"ACCEPT\n", false, 0}, {"accept", false, 0}, {"", true, 0}};
    for (const row &r : rows) {
        // A peer that answers gets all the time a busy machine needs; a silent one is
        // given up on after the short limit.
        openvpn_set_socket_timeout(r.silent ? 200 : 120000);
        std::string request;
        {
            // The server lives for one row. The inner block ends it, and waits for its thread,
            // before the next row binds the same path.
            AnswerServer server(sock, r.answer, r.silent);
            EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "John Smith", nullptr), r.expected) << r.answer;
            // Copied out because the server and its string are gone after this block.
            request = server.request;
        }
        // The request holds the instance name v and the common name as the client gave it, with
        // its blank and not with the underscore used for section names.
        EXPECT_EQ(request, "cc v John Smith");
    }
    EXPECT_FALSE(texts("OVPN-702-E").empty()) << all();
    openvpn_set_socket_timeout(0);
    // Nobody listening: refused at once.
    unlink(sock.c_str());
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "John Smith", nullptr), 0);
}

TEST_F(Vpn, AClientConnectPeerThatHasGoneAwayRefusesTheClient)
{
    ASSERT_TRUE(load("  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server; client-connect-socket \"" + dir + "/cc.sock\"; }\n"));
    int pair[2];
    // A connected pair whose other end is closed at once imitates a peer that disappeared. The
    // stream is handed in as the third argument, in place of a connection made from the configured
    // path.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    close(pair[1]);
    FILE *s = fdopen(pair[0], "r+");
    ASSERT_NE(s, nullptr);
    // Writing to it would raise SIGPIPE, which ends a process that does not expect it.
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "John Smith", s), 0);
    // The stream still belongs to the caller after the call; closing it also closes pair[0].
    fclose(s);
    EXPECT_FALSE(texts("OVPN-702-E").empty()) << all();
}

TEST_F(Vpn, TheClientConnectScriptGetsTheNameAsOneArgument)
{
    std::string script = dir + "/admit.sh";
    // The script succeeds only for one argument that equals the whole name. A name passed through
    // a shell would be split at its blanks and its semicolon, and the test would fail.
    std::ofstream(script) << "#!/bin/sh\n[ \"$#\" = 1 ] && [ \"$1\" = 'Bob; rm -rf x' ]\n";
    // A file written through a stream is not executable, and the script has to be run.
    chmod(script.c_str(), 0755);
    ASSERT_TRUE(load("  shared-file admit { path \"admit.sh\"; }\n"
                     "  interface vpn { dev tun0; ipv4 [10.8.0.1/24] [10.8.0.2]; }\n"
                     "  openvpn v { interface vpn; server; client-connect admit; }\n"));
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "Bob; rm -rf x", nullptr), 1) << all();
    // The name differs, so the script ends with a nonzero status, which refuses the client.
    EXPECT_EQ(openvpn_client_is_enabled_now(vpn, "Alice", nullptr), 0);
}

} // namespace
