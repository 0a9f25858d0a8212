# Name server: a caching forwarder for local clients and the authority of local zones.
PROTOTYPE SECTION * nameserver "Name server" {
  DENY-ADDR-FORM NAME;
  ITEM phase IS phase { DEFAULT number = 30; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
    DEFAULT socket.port = 53;
    DEFAULT socket.proto = tcp-udp;
    CASE (!socket) "At least one address to listen on must be specified";
  }
  ITEM forward "Forwarding mode" { forward mode = only; }
  ITEM * forwarder "Next-hop name server" {
    SELECT genesis mode = static;
    sock addr BRANCH { static };
  }
  ITEM * from "Clients allowed to query" {
    net-SET clients;
    CASE (bind_list_bad_members()) "Regexps and discontiguous masks not allowed in nameserver lists";
  }
  SECTION dnssec "DNSSEC settings" {
    SECTION managed-keys "DNSSEC validation keys" {
      ITEM directory "Managed keys directory" { str path = "/var/lib/named/dyn/"; }
      ITEM * initial-key "Initial validation key" {
        str domain;
        uint32 flags;
        uint32 protocol;
        uint32 algorithm;
        str key;
      }
    }
    ITEM validate "Validate DNSSEC" { yes-no val = no; }
  }
  ITEM send-cookie "Send DNS cookies";
  ITEM * option "Raw line for the options block" { str line; }
  ITEM * raw "Raw line for the global configuration" { str line; }
  SECTION * zone "Zone of the name server" {
    ITEM name "Zone domain name" { str zone; }
    ITEM reverse "Network of a reverse zone" {
      net zone;
      CASE (zone_mask_oob());
    }
    ITEM * master-server "Master server of a slave zone" { sock addr; }
    ITEM * raw "Raw line for the zone definition" { str line; }
    SECTION generate "Zone database generated from the hosts table" {
      ITEM * raw "Raw line for the zone database file" { str line; }
    }
    CASE ((!reverse && !name) || (reverse && name)) "Exactly one of NAME and REVERSE must be specified";
    CASE (master-server && generate) "MASTER-SERVER and GENERATE are mutually exclusive";
  }
  CASE (!listen-on) "Addresses to listen on must be specified";
  CASE ((forward.mode == only || forward.mode == first) && !forwarder) "FORWARDER must be specified for forward mode ONLY or FIRST";
  CASE ((forward.mode == disable) && forwarder) "FORWARDER must not be specified for forward mode DISABLE";
}
