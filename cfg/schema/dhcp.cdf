# DHCP servers: the IPv4 and the IPv6 server are twins of one prototype; the IPv6 one has
# no time servers, routers or failover.
PROTOTYPE SECTION * dhcp-subnet "Subnet definition." {
  ITEM address "Network of the subnet" { net net; }
  ITEM * range "Pool of addresses to lease" {
    DENY-ADDR-FORM NAME;
    host lo;
    host hi;
  }
  ITEM * domain "Domain name search" { str name; }
  ITEM * name-server "Nameserver" { host host; }
  ITEM * time-server "Time server" { host host; }
  ITEM * router "Router" { host host; }
  ITEM disable-failover "Disable DHCP failover.";
  ITEM * raw "Raw subnet line." { str line; }
  CASE (!address) "Address must be specified";
  CASE (bad_dhcp_range());
}

PROTOTYPE SECTION * dhcp6-subnet "Subnet definition." IS dhcp-subnet {
  EXCLUDE time-server;
  EXCLUDE router;
  EXCLUDE disable-failover;
}

PROTOTYPE SECTION dhcp-failover "DHCP failover parameters." {
  ITEM primary "Primary server definition." {
    host addr;
    key port port = 519;
  }
  ITEM secondary "Secondary server definition." {
    host addr;
    key port port = 520;
  }
  ITEM max-response-delay "Peer dead timeout (local parameter)." { uint16 sec = 60; }
  ITEM max-unacked-updates "Unresponded messges limit (remote parameter)." { uint16 number = 10; }
  ITEM mclt "Maximum client lead time (primary parameter)." { uint16 sec = 3600; }
  ITEM split "Load balancing split (primary parameter)." {
    uint16 ratio = 128;
    CASE (ratio > 256) "Maximum value 256 is allowed";
  }
  ITEM lbms "Load balance maximum seconds." { uint16 sec = 3; }
  ITEM * raw "Raw failover line." { str line; }
  CASE (!primary || !secondary) "PRIMARY and SECONDARY must be specified";
}

PROTOTYPE SECTION dhcp-server-base "DHCP server configuration." {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  ITEM lease-file "Lease file location." { str path = "/data/var/db/dhcpd.leases"; }
  ITEM default-lease-time "Default lease time." { uint32 seconds; }
  ITEM max-lease-time "Maximum lease time." { uint32 seconds; }
  ITEM * domain "Domain name search (option DOMAIN-NAME/DHCP6.DOMAIN-SEARCH)." { str name; }
  ITEM * name-server "Nameserver (option DOMAIN-NAME-SERVERS/DHCP6.NAME-SERVERS)." { host host; }
  ITEM * time-server "Time server (option TIME-SERVERS)." { host host; }
  ITEM * router "Router (option ROUTERS)." { host host; }
  ITEM * raw "Raw global line." { str line; }
}

PROTOTYPE SECTION dhcp-server "DHCP server" IS dhcp-server-base {
  DENY-ADDR-FORM IPV6;
  SECTION * subnet IS dhcp-subnet;
  SECTION failover IS dhcp-failover;
  CASE (conflicting_dhcp_failover());
}

PROTOTYPE SECTION dhcp6-server "DHCPv6 server" IS dhcp-server-base {
  DENY-ADDR-FORM IPV4;
  DEFAULT lease-file.path = "/data/var/db/dhcpd6.leases";
  EXCLUDE time-server;
  EXCLUDE router;
  SECTION * subnet IS dhcp6-subnet;
  SECTION failover IS dhcp-failover;
  EXCLUDE failover;
  CASE (conflicting_dhcp_failover());
}
