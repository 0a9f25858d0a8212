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
  // The lambda runs on the first call only, since a function-local static is initialised once.
  // Whatever it returns, including a failure, is kept for the life of the process, so later
  // callers get the stored number and the schema is not read again.
  static int errors = [] {
    // The bare start comes before the schema is opened. Clearing the log directly afterwards means
    // that the captured text covers the reading and not the start-up messages.
    fixture::start_bare();
    log_capture::clear();
    // The path is built by joining adjacent string literals, so VELKOR_SCHEMA_DIR has to expand to
    // a quoted literal. Defining it as bare text would break the compile.
    std::string path = VELKOR_SCHEMA_DIR "/cml.cdf";
    // A schema that cannot be opened gives -1, which stays distinct from the result of readcdf.
    // Both fail ReadsWithoutErrors, which accepts 0 alone, but the number in the failure message
    // tells the two apart.
    if (initfileparser(path.c_str(), nullptr, CFG_MODE_FLAT, nullptr) != 0) return -1;
    // The result is saved before the files are closed, because it becomes the stored value that
    // ReadsWithoutErrors compares with 0.
    int n = readcdf(path.c_str());
    closeallcfgfiles();
    return n;
  }();
  return errors;
}

// The call to schema_errors is made for its side effect and its number is ignored here. It lets
// each test that starts from this function run alone or in any order, as the records are loaded on
// first use. The lookup can come back null when the schema was not read, which is why the callers
// assert the pointer before they follow it.
cdf_node* system_record() {
  schema_errors();
  return find_cdf(&cdf_cml_root, "system");
}

// Gives lower-case digits with no "0x" prefix and no padding, so 12 becomes "c" and 36 becomes
// "24". The expected strings below must be written the same way. A 32-bit value takes at most 8
// digits plus the terminator, so 16 bytes leave room to spare.
std::string hex(unsigned v) {
  char b[16];
  snprintf(b, sizeof b, "%x", v);
  return b;
}

// An element as "name:type[/low flags][=default][@branch mask]".
std::string describe_elem(const cdf_node* e) {
  // Starts with the keyword and type name, and a missing type name shows as "?". The other parts
  // are appended only when they apply. An element timeout of type uint32 with low flags 0x0c and
  // default text "2" comes out as "timeout:uint32/c=2".
  std::string s = std::string(e->keyword) + ":" + (e->tname ? e->tname : "?");
  // Only the low eight bits are printed, so a change in higher flag bits does not show in the text
  // and needs its own check. When the low byte is zero the slash is left out too, as in
  // "name:str". In the expected rows, LIST types carry bit 1, SET types carry bits 1 and 2, and
  // elements with a default carry bit 4.
  if (e->flags & 0xff) s += "/" + hex(e->flags & 0xff);
  // Shows the default as schema text, not as the converted value in defval. A null text is printed
  // as "-", so "=-" can mean either no text or a literal "-". An empty text leaves a bare "=", as
  // in "users-search-base:str/c=".
  if (e->flags & CDF_HASDEF) s += "=" + std::string(e->deftext ? e->deftext : "-");
  // A branch of -1 means no mask and adds nothing. Zero is a real mask and is printed, which gives
  // "proto:osi4-proto/c=tcp@0" for the ssh-server socket. The mask is in hex, so "file:str@12"
  // stands for 18 and not twelve.
  if (e->branch != -1) s += "@" + hex((unsigned)e->branch);
  return s;
}

// Builds "?condition", then an optional message code, then the message in single quotes. A null
// message leaves the quotes out, while an empty one would show as ''. The two cases therefore stay
// distinguishable in the expected strings.
std::string describe_case(const cdf_node* c) {
  std::string s = std::string("?") + (c->cond ? c->cond : "");
  // For a check, a nonzero first default is used as the address of a C string that holds the
  // message code. Nothing is added around it, so the double quotes in expected texts such as
  // "SMTI-502-C" belong to the stored string itself. Zero means that the check names no code of
  // its own.
  if (c->defval[0]) s += reinterpret_cast<const char*>(c->defval[0]);
  if (c->descr) s += "'" + std::string(c->descr) + "'";
  return s;
}

// The two marks are independent and come in a fixed order, so a record that is both repeatable and
// excluded ends in "*!". The expected strings depend on that order.
std::string marks(const cdf_node* r) {
  std::string s = r->keyword;
  if (r->flags & CDF_REPEAT) s += "*";
  if (r->flags & CDF_EXCLUDED) s += "!";
  return s;
}

// An item: its elements and checks; a section: its members, sub-sections by name only
// ("name{}"), inclusions as "+name". Repeatable members carry "*", excluded ones "!".
std::string describe(const cdf_node* r) {
  // Walks the child list in schema order, so the resulting text pins the order of members and
  // checks as well as their content. A record without children yields an empty string, which is
  // how an item with no arguments comes out as "kerberos()".
  std::string s;
  for (const cdf_node* c = r->son; c; c = c->next) {
    // The separator goes in front of each child but the first. This works because every case below
    // adds at least one character, so an empty string can only mean that nothing was written yet.
    if (!s.empty()) s += "; ";
    switch (c->type) {
      case cdf_elem: s += describe_elem(c); break;
      case cdf_case: s += describe_case(c); break;
      case cdf_dref: s += "+" + std::string(c->keyword); break;
      // Sections are not entered, which keeps the text of a large section readable. A change
      // inside a sub-section is therefore not seen through its parent. It needs a row of its own,
      // as "summary.activity-report" has beside "summary".
      case cdf_sect: s += marks(c) + "{}"; break;
      // Items are written out in full by recursion, so their arguments and checks appear between
      // the brackets, for example "size(usage:smtp-size-usage/4=disable)".
      case cdf_item: s += marks(c) + "(" + describe(c) + ")"; break;
      // A record of another kind leaves a lone "?" in the text, so it shows up as a mismatch
      // instead of being skipped silently.
      default: s += "?"; break;
    }
  }
  return s;
}

// Checks the load itself, then the few properties of the system record that the other tests build
// on. If this one fails, failures further down are probably consequences of the same broken
// schema.
TEST(SystemSchema, ReadsWithoutErrors) {
  // The captured log is streamed into the assertion, so it is printed only on failure and shows
  // what the reader complained about.
  EXPECT_EQ(schema_errors(), 0) << log_capture::all();
  cdf_node* sys = system_record();
  // ASSERT is used wherever a later line follows the pointer: it ends the test at once, where
  // EXPECT would carry on and dereference null.
  ASSERT_TRUE(sys);
  EXPECT_EQ(sys->type, cdf_sect);
  EXPECT_TRUE(sys->flags & CDF_REPEAT);
  // The general ACL is the system's first ACL.
  ASSERT_TRUE(sys->link);
  // The link of the system record is compared by keyword. ProxyAndAclPrototypes looks at the same
  // field on the prototypes of the proxies, where it leads to "session-acl".
  EXPECT_STREQ(sys->link->keyword, "acl");
}

// The shape expected of a system member: NAMED is a section that may be repeated, UNIQUE is a
// section that may not, and ITEM is an item, also not repeatable. MembersInTableOrder turns these
// into a record type and a repeat flag.
enum kind { NAMED, UNIQUE, ITEM };

// Pins the keyword, kind and position of each member. Adding, removing or moving a member in the
// schema means changing the same place in this table, together with the number 89 in the three
// checks that use it.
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
  // Ties the table length to the number that the list from the schema must have. The loop indexes
  // both with the same i, so the two sizes have to agree for members[i] to stay within the table.
  static_assert(sizeof members / sizeof members[0] == 89);
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  // The child list of the system also holds its checks, which ConstraintsInOrder collects. Only
  // sections and items are gathered here, so a check placed between two members does not shift the
  // positions being compared.
  std::vector<const cdf_node*> got;
  for (const cdf_node* c = sys->son; c; c = c->next)
    if (c->type == cdf_sect || c->type == cdf_item) got.push_back(c);
  ASSERT_EQ(got.size(), 89u);
  // The count kept in the record covers members only. It is 89 although the same child list also
  // carries 52 checks.
  EXPECT_EQ(sys->count, 89);
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& m = members[i];
    const cdf_node* r = got[i];
    // The index is printed with a mismatch because one inserted member shifts all rows after it.
    // The first index reported is the place to look.
    EXPECT_STREQ(r->keyword, m.keyword) << i;
    EXPECT_EQ(r->type, m.k == ITEM ? cdf_item : cdf_sect) << m.keyword;
    // The comparison works both ways: a NAMED member must have the repeat flag, and a UNIQUE or
    // ITEM member must not have it.
    EXPECT_EQ((r->flags & CDF_REPEAT) != 0, m.k == NAMED) << m.keyword;
    // Members of the system are concrete records, so neither flag may be set on them.
    // CommonPrototypes demands the opposite for CDF_PROTO on the records under the prototype root.
    EXPECT_FALSE(r->flags & (CDF_EXCLUDED | CDF_PROTO)) << m.keyword;
  }
}

// Compares the checks of the system by exact text and position. The condition is matched as a
// string and not evaluated, so even a change of spacing or brackets in it counts as a difference.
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
  // Plays the same part as the size check in MembersInTableOrder: with 52 rows here and 52 checks
  // collected, constraints[i] cannot run past the table.
  static_assert(sizeof constraints / sizeof constraints[0] == 52);
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  // Collects the checks in the order in which they stand in the child list, passing over the
  // members that share it.
  std::vector<const cdf_node*> got;
  for (const cdf_node* c = sys->son; c; c = c->next)
    if (c->type == cdf_case) got.push_back(c);
  ASSERT_EQ(got.size(), 52u);
  for (size_t i = 0; i < got.size(); ++i) {
    // Failures are numbered from 1, so index 0, the hostname check, is reported as 1.
    EXPECT_STREQ(got[i]->cond, constraints[i].cond) << i + 1;
    // EXPECT_STREQ accepts null pointers and treats two of them as equal, but null and an empty
    // string as different. A nullptr row therefore requires that the schema gives no message at
    // all.
    EXPECT_STREQ(got[i]->descr, constraints[i].message) << i + 1;
    EXPECT_EQ(got[i]->defval[0], 0u) << i + 1;  // the runtime's default code
  }
}

// Items of the system and the two shared sections, with their arguments, defaults and checks.
TEST(SystemSchema, OwnItemsAndSharedSections) {
  // Each path is looked up from the system record and the text must match the output of describe
  // exactly, including "; " between parts. For admin, the two arguments come first and the check
  // last, because that is their order in the child list.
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
    // One string comparison covers names, types, low flags, default texts, branch masks, checks
    // and order. The converted values are not part of it, so a few of them are tested separately
    // after the loop.
    EXPECT_EQ(describe(rec), r.expected) << r.path;
  }
  // Converted defaults that ini_system gives.
  EXPECT_EQ(find_cdf(sys, "usb-auto-setup.value")->defval[0], 0u);
  // The text comparison above saw only "yes"; here the stored value must be 1.
  EXPECT_EQ(find_cdf(sys, "ipv6-router.enable")->defval[0], 1u);
  // The path goes through the section and the item to the argument. The default text "text" must
  // have been converted to 0.
  EXPECT_EQ(find_cdf(sys, "shared-file.format.type")->defval[0], 0u);
  // Name references link the prototypes of the sections they name.
  EXPECT_EQ(find_cdf(sys, "ica-auto.priv-key")->link, find_cdf(&cdf_proto_root, "shared-file"));
  // Compares addresses, so the link has to be the very record found under the prototype root. A
  // copy with the same keyword and content would fail.
  EXPECT_EQ(find_cdf(sys, "use-resolver.name")->link, find_cdf(&cdf_proto_root, "resolver"));
  // ntp keeps its own start-up phase and refuses IPv6 addresses.
  EXPECT_EQ(find_cdf(sys, "ntp.phase.number")->defval[0], 70u);
  // The prototype must still hold 50 although the phase of ntp holds 70. This shows that
  // overriding a default in a derived section leaves the shared prototype as it was for the
  // others.
  EXPECT_EQ(find_cdf(&cdf_proto_root, "phase.number")->defval[0], 50u);
  // The whole mask is compared, so ntp.clock.num must refuse IPv6 and nothing else.
  EXPECT_EQ(find_cdf(sys, "ntp.clock.num")->denyaf, (unsigned)DENYAF_IPV6);
}

// Every common prototype with its arguments, defaults, flags and checks in order.
TEST(SystemSchema, CommonPrototypes) {
  // Paths are resolved from the prototype root, not from the system, and may lead to a nested
  // record such as "time-period-set.time-spec". For a section the expected text stops at the names
  // of its sub-sections, while items are spelled out in full.
  static const struct {
    const char* path;
    cdf_node_type kind;
    bool repeatable;
    const char* expected;
  } rows[] = {
      {"sysctl", cdf_sect, false,
       "variable*(name:str; value:str; "
       "?(cdf_non_dotted_name(base))'Variable name must contain alphanumeric chars and dots only'); "
       "portrange-default(lo:port/4=49152; hi:port/4=65535); portrange-high(lo:port/4=49152; hi:port/4=65535); "
       "portrange-low(lo:port/4=1023; hi:port/4=600); portrange-reserved(lo:port/4=0; hi:port/4=1); "
       "somaxconn(number:uint32/4=16384); log-in-vain(proto:log-in-vain-proto/4=disable); "
       "blackhole(proto:blackhole-proto/4=disable)"},
      {"use-resolver", cdf_item, false, "name:resolver-NAME"},
      {"admin", cdf_item, false,
       "system:str; contact:str/4=-; ?(cdf_check_contact(base))'Administrator contact must comply with RFC'"},
      {"sorvia-db", cdf_sect, false,
       "internal-servers(private-ip:key/c=-; server:host-SET/3); db(dir:str/4=/data/var/sorvia-db); "
       "lock(type:lock-type/24=multilock2; path:str/4=-@c); local-db{}"},
      {"ldap-client-auth", cdf_sect, true,
       "server(uri:str-LIST/1; timeout:uint32/c=2); ssl{}; bindinfo(binddn:str; bindpasswd:str); kerberos(); "
       "users(dnusers:str; uname-attr:str/c=uid; gidnum-attr:str/c=gidNumber; search-scope:ldap-search-scope/c=onelevel); "
       "groups(dngroups:str; gidnum-attr:str/c=gidNumber; gmember-attr:str/c=memberUID; gname-attr:str/c=cn; "
       "search-scope:ldap-search-scope/c=onelevel); "
       "active-directory(domain:str; group-match:ldap-group-match/c=short; users-search-base:str/c=; "
       "users-object:str/c=user; username-attribute:str/c=sAMAccountName; member-of-attribute:str/c=memberOf); "
       "?(!base->m_server.on)'Item server required'; "
       "?(base->m_bindinfo.on&&base->m_kerberos.on)'Items BINDINFO a KERBEROS are mutually exclusive'; "
       "?(!base->m_bindinfo.on&&!base->m_kerberos.on)'Item BINDINFO or KERBEROS required'; "
       "?(!(base->m_users.on&&base->m_groups.on)&&!base->m_active_directory.on)"
       "'Pair of items USERS and GROUPS or item ACTIVE-DIRECTORY required'; "
       "?((base->m_users.on||base->m_groups.on)&&base->m_active_directory.on)"
       "'Item ACTIVE-DIRECTORY is mutually exclusive with USERS and GROUPS'"},
      {"smtp-forwarder", cdf_sect, true,
       "server*(addr:sock); agent{}; timeouts{}; hostname(name:str); size(usage:smtp-size-usage/4=disable); "
       "source-address(client:key/c=-; addr4:host/c=[0.0.0.0]; addr6:host/c=[::]; "
       "mode:source-address-mode/24=default; cluster:host-LIST/5={}@1; "
       "?(cdf_source_address_af(base))'Address family must respect the element's address family.'); "
       "domain*(names:str-LIST/1); "
       "server-ssl(params:ssl-params-NAME; mode:ssl-startup-mode/24=session; obligation:obligation/4=allowed@2); "
       "server-cert-match*(subject:str-SET/f=*; issuer:str-SET/f=*); altq(altq:pf-queue-NAME; paltq:pf-queue-NAME/c=-); "
       "?(!base->p_server)'At least one server must be specified'; "
       "?(cdf_fwd_server_count(base))\"SMTI-502-C\"'At most 31 servers can be used'; "
       "?(base->p_server_cert_match&&!base->m_server_ssl.on)"
       "'SSL/TLS required on connection in order to match server certificates'"},
      {"phase", cdf_item, false, "number:uint8/4=50"},
      {"cfg-tag", cdf_item, true,
       "value:str; ?(cdf_bad_tag_charset(base))'Tag must contain letters, digits, hyphens and dots, only'"},
      {"cfg-resolution", cdf_item, false,
       "max-addrs:uint8/4=10; min-ttl:uint32/4=10; def-ttl:uint32/4=60; max-ttl:uint32/4=86400; "
       "hosts-ttl:uint32/4=86400; pool-dir:str/4=/tmp"},
      {"log", cdf_sect, false,
       "level(value:dbglev/4=normal; ?(base->m_value<3)'Logging of error messages cannot be switched off'; "
       "?(base->m_value>9)'Maximal logging level is 9 (full)'); "
       "mem-level(value:dbglev; ?(base->m_value<3)'Logging of error messages cannot be switched off'; "
       "?(base->m_value>9)'Maximal logging level is 9 (full)'); "
       "facility(value:uint8; ?(base->m_value>7)'Maximal facility number is 7'); "
       "file(name:str; usec:key/c=-); "
       "rotate(user:str/c=-; group:str/c=wheel; mode:uint16/c=640; count:uint16/c=31; size:uint16/c=0; "
       "when:time-cond/4=anytime; zip:zip-mode/4=bzip2; "
       "?(base->m_when==time_cond_anytime&&base->m_size==0)'Use either size criterion or defined periodicity'); "
       "mem-file(name:str; size:uint32/4=16384); syslog-failure(mode:logfail-mode/24=ignore; file:str@2); "
       "data-limit(bytes:uint32/4=128); dump-hold-time(seconds:uint32/4=60); "
       "?(base->m_facility.on&&base->m_file.on)'FACILITY and FILE are mutually exclusive'; "
       "?(base->m_rotate.on&&!base->m_file.on)'Cannot use ROTATE without FILE'"},
      {"rotate-file", cdf_item, false,
       "user:str/c=-; group:str/c=wheel; mode:uint16/c=640; count:uint16/c=31; size:uint16/c=0; "
       "when:time-cond/4=anytime; zip:zip-mode/4=bzip2; "
       "?(base->m_when==time_cond_anytime&&base->m_size==0)'Use either size criterion or defined periodicity'"},
      {"monitoring", cdf_sect, false,
       "disabled(); comm-dir(path:str/4=/tmp); interval(seconds:uint16/4=5); user(chars:uint16/4=8); "
       "aproxy-user(chars:uint16/4=8); data(chars:uint16/4=180; tail:uint16/c=60; "
       "?(cdf_monitoring_short_data(base))'CHARS must be greater than TAIL plus 3')"},
      {"summary", cdf_sect, false,
       "top-clients(top:uint16/4=20); top-users(top:uint16/4=20); top-groups(top:uint16/4=10); "
       "top-servers(top:uint16/4=20); top-categories(top:uint16/4=10); top-senders(top:uint16/4=20); "
       "top-recipients(top:uint16/4=20); top-mime-types(top:uint16/4=10); top-qnames(top:uint16/4=20); "
       "top-qtypes(top:uint16/4=10); top-callers(top:uint16/4=20); top-receivers(top:uint16/4=20); "
       "top-sids(top:uint16/4=20); top-server-ports(top:uint16/4=20); spam-threshold(value:uint16/4=5000); "
       "activity-report{}; top-src-ips(top:uint16/4=20); top-dst-ips(top:uint16/4=20); top-rules(top:uint16/4=20)"},
      {"summary.activity-report", cdf_sect, false, "server-max(val:uint16/4=40)"},
      {"listen-on", cdf_sect, false,
       "non-transparent*(mode:listen-on-sock/24=address; addr:host@1; iface:interface-NAME@2; "
       "alias:str-SET/f={}@2; version:ip-version/c=-; port:port/8; to:port/c=0; proto:osi4-proto/c=-; "
       "?(base->m_port==0)'Port number must be positive'; "
       "?(base->m_to!=0&&base->m_to<base->m_port)'Port upper bound must be higher than lower one'); "
       "transparent*(mode:listen-on-sock/24=address; addr:host@1; iface:interface-NAME@2; "
       "version:ip-version/c=-; port:port/8; to:port/c=0; proto:osi4-proto/c=-; server-addr:host/c=[0.0.0.0]; "
       "?(base->m_port==0)'Port number must be positive'; "
       "?(base->m_to!=0&&base->m_to<base->m_port)'Port upper bound must be higher than lower one')"},
      {"time-period-set", cdf_sect, false, "exclude(); time-spec*{}"},
      {"time-period-set.time-spec", cdf_sect, true,
       "dates*(from-day:uint8; from-mon:month; till-day:uint8; till-mon:month); "
       "weekdays*(from:week-day; till:week-day); "
       "hours*(from:time; till:time; ?(base->m_till==0)'Upper bound must nost be 0000 (use 2400)')"},
      {"time", cdf_item, true, "day:uint8-SET/f=*; month:month-SET/f=*; wday:week-day-SET/7=*; hhmm:time-SET/7=*"},
      {"source-address", cdf_item, false,
       "client:key/c=-; addr4:host/c=[0.0.0.0]; addr6:host/c=[::]; mode:source-address-mode/24=default; "
       "cluster:host-LIST/5={}@1; "
       "?(cdf_source_address_af(base))'Address family must respect the element's address family.'"},
      {"set-var", cdf_item, true,
       "name:str; value:str; "
       "?(cdf_non_alphanumeric_name(base))'Variable name must contain alphanumeric chars only'"},
      {"cron-schedule", cdf_item, false,
       "frequency:task-frequency/24=every; raw:str/8@8; minute:time/c=0@2; time:time/c=415@1; "
       "period:uint8/c=15@4; at:uint8/c=0@4; report:report-mode/c=nothing@f"},
      {"doctype-ident-order", cdf_item, true,
       "for:direction-SET/f=*; order:doctype-ident-method-LIST/1; "
       "?(cdf_ident_method_count(base))\"MIME-501-W\"'Only 3 methods can be specified'"},
      {"auth", cdf_item, false,
       "method:auth-method/20; file:str@12; client:radius-client-NAME@4; ldap:ldap-client-auth-NAME@8; "
       "oob:oob-auth-NAME@20; mode:obligation/4=required@20"},
      {"user", cdf_item, true, "spec:user-auth-spec/24=name; name:str-SET/7=*@2; group:str-SET/f=*@2"},
      {"plug-to", cdf_item, false, "addr:sock"},
      {"lock", cdf_item, false, "path:str/4=-"},
      {"alt-lock", cdf_item, false, "type:lock-type/24=multilock2; path:str/4=-@c"},
      {"altq2", cdf_item, false, "altq:pf-queue-NAME; paltq:pf-queue-NAME/c=-"},
      {"alone-application", cdf_sect, false,
       "phase(number:uint8/4=50); "
       "tag*(value:str; ?(cdf_bad_tag_charset(base))'Tag must contain letters, digits, hyphens and dots, only'); "
       "log-debug{}; log-stats{}; use-resolver(name:resolver-NAME); "
       "cfg-resolution(max-addrs:uint8/4=10; min-ttl:uint32/4=10; def-ttl:uint32/4=60; max-ttl:uint32/4=86400; "
       "hosts-ttl:uint32/4=86400; pool-dir:str/4=/tmp); monitoring{}; stats-daily{}; stats-weekly{}; "
       "stats-monthly{}; nodaemon(); singleproc(); app-user(name:str/4=velkor); "
       "idle-timeout(seconds:uint32/4=3600); run-block-sigalrm(val:yes-no/4=yes); +use-resolver; +sysctl"},
  };
  // This test searches the prototype root directly and does not go through system_record until
  // later tests do. The explicit call makes sure that the schema is loaded when the test runs on
  // its own.
  schema_errors();
  for (const auto& r : rows) {
    const cdf_node* rec = find_cdf(&cdf_proto_root, r.path);
    ASSERT_TRUE(rec) << r.path;
    EXPECT_EQ(rec->type, r.kind) << r.path;
    EXPECT_EQ((rec->flags & CDF_REPEAT) != 0, r.repeatable) << r.path;
    // Nested records such as "summary.activity-report" have to carry the prototype flag as well,
    // not just the records directly below the root.
    EXPECT_TRUE(rec->flags & CDF_PROTO) << r.path;
    EXPECT_EQ(describe(rec), r.expected) << r.path;
  }
  // Derived members are copies of their prototypes.
  for (const char* path : {"alone-application.log-debug", "alone-application.stats-weekly", "log.rotate"}) {
    const cdf_node* rec = find_cdf(&cdf_proto_root, path);
    // The proto field leads from a derived record to the one it was taken from. Both pointers are
    // asserted because the next line follows them.
    ASSERT_TRUE(rec && rec->proto) << path;
    // Equal texts mean equal members, defaults and checks. For sections the comparison reaches one
    // level down, as sub-sections appear by name only.
    EXPECT_EQ(describe(rec), describe(rec->proto)) << path;
  }
}

// What the engine relies on: proxies derive from "proxy" and carry a first ACL derived
// from "acl" with the items the header step refuses in it; the system's ACL is one too.
TEST(SystemSchema, ProxyAndAclPrototypes) {
  // The derivation tests read the result of cdf_derives_from as a status and not as a truth value:
  // 0 when the record derives from the named prototype and -1 when it does not. Testing it as a
  // boolean would turn the meaning round.
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  for (const char* proxy : {"atrmon", "tcp-proxy", "udp-proxy", "dns-proxy", "ftp-proxy", "gk-proxy", "h323-proxy",
                            "http-proxy", "icap-server", "imap4-proxy", "pop3-proxy", "sip-proxy", "smtp-proxy",
                            "sqlnet-proxy"}) {
    cdf_node* rec = find_cdf(sys, proxy);
    ASSERT_TRUE(rec && rec->proto) << proxy;
    EXPECT_EQ(cdf_derives_from(rec, "proxy"), 0) << proxy;
    // The ACL is taken from the link of the prototype behind the member, not from the member
    // itself, so proto has to be present before this line.
    const cdf_node* acl = rec->proto->link;
    ASSERT_TRUE(acl) << proxy;
    EXPECT_STREQ(acl->keyword, "session-acl") << proxy;
    // The keyword alone would not prove kinship, so the derivation is checked too. The cast only
    // matches the non-const parameter of the helper; the test itself changes nothing in the
    // record.
    EXPECT_EQ(cdf_derives_from(const_cast<cdf_node*>(acl), "acl"), 0) << proxy;
    // Presence alone is checked for these members, and the failing one is named as "proxy.member".
    // Whether they are excluded is tested further down, and for the ACL of the system only.
    for (const char* m : {"from", "to", "time", "accept", "deny", "time-period-set"})
      EXPECT_TRUE(find_cdf(const_cast<cdf_node*>(acl), m)) << proxy << "." << m;
  }
  // Stands outside the loop, so for proxy-ng just the derivation from "proxy" is checked and
  // nothing is said about a session ACL.
  EXPECT_EQ(cdf_derives_from(find_cdf(sys, "proxy-ng"), "proxy"), 0);
  EXPECT_EQ(cdf_derives_from(find_cdf(&cdf_proto_root, "acl-1"), "acl"), 0);
  // The counterexample: ntp is a section of the system but not a proxy. Without it, a helper that
  // returned 0 for everything would pass all the checks above.
  EXPECT_EQ(cdf_derives_from(find_cdf(sys, "ntp"), "proxy"), -1);
  cdf_node* acl = find_cdf(sys, "acl");
  EXPECT_EQ(cdf_derives_from(acl, "acl"), 0);
  // Excluded members are still found by name and carry only a flag, so the test looks for the flag
  // and not for a failed lookup.
  for (const char* m : {"server", "user", "parent-acl", "idle-timeout-peer"})
    EXPECT_TRUE(find_cdf(acl, m)->flags & CDF_EXCLUDED) << m;
  // The other half of the rule: these items must stay usable in the ACL of the system. Excluding
  // one of them by mistake in the schema fails here with its name.
  for (const char* m : {"from", "to", "time", "deny", "accept", "auth", "idle-timeout", "source-address", "plug-to"})
    EXPECT_FALSE(find_cdf(acl, m)->flags & CDF_EXCLUDED) << m;
  // The walk goes to the end of the child list, so the check on the service item has to be the
  // final record. A member or check added after it in the schema would break the comparison below.
  const cdf_node* last = acl->son;
  while (last->next) last = last->next;
  EXPECT_STREQ(last->cond, "(!base->m_service.on)");
}

// Sections whose copies carry their own start-up phase, and the inclusions they hold.
TEST(SystemSchema, DerivedPhasesAndInclusions) {
  // The inclusions are written as keywords separated by one space, in schema order and with
  // repeats kept. An empty string means that the section must have none, not that the matter is
  // left open.
  static const struct {
    const char* section;
    unsigned phase;
    const char* inclusions;
  } rows[] = {
      {"ntp", 70, "use-resolver"},
      {"doderoz", 50, "use-resolver sysctl use-resolver sysctl"},
      {"zidur", 20, ""},
      {"vuzuv", 20, ""},
      {"packet-filter", 30, "use-resolver sysctl"},
      {"alertd", 50, "use-resolver sysctl"},
      {"svcatd", 50, "use-resolver sysctl"},
      {"atrmon", 50, "use-resolver sysctl use-resolver sysctl admin"},
      {"rtadvd", 30, ""},
      {"nameserver", 30, ""},
      {"ssh-server", 30, ""},
      {"local-mailer", 40, ""},
      {"dhcp-server", 40, ""},
      {"dhcp6-server", 40, ""},
      {"bird4", 40, ""},
      {"bird6", 40, ""},
      {"openvpn", 40, ""},
      {"ipsec-global", 40, ""},
      {"ipsec", 40, ""},
      {"snmpd", 40, ""},
      {"http-cache", 40, ""},
      {"adaptive-firewall.ids-agent", 50, ""},
      {"tcp-proxy", 50, "use-resolver sysctl"},
      {"dns-proxy", 20, "use-resolver sysctl admin"},
      {"ftp-proxy", 50, "use-resolver sysctl admin"},
      {"http-proxy", 50, "use-resolver sysctl admin sorvia-db ldap-client-auth"},
      {"icap-server", 50, "use-resolver sysctl admin sorvia-db ldap-client-auth"},
      {"smtp-proxy", 50, "use-resolver sysctl smtp-forwarder"},
      {"proxy-ng", 50, "use-resolver sysctl"},
  };
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  for (const auto& r : rows) {
    // A section may be given by a dotted path, as "adaptive-firewall.ids-agent" is. The phase is
    // then looked up relative to the record found here, so the same two steps serve top-level and
    // nested sections.
    cdf_node* sect = find_cdf(sys, r.section);
    ASSERT_TRUE(sect) << r.section;
    const cdf_node* number = find_cdf(sect, "phase.number");
    ASSERT_TRUE(number) << r.section;
    // The converted number is compared, not the default text. Sections that keep the value of the
    // common prototype show 50, and others show their own, such as 20 for dns-proxy.
    EXPECT_EQ(number->defval[0], r.phase) << r.section;
    // A space is put in front of each keyword but the first. Nothing is merged, so doderoz, whose
    // child list names the same pair twice, must give "use-resolver sysctl use-resolver sysctl".
    std::string inc;
    for (const cdf_node* c = sect->son; c; c = c->next)
      if (c->type == cdf_dref) inc += (inc.empty() ? "" : " ") + std::string(c->keyword);
    EXPECT_EQ(inc, r.inclusions) << r.section;
  }
  // A daemon with one kind of socket: the socket with its own defaults, transparent refused,
  // the protocol never read.
  const cdf_node* socket = find_cdf(sys, "ssh-server.listen-on.socket");
  // The three checks that follow compare this socket with the general listen-on prototypes, where
  // port has no default and is described as "port:port/8".
  ASSERT_TRUE(socket);
  // Having a default changes the description from "port/8" to "port/c=22": bit 4 joins bit 8,
  // which makes 0x0c, and the text follows.
  EXPECT_EQ(describe_elem(find_cdf(const_cast<cdf_node*>(socket), "port")), "port:port/c=22");
  // The mask is 0 here, not -1, so "@0" is printed. Losing the mask in the schema would drop the
  // suffix and fail the comparison.
  EXPECT_EQ(describe_elem(find_cdf(const_cast<cdf_node*>(socket), "proto")), "proto:osi4-proto/c=tcp@0");
  // The transparent form is still present in the section and is refused by its flag, in the same
  // way as the excluded items of the ACL.
  EXPECT_TRUE(find_cdf(sys, "ssh-server.listen-on.transparent")->flags & CDF_EXCLUDED);
}

// References that the end of the system links by name, as the stand-in sections carry them.
TEST(SystemSchema, LinkedReferences) {
  // Each path leads from a system member down to one argument that holds the name of another
  // section. A renamed or moved item on the way makes the lookup fail, and the message shows the
  // full path.
  static const struct {
    const char* path;
    const char* target;  // keyword of the named section referred to
  } rows[] = {
      {"doderoz.use-resolver.name", "resolver"},
      {"doderoz.listen-on.socket.iface", "interface"},
      {"doderoz.virtual-cluster.interface.virt", "interface"},
      {"doderoz.virtual-cluster.iface-monitor.name", "interface"},
      {"local-mailer.master-cf.file", "shared-file"},
      {"local-mailer.transport-map.file", "shared-file"},
      {"ica-auto.priv-key", "shared-file"},
      {"ica-auto.pub-key", "shared-file"},
      {"zidur.listen-on.socket.iface", "interface"},
      {"zidur.priv-key.id-rsa", "shared-file"},
      {"zidur.slave.pub-key.id-rsa-pub", "shared-file"},
      {"vuzuv.priv-key.id-rsa", "shared-file"},
      {"vuzuv.master.pub-key.id-rsa-pub", "shared-file"},
      {"acl.auth.client", "radius-client"},
      {"acl.auth.ldap", "ldap-client-auth"},
      {"acl.auth.oob", "oob-auth"},
      {"use-services.file", "shared-file"},
      {"use-resolver.name", "resolver"},
      {"pf-queue.parent.name", "pf-queue"},
      {"packet-filter.use-resolver.name", "resolver"},
      {"packet-filter.altq.on.name", "interface"},
      {"packet-filter.altq.queue.name", "pf-queue"},
      {"packet-filter.scrub-acl.iface.name", "interface"},
      {"packet-filter.rdr-acl.iface.name", "interface"},
      {"packet-filter.nat-acl.iface.name", "interface"},
      {"packet-filter.filter-acl.iface.name", "interface"},
      {"packet-filter.filter-acl.route-to.iface", "interface"},
      {"packet-filter.filter-acl.queue.name", "pf-queue"},
      {"adaptive-firewall.ids-agent.iface.name", "interface"},
      {"adaptive-firewall.ids-agent.rules.include-rules.file", "shared-file"},
      {"adaptive-firewall.ids-agent.engine.cfg-file.file", "shared-file"},
      {"adaptive-firewall.honeypot.non-transparent.iface", "interface"},
      {"alertd.use-resolver.name", "resolver"},
      {"bird4.use-id.iface", "interface"},
      {"bird4.direct.interface.name", "interface"},
      {"bird4.ospf.area.interface.iface.name", "interface"},
      {"bird6.use-id.iface", "interface"},
      {"bird6.direct.interface.name", "interface"},
      {"bird6.ospf.area.interface.iface.name", "interface"},
      {"svcatd.use-resolver.name", "resolver"},
      {"snmpd.listen-on.socket.iface", "interface"},
      {"http-cache.listen-on.socket.iface", "interface"},
      {"ssh-server.listen-on.socket.iface", "interface"},
      {"nameserver.listen-on.socket.iface", "interface"},
      {"atrmon.use-resolver.name", "resolver"},
      {"atrmon.listen-on.non-transparent.iface", "interface"},
      {"atrmon.listen-on.transparent.iface", "interface"},
      {"tcp-proxy.use-resolver.name", "resolver"},
      {"tcp-proxy.listen-on.non-transparent.iface", "interface"},
      {"tcp-proxy.session-acl.auth.client", "radius-client"},
      {"proxy-ng.use-resolver.name", "resolver"},
  };
  cdf_node* sys = system_record();
  ASSERT_TRUE(sys);
  for (const auto& r : rows) {
    const cdf_node* rec = find_cdf(sys, r.path);
    ASSERT_TRUE(rec) << r.path;
    // The path has to end at an argument and not at the item around it, since the value type and
    // the link tested next are read from that element.
    EXPECT_EQ(rec->type, cdf_elem) << r.path;
    EXPECT_EQ(rec->vtype, TYPE_NAME) << r.path;
    // A reference whose target was not resolved would have a null link. Stopping here keeps the
    // next two lines from following it.
    ASSERT_TRUE(rec->link) << r.path;
    // Only the keyword of the target is compared, which is looser than the address comparison in
    // OwnItemsAndSharedSections. It does not tell whether the link leads to the prototype or to a
    // copy of it.
    EXPECT_STREQ(rec->link->keyword, r.target) << r.path;
    // A reference by name makes sense only for a section that can occur more than once, so the
    // target must be repeatable. The targets used here are all listed as NAMED in
    // MembersInTableOrder.
    EXPECT_TRUE(rec->link->flags & CDF_REPEAT) << r.path;
  }
  // Host values of the route target are addresses only.
  EXPECT_EQ(find_cdf(sys, "packet-filter.filter-acl.route-to.addr")->denyaf & DENYAF_NAME, (unsigned)DENYAF_NAME);
}

}  // namespace
