# The H.323 gatekeeper proxy: carries the RAS exchange between endpoints and a gatekeeper
# over UDP.
PROTOTYPE SECTION * gk-proxy "H.323 gatekeeper proxy" IS proxy {
  DEFAULT listen-on.non-transparent.port = 1719;
  DEFAULT listen-on.transparent.port = 1719;
  LOCK listen-on.non-transparent.proto = udp;
  LOCK listen-on.transparent.proto = udp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  CASE.listen-on.non-transparent MMCG-590-C (gk_any_address()) "GK proxy cannot bind address [0.0.0.0]";
  CASE.monitoring UDPS-590-W () "Monitoring is not functional in H.323 proxies in this version";
  EXCLUDE tcpserver;
  ITEM map-file "RAS map file shared with the H.323 proxy" { str name; }
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE user;
    EXCLUDE auth;
    DEFAULT idle-timeout.seconds = 120;
    ITEM session-timeout "Maximum duration of a session" { uint31 seconds = 0; }
    ITEM register "Socket registered on the gatekeeper" {
      SELECT source-port-mode mode = force;
      sock addr BRANCH { force };
    }
    ITEM h323-address "Listening socket of the H.323 proxy" { sock addr; }
    ITEM client-altq "Queue of the data sent to the client" IS altq1;
    ITEM server-altq "Queue of the data sent to the server" IS altq1;
    CASE (!deny && !h323-address) "Item H323-ADDRESS required";
    CASE (!deny && !register) "Item REGISTER required";
  }
  CASE (!udpserver) "Section UDPSERVER required";
  CASE (!map-file) "RAS Yellow Pages File name must be specified";
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
}
