#include "cfg/checks.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <unordered_map>

#include "cfg/checks-proxy.h"
#include "runtime/log.h"

namespace {

// Every check the schema names. Those not written yet find nothing; each says so once
// in a trace.
constexpr const char *stub_names[] = {
    "cdf_aliases_check",
    "cdf_av_check_misconfigured",
    "cdf_bad_dhcp_range",
    "cdf_bad_gecos",
    "cdf_bad_host_names",
    "cdf_bad_ip_version_list",
    "cdf_bad_log_file",
    "cdf_bad_mac_format",
    "cdf_bad_ntp_drift",
    "cdf_bad_pid_file",
    "cdf_bad_ssh_proto",
    "cdf_bad_subj_pref",
    "cdf_bad_velkor_root",
    "cdf_bind_list_bad_members",
    "cdf_bl_domain_long",
    "cdf_check_contact",
    "cdf_check_mailbox",
    "cdf_check_ospf_password",
    "cdf_check_postmaster",
    "cdf_cn_charset_long",
    "cdf_conflicting_dhcp_failover",
    "cdf_db_user_unknown_version",
    "cdf_distrusted",
    "cdf_duplicite_heart_beat",
    "cdf_duplicite_virtual_cluster_id",
    "cdf_full_hostname",
    "cdf_fwd_server_count",
    "cdf_gif_gre_tun_dest",
    "cdf_gif_gre_tunnel",
    "cdf_gre_no_ipv6_tunnel",
    "cdf_grey_listing_misconfigured",
    "cdf_hmac_misconfigured",
    "cdf_html_replace_ctl_list_len",
    "cdf_ident_directions_down",
    "cdf_ident_directions_up",
    "cdf_ids_agent_iface_duplicity_check",
    "cdf_ids_agent_on_bridge",
    "cdf_iface_addr_check",
    "cdf_iface_dev_collision",
    "cdf_imap4_server_ssl_veri_check",
    "cdf_invalid_mime_hdr_encoding",
    "cdf_ipsec1_dh_group",
    "cdf_ipsec2_pfs_group",
    "cdf_ipsec_interfaces_types",
    "cdf_ipsec_remote_sections",
    "cdf_ipsec_tunnel_dest",
    "cdf_kerberos_auth_multiple",
    "cdf_lagg_attributes",
    "cdf_lagg_interfaces_check",
    "cdf_listen_dynamic",
    "cdf_missing_primary_nameserver",
    "cdf_mixed_case_username",
    "cdf_more_av_agents",
    "cdf_multiple_dhcp",
    "cdf_multiple_redirect",
    "cdf_nat_port_w_o_protocol",
    "cdf_no_relay_for_map",
    "cdf_non_alphanumeric_name",
    "cdf_non_altq_ifaces",
    "cdf_non_dhcp_dyn_resolver",
    "cdf_non_dhcp_dyn_router",
    "cdf_non_dotted_name",
    "cdf_nonstd_resolver_port",
    "cdf_ntlm_auth_multiple",
    "cdf_obsoleted_ssl_versions",
    "cdf_oob_auth_srv_multiple",
    "cdf_openvpn_ccd_push_collide",
    "cdf_openvpn_interfaces_types",
    "cdf_openvpn_ip_addrs",
    "cdf_openvpn_proto_listen_remote",
    "cdf_openvpn_tcp_server_one_remote",
    "cdf_openvpn_tun_addrs",
    "cdf_ori_port_w_o_protocol",
    "cdf_ospf_area_bad_number",
    "cdf_ospf_area_interface_ifaces",
    "cdf_ospf_area_interfaces",
    "cdf_ospf_areas_invalid",
    "cdf_pf_acl_ifaces",
    "cdf_pf_fastroute_interface",
    "cdf_pf_list_bad_members",
    "cdf_pf_queue_hierarchy",
    "cdf_pike_attributes",
    "cdf_pike_interfaces_check",
    "cdf_pop3_server_ssl_veri_check",
    "cdf_proxy_ng_json_path_empty",
    "cdf_proxy_ng_json_raw_bad",
    "cdf_proxy_ng_listen_socket_id_check",
    "cdf_quarantine_misconfigured",
    "cdf_quarantine_unbound",
    "cdf_rdr_port_w_o_protocol",
    "cdf_resolver_servers_check",
    "cdf_route_family_consistency",
    "cdf_smtp_server_ssl_veri_check",
    "cdf_snmp_group_len",
    "cdf_ssl_params_fake_cert_check",
    "cdf_system_address_channels",
    "cdf_too_long_device",
    "cdf_tunnel_addrs_inconsistent",
    "cdf_unknown_dhcp_failover_identity",
    "cdf_vlan_attributes",
    "cdf_vlan_interfaces_check",
    "cdf_void_virtual_cluster",
    "cdf_white_listing_misconfigured",
    "cdf_zone_mask_oob",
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
        size_t n = 0;
        const cdf_named_check *proxy = cfg_proxy_checks(&n);
        for (size_t i = 0; i < n; ++i) m[proxy[i].name] = proxy[i].fn;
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
