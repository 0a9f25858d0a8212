# SQL*Net proxy: database connections decided first by the client, then by the
# connect packet's server, service and users.

PROTOTYPE SECTION * sqlnet-proxy "SQL*Net proxy" IS proxy {
  EXCLUDE udpserver;
  EXCLUDE source-address;
  USE monitoring.data AS uri;
  EXCLUDE monitoring.aproxy-user;
  DEFAULT listen-on.non-transparent.port = 1521;
  DEFAULT listen-on.transparent.port = 1521;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  SECTION client-conn "Connection from the client" IS socket-options;
  SECTION server-conn "Connection to the server" IS socket-options;
  ITEM init-timeout "Initialisation timeout in seconds" { uint16 seconds = 10; }
  ITEM protocol-version "Packet protocol versions permitted beyond the known ones" { uint16-SET list = {}; }
  ITEM max-service-name-len "Longest SERVICE_NAME of a connect string (0: unchecked)" { uint16 chars = 40; }
  ITEM check-reserved-bits "Refuse packets whose reserved bits are set" { on-off val = on; }
  ITEM connect-string-charset "Characters admitted in values of the connect string" {
    str chars = ".@:-/\\";
    CASE SQLP-550-C (cn_charset_long()) "CN string charset must be at most 256 chars long";
  }
  ITEM connect-packet-sizelimit "Longest connect packet sent to the server unsplit" { uint16 bytes = 288; }
  SECTION * session-acl "First-level ACL: the connection" IS acl-1 {
    EXCLUDE user;
    EXCLUDE idle-timeout-peer;
    ITEM redirections "Following of the servers' redirect packets" {
      SELECT redirection-mode mode = follow;
      uint16 hops = 10;
    }
    CASE (auth.method != none && auth.method != oob) "Only out-of-band authentication is supported in this proxy";
  }
  SECTION * service-acl "Second-level ACL: the connect packet" IS acl {
    EXCLUDE to;
    USE parent-acl AS session-acl;
    ITEM plug-to IS plug-to;
    ITEM source-address IS source-address;
    ITEM service-name "SID or SERVICE_NAME values of the connect string" { str-SET set = *; }
    ITEM default-port "Port used when the connect string gives none" { port value = 1521; }
    ITEM db-user "Database users permitted; checked for known protocol versions only" { str-SET names; }
    ITEM client-altq "Traffic queues of the data sent to the client" IS altq2;
    ITEM server-altq "Traffic queues of the data sent to the server" IS altq2;
  }
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!service-acl) "At least one SERVICE-ACL must be specified";
  CASE SQLP-500-C (db_user_unknown_version()) "Cannot use DB-USER for unknown protocol versions";
}
