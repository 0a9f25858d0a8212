PROTOTYPE SECTION * sip-proxy "SIP proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1 { EXCLUDE auth; }
}
