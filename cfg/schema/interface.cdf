# Network interfaces (router advertisements in rtadvd.cdf, after the common definitions).
# The members that the tunnel, routing and socket checks read; the rest of the section
# belongs with the interface checks.
PROTOTYPE SECTION * interface "Network interface" {
  ITEM dev "Device" {
    str name;
    key virtual = 0;
    key str media = 0;
    key str mediaopt = 0;
  }
  ITEM ipv4 "Base IPv4 address and mask" {
    DENY-ADDR-FORM IPV6 + NAME;
    addr addr;
    host dest = [0.0.0.0];
  }
  ITEM ipv6 "Base IPv6 address with prefix" {
    DENY-ADDR-FORM IPV4 + NAME;
    addr addr;
  }
  ITEM tunnel "Tunnel interface address with prefix and tunnel destination" {
    DENY-ADDR-FORM NAME;
    addr addr;
    host dest;
  }
  SECTION * alias "Further addresses of the interface" {
    ITEM ipv4 "Alias IPv4 address and mask" {
      DENY-ADDR-FORM IPV6 + NAME;
      addr addr;
      host dest = [0.0.0.0];
    }
    ITEM ipv6 "Alias IPv6 address with prefix" {
      DENY-ADDR-FORM IPV4 + NAME;
      addr addr;
    }
  }
}
