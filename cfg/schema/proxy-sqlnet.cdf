PROTOTYPE SECTION * sqlnet-proxy "SQL*Net proxy" IS proxy {
  SECTION * session-acl "First-phase ACL" IS acl-1;
}
