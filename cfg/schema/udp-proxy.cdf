# The generic UDP proxy: groups datagrams into logical sessions and relays them, with
# limits on datagrams and bytes, a style of session establishment and traffic shaping.
PROTOTYPE SECTION * udp-proxy "Generic UDP proxy" IS proxy {
  EXCLUDE monitoring.aproxy-user;
  EXCLUDE monitoring.data;
  EXCLUDE idle-timeout;
  LOCK listen-on.non-transparent.proto = udp;
  LOCK listen-on.transparent.proto = udp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  EXCLUDE tcpserver;
  ITEM auth IS oob-only-auth;
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE auth;
    DEFAULT idle-timeout.seconds = 60;
    ITEM source-port "Source port towards the server" {
      SELECT source-port-mode mode = force;
      port port BRANCH { force };
    }
    ITEM max-dgrams-in "Maximum datagrams from the server to the client (0: unlimited)" { uint64 number; }
    ITEM max-dgrams-out "Maximum datagrams from the client to the server (0: unlimited)" { uint64 number; }
    ITEM max-dgram-sz-in "Maximum size of a datagram from the server to the client" { uint16 bytes = 65535; }
    ITEM max-dgram-sz-out "Maximum size of a datagram from the client to the server" { uint16 bytes = 65535; }
    ITEM max-bytes-in "Maximum bytes from the server to the client" { uint64 bytes; }
    ITEM max-bytes-out "Maximum bytes from the client to the server" { uint64 bytes; }
    ITEM session-timeout "Maximum duration of a session" { uint31 seconds = 0; }
    ITEM session "How a session is established" {
      SELECT udp-session-type type = normal;
      uint8 bits = 24 BRANCH { broadcast };
      CASE (bits > 32) "Number of bits must be at most 32";
    }
    ITEM client-altq "Queue of the data sent to the client" IS altq1;
    ITEM server-altq "Queue of the data sent to the server" IS altq1;
    CASE (source-port && !source-address.client) "SOURCE-PORT can be used with SOURCE-ADDRESS CLIENT only";
  }
  CASE (!udpserver) "Section UDPSERVER required";
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
}
