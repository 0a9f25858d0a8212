# The H.323 call proxy: relays the call signalling and control connections over TCP and
# the data channels they open.
PROTOTYPE SECTION * h323-proxy "H.323 call proxy" IS proxy {
  DEFAULT listen-on.non-transparent.port = 1720;
  DEFAULT listen-on.transparent.port = 1720;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  CASE.monitoring UDPS-590-W () "Monitoring is not functional in H.323 proxies in this version";
  EXCLUDE udpserver;
  EXCLUDE source-address;
  SECTION client-ctrl "Signalling and control connections with the client" IS socket-options;
  SECTION server-ctrl "Signalling and control connections with the server" IS socket-options;
  SECTION data-channel "Multimedia data channels" IS socket-options;
  ITEM map-file "RAS map file shared with the gatekeeper proxy" { str name; }
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE user;
    EXCLUDE auth;
    EXCLUDE idle-timeout-peer;
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
    ITEM server-altq "Shaping of the data sent to the server" IS altq2;
    ITEM ras "The ACL is for RAS-driven connections";
    ITEM allow-peer "Further peers allowed as targets of data channels" { host-SET peers; }
  }
  ITEM max-channel-ports "Limit of logical channel ports per session" { uint16 limit = 16; }
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
}
