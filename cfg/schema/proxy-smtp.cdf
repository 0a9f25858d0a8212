PROTOTYPE SECTION * smtp-proxy "SMTP proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1 { EXCLUDE auth; }
  DEPENDENCY ADD smtp-forwarder;
}
