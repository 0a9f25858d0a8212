# The system: one appliance's configuration. Members in the order the reader tests them.
SECTION * system "Configuration of one appliance" {
  SECTION * shared-file IS shared-file;
  SECTION * shared-dir IS shared-dir;
  ITEM admin "Technical and policy administrators" IS admin;
  ITEM hostname "System name" {
    str name;
    CASE (full_hostname()) "Hostname should not contain domain part";
  }
  ITEM domain "Domain name" { str name; }
  ITEM velkor-root "Installation root of the product on the appliance" {
    str path = "/usr/local/velkor";
    CASE (bad_velkor_root()) "Path must be absolute and must not contain punctuation chars";
  }
  ITEM usb-auto-setup "Applying a configuration from attached USB devices" {
    usb-auto-setup-policy value = auto_decide;
  }
  ITEM apply-host "Address to connect to by SSH when applying remotely" { sock addr; }
  ITEM config-sync "Systems among which the configuration is kept synchronised" { str-LIST systems; }
  SECTION users IS users;
  SECTION sysctl IS sysctl;
  SECTION * interface IS interface;
  ITEM ipv6-router "Operate as an IPv6 router" { yes-no enable = yes; }
  SECTION ipv6-addrctl IS ipv6-addrctl;
  SECTION doderoz IS doderoz;
  SECTION routes IS routes;
  SECTION rc-conf IS rc-conf;
  SECTION hosts-table IS hosts-table;
  SECTION * rotate-log IS rotate-log;
  SECTION ntp IS ntp;
  SECTION dhcp-server IS dhcp-server;
  SECTION dhcp6-server IS dhcp6-server;
  SECTION crontab IS crontab;
  SECTION periodic-conf IS periodic-conf;
  SECTION local-mailer IS local-mailer;
  SECTION * ssh-server IS ssh-server;
  SECTION ssh-keys IS ssh-keys;
  ITEM ica-auto "Inter-node master and slave configured from the cluster monitor" {
    port port;
    shared-file-NAME priv-key;
    shared-file-NAME pub-key;
  }
  SECTION zidur IS zidur;
  SECTION vuzuv IS vuzuv;
  SECTION watch IS watch;
  SECTION * acl "General access control list" IS acl-1 {
    EXCLUDE user;
    EXCLUDE idle-timeout-peer;
    ITEM service "Proxies to which this entry applies" { str-SET list; }
    CASE (!service) "Item SERVICE must be specified";
  }
  ITEM use-services "Source of the services file" { shared-file-NAME file; }
  ITEM use-resolver "System-wide name resolver" IS use-resolver;
  SECTION * resolver IS resolver;
  SECTION * nameserver IS nameserver;
  SECTION * ns-list IS ns-list;
  SECTION * atrmon IS atrmon;
  SECTION * pf-queue IS pf-queue;
  SECTION packet-filter IS packet-filter;
  SECTION adaptive-firewall IS adaptive-firewall;
  SECTION alertd IS alertd;
  SECTION bird4 "IPv4 routing daemon" IS router;
  SECTION bird6 "IPv6 routing daemon" IS router6;
  SECTION rtadvd IS rtadvd;
  SECTION * ssl-params IS ssl-params;
  SECTION * fake-cert IS fake-cert;
  SECTION * html-filter IS html-filter;
  SECTION * mail-filter IS mail-filter;
  SECTION * aproxy IS aproxy;
  SECTION * radius-client IS radius-client;
  SECTION * ldap-client-auth IS ldap-client-auth;
  SECTION * oob-auth IS oob-auth;
  SECTION * antivirus IS antivirus;
  SECTION * antispam IS antispam;
  SECTION * smtp-forwarder IS smtp-forwarder;
  SECTION * web-filter IS web-filter;
  SECTION sorvia-db IS sorvia-db;
  SECTION * openvpn IS openvpn;
  SECTION ipsec-global IS ipsec-global;
  SECTION * ipsec-remote IS ipsec-remote;
  SECTION * ipsec IS ipsec;
  SECTION * data-match IS data-match;
  SECTION * ntlm-auth IS ntlm-auth;
  SECTION * kerberos-auth IS kerberos-auth;
  SECTION svcatd IS svcatd;
  SECTION snmpd IS snmpd;
  SECTION http-cache IS http-cache;
  SECTION update IS update;
  SECTION feedback IS feedback;
  SECTION stats IS stats;
  SECTION stats-daily IS stats-daily;
  SECTION stats-weekly IS stats-weekly;
  SECTION stats-monthly IS stats-monthly;
  SECTION * tcp-proxy IS tcp-proxy;
  SECTION * udp-proxy IS udp-proxy;
  SECTION * dns-proxy IS dns-proxy;
  SECTION * ftp-proxy IS ftp-proxy;
  SECTION * gk-proxy IS gk-proxy;
  SECTION * h323-proxy IS h323-proxy;
  SECTION * http-proxy IS http-proxy;
  SECTION * icap-server IS icap-server;
  SECTION * imap4-proxy IS imap4-proxy;
  SECTION * pop3-proxy IS pop3-proxy;
  SECTION * sip-proxy IS sip-proxy;
  SECTION * smtp-proxy IS smtp-proxy;
  SECTION * sqlnet-proxy IS sqlnet-proxy;
  SECTION * proxy-ng IS proxy-ng;
  ITEM proxy-ng-transp-ports "TCP ports of the transparent sockets of the unified proxy" { uint16-LIST ports; }

  # Checks spanning the whole system, after the names are linked.
  CASE (!hostname) "Hostname must be specified";
  CASE (!domain) "Domainname must be specified";
  CASE (!interface) "Interfaces must be specified";
  CASE (!use-services) "Source for /etc/services must be specified";
  CASE (!use-resolver) "Name resolver configuration must be specified";
  CASE (nonstd_resolver_port()) "System name resolvers must use standard port";
  CASE (non_dhcp_dyn_router()) "DEFAULT router allowed only if DHCP-CLIENT not used";
  CASE (!crontab) "Crontab content must be specified";
  CASE (missing_primary_nameserver());
  CASE (iface_dev_collision()) "All interfaces must use unique device names";
  CASE (system_address_channels()) "All configured email domains must be handled by some SMTP-FORWARDER";
  CASE (listen_collision());
  CASE (multiple_dhcp()) "At most one interface with DHCP-CLIENT allowed";
  CASE (listen_dynamic()) "Cannot non-transparently listen on dynamic interfaces";
  CASE (non_dhcp_dyn_resolver());
  CASE (pf_queue_hierarchy());
  CASE (non_altq_ifaces());
  CASE (ftp_data_port());
  CASE (more_av_agents());
  CASE (unknown_dhcp_failover_identity());
  CASE (openvpn_interfaces_types()) "Openvpn sections must refer interface of type TUN or TAP";
  CASE (ipsec_interfaces_types()) "IPSEC sections can refer interface of type GIF or GRE only";
  CASE (openvpn_ip_addrs()) "Addresses used in OPENVPN section must respect INTERFACE network range";
  CASE (openvpn_tun_addrs()) "Address pushing in OPENVPN section must respect INTERFACE type";
  CASE (openvpn_ccd_push_collide()) "Addresses pushing in OPENVPN section must not collide";
  CASE (ids_agent_on_bridge());
  CASE (ipsec_remote_sections()) "For every IPSEC section must exist IPSEC-REMOTE section with proper remote address";
  CASE (ntlm-auth && kerberos-auth) "NTLM-AUTH and KERBEROS-AUTH are mutually exclusive";
  CASE (ntlm_auth_multiple()) "At most one NTLM-AUTH section allowed";
  CASE (kerberos_auth_multiple()) "At most one KERBEROS-AUTH section allowed";
  CASE (oob_auth_srv_multiple());
  CASE (sorvia_db_updates()) "Sorvia database updates should be configured if Sorvia category matching is used";
  CASE (iface_addr_check());
  CASE (lagg_interfaces_check());
  CASE (vlan_interfaces_check());
  CASE (pike_interfaces_check());
  CASE (proxy_data_mime_db()) "Data MIME database required by DATA-MATCH with MATCH-DATA-MIME set";
  CASE (http_ssl_fake_cert_check());
  CASE (ssl_params_fake_cert_check());
  CASE (http_server_ssl_veri_check());
  CASE (imap4_server_ssl_veri_check());
  CASE (pop3_server_ssl_veri_check());
  CASE (smtp_server_ssl_veri_check());
  CASE (tcp_server_ssl_veri_check());
  CASE (ica-auto && (zidur || vuzuv)) "Item ICA-AUTO is mutually exclusive with sections VUZUV or ZIDUR";
  CASE (ica-auto && !doderoz) "Item ICA-AUTO can be used with DODEROZ only";
  CASE (proxy_ng_listen_socket_id_check()) "LISTEN-SOCKET-ID must be consistent within PF and PROXY-NG";
  CASE (adaptive-firewall.ids-agent.rules.modify-rules && update.adaptive-firewall.ids-agent.enabled.val == no)
    "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.MODIFY-RULES requires item UPDATE.ADAPTIVE-FIREWALL to be enabled";
  CASE (adaptive-firewall.ids-agent.rules.enable-rules && update.adaptive-firewall.ids-agent.enabled.val == no)
    "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.ENABLE-RULES requires item UPDATE.ADAPTIVE-FIREWALL to be enabled";
  CASE (adaptive-firewall.ids-agent.rules.disable-rules && update.adaptive-firewall.ids-agent.enabled.val == no)
    "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.DISABLE-RULES requires item UPDATE.ADAPTIVE-FIREWALL to be enabled";
  CASE (adaptive-firewall.ids-agent.rules.change-rules-to-block && update.adaptive-firewall.ids-agent.enabled.val == no)
    "Item ADAPTIVE-FIREWALL.IDS-AGENT.RULES.CHANGE-RULES-TO-BLOCK requires item UPDATE.ADAPTIVE-FIREWALL to be enabled";
  CASE (adaptive-firewall && !packet-filter) "Section SYSTEM.ADAPTIVE-FIREWALL requires section SYSTEM.PACKET-FILTER";
}
