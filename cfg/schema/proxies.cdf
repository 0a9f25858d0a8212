# Proxy sections: the proxy frame with each proxy's own first-phase ACL.

PROTOTYPE SECTION * dns-proxy "DNS proxy" IS proxy {
  DEFAULT phase.number = 20;
  SECTION * session-acl "First-phase ACL" IS acl-1 { EXCLUDE auth; }
  DEPENDENCY ADD admin;
}
PROTOTYPE SECTION * ftp-proxy "FTP proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1;
  DEPENDENCY ADD admin;
}
PROTOTYPE SECTION * gk-proxy "H.323 gatekeeper proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1 { EXCLUDE auth; }
}
PROTOTYPE SECTION * h323-proxy "H.323 proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1 { EXCLUDE auth; }
}
PROTOTYPE SECTION * http-proxy "HTTP proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1;
  DEPENDENCY ADD admin;
  DEPENDENCY ADD sorvia-db;
  DEPENDENCY ADD ldap-client-auth;
}
PROTOTYPE SECTION * icap-server "ICAP server" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1;
  DEPENDENCY ADD admin;
  DEPENDENCY ADD sorvia-db;
  DEPENDENCY ADD ldap-client-auth;
}
