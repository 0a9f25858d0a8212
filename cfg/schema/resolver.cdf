# Resolvers and name server lists (the name server in nameserver.cdf). A resolver is a
# list of name servers given by address only.
PROTOTYPE SECTION * ns-list "List of name servers" {
  ITEM * server "Name server" {
    str name;
    host-LIST addr;
    key port port = 53;
  }
  CASE (!server) "At least one server must be specified";
}

PROTOTYPE SECTION * resolver "Name resolver" IS ns-list {
  DENY-ADDR-FORM NAME;
  ITEM search "Domain search list" {
    str-LIST names;
    CASE (names == {}) "Search list must not be empty";
  }
  ITEM preference "Ordered IP versions of resolved addresses" {
    ip-version-LIST versions;
    CASE (bad_ip_version_list()) "Version list must contain one or two items of ipv4/ipv6";
  }
  ITEM edns "EDNS support" { enabling support = disable; }
  ITEM conf-timeout "Timeout of names in the configuration" { fract seconds = 15; }
  ITEM initial-timeout "Timeout of the first look-up of a client's name" { fract seconds = 0.2; }
  ITEM final-timeout "Timeout of the second look-up of a client's name" { fract seconds = 5; }
  ITEM conn-timeout "Timeout of addresses a connection waits for" { fract seconds = 30; }
  ITEM disable-deresolution "Do not look up names of IP addresses";
  CASE (resolver_servers_check());
}
