#include "cfg/checks.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <unordered_map>

#include "runtime/log.h"

namespace {

// Every check the schema names. Those not written yet find nothing; each says so once
// in a trace.
constexpr const char *stub_names[] = {
    "cdf_aliases_check",
    "cdf_av_check_misconfigured",
    "cdf_bad_content_type",
    "cdf_bad_gecos",
    "cdf_bad_hdr_mod",
    "cdf_bad_host_names",
    "cdf_bad_log_file",
    "cdf_bad_mac_format",
    "cdf_bad_ntp_drift",
    "cdf_bad_pid_file",
    "cdf_bad_subj_pref",
    "cdf_bad_velkor_root",
    "cdf_bind_list_bad_members",
    "cdf_bl_domain_long",
    "cdf_check_contact",
    "cdf_check_mailbox",
    "cdf_check_postmaster",
    "cdf_cn_charset_long",
    "cdf_conn_rate_collision",
    "cdf_db_user_unknown_version",
    "cdf_dns_cname_and_other",
    "cdf_dns_default_socket",
    "cdf_dns_op_incompatibility",
    "cdf_faked_rr_invalid",
    "cdf_ftp_data_port",
    "cdf_ftp_ident_method_types",
    "cdf_full_hostname",
    "cdf_gif_gre_tun_dest",
    "cdf_gif_gre_tunnel",
    "cdf_gk_any_address",
    "cdf_gre_no_ipv6_tunnel",
    "cdf_grey_listing_misconfigured",
    "cdf_http_blacklist_db",
    "cdf_http_server_ssl_veri_check",
    "cdf_http_sni_result_check",
    "cdf_http_ssl_fake_cert_check",
    "cdf_ident_directions_down",
    "cdf_ident_directions_up",
    "cdf_ident_method_count",
    "cdf_iface_addr_check",
    "cdf_iface_dev_collision",
    "cdf_imap4_server_ssl_veri_check",
    "cdf_invalid_mime_hdr_encoding",
    "cdf_lagg_attributes",
    "cdf_lagg_interfaces_check",
    "cdf_listen_dynamic",
    "cdf_mixed_case_username",
    "cdf_multiple_dhcp",
    "cdf_multiple_redirect",
    "cdf_nat_port_w_o_protocol",
    "cdf_non_altq_ifaces",
    "cdf_non_dhcp_dyn_resolver",
    "cdf_non_dhcp_dyn_router",
    "cdf_non_dotted_name",
    "cdf_ori_port_w_o_protocol",
    "cdf_pf_acl_ifaces",
    "cdf_pf_fastroute_interface",
    "cdf_pf_list_bad_members",
    "cdf_pf_queue_hierarchy",
    "cdf_pike_attributes",
    "cdf_pike_interfaces_check",
    "cdf_pop3_server_ssl_veri_check",
    "cdf_proxy_data_mime_db",
    "cdf_proxy_ng_json_path_empty",
    "cdf_proxy_ng_json_raw_bad",
    "cdf_proxy_ng_listen_socket_id_check",
    "cdf_quarantine_misconfigured",
    "cdf_quarantine_unbound",
    "cdf_query_name_ending",
    "cdf_rdr_port_w_o_protocol",
    "cdf_regexp_in_acl_from",
    "cdf_regexp_in_acl_to",
    "cdf_system_address_channels",
    "cdf_tcp_server_ssl_veri_check",
    "cdf_too_long_device",
    "cdf_vlan_attributes",
    "cdf_vlan_interfaces_check",
    "cdf_white_listing_misconfigured",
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

// Built on first use so registrations from static initialisers elsewhere are safe.
std::unordered_map<std::string, cdf_check_fn> &registry() {
    static std::unordered_map<std::string, cdf_check_fn> map = [] {
        std::unordered_map<std::string, cdf_check_fn> m;
        for (size_t i = 0; i < stubs.size(); ++i) m.emplace(stub_names[i], stubs[i]);
        for (const cdf_check_entry *table : {cdf_vpn_checks(), cdf_content_checks(), cdf_service_checks()})
            for (const cdf_check_entry *e = table; e->name; ++e) m[e->name] = e->fn;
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
