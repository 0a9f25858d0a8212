# POP3 proxy: the IMAP4 proxy's twin for a protocol that only downloads mail, so every
# document-type order must leave out upload and the scanning items sit in the command ACL.

PROTOTYPE SECTION * pop3-proxy "POP3 proxy" IS mailbox-proxy {
  DEFAULT listen-on.non-transparent.port = 110;
  DEFAULT listen-on.transparent.port = 110;
  CASE.doctype-identification.order (ident_directions_up()) "Only DOWNLOAD direction can be used";
  SECTION * session-acl "First-phase ACL" IS mail-session-acl {
    CASE.doctype-ident-order (ident_directions_up()) "Only DOWNLOAD direction can be used";
  }
  SECTION * command-acl "Second-phase ACL: the server connection, the commands and the scanning" IS acl {
    EXCLUDE to;
    USE parent-acl AS session-acl;
    CASE.doctype-ident-order (ident_directions_up()) "Only DOWNLOAD direction can be used";
    ITEM source-address IS source-address;
    ITEM plug-to IS plug-to;
    ITEM * client-cert-match "Selects the ACL by the client certificate" IS cert-match;
    ITEM server-ssl IS server-ssl;
    ITEM * server-cert-match "Requirements on the server certificate" IS cert-match;
    ITEM language "Language and character set of the proxy's responses" IS nls;
    ITEM max-bytes-in "Most bytes from server to client in a session" { uint64 bytes; }
    ITEM max-bytes-out "Most bytes from client to server in a session" { uint64 bytes; }
    ITEM max-mail-in "Largest mail transferred" { uint64 bytes; }
    ITEM max-time "Longest session in seconds" { uint32 seconds; }
    ITEM idle-timeout "Inactivity timeout in seconds" { uint32 seconds = 0; }
    ITEM commands "POP3 commands the client may use" { pop3-cmd-SET cmd = *; }
    ITEM capabilities "Server capabilities passed on to the client" { pop3-capa-SET cap = *; }
    ITEM cmd-line-len "Longest command line, CRLF included" { uint32 bytes = 255; }
    ITEM resp-line-len "Longest response line, CRLF included" { uint32 bytes = 512; }
    ITEM mail-filter "Mail filter that handles the mails" { mail-filter-NAME name; }
    ITEM use-antispam IS use-antispam;
    ITEM use-antivirus IS use-antivirus;
    ITEM no-mail-scanning "Pass mails to the client without any check";
    ITEM client-altq "Traffic queues of the data sent to the client" IS altq2;
    ITEM server-altq "Traffic queues of the data sent to the server" IS altq2;
    CASE (server-cert-match && !server-ssl) "SSL/TLS required on in order to match server certificates";
    CASE (no-mail-scanning && (mail-filter || use-antispam || use-antivirus))
      "MAIL-FILTER, USE-ANTISPAM, and USE-ANTIVIRUS cannot be used together with NO-MAIL-SCANNING";
  }
  SECTION * mail-acl "Third-phase ACL: the whole mail" IS mail-acl {
    USE parent-acl AS command-acl;
    EXCLUDE direction;
    EXCLUDE size;
    EXCLUDE sender;
    EXCLUDE recipient;
    EXCLUDE recipients;
    EXCLUDE from-quarantine;
  }
  SECTION * doc-acl "Third-phase ACL: each document of a mail" IS mail-doc-acl {
    USE parent-acl AS command-acl;
    EXCLUDE direction;
    EXCLUDE sender;
    EXCLUDE recipient;
    EXCLUDE from-quarantine;
  }
  CASE (!mail-pool) "MAIL-POOL must be specified";
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!command-acl) "At least one COMMAND-ACL must be specified";
}
