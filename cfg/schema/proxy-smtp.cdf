# SMTP proxy: the mail relay with its four ACL levels, grey-listing and quarantine.

PROTOTYPE ITEM smtp-reply "SMTP reply sent on refusal (0, 255 and no text: the proxy's defaults)" {
  uint16 code = 0;
  uint8 subject = 255;
  uint8 detail = 255;
  str text = 0;
  CASE (code != 0 && (code < 400 || code > 599)) "Reply-code must be 4xx or 5xx";
}

# Reaching the soft limit gives an error reply, the hard one ends the session (0: off).
PROTOTYPE SECTION smtp-limit "Two-level limit" {
  ITEM soft "Limit that gives the client an error reply" {
    uint64 val = 0;
    str text = 0;
  }
  ITEM hard "Limit that ends the session" {
    uint64 val = 0;
    str text = 0;
  }
}

# Without their own values the ACL copies take the proxy-level periods.
PROTOTYPE SECTION grey-listing "Grey-listing of client, sender and recipient triplets" {
  ITEM reply "Temporary refusal of a blocked triplet" IS smtp-reply {
    CASE (code != 0 && (code < 400 || code > 499)) "Refusing must be temporary (4xx)";
  }
  ITEM block-time "Seconds a new triplet is refused" { uint32 seconds = 1h; }
  ITEM retry-time "Seconds after the blocking within which a retry opens the triplet" { uint32 seconds = 4h; }
  ITEM guard-time "Seconds an opened triplet stays open" { uint32 seconds = 36d; }
  ITEM client-mask "Netmask length applied to client addresses" { uint8 bits = 24; }
  ITEM file "Triplet database file" { str name; }
}

PROTOTYPE ITEM * smtp-arg-check "Condition on the argument of an SMTP command" {
  key uint8 local-part-len = 64;
  SELECT smtp-err-switch switch;
  smtp-error-SET errors = * BRANCH { error };
  str-SET addrs = *;
}

PROTOTYPE ITEM * mailbox "Mail address" {
  str email;
  CASE (check_mailbox()) "E-mail must comply with RFC";
}

PROTOTYPE SECTION * smtp-proxy "SMTP proxy" IS proxy {
  DEFAULT idle-timeout.seconds = 300;
  EXCLUDE udpserver;
  EXCLUDE source-address;
  USE monitoring.data AS rcpts;
  EXCLUDE monitoring.aproxy-user;
  EXCLUDE stats-daily.top-users;
  REVOKE stats-daily.top-senders;
  REVOKE stats-daily.top-recipients;
  REVOKE stats-daily.top-mime-types;
  REVOKE stats-daily.spam-threshold;
  EXCLUDE stats-weekly.top-users;
  REVOKE stats-weekly.top-senders;
  REVOKE stats-weekly.top-recipients;
  REVOKE stats-weekly.top-mime-types;
  REVOKE stats-weekly.spam-threshold;
  EXCLUDE stats-monthly.top-users;
  REVOKE stats-monthly.top-senders;
  REVOKE stats-monthly.top-recipients;
  REVOKE stats-monthly.top-mime-types;
  REVOKE stats-monthly.spam-threshold;
  DEFAULT listen-on.non-transparent.port = 25;
  DEFAULT listen-on.transparent.port = 25;
  LOCK listen-on.non-transparent.proto = tcp;
  LOCK listen-on.transparent.proto = tcp;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  CASE.doctype-identification.order (ident_directions_down()) "Only UPLOAD direction can be used";
  SECTION client-conn "Connection from the client" IS socket-options {
    EXCLUDE conn-timeout;
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
    CASE.recv-bufsize (bytes <= 1001) "Buffer must be at least 1002 bytes long";
    CASE.send-bufsize (bytes <= 1001) "Buffer must be at least 1002 bytes long";
  }
  SECTION server-conn "Connections to the servers" IS socket-options {
    EXCLUDE recv-timeout;
    EXCLUDE send-timeout;
    CASE.recv-bufsize (bytes <= 1001) "Buffer must be at least 1002 bytes long";
    CASE.send-bufsize (bytes <= 1001) "Buffer must be at least 1002 bytes long";
  }
  ITEM mail-pool "Directory that holds incoming mails until they are passed on" { str name; }
  ITEM quarantine "Quarantine directory, and the port that takes back released mails" {
    str dir;
    port port = 0;
  }
  ITEM postmaster "Address that gets the mails for postmaster" {
    str email;
    CASE (check_postmaster()) "E-mail must comply with RFC";
  }
  ITEM hostname "Host name the proxy uses instead of the machine's" { str name; }
  ITEM init-timeout "Seconds allowed for the client's first command" { uint16 seconds = 30; }
  ITEM bad-commands "Most rejected commands in one session" { uint16 limit = 100; }
  ITEM bad-recipients "Most rejected recipients of one mail" { uint16 limit = 100; }
  ITEM dsn-mail-copy "Whether, and how much of, a mail is copied into delivery status notifications" {
    SELECT enabling switch = enable;
    uint32 bytes = 16000 BRANCH { enable };
  }
  ITEM use-antivirus IS use-antivirus;
  ITEM use-antispam IS use-antispam;
  SECTION ssl-session-cache IS ssl-session-cache;
  SECTION grey-listing IS grey-listing {
    CASE (!file) "Triplet database file name must be defined";
  }
  SECTION * session-acl "First-level ACL: the connection" IS acl-1 {
    EXCLUDE user;
    EXCLUDE auth;
    EXCLUDE idle-timeout-peer;
    EXCLUDE plug-to;
    CASE.doctype-ident-order (ident_directions_down()) "Only UPLOAD direction can be used";
    ITEM hostname "Host name the proxy introduces itself with" { str name; }
    ITEM welcome-msg "Greeting text" { str text; }
    ITEM client-ssl "TLS on the connection from the client, at once or after STARTTLS" {
      ssl-params-NAME params;
      SELECT ssl-startup-mode mode = session;
      obligation obligation = allowed BRANCH { command };
    }
    ITEM * client-cert-match "Requirements on the client certificate" IS cert-match;
    ITEM unknown-client "Refuse clients without a reverse DNS record" { str text = 0; }
    ITEM unmatching-client "Refuse clients whose reverse names do not resolve back" { str text = 0; }
    ITEM * blacklisted-client "DNS black list check of the client" {
      str database;
      str text = 0;
      CASE SMTI-520-C (bl_domain_long()) "Blacklist domain name too long";
    }
    ITEM white-listing "Sender policy (SPF) check" {
      SELECT spf-modes mode = sender-only;
      str-LIST alt-domains = {} BRANCH { check-all, matching-mx };
    }
    ITEM strict-rfc-arg "Check MAIL and RCPT arguments strictly";
    SECTION size-limit "Mail size limits" IS smtp-limit;
    ITEM size-tolerance "Percent a mail may exceed its declared size" {
      uint32 percent;
      CASE (percent > 100) "Size tolerance must be at most 100%";
    }
    SECTION rcpt-limit "Recipients of one mail" IS smtp-limit { DEFAULT soft.val = 100; }
    SECTION dsn-rcpt-limit "Recipients of one delivery status notification" IS smtp-limit { DEFAULT soft.val = 5; }
    ITEM mail-filter "Mail filter with the filtering rules" { mail-filter-NAME name; }
    ITEM client-altq "Traffic queues of the data sent to the client" IS altq2;
    CASE (client-cert-match && !client-ssl) "SSL/TLS required on connection in order to match client certificates";
  }
  SECTION * delivery-acl "Second-level ACL: each recipient" IS acl {
    EXCLUDE to;
    EXCLUDE server;
    EXCLUDE user;
    USE parent-acl AS session-acl;
    CASE.doctype-ident-order (ident_directions_down()) "Only UPLOAD direction can be used";
    ITEM * helo "Condition on the HELO/EHLO argument" IS smtp-arg-check;
    ITEM * sender "Condition on the MAIL argument" IS smtp-arg-check;
    ITEM * recipient "Condition on the RCPT argument" IS smtp-arg-check;
    ITEM spf "Condition on the sender policy result" { spf-result-SET results = *; }
    ITEM * client-cert-match "Condition on the client certificate" IS cert-match;
    ITEM abort "Reply, then end the session" IS smtp-reply;
    ITEM reject "Reject the whole mail" IS smtp-reply;
    ITEM refuse "Refuse this recipient only" IS smtp-reply;
    ITEM discard "Accept the recipient but do not deliver";
    ITEM deliver "Deliver through a forwarder or to another address" {
      key smtp-forwarder-NAME via = 0;
      key str to = 0;
    }
    SECTION grey-listing "Grey-listing of this recipient" IS grey-listing {
      EXCLUDE client-mask;
      EXCLUDE file;
      DEFAULT block-time.seconds;
      DEFAULT retry-time.seconds;
      DEFAULT guard-time.seconds;
    }
    ITEM * copy-to "Blind copy to an address" IS mailbox;
    ITEM quarantine "Store the mail in the quarantine";
    CASE (deny && !abort && !reject && !refuse) "ABORT, REJECT or REFUSE must be specified if DENY is on";
    CASE (accept && (abort || reject || refuse)) "ABORT, REJECT and REFUSE cannot be specified if ACCEPT is on";
    CASE (deny && (discard || deliver || quarantine || copy-to))
      "DISCARD, DELIVER, QUARANTINE and COPY-TO cannot be specified if DENY is on";
    CASE ((abort && (reject || refuse)) || (reject && refuse)) "ABORT, REJECT and REFUSE are mutually exclusive";
    CASE (discard && deliver) "DISCARD and DELIVER are mutually exclusive";
    CASE (!sender) "At least one SENDER must be specified";
    CASE (!recipient) "At least one RECIPIENT must be specified";
  }
  SECTION * mail-acl "Third-level ACL: the whole mail" IS mail-acl {
    USE parent-acl AS delivery-acl;
    EXCLUDE direction;
    ITEM abort "Reply, then end the session" IS smtp-reply;
    ITEM reject "Do not accept the mail" IS smtp-reply;
    ITEM discard "Do not deliver, but tell the client it was sent";
    ITEM cancel "Do not deliver to this recipient; the code goes to the sender's notification" IS smtp-reply;
    ITEM * copy-to "Blind copy to an address" IS mailbox;
    ITEM * redirect-to "Deliver to this address instead" IS mailbox;
    ITEM quarantine "Store the mail in the quarantine";
    ITEM omit-dsn "A failed delivery sends no notification";
    CASE (deny && !abort && !reject && !discard && !cancel)
      "ABORT, REJECT, DISCARD or CANCEL must be specified if DENY is on";
    CASE (accept && (abort || reject || discard || cancel))
      "ABORT, REJECT, DISCARD and CANCEL cannot be specified if ACCEPT is on";
    CASE ((abort && (reject || discard || cancel)) || (reject && (discard || cancel)) || (discard && cancel))
      "ABORT, REJECT, DISCARD and CANCEL are mutually exclusive";
    CASE (abort && (quarantine || copy-to)) "Items QUARANTINE/COPY-TO and ABORT are mutually exclusive";
    CASE (deny && (omit-dsn || redirect-to)) "Items REDIRECT-TO/OMIT-DSN and DENY are mutually exclusive";
    CASE (multiple_redirect()) "Item REDIRECT-TO must be used only once";
  }
  SECTION * doc-acl "Third-level ACL: each document of a mail" IS mail-doc-acl {
    USE parent-acl AS delivery-acl;
    EXCLUDE direction;
    ITEM abort "Reply, then end the session" IS smtp-reply;
    ITEM reject "Do not accept the mail" IS smtp-reply;
    ITEM discard "Do not deliver, but tell the client it was sent";
    ITEM cancel "Do not deliver to this recipient; the code goes to the sender's notification" IS smtp-reply;
    ITEM * copy-to "Blind copy to an address" IS mailbox;
    ITEM quarantine "Store the mail in the quarantine";
    CASE (deny && !abort && !reject && !discard && !cancel)
      "ABORT, REJECT, DISCARD or CANCEL must be specified if DENY is on";
    CASE (accept && (abort || reject || discard || cancel))
      "ABORT, REJECT, DISCARD and CANCEL cannot be specified if ACCEPT is on";
    CASE ((abort && (reject || discard || cancel)) || (reject && (discard || cancel)) || (discard && cancel))
      "ABORT, REJECT, DISCARD and CANCEL are mutually exclusive";
    CASE (abort && (quarantine || copy-to)) "Items QUARANTINE/COPY-TO and ABORT are mutually exclusive";
  }
  CASE (!mail-pool) "MAIL-POOL must be specified";
  CASE (!postmaster) "POSTMASTER must be specified";
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!delivery-acl) "At least one DELIVERY-ACL must be specified";
  CASE (!mail-acl) "At least one MAIL-ACL must be specified";
  CASE (!doc-acl) "At least one DOC-ACL must be specified";
  CASE SMTI-552-C (av_check_misconfigured()) "USE-ANTIVIRUS must be configured if VIRUS-STATUS used";
  CASE SMTI-553-C (quarantine_misconfigured()) "QUARANTINE must be configured at proxy level if used in ACLs";
  CASE SMTI-554-C (quarantine_unbound()) "Proxy must listen on QUARANTINE.PORT if used";
  CASE SMTI-555-C (grey_listing_misconfigured()) "GREY-LISTING must be configured if used in DELIVERY-ACL";
  CASE SMTI-556-C (white_listing_misconfigured()) "WHITE-LISTING must be configured if SPF used in DELIVERY-ACL";
  DEPENDENCY ADD smtp-forwarder;
}
