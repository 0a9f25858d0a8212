/*
 * Keeps the map from check names to functions that schema constraints are resolved through. The
 * per-area tables fill it on the first lookup or registration, whichever comes first, and later
 * registrations then overwrite entries in the same map. An unknown or null name gives null.
 */
#include "cfg/checks.h"

#include <string>
#include <unordered_map>

// The written checks, a table per area.
extern const cdf_check_def cdf_text_checks[], cdf_iface_checks[], cdf_service_checks[], cdf_pf_checks[],
    cdf_vpn_checks[], cdf_proxy_checks[], cdf_mail_checks[], cdf_content_checks[], cdf_services_checks[], cdf_sqlnet_checks[], cdf_json_checks[];

namespace {

// A new area's table has to be listed here to be found, and must end with a null name.
constexpr const cdf_check_def *written[] = {cdf_text_checks, cdf_iface_checks, cdf_service_checks, cdf_pf_checks,
                                           cdf_vpn_checks, cdf_proxy_checks, cdf_mail_checks,
                                           cdf_content_checks, cdf_services_checks, cdf_sqlnet_checks, cdf_json_checks};

// Built on first use so registrations from static initialisers elsewhere are safe.
std::unordered_map<std::string, cdf_check_fn> &registry() {
    static std::unordered_map<std::string, cdf_check_fn> map = [] {
        std::unordered_map<std::string, cdf_check_fn> m;
        for (const cdf_check_def *table : written)
            for (const cdf_check_def *d = table; d->name; ++d) m[d->name] = d->fn;
        // Assignment lets a later table replace an equal name from an earlier one.
        return m;
    }();
    return map;
}

}  // namespace

cdf_check_fn cdf_find_check(const char *name) {
    if (!name) return nullptr;
    auto &map = registry();
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

void cdf_register_check(const char *name, cdf_check_fn fn) {
    if (!name || !fn) return;
    // registry() fills in the written checks before this assignment, so the registered function
    // replaces a written one of the same name.
    registry()[name] = fn;
}
