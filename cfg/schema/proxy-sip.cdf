# SIP proxy: signalling between telephones, registrars and servers, with the media
# channels it negotiates.

PROTOTYPE SECTION * sip-proxy "SIP proxy" IS proxy {
  DEFAULT idle-timeout.seconds = 60;
  EXCLUDE tcpserver;
  EXCLUDE udpserver;
  USE monitoring.data AS uri;
  EXCLUDE monitoring.aproxy-user;
  EXCLUDE stats-daily.top-clients;
  EXCLUDE stats-daily.top-users;
  EXCLUDE stats-daily.top-servers;
  REVOKE stats-daily.top-callers;
  REVOKE stats-daily.top-receivers;
  EXCLUDE stats-weekly.top-clients;
  EXCLUDE stats-weekly.top-users;
  EXCLUDE stats-weekly.top-servers;
  REVOKE stats-weekly.top-callers;
  REVOKE stats-weekly.top-receivers;
  EXCLUDE stats-monthly.top-clients;
  EXCLUDE stats-monthly.top-users;
  EXCLUDE stats-monthly.top-servers;
  REVOKE stats-monthly.top-callers;
  REVOKE stats-monthly.top-receivers;
  # SIP runs over UDP as well as TCP: the protocol of a socket is read here.
  DEFAULT listen-on.non-transparent.port = 5060;
  DEFAULT listen-on.transparent.port = 5060;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  ITEM queue-size "Listen queue length of the proxy's sockets" { uint8 value = 4; }
  ITEM hash-salt "Site text added to private addresses before they are hashed for publication" { SECRET str text = ""; }
  SECTION ctrl-conn "Signalling connections" IS socket-options;
  SECTION data-conn "Media connections" IS socket-options;
  ITEM map-file "SIP registration file" { str name; }
  SECTION timeouts "Transaction timers" {
    ITEM timer-C "Seconds a request may wait for its final response" { uint32 seconds = 3m; }
    ITEM timer-DJ "Seconds a finished session waits for retransmissions" { uint32 seconds = 32; }
  }
  ITEM sessions-table-size "Most simultaneous SIP sessions" {
    uint16 number;
    CASE (number == 0) "Number of sessions must not be zero";
  }
  ITEM sockets-table-size "Most simultaneous SIP and SDP sockets" {
    uint16 number;
    CASE (number == 0) "Number of sockets must not be zero";
  }
  ITEM * keepalive "Packets that keep the state tables on the path to these hosts alive" {
    host-SET peer;
    uint16 period = 20;
    str content = 0;
  }
  SECTION * session-acl "First-level ACL: the datagram or connection" IS acl-1 {
    EXCLUDE user;
    EXCLUDE auth;
    EXCLUDE idle-timeout-peer;
    ITEM hide "Whose real addresses the proxy replaces by its own" { peer peer = none; }
    ITEM reject-gracefully "Answer invalid session-initiating requests as the RFC prescribes";
  }
  SECTION * request-acl "Second-level ACL: the request" IS acl {
    EXCLUDE to;
    EXCLUDE server;
    EXCLUDE doctype-ident-order;
    USE parent-acl AS session-acl;
    ITEM plug-to IS plug-to;
    ITEM * request-method "Condition on the request method" { str-SET val; }
    ITEM * request-uri "Condition on the whole request URI" { str-SET val; }
  }
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!request-acl) "At least one REQUEST-ACL must be specified";
  CASE (!map-file) "SIP Registration Yellow Pages File name must be specified";
  CASE (!sessions-table-size) "Sessions table size must be specified";
  CASE (!sockets-table-size) "Sockets table size must be specified";
}
