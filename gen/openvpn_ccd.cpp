// The answer of the configuration provider to a connecting OpenVPN client: the client
// section of its common name, whether it may connect now, and its directives.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "gen/acl.h"
#include "gen/openvpn.h"
#include "gen/ovpn_fields.h"
#include "runtime/log.h"
#include "runtime/proc.h"
#include "runtime/util.h"

using namespace gen;
using namespace gen::ovpn;

namespace {

// Decides whether a client with a given common name may connect and writes the directives OpenVPN
// applies to it. openvpn_gen_ccd first asks openvpn_client_is_enabled_now, which goes through the
// connect script, the client-connect socket, the client section's schedule and its disable item,
// and stops at the first refusal. If the client is admitted, ccd_for_cn selects the section again
// and its addresses, pushed options, routes and raw rows are written in a fixed order. The socket
// timeout is the one piece of state the functions share, so it has to be set before a connection
// is made.
int socket_timeout_ms = 10000;

// A peer that never answers must not hold the caller.
void limit_waits(int fd)
{
    struct timeval tv;
    // Splits the milliseconds so that tv_usec stays below one million: 2500 gives 2 seconds and
    // 500000 microseconds. The limit holds for each single receive or send, not for the whole
    // exchange.
    tv.tv_sec = socket_timeout_ms / 1000;
    tv.tv_usec = (socket_timeout_ms % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Blanks and dots made "_", as section names cannot hold them.
std::string converted_cn(const char *cn)
{
    // Works on a copy, character for character, so the length stays the same: "John A. Smith"
    // becomes "John_A__Smith", while " bob" is returned unchanged because of its first character.
    std::string s = cn;
    logmsg(0, "OVPN-938-T %s(): Entered: str=%[']s, pattern=%[']s, char=%[']s", "replace_str", s.c_str(), " .", "_");
    // A name that starts so is compared as it is: no section name can start with "_".
    if (!s.empty() && s[0] != ' ' && s[0] != '.')
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] == ' ' || s[i] == '.') {
                logmsg(0, "OVPN-940-F %s(): Replacing %dth char in %[']s", "replace_str", static_cast<int>(i),
                       s.c_str());
                s[i] = '_';
            }
    logmsg(0, "OVPN-939-T %s(): Returning %[']s", "replace_str", s.c_str());
    return s;
}

} // namespace

// Zero and negative values fall back to ten seconds, because a zero timeval would mean waiting
// without limit. Sockets already set up keep the limit they were given.
void openvpn_set_socket_timeout(int ms) { socket_timeout_ms = ms > 0 ? ms : 10000; }

const cfg_section *ccd_for_cn(const cfg_section *vpn, const char *cn)
{
    logmsg(0, "OVPN-906-T %s(): Entered openvpn=%[']s, cn=%[']s", "ccd_for_cn", vpn->name, cn);
    // The provider names its per-client files after the section: a name that could lead
    // out of their directory selects nothing.
    if (strchr(cn, '/') || !strcmp(cn, "..") || !strcmp(cn, ".")) {
        logmsg(0, "OVPN-520-W %s(): Common name %[']s cannot select a client section", "ccd_for_cn", cn);
        return nullptr;
    }
    // The converted form is compared with section names alone; a cn item is compared with the name
    // exactly as the client sent it.
    std::string conv = converted_cn(cn);
    const cfg_section *fallback = nullptr;
    for (const cfg_section *c = sections(vpn, f_ccd); c; c = c->next) {
        // A section with a cn item is matched by that item and not by its name, so a client called
        // like the section does not get it unless the item agrees. The first match in
        // configuration order wins.
        bool found = has(c, f_ccd_cn) ? !strcmp(text(str(c, f_ccd_cn_v)), cn) : conv == c->name;
        if (found) {
            logmsg(0, "OVPN-803-D %s(): CCD for cn=%[']s found (section %[']s)", "ccd_for_cn", cn, c->name);
            return c;
        }
        // Only remembered here, as a section further down may still match the client exactly.
        if (!strcmp(c->name, "DEFAULT"))
            fallback = c;
    }
    logmsg(0, "OVPN-804-D %s(): Specific CCD not found for cn=%[']s", "ccd_for_cn", cn);
    if (fallback) {
        logmsg(0, "OVPN-805-D %s(): Default ccd (%[']s) used for cn=%[']s", "ccd_for_cn", fallback->name, cn);
        return fallback;
    }
    logmsg(0, "OVPN-808-D %s(): No CCD found for cn=%[']s", "ccd_for_cn", cn);
    return nullptr;
}

FILE *openvpn_client_connect_socket(const cfg_section *vpn)
{
    const char *path = text(str(vpn, f_client_connect_socket_name));
    // Close-on-exec keeps the descriptor out of programs started while the connection is open.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        logmsg(0, "OVPN-713-E %s(): Cannot connect to the client-connect-socket", "openvpn_client_connect_socket");
        return nullptr;
    }
    struct sockaddr_un sa;
    memset(&sa, 0, sizeof sa);
    sa.sun_family = AF_UNIX;
    // A cut path would name another socket.
    size_t len = strlen(path);
    // Set before connecting: a peer whose queue is full must not hold the caller either.
    limit_waits(fd);
    // The length tests come first, and the short circuit keeps memcpy from running past sun_path.
    // Since len is below the size of the array and the structure was zeroed, the path keeps its
    // final zero byte.
    if (len > SOCK_PATH_MAX || len >= sizeof sa.sun_path ||
        (memcpy(sa.sun_path, path, len), connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa) != 0)) {
        logmsg(0, "OVPN-713-E %s(): Cannot connect to the client-connect-socket", "openvpn_client_connect_socket");
        close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor, and fclose closes both. If fdopen fails nothing
    // owns it, so it is closed by hand and the caller gets null.
    FILE *s = fdopen(fd, "r+");
    if (!s) {
        log_errno("VELK-100-E", "fdopen", "gen-openvpn", __LINE__);
        close(fd);
    }
    return s;
}

namespace {

// The request, sent so that a peer that has gone away gives an error and no SIGPIPE.
bool send_request(FILE *s, const char *instance, const char *cn)
{
    // One line of the form "cc <instance> <common name>", for instance "cc hq alice".
    std::string request = std::string("cc ") + instance + " " + cn + "\n";
    // Anything the stream still buffers has to leave first, as the send below goes past stdio
    // straight to the descriptor.
    if (fflush(s) != 0)
        return false;
    const char *at = request.data();
    size_t left = request.size();
    while (left) {
        // A send may take just a part of the request, so the loop moves on by what was accepted
        // until nothing is left.
        ssize_t n = send(fileno(s), at, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A given stream need not be a socket; for another kind of descriptor the rest goes out
        // through stdio. The flush is also required before the same stream may be read.
        if (n < 0 && errno == ENOTSOCK)
            return fputs(at, s) >= 0 && fflush(s) == 0;
        // A timeout set by limit_waits ends here too, as an error and not as another round.
        if (n <= 0)
            return false;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// 1 when the socket's answer admits the client.
int ask_socket(const cfg_section *vpn, const char *cn, FILE *given)
{
    const char *func = "openvpn_client_is_enabled_now";
    logmsg(0, "OVPN-810-D %s(): Client connect socket is enabled in the configuration", func);
    FILE *s = given ? given : openvpn_client_connect_socket(vpn);
    if (!s) {
        logmsg(0, "OVPN-702-E %s(): Failed to serve the client", func);
        return 0;
    }
    // A connection opened above already has its limits; a stream handed in by the caller may not.
    if (given)
        limit_waits(fileno(given));
    // Starts as refused, so a failed send, a timeout or an empty answer keeps the client out.
    int allowed = 0;
    char line[1024];
    if (!send_request(s, vpn->name, cn)) {
        log_errno("VELK-100-E", "fprintf", "gen-openvpn", __LINE__);
        logmsg(0, "OVPN-702-E %s(): Failed to serve the client", func);
    } else if (!fgets(line, sizeof line, s)) {
        if (ferror(s))
            log_errno("VELK-100-E", "fgets", "gen-openvpn", __LINE__);
        logmsg(0, "OVPN-702-E %s(): Failed to serve the client", func);
    } else {
        logmsg(0, "OVPN-823-T %s(): client-connect-socket response: %s", func, line);
        // The whole line must be "accept" with its newline. "accept" cut off by the end of the
        // stream, or followed by a blank, counts as a refusal.
        allowed = !strcmp(line, "accept\n");
        if (allowed)
            logmsg(0, "OVPN-812-D %s(): Access for client %[']s is not disabled by the client connect socket", func,
                   cn);
        else
            logmsg(0, "OVPN-811-D %s(): Access for client %[']s is disabled due to client-connect socket", func, cn);
    }
    // A stream passed in still belongs to the caller and stays open.
    if (!given)
        fclose(s);
    return allowed;
}

} // namespace

int openvpn_client_is_enabled_now(const cfg_section *vpn, const char *cn, FILE *stream)
{
    const char *func = "openvpn_client_is_enabled_now";
    ZEV_CHECK_NULL_IN(func, vpn);
    ZEV_CHECK_NULL_IN(func, cn);
    logmsg(0, "OVPN-907-T %s(): Entered openvpn=%[']s, cn=%[']s", func, vpn->name, cn);
    // The script can only refuse: exit status 0 lets the remaining checks go on, while any other
    // status, or a script whose path cannot be found, ends with 0.
    if (has(vpn, f_client_connect)) {
        static const field sf_path("shared-file", "path.name");
        logmsg(0, "OVPN-810-D %s(): Client connect script is enabled in the configuration", func);
        const cfg_section *script = linked(vpn, f_client_connect_file);
        const char *path = script ? gen_shared_source(script->name, str(script, sf_path)) : nullptr;
        // The common name is one argument of its own: no shell sees it.
        if (!path || call_system("%s %s", path, cn) != 0) {
            logmsg(0, "OVPN-811-D %s(): Access for client %[']s is disabled due to client-connect script", func, cn);
            return 0;
        }
        logmsg(0, "OVPN-812-D %s(): Access for client %[']s is not disabled by the client connect script", func, cn);
    }
    if (has(vpn, f_client_connect_socket) && !ask_socket(vpn, cn, stream))
        return 0;
    const cfg_section *c = ccd_for_cn(vpn, cn);
    if (!c) {
        logmsg(0, "OVPN-817-D %s(): No specific CCD found for client %[']s", func, cn);
        // Reached only if there is no DEFAULT section either, as ccd_for_cn would have returned
        // that one. So ccd-exclusive has no effect on unknown clients once a DEFAULT section
        // exists.
        if (has(vpn, f_ccd_exclusive)) {
            logmsg(0, "OVPN-818-D %s(): Access for client %[']s is disabled due to ccd-exclusive item", func, cn);
            return 0;
        }
        logmsg(0, "OVPN-819-D %s(): Access for client %[']s enabled", func, cn);
        return 1;
    }
    logmsg(0, "OVPN-813-D %s(): Using CCD %[']s for client %[']s", func, c->name, cn);
    // Taken once before the loop, so the rules are not compared with different moments when a
    // minute ends in between.
    acl_time t = acltime();
    logmsg(0, "OVPN-909-T %s(): Entered ccd=%[']s, acl_time=(wday=%d, month=%d, day=%d, hhmm=%d)",
           "get_matching_schedule", c->name, acl_wday(t), acl_month(t), acl_day(t), acl_hhmm(t));
    int n = 0;
    // The first rule that covers the current time decides and the rest are not looked at, so their
    // order matters. A perm of 1 admits and other values refuse; n counts from 0 and serves the
    // log.
    for (const cfg_item *s = items(c, f_ccd_schedule); s; s = s->next, ++n) {
        if (checktime_item(s, &t, "LIBA-911-F %s(): Checking %s # %d ...", n) != 0)
            continue;
        bool enable = num(s, f_sched_perm) == 1;
        logmsg(0, "OVPN-814-D %s(): Access for client %[']s is %s due to schedule rule #%d", func, cn,
               enable ? "enabled" : "disabled", n);
        return enable ? 1 : 0;
    }
    logmsg(0, "LIBA-912-F %s(): No %s matched", "checktime", "TIME");
    // Looked at only when no schedule rule matched, so a disabled client can still be let in
    // during the hours of an enabling rule.
    if (has(c, f_ccd_disable)) {
        logmsg(0, "OVPN-815-D %s(): Access for client %[']s is disabled due to disable item", func, cn);
        return 0;
    }
    logmsg(0, "OVPN-816-D %s(): Access for client %[']s is enabled", func, cn);
    return 1;
}

int openvpn_gen_ifconfig(FILE *out, const cfg_section *iface, const cfg_section *vpn, const ip_addr *local)
{
    logmsg(0, "OVPN-901-T %s(): Entered interface=%[']s, local=%[n]i", "openvpn_gen_ifconfig", iface->name, local);
    int type = chk::iface_type(iface);
    if (type != IFACE_TUN && type != IFACE_TAP)
        GEN_PANIC("openvpn_gen_ifconfig", "interface type", type);
    // Without a topology item the interface type decides: tun gives 0, the pairs of addresses
    // below, and tap gives 1, address and mask.
    int topology = has(vpn, f_topology) ? static_cast<int>(num(vpn, f_topo)) : type == IFACE_TUN ? 0 : 1;
    // IPv6 leaves before the topology is used, as its line carries a prefix length and no peer.
    // The address itself must not be null; it is read without a test.
    if (local->type == IP_V6) {
        fprintf(out, "ifconfig-ipv6-push %s/%d\n", v6_text(local->addr6).c_str(), prefix_of(local));
        return 0;
    }
    if (local->type != IP_V4)
        GEN_PANIC("openvpn_gen_ifconfig", "address family", local->type);
    fprintf(out, "ifconfig-push %s ", dotted(local->v4.addr).c_str());
    switch (topology) {
    case 0: {
        uint32_t h = ntohl(local->v4.addr);
        if (h % 4 == 1)
            ++h;
        else if (h % 4 == 2)
            --h;
        else
            return -1;
        fprintf(out, "%s\n", dotted(htonl(h)).c_str());
        return 0;
    }
    case 1: {
        // Here the second argument is the netmask of the server's own interface, since client and
        // server share one subnet.
        const ip_addr *v4 = iface_v4(iface);
        fprintf(out, "%s\n", v4 ? dotted(v4->v4.mask).c_str() : "");
        return 0;
    }
    default:
        GEN_PANIC("openvpn_gen_ifconfig", "topology", topology);
    }
}

int openvpn_gen_ccd(FILE *out, const cfg_section *iface, const cfg_section *vpn, const char *cn)
{
    logmsg(0, "OVPN-908-T %s(): Entered: interface=%[']s, openvpn=%[']s, cn=%[']s", "openvpn_gen_ccd", iface->name,
           vpn->name, cn);
    // With no stream given, the check opens and closes its own connection if the socket is
    // configured. A refusal is a valid answer: the "disable" directive makes OpenVPN reject the
    // client, and the result is still 0.
    if (openvpn_client_is_enabled_now(vpn, cn, nullptr) == 0) {
        logmsg(0, "OVPN-410-W %s(): Client %[']s is disabled now", "openvpn_gen_ccd", cn);
        fputs("disable\n", out);
        return 0;
    }
    const cfg_section *c = ccd_for_cn(vpn, cn);
    // An admitted client without a section gets just a comment line, so the answer is not empty.
    if (!c) {
        logmsg(0, "OVPN-809-D %s(): No client specific configuration for client %[']s", "openvpn_gen_ccd", cn);
        fprintf(out, "# No client specific configuration for client '%s'\n", cn);
        return 0;
    }
    // Drops the options inherited from the instance's own push list, so it stands ahead of the
    // client's pushes.
    if (has(c, f_ccd_push_reset))
        fputs("push-reset\n", out);
    if (has(c, f_ccd_push4) && openvpn_gen_ifconfig(out, iface, vpn, addr(c, f_ccd_push4_addr)) != 0)
        return -1;
    if (has(c, f_ccd_push6) && openvpn_gen_ifconfig(out, iface, vpn, addr(c, f_ccd_push6_addr)) != 0)
        return -1;
    if (has(c, f_push))
        openvpn_gen_push(out, section(c, f_push));
    // Both lists end as iroute lines. The route items also appear as "route" in the instance file;
    // the iroute items do not.
    for (const cfg_item *r = items(c, f_ccd_iroute); r; r = r->next)
        fprintf(out, "iroute %s\n", net_and_mask(addr(r, f_ccd_iroute_net)).c_str());
    for (const cfg_item *r = items(c, f_ccd_route); r; r = r->next)
        fprintf(out, "iroute %s\n", net_and_mask(addr(r, f_ccd_route_net)).c_str());
    for (const cfg_item *r = items(c, f_ccd_iroute6); r; r = r->next) {
        const ip_addr *a = addr(r, f_ccd_iroute6_net);
        // Entries of another address type are left out, not reported.
        if (a && a->type == IP_V6)
            fprintf(out, "iroute-ipv6 %s/%d\n", v6_text(a->addr6).c_str(), prefix_of(a));
    }
    for (const cfg_item *r = items(c, f_raw); r; r = r->next)
        fprintf(out, "%s\n", text(str(r, f_raw_row)));
    return 0;
}
