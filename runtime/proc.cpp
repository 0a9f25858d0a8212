/*
 * Small helpers a process uses around its life and settings: ending with a log message, keeping a
 * pid file named after the program, testing numbers against conditions, choosing the
 * administrator's address and classifying interfaces by device name. The condition functions
 * return 0 for a match and -1 for none, so their results must not be used as booleans. The
 * administrator's address is the one state kept here between calls.
 */
#include "runtime/proc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "runtime/args.h"
#include "runtime/log.h"
#include "runtime/pool.h"
#include "runtime/util.h"

void zevexit(int code)
{
    logmsg(0, "LIBP-990-D %s(): %s process finished with exit code %d", "zevexit",
           proc_kind_names[proc_kind], code);
    log_exit_hook();
    resetlogs();
    exit(code);
}

namespace {

// snprintf returns the length the full path needs, so a result of size or more means it was cut;
// refusing it keeps callers from touching a file of another name.
bool pidfile_path(char *path, size_t size)
{
    int n = snprintf(path, size, "/var/run/velkor/%s.pid", prog_name);
    return n > 0 && static_cast<size_t>(n) < size;
}

} // namespace

int write_pidfile(void)
{
    char path[261];
    if (!pidfile_path(path, sizeof path))
        return -1;
    FILE *f = zev_fopen(path, "w");
    if (!f)
        return -1;
    bool written = fprintf(f, "%d\n", static_cast<int>(getpid())) > 0;
    bool close_failed = fclose(f) != 0;
    return written || close_failed ? 1 : 0;
}

// A path that does not fit is passed over silently; a failed unlink is only logged, and the caller
// is not told.
void remove_pidfile(void)
{
    char path[261];
    if (pidfile_path(path, sizeof path) && unlink(path) != 0)
        log_errno("VELK-100-E", "unlink", __FILE_NAME__, __LINE__);
}

int numcond_match(const numcond *cond, int has_value, uint64_t value)
{
    ZEV_CHECK_NULL(cond);
    // This operator matches the absence of a value; the others need one.
    if (cond->op == NUMCOND_NONE)
        return has_value ? -1 : 0;
    if (!has_value)
        return -1;
    bool ok;
    switch (cond->op) {
    case NUMCOND_LT: ok = value < cond->value; break;
    case NUMCOND_LE: ok = value <= cond->value; break;
    case NUMCOND_EQ: ok = value == cond->value; break;
    case NUMCOND_NE: ok = value != cond->value; break;
    case NUMCOND_GT: ok = value > cond->value; break;
    case NUMCOND_GE: ok = value >= cond->value; break;
    // Both bounds belong to the range, and NUMCOND_OUT is its exact complement. With low above
    // high, IN matches nothing and OUT everything.
    case NUMCOND_IN: ok = value >= cond->low && value <= cond->high; break;
    case NUMCOND_OUT: ok = value < cond->low || value > cond->high; break;
    default: ok = false;
    }
    return ok ? 0 : -1;
}

// The conditions are alternatives: one match is enough, and an empty list matches nothing.
int numcond_any(const numcond *first, int has_value, uint64_t value)
{
    for (; first; first = first->next)
        if (numcond_match(first, has_value, value) == 0)
            return 0;
    return -1;
}

// The first call decides: its result is kept for the process, and later calls return it without
// looking at their cfg. An explicit address goes before the list.
const char *default_admin_address(const admin_address_cfg *cfg)
{
    static char *address;
    if (address)
        return address;
    const char *from = nullptr;
    size_t n = 0;
    if (cfg && cfg->present) {
        if (cfg->address && *cfg->address) {
            from = cfg->address;
            n = strlen(from);
        } else if (cfg->list) {
            from = cfg->list;
            // Takes the first entry only: "ops, net" gives "ops". A list that starts with a
            // separator gives length 0 and so falls back to root at this host.
            n = strcspn(from, " ,");
        }
    }
    if (from && n) {
        address = pool_strdup2(nullptr, from, from + n);
    } else {
        // The cast makes the end mark a real pointer; a bare null constant may pass through
        // variable arguments as an integer.
        address = pool_strcat(nullptr, "root@", get_hostname(), static_cast<const char *>(nullptr));
    }
    return address;
}

int get_iface_type(const iface_record *iface)
{
    if (!iface || !iface->dev || !iface->device || iface->after_dev)
        return IFACE_NONE;
    const char *d = iface->device;
    // Compared whole, unlike the prefixes below: "lo1" ends up as IFACE_OTHER.
    if (strcmp(d, "lo0") == 0)
        return IFACE_LOOPBACK;
    // Matched by prefix, so "vlan12" is IFACE_VLAN. No entry is the beginning of another, so their
    // order does not matter; a new one that overlaps must put the longer prefix first.
    static const struct { const char *prefix; int type; } kinds[] = {
        {"gif", IFACE_GIF}, {"gre", IFACE_GRE}, {"tun", IFACE_TUN}, {"tap", IFACE_TAP},
        {"lagg", IFACE_LAGG}, {"bridge", IFACE_BRIDGE}, {"vlan", IFACE_VLAN},
    };
    for (const auto &k : kinds)
        if (strncmp(d, k.prefix, strlen(k.prefix)) == 0)
            return k.type;
    return IFACE_OTHER;
}
