# Connection and TLS blocks of the proxies: they name TLS parameters and queues, so they
# come after the sections that define those.
PROTOTYPE SECTION socket-options "Options of one connection" {
  ITEM conn-timeout "Maximum time to establish the connection" {
    uint16 seconds = 75;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM recv-timeout "Maximum wait for data to read" {
    uint16 seconds = 120;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM recv-bufsize "Input buffer size" { uint32 bytes = 16384; }
  ITEM send-timeout "Maximum wait to write" {
    uint16 seconds = 120;
    CASE (seconds == 0) "Timeout must not be set to zero";
  }
  ITEM close-timeout "Wait for the peer to close its half of the connection (0: reset it)" { uint16 seconds = 5; }
  ITEM send-bufsize "Output buffer size" { uint32 bytes = 16384; }
  ITEM log-limit "Data limit of a block of the full log for this connection" { uint32 bytes; }
}

PROTOTYPE SECTION ssl-session-cache "Cache of TLS sessions kept for resumption" {
  ITEM capacity "Cached sessions on the server side and on the client side" {
    uint16 server = 0;
    uint16 client = 0;
  }
  ITEM dir "Directory of the session files" { str val; }
  ITEM lock "Lock of the cache" IS lock;
  CASE (!dir) "Item DIR (session cache directory) must be set";
}

PROTOTYPE ITEM client-ssl "TLS on the connection from the client" { ssl-params-NAME params; }
PROTOTYPE ITEM server-ssl "TLS on the connection to the server" { ssl-params-NAME params; }
PROTOTYPE ITEM * cert-match "Condition on the subject and issuer of a certificate" {
  key str-SET subject = *;
  key str-SET issuer = *;
}

PROTOTYPE ITEM * ip-tos-from-client "Type-of-service condition on packets from the client" { uint8-SET val; }
PROTOTYPE SECTION ip-tos-set "Type-of-service value of sent packets" {
  ITEM fixed "A fixed value" { uint8 val = 0; }
  ITEM received "The value received on this connection, masked, with bits added" {
    key uint8 mask = 255;
    key uint8 add = 0;
  }
  ITEM other "The value received on the other connection, masked, with bits added" {
    key uint8 mask = 255;
    key uint8 add = 0;
  }
}
PROTOTYPE SECTION ip-tos-to-client "Type-of-service value of packets to the client" IS ip-tos-set {
  CASE (fixed && received) "Only one of FIXED and RECEIVED may be specified";
}
PROTOTYPE SECTION ip-tos-to-server "Type-of-service value of packets to the server" IS ip-tos-set {
  CASE ((fixed && received) || (fixed && other) || (received && other))
    "Only one of FIXED, RECEIVED, and OTHER may be specified";
}

PROTOTYPE ITEM altq1 "Traffic-shaping queue" { pf-queue-NAME altq; }


# Later ACL phases. A carrying section renames the parent-ACL item after the ACL of the
# phase before.
PROTOTYPE SECTION * acl-2 "Second-phase access control list" IS acl {
  EXCLUDE to;
}

PROTOTYPE ITEM antivirus-keepalive "Anti-virus check, trickling unchecked data meanwhile" {
  antivirus-NAME-LIST channel;
  key uint16 interval = 0;
  key uint32 chunk = 0;
  key uint32 limit = 0;
}
PROTOTYPE ITEM accept-antivirus-status "Anti-virus results besides free that let the data pass" {
  virus-status-SET status;
}


# Blocks of the HTTP proxy and ICAP server ACLs.
PROTOTYPE ITEM * sorvia-db-match "Condition on the web categories of the request URI" {
  SELECT sorvia-db-match-mode mode = any;
  sorvia-db-category-SET categories-set BRANCH { any, subset };
  sorvia-db-category-LIST categories-list BRANCH { all, exact };
}
PROTOTYPE SECTION sorvia-db-bypass "Time-limited access to pages the web categories block" {
  ITEM status "Status code while the bypass is not active" { uint16 code = 403; }
  ITEM cookie "Keep the bypass state in this cookie" { str name = "Velkor-SorviaDB-Bypass"; }
  ITEM activation "Seconds within which the activation link must be followed" { uint8 sec = 30; }
  ITEM duration "Seconds of access after activation" { uint16 sec = 60; }
}
PROTOTYPE ITEM deny-msg "Page returned when the ACL denies" {
  key str template = "";
  str msg = "";
}
PROTOTYPE ITEM page-language "Language of the pages the proxy generates" { language lang; }
PROTOTYPE ITEM page-language-opt "Language of the pages the proxy generates" { language lang = EN; }
PROTOTYPE ITEM preview "ICAP preview mode and size" {
  SELECT enabling mode = enable;
  uint32 bytes BRANCH { enable };
}
PROTOTYPE ITEM * str-cond "Condition on a text" { str-SET val; }
