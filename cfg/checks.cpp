#include "cfg/checks.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <unordered_map>

#include "runtime/log.h"

namespace {

// Every check the schema names. Those not written yet find nothing; each says so once
// in a trace.
constexpr const char *stub_names[] = {
    "cdf_imap4_server_ssl_veri_check",
    "cdf_pop3_server_ssl_veri_check",
    "cdf_system_address_channels",
};

template <size_t I>
int stub(void *)
{
    static bool told = false;
    if (!told) {
        told = true;
        logmsg(0, "CFGR-990-T %s(): Check %s is not implemented", "cdf_check", stub_names[I]);
    }
    return 0;
}

template <size_t... I>
constexpr std::array<cdf_check_fn, sizeof...(I)> make_stubs(std::index_sequence<I...>)
{
    return {stub<I>...};
}

constexpr auto stubs = make_stubs(std::make_index_sequence<std::size(stub_names)>());

}  // namespace

// The written checks, a table per area.
extern const cdf_check_def cdf_text_checks[], cdf_iface_checks[], cdf_service_checks[], cdf_pf_checks[],
    cdf_vpn_checks[], cdf_proxy_checks[], cdf_mail_checks[], cdf_content_checks[], cdf_services_checks[], cdf_sqlnet_checks[], cdf_json_checks[];

namespace {

constexpr const cdf_check_def *written[] = {cdf_text_checks, cdf_iface_checks, cdf_service_checks, cdf_pf_checks,
                                           cdf_vpn_checks, cdf_proxy_checks, cdf_mail_checks,
                                           cdf_content_checks, cdf_services_checks, cdf_sqlnet_checks, cdf_json_checks};

// Built on first use so registrations from static initialisers elsewhere are safe.
std::unordered_map<std::string, cdf_check_fn> &registry() {
    static std::unordered_map<std::string, cdf_check_fn> map = [] {
        std::unordered_map<std::string, cdf_check_fn> m;
        for (size_t i = 0; i < stubs.size(); ++i) m.emplace(stub_names[i], stubs[i]);
        for (const cdf_check_def *table : written)
            for (const cdf_check_def *d = table; d->name; ++d) m[d->name] = d->fn;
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
    registry()[name] = fn;
}
