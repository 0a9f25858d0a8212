# The ICAP server: client connections, the ICAP services requested, the encapsulated
# HTTP requests, then their documents.
PROTOTYPE SECTION * icap-server "ICAP server" IS proxy {
  EXCLUDE monitoring.aproxy-user;
  USE monitoring.data AS uri;
  REVOKE stats-daily.top-groups;
  REVOKE stats-weekly.top-groups;
  REVOKE stats-monthly.top-groups;
  REVOKE stats-daily.top-categories;
  REVOKE stats-weekly.top-categories;
  REVOKE stats-monthly.top-categories;
  DEFAULT listen-on.non-transparent.port = 1344;
  DEFAULT listen-on.transparent.port = 1344;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  EXCLUDE udpserver;
  EXCLUDE source-address;
  SECTION client-conn "Connection from the client" IS socket-options {
    EXCLUDE conn-timeout;
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
  }
  ITEM document-root "Directory of the error documents and forced responses" { shared-dir-NAME path; }
  ITEM hdr-line-len "Longest line of a message header" { uint32 bytes = 12Ki; }
  ITEM preview "Default ICAP preview mode and size" IS preview;
  ITEM blacklist-db "Database file of the URL blacklist" { str fname; }
  ITEM max-bypass-sessions "Most simultaneous bypass sessions" { uint32 num = 1000; }
  SECTION ssl-session-cache IS ssl-session-cache;
  SECTION ldap-cache "Cache of LDAP group lookups" {
    ITEM max-sessions "Most active LDAP user sessions" {
      uint16 val = 200;
      CASE (val == 0) "MAX-SESSIONS must be nonzero";
    }
    ITEM max-user "Longest user name" {
      uint16 val = 48;
      CASE (val == 0) "MAX-USER must be nonzero";
    }
    ITEM max-groups "Space for the group list of one user" {
      uint16 val = 1024;
      CASE (val == 0) "MAX-GROUPS must be nonzero";
    }
    ITEM truncate-groups "Cut a group list that does not fit";
    ITEM timeout "Expiry of a user record" { uint32 sec = 3600; }
    ITEM file "File of the cache" { str path = "/tmp/ldap-cache"; }
    ITEM lock "Lock of the cache" IS alt-lock;
  }
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE user;
    EXCLUDE idle-timeout-peer;
    EXCLUDE plug-to;
    DEFAULT auth.mode = allowed;
    ITEM linger-time "Wait for the end of the client's data after closing" { uint32 seconds; }
    ITEM client-keepalive "Keep-alive of client connections" {
      key uint16 req = 100;
      key uint16 idle = 15;
    }
    ITEM language IS page-language-opt;
    ITEM client-ssl IS client-ssl;
    ITEM * client-cert-match "Requirements on the client certificate" IS cert-match;
    CASE (client-cert-match && !client-ssl) "SSL/TLS required on connection in order to match client certificates";
  }
  SECTION * service-acl "Handling of the ICAP services requested" IS acl-2 {
    USE parent-acl AS session-acl;
    ITEM * request-method "ICAP request methods" IS str-cond;
    ITEM * request-uri "Patterns of the ICAP request URI" IS str-cond;
    ITEM * request-path "Patterns of the path of the ICAP URI" IS str-cond;
    ITEM * user-agent "Patterns of the ICAP User-Agent header" IS str-cond;
    ITEM * client-cert-match "Condition on the client certificate" IS cert-match;
    ITEM use-antivirus "Anti-virus use, trickling unchecked data meanwhile" {
      SELECT enabling switch;
      antivirus-NAME-LIST channel BRANCH { enable };
      key uint16 interval = 0;
      key uint32 chunk = 0;
      key uint32 limit = 0;
    }
    ITEM request-time "Time limit of one request" { uint32 seconds; }
    ITEM language IS page-language;
    ITEM preview "ICAP preview announced for this ACL" IS preview;
    ITEM send-opt-sorvia "The OPTIONS answer carries the web categories";
    ITEM auth-req "Ask the client to authenticate for this realm" { str realm; }
    ITEM user-match "How user names are compared" { user-match-mode mode = short; }
    ITEM ldap-groups "Fetch the user's groups through LDAP" { ldap-client-auth-NAME name = 0; }
    ITEM max-bytes "Most bytes from and to the client" {
      uint64 cout = 0;
      uint64 cin = 0;
    }
    ITEM flush "Flush the data to the client at once" { key client; }
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
  }
  SECTION * request-acl "Handling of the encapsulated HTTP requests" IS acl-2 {
    USE parent-acl AS service-acl;
    ITEM * request-method "HTTP request methods" IS str-cond;
    ITEM * request-uri "Patterns of the HTTP URI" IS str-cond;
    ITEM * request-scheme "Schemes of the HTTP URI" IS str-cond;
    ITEM * request-path "Patterns of the path of the HTTP URI" IS str-cond;
    ITEM * blacklist "Categories of the blacklist database" { str-SET categories; }
    ITEM * sorvia-db-match IS sorvia-db-match;
    SECTION sorvia-db-bypass IS sorvia-db-bypass;
    ITEM replace-response "Replace the response by a local file" {
      uint16 code;
      str reason;
      str mime-type;
      str path;
      CASE (code < 400 || code > 599) "Reply-code must be 4xx or 5xx";
    }
    ITEM deny-msg IS deny-msg;
    ITEM language IS page-language;
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
    CASE (deny && sorvia-db-bypass) "Items DENY and SORVIA-DB-BYPASS are mutually exclusive";
    CASE (sorvia-db-bypass && !sorvia-db-match) "Item SORVIA-DB-BYPASS requires SORVIA-DB-MATCH";
    CASE (replace-response && sorvia-db-bypass) "Items REPLACE-RESPONSE and SORVIA-DB-BYPASS are mutually exclusive";
    CASE (deny-msg && !deny) "Item DENY-MSG requires DENY";
  }
  SECTION * doc-acl "Handling of the documents" IS acl-3 {
    USE parent-acl AS request-acl;
    EXCLUDE direction;
    EXCLUDE size;
    EXCLUDE modify-header;
    EXCLUDE replace;
    ITEM replace-response "Replace the response by a local file" {
      uint16 code;
      str reason;
      str mime-type;
      str path;
      CASE (code < 400 || code > 599) "Reply-code must be 4xx or 5xx";
    }
    ITEM deny-msg IS deny-msg;
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
    CASE (deny-msg && !deny) "Item DENY-MSG requires DENY";
  }
  DEPENDENCY ADD admin;
  DEPENDENCY ADD sorvia-db;
  DEPENDENCY ADD ldap-client-auth;
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!service-acl) "At least one SERVICE-ACL must be specified";
  CASE (!request-acl) "At least one REQUEST-ACL must be specified";
  CASE (!doc-acl) "At least one DOC-ACL must be specified";
  CASE (!document-root) "Document root path required";
}
