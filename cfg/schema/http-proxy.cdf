# The HTTP proxy: client connections, then requests, then the documents of responses.
PROTOTYPE SECTION * http-proxy "HTTP proxy" IS proxy {
  USE monitoring.data AS uri;
  REVOKE stats-daily.top-groups;
  REVOKE stats-weekly.top-groups;
  REVOKE stats-monthly.top-groups;
  REVOKE stats-daily.top-categories;
  REVOKE stats-weekly.top-categories;
  REVOKE stats-monthly.top-categories;
  REVOKE stats-daily.activity-report;
  DEFAULT listen-on.non-transparent.port = 80;
  DEFAULT listen-on.transparent.port = 80;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  DEFAULT tcpserver.init-children.value = 50;
  DEFAULT tcpserver.max-children.value = 1500;
  DEFAULT tcpserver.min-idle.value = 50;
  DEFAULT tcpserver.max-idle.value = 70;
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
  ITEM document-root "Directory of the error documents and forced responses" { shared-dir-NAME path; }
  ITEM hdr-line-len "Longest line of a message header" { uint32 bytes = 12Ki; }
  ITEM blacklist-db "Database file of the URL blacklist" { str fname; }
  ITEM connect-data-mime-db "File mapping the data of CONNECT tunnels to MIME types" { shared-file-NAME filename; }
  ITEM ftp-proxy "FTP proxy serving ftp URLs, and the anonymous FTP login" {
    sock addr;
    str anon-usr;
    str anon-pass;
  }
  ITEM max-aproxy-sessions "Most active sessions of the authentication proxy" { uint16 val = 100; }
  ITEM max-bypass-sessions "Most simultaneous bypass sessions (0: cookies)" { uint32 num = 1000; }
  ITEM oob-auth-srv "Act as the out-of-band authentication server" { oob-auth-NAME name; }
  SECTION ssl-session-cache IS ssl-session-cache;
  ITEM aproxy-lock "Lock of the authentication session tables" { str path = 0; }
  SECTION cookie-table "Table of modified cookies" {
    ITEM file "Database file of the table" { str path = "/tmp/http-proxy.cookie-table"; }
    ITEM clean "When the table is deleted" { cookie-table-clean when = on-restart; }
    ITEM size "Most cookies stored" {
      uint32 sz = 1024;
      CASE (sz == 0) "Cookie table size must be at least 1";
    }
    ITEM max-age "Lifetime of a stored cookie" {
      uint32 sec = 36000;
      CASE (sec == 0) "Cookie lifetime must not be zero";
    }
  }
  ITEM extended-status "Statistics may carry other status codes" { yes-no val = yes; }
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE user;
    EXCLUDE idle-timeout-peer;
    DEFAULT auth.mode = allowed;
    ITEM captured-connect "Whether the session is a captured CONNECT request" { yes-no test = no; }
    ITEM * connect-session-acl "Session ACLs of a captured CONNECT request" { str-SET name; }
    ITEM * connect-request-acl "Request ACLs of a captured CONNECT request" { str-SET name; }
    ITEM * ip-tos-from-client IS ip-tos-from-client;
    ITEM linger-time "Wait for the end of data after closing the writing half" { uint32 seconds = 1; }
    ITEM client-keepalive "Keep-alive of client connections" {
      key uint16 req = 100;
      key uint16 idle = 15;
    }
    ITEM server-keepalive "Keep-alive of server connections" {
      key uint16 req = 100;
      key uint16 idle = 15;
      key uint16 conn = 4;
    }
    ITEM language IS page-language-opt;
    ITEM hand-off "Next-hop proxy" { sock addr; }
    ITEM client-ssl IS client-ssl;
    ITEM server-ssl IS server-ssl;
    ITEM * client-cert-match "Requirements on the client certificate" IS cert-match;
    ITEM * server-cert-match "Requirements on the server certificate" IS cert-match;
    ITEM simulate-connect "Behave as if the client had sent CONNECT";
    ITEM sni-insp "Inspect the server name indication";
    ITEM aproxy "Act as an authentication proxy for servers" { aproxy-NAME name; }
    ITEM ntlm-auth "NTLM authentication of clients" { ntlm-auth-NAME name; }
    ITEM kerberos-auth "Kerberos authentication of clients" {
      kerberos-auth-NAME name;
      str proxy-host = "";
    }
    ITEM authenticate-at "Which authentication the client is asked for" { auth-headers val = proxy; }
    ITEM acl-error-status "Status code of a denied request" { uint16 code; }
    ITEM server-from-tcp "Connect the server at the destination of the client's connection" { yes-no val = yes; }
    CASE (client-cert-match && !client-ssl) "SSL/TLS required on connection in order to match client certificates";
    CASE (!auth && !deny) "Authentication method must be set";
    CASE (connect-session-acl && !captured-connect) "CONNECT-SESSION-ACL requires CAPTURED-CONNECT";
    CASE (connect-request-acl && !captured-connect) "CONNECT-REQUEST-ACL requires CAPTURED-CONNECT";
    CASE (ntlm-auth && kerberos-auth) "Only one of NTLM-AUTH and KERBEROS-AUTH may be used";
    CASE (simulate-connect && sni-insp) "Only one of SIMULATE-CONNECT and SNI-INSP may be used";
    CASE (client-ssl && sni-insp) "CLIENT-SSL and SNI-INSP are mutually exclusive";
    CASE (server-ssl && sni-insp) "SERVER-SSL and SNI-INSP are mutually exclusive";
  }
  SECTION * request-acl "Handling of HTTP requests" IS acl-2 {
    USE parent-acl AS session-acl;
    ITEM source-address IS source-address;
    ITEM plug-to IS plug-to;
    ITEM * request-method "Request methods" IS str-cond;
    ITEM * request-scheme "Scheme of the request URI" { http-scheme-SET val; }
    ITEM * request-uri "Patterns of the request URI" IS str-cond;
    ITEM * request-path "Patterns of the path of the request URI" IS str-cond;
    ITEM * referer "Patterns of the Referer header" IS str-cond;
    ITEM * blacklist "Categories of the blacklist database" { str-SET categories; }
    ITEM * request-version "HTTP version of the request" { http-protocol-SET val; }
    ITEM * user-agent "Patterns of the User-Agent header" IS str-cond;
    ITEM * client-cert-match "Condition on the client certificate" IS cert-match;
    ITEM * aproxy-user "Condition on the user of the authentication proxy" IS user;
    ITEM * sorvia-db-match IS sorvia-db-match;
    SECTION sorvia-db-bypass IS sorvia-db-bypass;
    ITEM web-filter "Web filtering by a web filter server" { web-filter-NAME name; }
    ITEM host-hdr-transp "Send path-only requests to the server of the Host header" { key enable-loopback = 0; }
    ITEM * rewrite "Rewriting of request URIs" {
      regexp match;
      str subst;
      key http-redirect redirect = 0;
    }
    ITEM http-host "Replace the host of the request" { sock addr; }
    ITEM uri-decode "Decode unreserved characters of the request URI" { yes-no val = no; }
    ITEM hand-off "Next-hop proxy for the request" { sock addr; }
    ITEM select-optimization "Most reads and writes between two waits" {
      uint32 c2s = 0;
      uint32 s2c = 0;
    }
    ITEM allow-req-hdr "Only these request headers pass" { str-SET name; }
    ITEM delete-req-hdr-range "Remove the Range request header";
    ITEM allow-resp-hdr "Only these response headers pass" { str-SET name; }
    ITEM * add-req-hdr "A request header added" { str name; str value; }
    ITEM * add-resp-hdr "A response header added" { str name; str value; }
    ITEM ftp-force-utf-8 "FTP directories in UTF-8";
    ITEM * req-line-check "Check of the request line" { str-SET text-match; uint32 max-len; }
    ITEM * req-hdr-check "Check of request headers" { str-SET name-match; str-SET val-match; uint32 max-val-len; }
    ITEM * status-line-check "Check of the response status line" { str-SET text-match; uint32 max-len; }
    ITEM * resp-hdr-check "Check of response headers" { str-SET name-match; str-SET val-match; uint32 max-val-len; }
    ITEM accept-gzip "Rewriting of the Accept-Encoding header" { accept-gzip gzip-only = client-add; }
    ITEM content-gzip "Conversion between gzip and x-gzip" { content-gzip mode = accept; }
    ITEM request-via "Via headers of requests" {
      SELECT proxy-via mode = block;
      str faked = "" BRANCH { add, full, fake };
    }
    ITEM response-via "Via headers of responses" {
      SELECT proxy-via mode = block;
      str faked = "" BRANCH { add, full, fake };
    }
    ITEM request-time "Time limit of one request" { uint32 seconds; }
    ITEM language IS page-language;
    ITEM auth-req "Ask the client to authenticate for this realm" { str realm; }
    SECTION oob-add "Add the user to the out-of-band authentication table" {
      ITEM timeout-idle "Expiry while the client sends nothing" { uint32 sec = 360; }
      ITEM timeout-unauth "Expiry in any case" { uint32 sec = 3600; }
    }
    ITEM max-bytes "Most bytes from and to the client and the server" {
      uint64 cout = 0;
      uint64 cin = 0;
      uint64 sout = 0;
      uint64 sin = 0;
    }
    ITEM dechunk-ignore-eof "A close while a chunk is awaited ends the body" { yes-no val = no; }
    ITEM server-ssl IS server-ssl;
    ITEM * server-cert-match "Requirements on the server certificate" IS cert-match;
    ITEM sni-result "Condition on the server name inspection" { sni-result-SET result = {}; }
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
    ITEM server-altq "Shaping of the data sent to the server" IS altq2;
    SECTION ip-tos-to-client IS ip-tos-to-client;
    SECTION ip-tos-to-server IS ip-tos-to-server;
    ITEM file-response "Answer with a local file" {
      key uint16 status-code = 200;
      key str mime-type = "text/html";
      str path = "";
      key request-uri = 0;
    }
    ITEM program-response "Answer with the output of a program" {
      shared-file-NAME path;
      uint32 runtime = 10;
    }
    SECTION library-response "Answer from a shared library" {
      ITEM lib "Path of the library" { str path; }
      ITEM * param "A parameter of the library" { str name; str value; }
      CASE (!lib) "Item LIB must be specified";
    }
    ITEM request-end-program "Program started when the request ends" { shared-file-NAME path; }
    ITEM * program-env "Environment variable of the programs" { str name; str val; }
    ITEM connect-data-filter-client "Filtering of the client's CONNECT data" { data-match-NAME rules; }
    ITEM connect-data-filter-server "Filtering of the server's CONNECT data" { data-match-NAME rules; }
    ITEM capture-connect "Handle a CONNECT request instead of tunnelling it" { key yes-no stats-log = no; }
    ITEM * modify-cookies "Make matching cookies useless outside the internal network" {
      str-SET name;
      key str-SET params = *;
      key uint32 max-age = 0;
      key any-client = 0;
      key keep-not-found = 0;
    }
    ITEM delete-cookies "Delete the cookies of the client address" { key ip-from-query = 0; }
    ITEM request-body-match "Rules on the request body" { data-match-NAME rules; }
    ITEM request-body-max-size "Largest request body accepted" { uint64 bytes; }
    ITEM replace-authorization "Replace the login of the Authorization header" {
      SELECT replace-authorization-mode mode = simple;
      str db-file;
      key keep-not-found = 0;
      key str replace-not-found = 0;
      key radius-client-NAME radius BRANCH { radius };
      key str radius-delimiter BRANCH { radius };
      CASE (keep-not-found && replace-not-found) "Only one of elements KEEP-NOT-FOUND and REPLACE-NOT-FOUND may be specified";
    }
    ITEM acl-error-status "Status code of a denied request" { uint16 code; }
    ITEM deny-msg IS deny-msg;
    CASE (http_sni_result_check());
    CASE (server-cert-match && !server-ssl) "SSL/TLS required on connection in order to match server certificates";
    CASE (file-response && (hand-off || plug-to)) "FILE-RESPONSE cannot be combined with HAND-OFF or PLUG-TO";
    CASE (program-response && (hand-off || plug-to)) "PROGRAM-RESPONSE cannot be combined with HAND-OFF or PLUG-TO";
    CASE (library-response && (hand-off || plug-to)) "LIBRARY-RESPONSE cannot be combined with HAND-OFF or PLUG-TO";
    CASE ((file-response && program-response) || (file-response && library-response) || (program-response && library-response))
      "Only one of FILE-RESPONSE, PROGRAM-RESPONSE, and LIBRARY-RESPONSE can be set";
    CASE (capture-connect && (auth-req || hand-off || plug-to || file-response || program-response || library-response))
      "CAPTURE-CONNECT cannot be combined with AUTH-REQ, HAND-OFF, PLUG-TO, FILE-RESPONSE, PROGRAM-RESPONSE and LIBRARY-RESPONSE";
    CASE (deny && sorvia-db-bypass) "Items DENY and SORVIA-DB-BYPASS are mutually exclusive";
    CASE (sorvia-db-bypass && !sorvia-db-match) "Item SORVIA-DB-BYPASS requires SORVIA-DB-MATCH";
    CASE (deny-msg && !deny) "Item DENY-MSG requires DENY";
  }
  SECTION * doc-acl "Handling of the documents of responses" IS acl-3 {
    USE parent-acl AS request-acl;
    EXCLUDE direction;
    EXCLUDE size;
    EXCLUDE virus-status;
    EXCLUDE modify-header;
    EXCLUDE replace;
    ITEM * request-scheme "Scheme of the request URI" { http-scheme-SET val; }
    ITEM * referer "Patterns of the Referer header" IS str-cond;
    ITEM * request-path "Patterns of the path of the request URI" IS str-cond;
    ITEM * blacklist "Categories of the blacklist database" { str-SET categories; }
    ITEM set-mime-type "Content-Type sent to the client" { str val; }
    ITEM replace-response "Replace the response by a local file" {
      uint16 status-code;
      str mime-type;
      str path;
    }
    ITEM jpeg-scan-sz "Bytes of a JPEG image examined" { uint16 sz = 1024; }
    ITEM * filter-images "Replace images of matching sizes by a local file" {
      uint16-SET width;
      uint16-SET height;
      str path;
    }
    ITEM antivirus IS antivirus-keepalive;
    ITEM accept-antivirus-status IS accept-antivirus-status;
    ITEM response-body-match "Rules on the response body" { data-match-NAME rules; }
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
    ITEM server-altq "Shaping of the data sent to the server" IS altq2;
    ITEM deny-msg IS deny-msg;
    CASE (set-mime-type && replace-response) "SET-MIME-TYPE and REPLACE-RESPONSE are mutually exclusive";
    CASE (set-mime-type && force-doctype-ident) "SET-MIME-TYPE and FORCE-DOCTYPE-IDENT are mutually exclusive";
    CASE (replace-response && force-doctype-ident) "REPLACE-RESPONSE and FORCE-DOCTYPE-IDENT are mutually exclusive";
    CASE (deny-msg && !deny) "Item DENY-MSG requires DENY.";
  }
  DEPENDENCY ADD admin;
  DEPENDENCY ADD sorvia-db;
  DEPENDENCY ADD ldap-client-auth;
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!request-acl) "At least one REQUEST-ACL must be specified";
  CASE (!doc-acl) "At least one DOC-ACL must be specified";
  CASE (!document-root) "Document root path required";
  CASE (http_blacklist_db()) "BLACKLIST-DB required by REQUEST-ACL.BLACKLIST and DOC-ACL.BLACKLIST";
}
