# The generic TCP proxy: relays a byte stream, with TLS on either side, data filters,
# limits, type-of-service marking and traffic shaping.
PROTOTYPE SECTION * tcp-proxy "Generic TCP proxy" IS proxy {
  EXCLUDE monitoring.aproxy-user;
  EXCLUDE monitoring.data;
  DEFAULT idle-timeout.seconds = 2d;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  EXCLUDE udpserver;
  SECTION client-conn "Connection from the client" IS socket-options {
    EXCLUDE conn-timeout;
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
  }
  SECTION server-conn "Connection to the server" IS socket-options {
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
  }
  ITEM err-reset "Reset the connection on an error instead of closing it";
  SECTION ssl-session-cache IS ssl-session-cache;
  ITEM client-ssl IS client-ssl;
  ITEM client-ssl-timeout "Time-out of the TLS handshake with the client" { uint32 seconds; }
  ITEM data-mime-db "File mapping data to MIME types" { shared-file-NAME filename; }
  ITEM auth IS oob-only-auth;
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE auth;
    ITEM * client-cert-match "Condition on the client certificate" IS cert-match;
    ITEM * ip-tos-from-client IS ip-tos-from-client;
    ITEM max-bytes-in "Maximum bytes from the server to the client" { uint64 bytes; }
    ITEM max-bytes-out "Maximum bytes from the client to the server" { uint64 bytes; }
    ITEM max-time "Maximum duration of the session" { uint32 seconds; }
    ITEM cl2srv-halfclosed-time "Time data may still flow to the server after the other direction closed" {
      uint32 seconds;
    }
    ITEM srv2cl-halfclosed-time "Time data may still flow to the client after the other direction closed" {
      uint32 seconds;
    }
    ITEM server-ssl IS server-ssl;
    ITEM data-filter-client "Filtering of the client's data" { data-match-NAME rules; }
    ITEM data-filter-server "Filtering of the server's data" { data-match-NAME rules; }
    ITEM * server-cert-match "Requirements on the server certificate" IS cert-match;
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
    ITEM server-altq "Shaping of the data sent to the server" IS altq2;
    SECTION ip-tos-to-client IS ip-tos-to-client;
    SECTION ip-tos-to-server IS ip-tos-to-server;
    CASE (server-cert-match && !server-ssl) "SSL/TLS required on connection in order to match server certificates";
  }
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
}
