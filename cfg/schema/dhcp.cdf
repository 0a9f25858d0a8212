# DHCP servers.
PROTOTYPE SECTION dhcp-server "DHCP server" {
  ITEM phase IS phase { DEFAULT number = 40; }
}
PROTOTYPE SECTION dhcp6-server "DHCPv6 server" {
  ITEM phase IS phase { DEFAULT number = 40; }
}
