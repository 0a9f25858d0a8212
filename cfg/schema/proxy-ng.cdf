# The unified proxy: the frame with the blocks it replaces renamed and refused, its own
# logs, resolver, sockets and server, and flag-based ACLs at the connection, the HTTP
# request and the HTTP response.

PROTOTYPE SECTION log-ng "Log of the unified proxy" IS log {
  EXCLUDE mem-level;
  EXCLUDE mem-file;
  EXCLUDE syslog-failure;
  EXCLUDE data-limit;
  EXCLUDE dump-hold-time;
  # Not offered to the editor, but the file parser still takes it.
  EXCLUDE file.usec;
  ITEM enabled "Whether the log is written at all" { yes-no val = yes; }
}

PROTOTYPE ITEM * json-value "A JSON value of the proxy's own configuration" {
  SELECT json-type type;
  str raw BRANCH { raw };
  str-LIST path BRANCH { null, false, true, uint, fract, str };
  uint64 num_ui BRANCH { uint };
  fract num_f BRANCH { fract };
  str string BRANCH { str };
  CASE (proxy_ng_json_raw_bad()) "Invalid JSON in RAW.";
  CASE (type != raw && proxy_ng_json_path_empty()) "PATH must not be empty.";
}

PROTOTYPE SECTION * acl-ng "Flag-based ACL of the unified proxy" {
  ITEM * is-flagged "All these flags or rule names are set" { str-LIST names; }
  ITEM * not-flagged "None of these flags or rule names is set" { str-LIST names; }
  ITEM * jval "JSON value set when the ACL matches" IS json-value;
  ITEM deny "Deny the communication";
  ITEM accept "Permit the communication";
  ITEM continue "Go on with the next ACL after a match";
  ITEM set-flag "Set flags or rule names" { str-LIST names; }
  ITEM unset-flag "Clear flags or rule names" { str-LIST names; }
  ITEM set-rule "Rule names, logged when they become set" { str-LIST names; }
  ITEM * listen-socket-id "Identifier of the listening socket" { str val; }
  ITEM * from "Client address condition" {
    host-SET addr;
    CASE (regexp_in_acl_from()) "Regular expressions are not allowed in host set";
  }
  ITEM * to "Destination address and port condition" {
    host-SET addr;
    key port-SET port = *;
    CASE (regexp_in_acl_from()) "Regular expressions are not allowed in host set";
  }
  CASE (deny && accept) "Only one of ACCEPT, DENY is allowed.";
}

PROTOTYPE SECTION * session-acl-ng "Unified proxy ACL of a new connection" IS acl-ng {
  ITEM protocol "Protocol that handles the session" { session-protocol val; }
  ITEM source-address IS source-address;
  ITEM plug-to IS plug-to;
  SECTION http-error "Error responses to HTTP requests" {
    ITEM error-document "Template of the error document" { shared-file-NAME filename; }
    ITEM * subst "Name and value substituted into the template" {
      str name;
      str value;
    }
  }
  ITEM hand-off "The next hop is another proxy" { yes-no val; }
}

PROTOTYPE SECTION * http-request-acl-ng "Unified proxy ACL of an HTTP request" IS session-acl-ng {
  EXCLUDE protocol;
  ITEM * req-method "Condition on the request method" { str-SET val; }
  ITEM * req-uri "Condition on the request URI" { str-SET val; }
  ITEM * req-host "Condition on the host and port the request names" {
    host-SET addr;
    key port-SET port = *;
  }
  ITEM * req-path "Condition on the path of the request URI" { str-SET val; }
  ITEM * req-query "Condition on the query of the request URI" { str-SET val; }
  ITEM * req-version "Condition on the HTTP version of the request" { http-version-SET val; }
}

PROTOTYPE SECTION * http-doc-acl-ng "Unified proxy ACL of an HTTP response" IS http-request-acl-ng {
  EXCLUDE source-address;
  EXCLUDE plug-to;
  EXCLUDE hand-off;
  ITEM * resp-status "Condition on the response status code" { uint16-SET val; }
  ITEM * resp-version "Condition on the HTTP version of the response" { http-version-SET val; }
}

PROTOTYPE SECTION * proxy-ng "Unified proxy" IS proxy {
  USE log-debug AS exclude-log-debug;
  USE log-stats AS exclude-log-stats;
  USE listen-on AS exclude-listen-on;
  USE tcpserver AS exclude-tcpserver;
  EXCLUDE exclude-log-debug;
  EXCLUDE exclude-log-stats;
  EXCLUDE cfg-resolution;
  EXCLUDE monitoring;
  EXCLUDE stats-daily;
  EXCLUDE stats-weekly;
  EXCLUDE stats-monthly;
  EXCLUDE singleproc;
  EXCLUDE idle-timeout;
  EXCLUDE run-block-sigalrm;
  EXCLUDE exclude-listen-on;
  EXCLUDE exclude-tcpserver;
  EXCLUDE udpserver;
  EXCLUDE source-address;
  EXCLUDE doctype-identification;
  SECTION log-debug "Debug log" IS log-ng { DEFAULT facility.value = 5; }
  SECTION log-stats "Statistics log" IS log-ng {
    DEFAULT facility.value = 6;
    CASE (level.value != normal && level.value != debug)
      "Only values NORMAL (log top-level protocol only) and DEBUG (log all protocols) are allowed.";
  }
  SECTION resolver-ng "Resolver cache" {
    ITEM cache-size "Names or addresses cached" { uint32 val = 10000; }
    ITEM refresh-time "Seconds after which a used result is refreshed and an unused one dropped" { fract val = 300; }
    ITEM threads "Parallel queries" { uint8 val = 20; }
  }
  SECTION listen-on "Listening sockets" {
    ITEM * non-transparent "Socket of non-transparent connections, with the identifier ACLs match" {
      host addr;
      key ip-version version = 0;
      key port port;
      key str listen-socket-id;
    }
    ITEM * transparent "Identifier of the socket of transparent connections" { key str listen-socket-id; }
  }
  SECTION tcpserver "Server parameters" {
    ITEM max-sessions "Most concurrent client sessions" { uint16 value = 1500; }
    ITEM queue-size "Listen queue length (0: the system's)" { uint16 value = 0; }
    ITEM worker-threads "Network worker threads (absent: from the processors)" { uint8 val; }
  }
  ITEM * cfg-begin "File read before the generated configuration" { shared-file-NAME filename; }
  ITEM * cfg-end "File read after the generated configuration" { shared-file-NAME filename; }
  ITEM * jval "JSON value set at proxy start" IS json-value;
  SECTION log-audit "Audit log" IS log-ng {
    DEFAULT facility.value = 5;
    CASE (level.value != normal && level.value != error)
      "Only values NORMAL (all audit messages) and ERROR (security violations attempts only) are allowed.";
  }
  SECTION * session-acl "ACL of a new connection" IS session-acl-ng;
  SECTION http-proxy "Sessions handled as HTTP" {
    SECTION * request-acl "ACL of a request" IS http-request-acl-ng;
    SECTION * doc-acl "ACL of a response" IS http-doc-acl-ng;
  }
}
