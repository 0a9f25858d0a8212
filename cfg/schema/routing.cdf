# Routing daemons: the IPv4 and the IPv6 daemon are twins, except that the IPv6 one needs
# USE-ID and takes no OSPF authentication (whose member lies three sections deep, hence
# the second line of prototypes below the daemon).

PROTOTYPE ITEM * raw-line "A line copied verbatim into the daemon's configuration" {
  str line;
}

PROTOTYPE ITEM route-exchange "Routes moved between the protocol and the routing table" {
  SELECT export-import-mode mode = all;
  str filter BRANCH { filter };
}

PROTOTYPE ITEM ospf-area-id "The area identifier, as a number or in dotted IPv4 form" {
  SELECT ospf-area-id-mode mode = number;
  uint32 id = 0 BRANCH { number };
  str addr = "" BRANCH { dotted };
  CASE (ospf_area_bad_number()) "Dotted area ID must comply with IPv4 address format";
}

PROTOTYPE SECTION * ospf-interface6 "Interface parameters definition." {
  ITEM * iface "Interface the parameters apply to" {
    SELECT name-selection mode = name;
    interface-NAME name BRANCH { name };
  }
  ITEM cost "Interface metric" { uint32 metric = 10; }
  ITEM hello "Hello interval" { uint16 seconds = 10; }
  ITEM retransmit "Retransmission interval of unacknowledged updates" { uint16 seconds = 5; }
  ITEM priority "Priority in the designated router election" { uint16 prty = 1; }
  ITEM wait "Startup wait time" { uint16 seconds = 40; }
  ITEM dead "Neighbour death timeout" { uint16 seconds = 40; }
  ITEM authentication "Authentication" {
    SELECT ospf-authentication mode = none;
    SECRET str password BRANCH { simple, cryptographic };
    CASE (check_ospf_password()) "Password can be max. 8 (simple) or 16 (cryptographic) charaters long";
  }
  ITEM stub "Stub interface";
  ITEM * raw IS raw-line;
  EXCLUDE authentication;
  CASE (!iface) "At least one IFACE item required.";
  CASE (ospf_area_interface_ifaces());
}

PROTOTYPE SECTION * ospf-interface "Interface parameters definition." IS ospf-interface6 {
  REVOKE authentication;
}

PROTOTYPE SECTION * ospf-area "OSPF area definition." {
  ITEM id IS ospf-area-id;
  SECTION * interface IS ospf-interface;
  ITEM stub "Stub area";
  ITEM * raw IS raw-line;
  CASE (stub && id.id == 0) "Backbone area cannot be stub";
  CASE (ospf_area_interfaces());
}

PROTOTYPE SECTION * ospf-area6 "OSPF area definition." {
  ITEM id IS ospf-area-id;
  SECTION * interface IS ospf-interface6;
  ITEM stub "Stub area";
  ITEM * raw IS raw-line;
  CASE (stub && id.id == 0) "Backbone area cannot be stub";
  CASE (ospf_area_interfaces());
}

PROTOTYPE SECTION router-protocol "Protocol instance of the routing daemon" {
  ITEM import "Routes moved from the protocol into the routing table" IS route-exchange;
  ITEM export "Routes moved from the routing table to the protocol" IS route-exchange;
  ITEM scan "Period of scanning the protocol's route sources" { key uint16 time = 10; }
  ITEM * raw IS raw-line;
  SECTION * area IS ospf-area;
  ITEM persist "Keep the daemon's routes in the kernel table when it exits" { yes-no enabled; }
  ITEM rfc1583compat "Compute the routing table by RFC 1583";
}

PROTOTYPE SECTION router-protocol6 "Protocol instance of the routing daemon" {
  ITEM import "Routes moved from the protocol into the routing table" IS route-exchange;
  ITEM export "Routes moved from the routing table to the protocol" IS route-exchange;
  ITEM scan "Period of scanning the protocol's route sources" { key uint16 time = 10; }
  ITEM * raw IS raw-line;
  SECTION * area IS ospf-area6;
  ITEM persist "Keep the daemon's routes in the kernel table when it exits" { yes-no enabled; }
  ITEM rfc1583compat "Compute the routing table by RFC 1583";
}

PROTOTYPE SECTION router-direct "Interfaces under direct control" {
  ITEM * interface "Interface under direct control" { interface-NAME name; }
}

PROTOTYPE SECTION router "Routing daemon configuration." {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  ITEM use-id "Interface whose IPv4 address is the router ID" { interface-NAME iface; }
  SECTION direct IS router-direct;
  SECTION kernel "Exchange with the kernel routing table" IS router-protocol {
    EXCLUDE area;
    EXCLUDE rfc1583compat;
  }
  SECTION device "Supervision of the network interfaces" IS router-protocol {
    EXCLUDE export;
    EXCLUDE area;
    EXCLUDE persist;
    EXCLUDE rfc1583compat;
  }
  SECTION static "Static routes" IS router-protocol {
    EXCLUDE scan;
    EXCLUDE area;
    EXCLUDE persist;
    EXCLUDE rfc1583compat;
  }
  SECTION ospf "OSPF" IS router-protocol {
    EXCLUDE scan;
    EXCLUDE persist;
    CASE (ospf_areas_invalid());
  }
  ITEM * raw IS raw-line;
}

PROTOTYPE SECTION router6 "Routing daemon configuration." {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  ITEM use-id "Interface whose IPv4 address is the router ID" { interface-NAME iface; }
  SECTION direct IS router-direct;
  SECTION kernel "Exchange with the kernel routing table" IS router-protocol6 {
    EXCLUDE area;
    EXCLUDE rfc1583compat;
  }
  SECTION device "Supervision of the network interfaces" IS router-protocol6 {
    EXCLUDE export;
    EXCLUDE area;
    EXCLUDE persist;
    EXCLUDE rfc1583compat;
  }
  SECTION static "Static routes" IS router-protocol6 {
    EXCLUDE scan;
    EXCLUDE area;
    EXCLUDE persist;
    EXCLUDE rfc1583compat;
  }
  SECTION ospf "OSPF" IS router-protocol6 {
    EXCLUDE scan;
    EXCLUDE persist;
    CASE (ospf_areas_invalid());
  }
  ITEM * raw IS raw-line;
  CASE (!use-id) "USE-ID is mandatory in IPv6";
}
