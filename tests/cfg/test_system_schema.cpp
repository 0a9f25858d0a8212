// The system schema of cfg/schema: members, constraints, defaults and common prototypes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cml/lexer.h"
#include "cml/readcdf.h"
#include "tests/cml/fixture.h"

using fixture::log_capture;

namespace {

// Reads the whole schema once; the records live for the process.
int schema_errors() {
  static int errors = [] {
    fixture::start_bare();
    log_capture::clear();
    std::string path = VELKOR_SCHEMA_DIR "/cml.cdf";
    if (initfileparser(path.c_str(), nullptr, CFG_MODE_FLAT, nullptr) != 0) return -1;
    int n = readcdf(path.c_str());
    closeallcfgfiles();
    return n;
  }();
  return errors;
}

cdf_node* system_record() {
  schema_errors();
  return find_cdf(&cdf_cml_root, "system");
}

std::string hex(unsigned v) {
  char b[16];
  snprintf(b, sizeof b, "%x", v);
  return b;
}

// An element as "name:type[/low flags][=default][@branch mask]".
std::string describe_elem(const cdf_node* e) {
  std::string s = std::string(e->keyword) + ":" + (e->tname ? e->tname : "?");
  if (e->flags & 0xff) s += "/" + hex(e->flags & 0xff);
  if (e->flags & CDF_HASDEF) s += "=" + std::string(e->deftext ? e->deftext : "-");
  if (e->branch != -1) s += "@" + hex((unsigned)e->branch);
  return s;
}

std::string describe_case(const cdf_node* c) {
  std::string s = std::string("?") + (c->cond ? c->cond : "");
  if (c->defval[0]) s += reinterpret_cast<const char*>(c->defval[0]);
  if (c->descr) s += "'" + std::string(c->descr) + "'";
  return s;
}

std::string marks(const cdf_node* r) {
  std::string s = r->keyword;
  if (r->flags & CDF_REPEAT) s += "*";
  if (r->flags & CDF_EXCLUDED) s += "!";
  return s;
}

// An item: its elements and checks; a section: its members, sub-sections by name only
// ("name{}"), inclusions as "+name". Repeatable members carry "*", excluded ones "!".
std::string describe(const cdf_node* r) {
  std::string s;
  for (const cdf_node* c = r->son; c; c = c->next) {
    if (!s.empty()) s += "; ";
    switch (c->type) {
      case cdf_elem: s += describe_elem(c); break;
      case cdf_case: s += describe_case(c); break;
      case cdf_dref: s += "+" + std::string(c->keyword); break;
      case cdf_sect: s += marks(c) + "{}"; break;
      case cdf_item: s += marks(c) + "(" + describe(c) + ")"; break;
      default: s += "?"; break;
    }
  }
  return s;
}

TEST(SystemSchema, ReadsWithoutErrors) {
  EXPECT_EQ(schema_errors(), 0) << log_capture::all();
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->type, cdf_sect);
  EXPECT_TRUE(sys->flags & CDF_REPEAT);
  // The general ACL is the system's first ACL.
  ASSERT_TRUE(sys->link);
  EXPECT_STREQ(sys->link->keyword, "acl");
}

enum kind { NAMED, UNIQUE, ITEM };

TEST(SystemSchema, MembersInTableOrder) {
  static const struct {
    const char* keyword;
    kind k;
  } members[] = {
      {"shared-file", NAMED}, {"shared-dir", NAMED}, {"admin", ITEM}, {"hostname", ITEM}, {"domain", ITEM},
      {"velkor-root", ITEM}, {"usb-auto-setup", ITEM}, {"apply-host", ITEM}, {"config-sync", ITEM},
      {"users", UNIQUE}, {"sysctl", UNIQUE}, {"interface", NAMED}, {"ipv6-router", ITEM},
      {"ipv6-addrctl", UNIQUE}, {"doderoz", UNIQUE}, {"routes", UNIQUE}, {"rc-conf", UNIQUE},
      {"hosts-table", UNIQUE}, {"rotate-log", NAMED}, {"ntp", UNIQUE}, {"dhcp-server", UNIQUE},
      {"dhcp6-server", UNIQUE}, {"crontab", UNIQUE}, {"periodic-conf", UNIQUE}, {"local-mailer", UNIQUE},
      {"ssh-server", NAMED}, {"ssh-keys", UNIQUE}, {"ica-auto", ITEM}, {"zidur", UNIQUE}, {"vuzuv", UNIQUE},
      {"watch", UNIQUE}, {"acl", NAMED}, {"use-services", ITEM}, {"use-resolver", ITEM},
      {"resolver", NAMED}, {"nameserver", NAMED}, {"ns-list", NAMED}, {"atrmon", NAMED},
      {"pf-queue", NAMED}, {"packet-filter", UNIQUE}, {"adaptive-firewall", UNIQUE}, {"alertd", UNIQUE},
      {"bird4", UNIQUE}, {"bird6", UNIQUE}, {"rtadvd", UNIQUE}, {"ssl-params", NAMED},
      {"fake-cert", NAMED}, {"html-filter", NAMED}, {"mail-filter", NAMED}, {"aproxy", NAMED},
      {"radius-client", NAMED}, {"ldap-client-auth", NAMED}, {"oob-auth", NAMED}, {"antivirus", NAMED},
      {"antispam", NAMED}, {"smtp-forwarder", NAMED}, {"web-filter", NAMED}, {"sorvia-db", UNIQUE},
      {"openvpn", NAMED}, {"ipsec-global", UNIQUE}, {"ipsec-remote", NAMED}, {"ipsec", NAMED},
      {"data-match", NAMED}, {"ntlm-auth", NAMED}, {"kerberos-auth", NAMED}, {"svcatd", UNIQUE},
      {"snmpd", UNIQUE}, {"http-cache", UNIQUE}, {"update", UNIQUE}, {"feedback", UNIQUE},
      {"stats", UNIQUE}, {"stats-daily", UNIQUE}, {"stats-weekly", UNIQUE}, {"stats-monthly", UNIQUE},
      {"tcp-proxy", NAMED}, {"udp-proxy", NAMED}, {"dns-proxy", NAMED}, {"ftp-proxy", NAMED},
      {"gk-proxy", NAMED}, {"h323-proxy", NAMED}, {"http-proxy", NAMED}, {"icap-server", NAMED},
      {"imap4-proxy", NAMED}, {"pop3-proxy", NAMED}, {"sip-proxy", NAMED}, {"smtp-proxy", NAMED},
      {"sqlnet-proxy", NAMED}, {"proxy-ng", NAMED}, {"proxy-ng-transp-ports", ITEM},
  };
  static_assert(sizeof members / sizeof members[0] == 89);
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  std::vector<const cdf_node*> got;
  for (const cdf_node* c = sys->son; c; c = c->next)
    if (c->type == cdf_sect || c->type == cdf_item) got.push_back(c);
  ASSERT_EQ(got.size(), 89u);
  EXPECT_EQ(sys->count, 89);
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& m = members[i];
    const cdf_node* r = got[i];
    EXPECT_STREQ(r->keyword, m.keyword) << i;
    EXPECT_EQ(r->type, m.k == ITEM ? cdf_item : cdf_sect) << m.keyword;
    EXPECT_EQ((r->flags & CDF_REPEAT) != 0, m.k == NAMED) << m.keyword;
    EXPECT_FALSE(r->flags & (CDF_EXCLUDED | CDF_PROTO)) << m.keyword;
  }
}

TEST(SystemSchema, ConstraintsInOrder) {
  static const struct {
    const char* cond;
    const char* message;  // null: the check reports its own message
  } constraints[] = {
      {"(!base->m_hostname.on)", "Hostname must be specified"},
      {"(!base->m_domain.on)", "Domainname must be specified"},
      {"(!base->p_interface)", "Interfaces must be specified"},
      {"(!base->m_use_services.on)", "Source for /etc/services must be specified"},
      {"(!base->m_use_resolver.on)", "Name resolver configuration must be specified"},
      {"(cdf_nonstd_resolver_port(base))", "System name resolvers must use standard port"},
      {"(cdf_non_dhcp_dyn_router(base))", "DEFAULT router allowed only if DHCP-CLIENT not used"},
      {"(!base->m_crontab.on)", "Crontab content must be specified"},
      {"(cdf_missing_primary_nameserver(base))", nullptr},
      {"(cdf_iface_dev_collision(base))", "All interfaces must use unique device names"},
      {"(cdf_system_address_channels(base))",
       "All configured email domains must be handled by some SMTP-FORWARDER"},
      {"(cdf_listen_collision(base))", nullptr},
      {"(cdf_multiple_dhcp(base))", "At most one interface with DHCP-CLIENT allowed"},
      {"(cdf_listen_dynamic(base))", "Cannot non-transparently listen on dynamic interfaces"},
      {"(cdf_non_dhcp_dyn_resolver(base))", nullptr},
      {"(cdf_pf_queue_hierarchy(base))", nullptr},
      {"(cdf_non_altq_ifaces(base))", nullptr},
      {"(cdf_ftp_data_port(base))", nullptr},
      {"(cdf_more_av_agents(base))", nullptr},
      {"(cdf_unknown_dhcp_failover_identity(base))", nullptr},
      {"(cdf_openvpn_interfaces_types(base))", "Openvpn sections must refer interface of type TUN or TAP"},
      {"(cdf_ipsec_interfaces_types(base))", "IPSEC sections can refer interface of type GIF or GRE only"},
      {"(cdf_openvpn_ip_addrs(base))", "Addresses used in OPENVPN section must respect INTERFACE network range"},
      {"(cdf_openvpn_tun_addrs(base))", "Address pushing in OPENVPN section must respect INTERFACE type"},
      {"(cdf_openvpn_ccd_push_collide(base))", "Addresses pushing in OPENVPN section must not collide"},
      {"(cdf_ids_agent_on_bridge(base))", nullptr},
      {"(cdf_ipsec_remote_sections(base))",
       "For every IPSEC section must exist IPSEC-REMOTE section with proper remote address"},
      {"(base->p_ntlm_auth&&base->p_kerberos_auth)", "NTLM-AUTH and KERBEROS-AUTH are mutually exclusive"},
      {"(cdf_ntlm_auth_multiple(base))", "At most one NTLM-AUTH section allowed"},
      {"(cdf_kerberos_auth_multiple(base))", "At most one KERBEROS-AUTH section allowed"},
      {"(cdf_oob_auth_srv_multiple(base))", nullptr},
      {"(cdf_sorvia_db_updates(base))",
       "Sorvia database updates should be configured if Sorvia category matching is used"},
      {"(cdf_iface_addr_check(base))", nullptr},
      {"(cdf_lagg_interfaces_check(base))", nullptr},
      {"(cdf_vlan_interfaces_check(base))", nullptr},
      {"(cdf_pike_interfaces_check(base))", nullptr},
      {"(cdf_proxy_data_mime_db(base))", "Data MIME database required by DATA-MATCH with MATCH-DATA-MIME set"},
      {"(cdf_http_ssl_fake_cert_check(base))", nullptr},
      {"(cdf_ssl_params_fake_cert_check(base))", nullptr},
      {"(cdf_http_server_ssl_veri_check(base))", nullptr},
      {"(cdf_imap4_server_ssl_veri_check(base))", nullptr},
      {"(cdf_pop3_server_ssl_veri_check(base))", nullptr},
      {"(cdf_smtp_server_ssl_veri_check(base))", nullptr},
      {"(cdf_tcp_server_ssl_veri_check(base))", nullptr},
      {"(base->m_ica_auto.on&&(base->m_zidur.on||base->m_vuzuv.on))",
       "Item ICA-AUTO is mutually exclusive with sections VUZUV or ZIDUR"},
      {"(base->m_ica_auto.on&&!base->m_doderoz.on)", "Item ICA-AUTO can be used with DODEROZ only"},
      {"(cdf_proxy_ng_listen_socket_id_check(base))", "LISTEN-SOCKET-ID must be consistent within PF and PROXY-NG"},
      {"(base->m_adaptive_firewall.m_ids_agent.m_rules.p_modify_rules&&base->m_update.m_adaptive_firewall."
       "m_ids_agent.m_enabled.m_val==yes_no_always_no)",
       "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.MODIFY-RULES requires item UPDATE.ADAPTIVE-FIREWALL to be enabled"},
      {"(base->m_adaptive_firewall.m_ids_agent.m_rules.m_enable_rules.on&&base->m_update.m_adaptive_firewall."
       "m_ids_agent.m_enabled.m_val==yes_no_always_no)",
       "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.ENABLE-RULES requires item UPDATE.ADAPTIVE-FIREWALL to be enabled"},
      {"(base->m_adaptive_firewall.m_ids_agent.m_rules.m_disable_rules.on&&base->m_update.m_adaptive_firewall."
       "m_ids_agent.m_enabled.m_val==yes_no_always_no)",
       "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.DISABLE-RULES requires item UPDATE.ADAPTIVE-FIREWALL to be enabled"},
      {"(base->m_adaptive_firewall.m_ids_agent.m_rules.m_change_rules_to_block.on&&base->m_update.m_adaptive_"
       "firewall.m_ids_agent.m_enabled.m_val==yes_no_always_no)",
       "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.CHANGE-RULES-TO-BLOCK requires item UPDATE.ADAPTIVE-FIREWALL to "
       "be enabled"},
      {"(base->m_adaptive_firewall.on&&!base->m_packet_filter.on)",
       "Section SYSTEM.ADAPTIVE-FIREWALL requires section SYSTEM.PACKET-FILTER"},
  };
  static_assert(sizeof constraints / sizeof constraints[0] == 52);
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  std::vector<const cdf_node*> got;
  for (const cdf_node* c = sys->son; c; c = c->next)
    if (c->type == cdf_case) got.push_back(c);
  ASSERT_EQ(got.size(), 52u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_STREQ(got[i]->cond, constraints[i].cond) << i + 1;
    EXPECT_STREQ(got[i]->descr, constraints[i].message) << i + 1;
    EXPECT_EQ(got[i]->defval[0], 0u) << i + 1;  // the runtime's default code
  }
}

// Items of the system and the two shared sections, with their arguments, defaults and checks.
TEST(SystemSchema, OwnItemsAndSharedSections) {
  static const struct {
    const char* path;
    const char* expected;
  } rows[] = {
      {"admin", "system:str; contact:str/4=-; ?(cdf_check_contact(base))'Administrator contact must comply with RFC'"},
      {"hostname", "name:str; ?(cdf_full_hostname(base))'Hostname should not contain domain part'"},
      {"domain", "name:str"},
      {"velkor-root",
       "path:str/4=/usr/local/velkor; "
       "?(cdf_bad_velkor_root(base))'Path must be absolute and must not contain punctuation chars'"},
      {"usb-auto-setup", "value:usb-auto-setup-policy/4=auto_decide"},
      {"apply-host", "addr:sock"},
      {"config-sync", "systems:str-LIST/1"},
      {"ipv6-router", "enable:yes-no/4=yes"},
      {"ica-auto", "port:port; priv-key:shared-file-NAME; pub-key:shared-file-NAME"},
      {"use-services", "file:shared-file-NAME"},
      {"use-resolver", "name:resolver-NAME"},
      {"proxy-ng-transp-ports", "ports:uint16-LIST/1"},
      {"shared-file", "path(name:str); format(type:inline-file-format/4=text); ?(!base->m_path.on)'Pathname must be specified'"},
      {"shared-dir", "path(name:str); ?(!base->m_path.on)'Pathname must be specified'"},
  };
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  for (const auto& r : rows) {
    const cdf_node* rec = find_cdf(sys, r.path);
    ASSERT_TRUE(rec) << r.path;
    EXPECT_EQ(describe(rec), r.expected) << r.path;
  }
  // Converted defaults that ini_system gives.
  EXPECT_EQ(find_cdf(sys, "usb-auto-setup.value")->defval[0], 0u);
  EXPECT_EQ(find_cdf(sys, "ipv6-router.enable")->defval[0], 1u);
  EXPECT_EQ(find_cdf(sys, "shared-file.format.type")->defval[0], 0u);
  // Name references link the prototypes of the sections they name.
  EXPECT_EQ(find_cdf(sys, "ica-auto.priv-key")->link, find_cdf(&cdf_proto_root, "shared-file"));
  EXPECT_EQ(find_cdf(sys, "use-resolver.name")->link, find_cdf(&cdf_proto_root, "resolver"));
  // ntp keeps its own start-up phase and refuses IPv6 addresses.
  EXPECT_EQ(find_cdf(sys, "ntp.phase.number")->defval[0], 70u);
  EXPECT_EQ(find_cdf(&cdf_proto_root, "phase.number")->defval[0], 50u);
  EXPECT_EQ(find_cdf(sys, "ntp.clock.num")->denyaf, (unsigned)DENYAF_IPV6);
}

}  // namespace
