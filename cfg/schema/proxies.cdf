# Proxy sections: the proxy frame with each proxy's own first-phase ACL.

PROTOTYPE SECTION * imap4-proxy "IMAP4 proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1;
}
PROTOTYPE SECTION * pop3-proxy "POP3 proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1;
}
PROTOTYPE SECTION * sip-proxy "SIP proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1 { EXCLUDE auth; }
}
PROTOTYPE SECTION * smtp-proxy "SMTP proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1 { EXCLUDE auth; }
  DEPENDENCY ADD smtp-forwarder;
}
PROTOTYPE SECTION * sqlnet-proxy "SQL*Net proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1;
}
