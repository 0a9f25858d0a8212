# IMAP4 proxy, and what the POP3 proxy shares with it: the head blocks and the
# first-phase ACL.

# What the two mailbox proxies change in the frame's blocks, and their connection blocks.
PROTOTYPE SECTION * mailbox-proxy "Mailbox access proxy" IS proxy {
  EXCLUDE udpserver;
  USE monitoring.data AS uri;
  EXCLUDE monitoring.aproxy-user;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  SECTION client-conn "Connection from the client" IS socket-options {
    EXCLUDE conn-timeout;
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
  }
  SECTION server-conn "Connection to the server" IS socket-options {
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
  }
  SECTION ssl-session-cache IS ssl-session-cache;
  ITEM mail-pool "Directory of the mails being checked" { str name; }
}

PROTOTYPE SECTION * mail-session-acl "First-phase ACL of a mail proxy" IS acl-1 {
  EXCLUDE user;
  EXCLUDE idle-timeout-peer;
  DEFAULT auth.mode = allowed;
  CASE.auth (method != none && method != oob) "Only out-of-band authentication is supported in this proxy";
  ITEM client-ssl IS client-ssl;
  ITEM * client-cert-match "Requirements on the client certificate" IS cert-match;
  ITEM language "Language and character set of the proxy's responses" IS nls { DEFAULT code = EN; }
  CASE (client-cert-match && !client-ssl) "SSL/TLS required on in order to match client certificates";
  CASE (idle-timeout && !client-ssl) "IDLE-TIMEOUT has no use without SSL/TLS";
}

PROTOTYPE SECTION * imap4-proxy "IMAP4 proxy" IS mailbox-proxy {
  DEFAULT listen-on.non-transparent.port = 143;
  DEFAULT listen-on.transparent.port = 143;
  SECTION * session-acl "First-phase ACL" IS mail-session-acl;
  SECTION * command-acl "Second-phase ACL: the server connection and the commands" IS acl {
    EXCLUDE to;
    USE parent-acl AS session-acl;
    ITEM source-address IS source-address;
    ITEM plug-to IS plug-to;
    ITEM * client-cert-match "Selects the ACL by the client certificate" IS cert-match;
    ITEM server-ssl IS server-ssl;
    ITEM * server-cert-match "Requirements on the server certificate" IS cert-match;
    ITEM language "Language and character set of the proxy's responses" IS nls;
    ITEM max-bytes-in "Most bytes from server to client in a session" { uint64 bytes; }
    ITEM max-bytes-out "Most bytes from client to server in a session" { uint64 bytes; }
    ITEM max-mail-in "Largest mail from client to server" { uint64 bytes; }
    ITEM max-mail-out "Largest mail from server to client" { uint64 bytes; }
    ITEM max-time "Longest session in seconds" { uint32 seconds; }
    ITEM idle-timeout "Inactivity timeout in seconds" { uint32 seconds = 0; }
    ITEM commands "IMAP4 commands the client may use" { imap4-cmd-SET cmd = *; }
    ITEM capabilities "Server capabilities passed on to the client" { imap4-capa-SET cap = *; }
    SECTION upload "Scanning of mails from client to server" IS mail-scanning;
    SECTION download "Scanning of mails from server to client" IS mail-scanning;
    ITEM client-altq "Traffic queues of the data sent to the client" IS altq2;
    ITEM server-altq "Traffic queues of the data sent to the server" IS altq2;
    CASE (server-cert-match && !server-ssl) "SSL/TLS required on in order to match server certificates";
  }
  SECTION * mail-acl "Third-phase ACL: the whole mail" IS mail-acl {
    USE parent-acl AS command-acl;
    EXCLUDE size;
    EXCLUDE sender;
    EXCLUDE recipient;
    EXCLUDE recipients;
    EXCLUDE from-quarantine;
  }
  SECTION * doc-acl "Third-phase ACL: each document of a mail" IS mail-doc-acl {
    USE parent-acl AS command-acl;
    EXCLUDE sender;
    EXCLUDE recipient;
    EXCLUDE from-quarantine;
  }
  CASE (!mail-pool) "MAIL-POOL must be specified";
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!command-acl) "At least one COMMAND-ACL must be specified";
}
