#include "cfg/checks.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "runtime/log.h"

namespace {

// Checks not written yet find nothing; each says so once in a trace.
#define CDF_STUB(name)                                                                   \
    int stub_##name(void *) {                                                            \
        static bool told = false;                                                        \
        if (!told) {                                                                     \
            told = true;                                                                 \
            logmsg(0, "CFGR-990-T %s(): Check %s is not implemented", "cdf_check", #name); \
        }                                                                                \
        return 0;                                                                        \
    }
CDF_STUB(cdf_aliases_check)
CDF_STUB(cdf_av_check_misconfigured)
CDF_STUB(cdf_bad_content_type)
CDF_STUB(cdf_bad_dhcp_range)
CDF_STUB(cdf_bad_gecos)
CDF_STUB(cdf_bad_hdr_mod)
CDF_STUB(cdf_bad_host_names)
CDF_STUB(cdf_bad_ip_version_list)
CDF_STUB(cdf_bad_log_file)
CDF_STUB(cdf_bad_mac_format)
CDF_STUB(cdf_bad_ntp_drift)
CDF_STUB(cdf_bad_pid_file)
CDF_STUB(cdf_bad_ssh_proto)
CDF_STUB(cdf_bad_subj_pref)
CDF_STUB(cdf_bad_tag_charset)
CDF_STUB(cdf_bad_velkor_root)
CDF_STUB(cdf_bind_list_bad_members)
CDF_STUB(cdf_bl_domain_long)
CDF_STUB(cdf_check_contact)
CDF_STUB(cdf_check_mailbox)
CDF_STUB(cdf_check_ospf_password)
CDF_STUB(cdf_check_postmaster)
CDF_STUB(cdf_cn_charset_long)
CDF_STUB(cdf_conflicting_dhcp_failover)
CDF_STUB(cdf_conn_rate_collision)
CDF_STUB(cdf_db_user_unknown_version)
CDF_STUB(cdf_distrusted)
CDF_STUB(cdf_dns_cname_and_other)
CDF_STUB(cdf_dns_default_socket)
CDF_STUB(cdf_dns_op_incompatibility)
CDF_STUB(cdf_duplicite_heart_beat)
CDF_STUB(cdf_duplicite_virtual_cluster_id)
CDF_STUB(cdf_faked_rr_invalid)
CDF_STUB(cdf_ftp_data_port)
CDF_STUB(cdf_ftp_ident_method_types)
CDF_STUB(cdf_full_hostname)
CDF_STUB(cdf_fwd_server_count)
CDF_STUB(cdf_gif_gre_tun_dest)
CDF_STUB(cdf_gif_gre_tunnel)
CDF_STUB(cdf_gk_any_address)
CDF_STUB(cdf_gre_no_ipv6_tunnel)
CDF_STUB(cdf_grey_listing_misconfigured)
CDF_STUB(cdf_hmac_misconfigured)
CDF_STUB(cdf_html_replace_ctl_list_len)
CDF_STUB(cdf_http_blacklist_db)
CDF_STUB(cdf_http_server_ssl_veri_check)
CDF_STUB(cdf_http_sni_result_check)
CDF_STUB(cdf_http_ssl_fake_cert_check)
CDF_STUB(cdf_ident_directions_down)
CDF_STUB(cdf_ident_directions_up)
CDF_STUB(cdf_ident_method_count)
CDF_STUB(cdf_ids_agent_iface_duplicity_check)
CDF_STUB(cdf_ids_agent_on_bridge)
CDF_STUB(cdf_iface_addr_check)
CDF_STUB(cdf_iface_dev_collision)
CDF_STUB(cdf_imap4_server_ssl_veri_check)
CDF_STUB(cdf_invalid_mime_hdr_encoding)
CDF_STUB(cdf_ipsec1_dh_group)
CDF_STUB(cdf_ipsec2_pfs_group)
CDF_STUB(cdf_ipsec_interfaces_types)
CDF_STUB(cdf_ipsec_remote_sections)
CDF_STUB(cdf_ipsec_tunnel_dest)
CDF_STUB(cdf_kerberos_auth_multiple)
CDF_STUB(cdf_lagg_attributes)
CDF_STUB(cdf_lagg_interfaces_check)
CDF_STUB(cdf_listen_collision)
CDF_STUB(cdf_listen_dynamic)
CDF_STUB(cdf_missing_primary_nameserver)
CDF_STUB(cdf_mixed_case_username)
CDF_STUB(cdf_monitoring_short_data)
CDF_STUB(cdf_more_av_agents)
CDF_STUB(cdf_multiple_dhcp)
CDF_STUB(cdf_multiple_redirect)
CDF_STUB(cdf_nat_port_w_o_protocol)
CDF_STUB(cdf_no_relay_for_map)
CDF_STUB(cdf_non_alphanumeric_name)
CDF_STUB(cdf_non_altq_ifaces)
CDF_STUB(cdf_non_dhcp_dyn_resolver)
CDF_STUB(cdf_non_dhcp_dyn_router)
CDF_STUB(cdf_non_dotted_name)
CDF_STUB(cdf_nonstd_resolver_port)
CDF_STUB(cdf_ntlm_auth_multiple)
CDF_STUB(cdf_obsoleted_ssl_versions)
CDF_STUB(cdf_oob_auth_srv_multiple)
CDF_STUB(cdf_openvpn_ccd_push_collide)
CDF_STUB(cdf_openvpn_interfaces_types)
CDF_STUB(cdf_openvpn_ip_addrs)
CDF_STUB(cdf_openvpn_proto_listen_remote)
CDF_STUB(cdf_openvpn_tcp_server_one_remote)
CDF_STUB(cdf_openvpn_tun_addrs)
CDF_STUB(cdf_ori_port_w_o_protocol)
CDF_STUB(cdf_ospf_area_bad_number)
CDF_STUB(cdf_ospf_area_interface_ifaces)
CDF_STUB(cdf_ospf_area_interfaces)
CDF_STUB(cdf_ospf_areas_invalid)
CDF_STUB(cdf_pf_acl_ifaces)
CDF_STUB(cdf_pf_fastroute_interface)
CDF_STUB(cdf_pf_list_bad_members)
CDF_STUB(cdf_pf_queue_hierarchy)
CDF_STUB(cdf_pike_attributes)
CDF_STUB(cdf_pike_interfaces_check)
CDF_STUB(cdf_pop3_server_ssl_veri_check)
CDF_STUB(cdf_proxy_data_mime_db)
CDF_STUB(cdf_proxy_ng_json_path_empty)
CDF_STUB(cdf_proxy_ng_json_raw_bad)
CDF_STUB(cdf_proxy_ng_listen_socket_id_check)
CDF_STUB(cdf_quarantine_misconfigured)
CDF_STUB(cdf_quarantine_unbound)
CDF_STUB(cdf_query_name_ending)
CDF_STUB(cdf_rdr_port_w_o_protocol)
CDF_STUB(cdf_regexp_in_acl_from)
CDF_STUB(cdf_regexp_in_acl_to)
CDF_STUB(cdf_resolver_servers_check)
CDF_STUB(cdf_route_family_consistency)
CDF_STUB(cdf_smtp_server_ssl_veri_check)
CDF_STUB(cdf_snmp_group_len)
CDF_STUB(cdf_sorvia_db_updates)
CDF_STUB(cdf_source_address_af)
CDF_STUB(cdf_ssl_params_fake_cert_check)
CDF_STUB(cdf_system_address_channels)
CDF_STUB(cdf_tcp_server_ssl_veri_check)
CDF_STUB(cdf_too_long_device)
CDF_STUB(cdf_tunnel_addrs_inconsistent)
CDF_STUB(cdf_unknown_dhcp_failover_identity)
CDF_STUB(cdf_vlan_attributes)
CDF_STUB(cdf_vlan_interfaces_check)
CDF_STUB(cdf_void_virtual_cluster)
CDF_STUB(cdf_white_listing_misconfigured)
CDF_STUB(cdf_zone_mask_oob)
#undef CDF_STUB

struct check_entry {
    const char *name;
    cdf_check_fn fn;
};

// Every check the schema names.
const check_entry stubs[] = {
    {"cdf_aliases_check", stub_cdf_aliases_check},
    {"cdf_av_check_misconfigured", stub_cdf_av_check_misconfigured},
    {"cdf_bad_content_type", stub_cdf_bad_content_type},
    {"cdf_bad_dhcp_range", stub_cdf_bad_dhcp_range},
    {"cdf_bad_gecos", stub_cdf_bad_gecos},
    {"cdf_bad_hdr_mod", stub_cdf_bad_hdr_mod},
    {"cdf_bad_host_names", stub_cdf_bad_host_names},
    {"cdf_bad_ip_version_list", stub_cdf_bad_ip_version_list},
    {"cdf_bad_log_file", stub_cdf_bad_log_file},
    {"cdf_bad_mac_format", stub_cdf_bad_mac_format},
    {"cdf_bad_ntp_drift", stub_cdf_bad_ntp_drift},
    {"cdf_bad_pid_file", stub_cdf_bad_pid_file},
    {"cdf_bad_ssh_proto", stub_cdf_bad_ssh_proto},
    {"cdf_bad_subj_pref", stub_cdf_bad_subj_pref},
    {"cdf_bad_tag_charset", stub_cdf_bad_tag_charset},
    {"cdf_bad_velkor_root", stub_cdf_bad_velkor_root},
    {"cdf_bind_list_bad_members", stub_cdf_bind_list_bad_members},
    {"cdf_bl_domain_long", stub_cdf_bl_domain_long},
    {"cdf_check_contact", stub_cdf_check_contact},
    {"cdf_check_mailbox", stub_cdf_check_mailbox},
    {"cdf_check_ospf_password", stub_cdf_check_ospf_password},
    {"cdf_check_postmaster", stub_cdf_check_postmaster},
    {"cdf_cn_charset_long", stub_cdf_cn_charset_long},
    {"cdf_conflicting_dhcp_failover", stub_cdf_conflicting_dhcp_failover},
    {"cdf_conn_rate_collision", stub_cdf_conn_rate_collision},
    {"cdf_db_user_unknown_version", stub_cdf_db_user_unknown_version},
    {"cdf_distrusted", stub_cdf_distrusted},
    {"cdf_dns_cname_and_other", stub_cdf_dns_cname_and_other},
    {"cdf_dns_default_socket", stub_cdf_dns_default_socket},
    {"cdf_dns_op_incompatibility", stub_cdf_dns_op_incompatibility},
    {"cdf_duplicite_heart_beat", stub_cdf_duplicite_heart_beat},
    {"cdf_duplicite_virtual_cluster_id", stub_cdf_duplicite_virtual_cluster_id},
    {"cdf_faked_rr_invalid", stub_cdf_faked_rr_invalid},
    {"cdf_ftp_data_port", stub_cdf_ftp_data_port},
    {"cdf_ftp_ident_method_types", stub_cdf_ftp_ident_method_types},
    {"cdf_full_hostname", stub_cdf_full_hostname},
    {"cdf_fwd_server_count", stub_cdf_fwd_server_count},
    {"cdf_gif_gre_tun_dest", stub_cdf_gif_gre_tun_dest},
    {"cdf_gif_gre_tunnel", stub_cdf_gif_gre_tunnel},
    {"cdf_gk_any_address", stub_cdf_gk_any_address},
    {"cdf_gre_no_ipv6_tunnel", stub_cdf_gre_no_ipv6_tunnel},
    {"cdf_grey_listing_misconfigured", stub_cdf_grey_listing_misconfigured},
    {"cdf_hmac_misconfigured", stub_cdf_hmac_misconfigured},
    {"cdf_html_replace_ctl_list_len", stub_cdf_html_replace_ctl_list_len},
    {"cdf_http_blacklist_db", stub_cdf_http_blacklist_db},
    {"cdf_http_server_ssl_veri_check", stub_cdf_http_server_ssl_veri_check},
    {"cdf_http_sni_result_check", stub_cdf_http_sni_result_check},
    {"cdf_http_ssl_fake_cert_check", stub_cdf_http_ssl_fake_cert_check},
    {"cdf_ident_directions_down", stub_cdf_ident_directions_down},
    {"cdf_ident_directions_up", stub_cdf_ident_directions_up},
    {"cdf_ident_method_count", stub_cdf_ident_method_count},
    {"cdf_ids_agent_iface_duplicity_check", stub_cdf_ids_agent_iface_duplicity_check},
    {"cdf_ids_agent_on_bridge", stub_cdf_ids_agent_on_bridge},
    {"cdf_iface_addr_check", stub_cdf_iface_addr_check},
    {"cdf_iface_dev_collision", stub_cdf_iface_dev_collision},
    {"cdf_imap4_server_ssl_veri_check", stub_cdf_imap4_server_ssl_veri_check},
    {"cdf_invalid_mime_hdr_encoding", stub_cdf_invalid_mime_hdr_encoding},
    {"cdf_ipsec1_dh_group", stub_cdf_ipsec1_dh_group},
    {"cdf_ipsec2_pfs_group", stub_cdf_ipsec2_pfs_group},
    {"cdf_ipsec_interfaces_types", stub_cdf_ipsec_interfaces_types},
    {"cdf_ipsec_remote_sections", stub_cdf_ipsec_remote_sections},
    {"cdf_ipsec_tunnel_dest", stub_cdf_ipsec_tunnel_dest},
    {"cdf_kerberos_auth_multiple", stub_cdf_kerberos_auth_multiple},
    {"cdf_lagg_attributes", stub_cdf_lagg_attributes},
    {"cdf_lagg_interfaces_check", stub_cdf_lagg_interfaces_check},
    {"cdf_listen_collision", stub_cdf_listen_collision},
    {"cdf_listen_dynamic", stub_cdf_listen_dynamic},
    {"cdf_missing_primary_nameserver", stub_cdf_missing_primary_nameserver},
    {"cdf_mixed_case_username", stub_cdf_mixed_case_username},
    {"cdf_monitoring_short_data", stub_cdf_monitoring_short_data},
    {"cdf_more_av_agents", stub_cdf_more_av_agents},
    {"cdf_multiple_dhcp", stub_cdf_multiple_dhcp},
    {"cdf_multiple_redirect", stub_cdf_multiple_redirect},
    {"cdf_nat_port_w_o_protocol", stub_cdf_nat_port_w_o_protocol},
    {"cdf_no_relay_for_map", stub_cdf_no_relay_for_map},
    {"cdf_non_alphanumeric_name", stub_cdf_non_alphanumeric_name},
    {"cdf_non_altq_ifaces", stub_cdf_non_altq_ifaces},
    {"cdf_non_dhcp_dyn_resolver", stub_cdf_non_dhcp_dyn_resolver},
    {"cdf_non_dhcp_dyn_router", stub_cdf_non_dhcp_dyn_router},
    {"cdf_non_dotted_name", stub_cdf_non_dotted_name},
    {"cdf_nonstd_resolver_port", stub_cdf_nonstd_resolver_port},
    {"cdf_ntlm_auth_multiple", stub_cdf_ntlm_auth_multiple},
    {"cdf_obsoleted_ssl_versions", stub_cdf_obsoleted_ssl_versions},
    {"cdf_oob_auth_srv_multiple", stub_cdf_oob_auth_srv_multiple},
    {"cdf_openvpn_ccd_push_collide", stub_cdf_openvpn_ccd_push_collide},
    {"cdf_openvpn_interfaces_types", stub_cdf_openvpn_interfaces_types},
    {"cdf_openvpn_ip_addrs", stub_cdf_openvpn_ip_addrs},
    {"cdf_openvpn_proto_listen_remote", stub_cdf_openvpn_proto_listen_remote},
    {"cdf_openvpn_tcp_server_one_remote", stub_cdf_openvpn_tcp_server_one_remote},
    {"cdf_openvpn_tun_addrs", stub_cdf_openvpn_tun_addrs},
    {"cdf_ori_port_w_o_protocol", stub_cdf_ori_port_w_o_protocol},
    {"cdf_ospf_area_bad_number", stub_cdf_ospf_area_bad_number},
    {"cdf_ospf_area_interface_ifaces", stub_cdf_ospf_area_interface_ifaces},
    {"cdf_ospf_area_interfaces", stub_cdf_ospf_area_interfaces},
    {"cdf_ospf_areas_invalid", stub_cdf_ospf_areas_invalid},
    {"cdf_pf_acl_ifaces", stub_cdf_pf_acl_ifaces},
    {"cdf_pf_fastroute_interface", stub_cdf_pf_fastroute_interface},
    {"cdf_pf_list_bad_members", stub_cdf_pf_list_bad_members},
    {"cdf_pf_queue_hierarchy", stub_cdf_pf_queue_hierarchy},
    {"cdf_pike_attributes", stub_cdf_pike_attributes},
    {"cdf_pike_interfaces_check", stub_cdf_pike_interfaces_check},
    {"cdf_pop3_server_ssl_veri_check", stub_cdf_pop3_server_ssl_veri_check},
    {"cdf_proxy_data_mime_db", stub_cdf_proxy_data_mime_db},
    {"cdf_proxy_ng_json_path_empty", stub_cdf_proxy_ng_json_path_empty},
    {"cdf_proxy_ng_json_raw_bad", stub_cdf_proxy_ng_json_raw_bad},
    {"cdf_proxy_ng_listen_socket_id_check", stub_cdf_proxy_ng_listen_socket_id_check},
    {"cdf_quarantine_misconfigured", stub_cdf_quarantine_misconfigured},
    {"cdf_quarantine_unbound", stub_cdf_quarantine_unbound},
    {"cdf_query_name_ending", stub_cdf_query_name_ending},
    {"cdf_rdr_port_w_o_protocol", stub_cdf_rdr_port_w_o_protocol},
    {"cdf_regexp_in_acl_from", stub_cdf_regexp_in_acl_from},
    {"cdf_regexp_in_acl_to", stub_cdf_regexp_in_acl_to},
    {"cdf_resolver_servers_check", stub_cdf_resolver_servers_check},
    {"cdf_route_family_consistency", stub_cdf_route_family_consistency},
    {"cdf_smtp_server_ssl_veri_check", stub_cdf_smtp_server_ssl_veri_check},
    {"cdf_snmp_group_len", stub_cdf_snmp_group_len},
    {"cdf_sorvia_db_updates", stub_cdf_sorvia_db_updates},
    {"cdf_source_address_af", stub_cdf_source_address_af},
    {"cdf_ssl_params_fake_cert_check", stub_cdf_ssl_params_fake_cert_check},
    {"cdf_system_address_channels", stub_cdf_system_address_channels},
    {"cdf_tcp_server_ssl_veri_check", stub_cdf_tcp_server_ssl_veri_check},
    {"cdf_too_long_device", stub_cdf_too_long_device},
    {"cdf_tunnel_addrs_inconsistent", stub_cdf_tunnel_addrs_inconsistent},
    {"cdf_unknown_dhcp_failover_identity", stub_cdf_unknown_dhcp_failover_identity},
    {"cdf_vlan_attributes", stub_cdf_vlan_attributes},
    {"cdf_vlan_interfaces_check", stub_cdf_vlan_interfaces_check},
    {"cdf_void_virtual_cluster", stub_cdf_void_virtual_cluster},
    {"cdf_white_listing_misconfigured", stub_cdf_white_listing_misconfigured},
    {"cdf_zone_mask_oob", stub_cdf_zone_mask_oob},
};

// Built on first use so registrations from static initialisers elsewhere are safe.
std::unordered_map<std::string, cdf_check_fn> &registry() {
    static std::unordered_map<std::string, cdf_check_fn> map = [] {
        std::unordered_map<std::string, cdf_check_fn> m;
        for (const check_entry &e : stubs) m.emplace(e.name, e.fn);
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
