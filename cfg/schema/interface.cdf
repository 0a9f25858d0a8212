# Network interfaces (router advertisements in rtadvd.cdf, after the common definitions).
PROTOTYPE SECTION ipv6-rtadv "IPv6 router advertisement settings" {
  ITEM enable "Router advertisements on this interface" { yes-no val = no; }
  ITEM managed-address "Managed address configuration flag" { yes-no val = no; }
  ITEM other-stateful "Other stateful configuration flag" { yes-no val = no; }
  ITEM * raw "Raw field of the daemon's configuration entry" { str field; }
}

PROTOTYPE SECTION * interface "Network interface" {
  ITEM dev "Device" {
    str name;
    key virtual = 0;
    key str media = 0;
    key str mediaopt = 0;
    CASE (mediaopt && !media) "Media options can be set only if media is set, too";
    CASE (too_long_device());
  }
  ITEM ipv4 "IPv4 address and mask" {
    DENY-ADDR-FORM NAME + IPV6;
    addr addr;
    METHOD net net;
    METHOD host host;
    host dest = [0.0.0.0];
  }
  ITEM ipv6 "IPv6 address and prefix" {
    DENY-ADDR-FORM NAME + IPV4;
    addr addr;
    METHOD net net;
    METHOD host host;
  }
  ITEM mac "Hardware address" { str addr; }
  ITEM aggregate "Link aggregation" {
    key lagg-protocol proto = failover;
    interface-NAME-LIST iface;
  }
  ITEM pike "Cluster bridge" {
    interface-NAME iface;
    key nomadic = 0;
  }
  ITEM vlan "VLAN" {
    uint16 id;
    interface-NAME parent;
  }
  ITEM tunnel "Tunnel addresses" {
    DENY-ADDR-FORM NAME;
    addr addr;
    host dest;
    CASE (tunnel_addrs_inconsistent()) "Tunnel addresses must have the same family.";
  }
  ITEM dhcp-client "Configured by DHCP";
  SECTION ipv6-rtadv IS ipv6-rtadv;
  SECTION * alias "Further addresses" {
    ITEM ipv4 "Alias IPv4 address and mask" {
      DENY-ADDR-FORM NAME + IPV6;
      addr addr;
      METHOD net net;
      METHOD host host;
      host dest = [0.0.0.0];
    }
    ITEM ipv6 "Alias IPv6 address and prefix" {
      DENY-ADDR-FORM NAME + IPV4;
      addr addr;
      METHOD net net;
      METHOD host host;
    }
  }
  ITEM * tag IS cfg-tag;
  CASE (!dev) "Device name must be specified";
  CASE (gif_gre_tunnel()) "Tunnel addresses needed and allowed only for GIF and GRE";
  CASE (gif_gre_tun_dest()) "Destination address needed and allowed only for IPv4 in GIF, GRE and TUN.";
  CASE (gre_no_ipv6_tunnel()) "Tunnel IPv6 addresses not allowed for GRE";
  CASE (lagg_attributes()) "AGGREGATE is obligatory item of LAGG interfaces";
  CASE (vlan_attributes()) "VLAN is obligatory item of VLAN interfaces";
  CASE (pike_attributes()) "PIKE is obligatory item of PIKE interfaces";
  CASE (aliases_check());
}
