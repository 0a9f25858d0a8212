// Checks that the constraints of the proxy sections and their shared blocks name. Each
// takes the structure its constraint stands in (a section, an item slot or an element).
#include "cfg/checks.h"

#include "cfg/access.h"
#include "cfg/readcfg.h"
#include "runtime/iputil.h"
#include "runtime/lists.h"
#include "runtime/log.h"

namespace {

uint64_t value(const char *path, const void *s)
{
    cfg_field f(path);
    return cfg_uint(f.on(s), s);
}

bool given(const char *path, const void *s)
{
    cfg_field f(path);
    return cfg_present(f.on(s), s);
}

// The effective rates: an omitted limit is derived from the process counts.
int conn_rate_collision(void *tcpserver)
{
    bool rate = given("conn-rate", tcpserver);
    bool per_ip = given("conn-rate-per-ip", tcpserver);
    if (!rate && !per_ip)
        return 0;
    uint64_t total = rate ? value("conn-rate.value", tcpserver) : (value("max-children.value", tcpserver) + 5) / 6;
    uint64_t each = per_ip ? value("conn-rate-per-ip.value", tcpserver)
                           : (value("max-children-per-ip.value", tcpserver) + 2) / 3;
    return total != 0 && total < each;
}

} // namespace

extern const cdf_check_def cdf_proxy_checks[] = {
    {"cdf_conn_rate_collision", conn_rate_collision},
    {nullptr, nullptr},
};
