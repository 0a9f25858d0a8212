# Adaptive transport routing monitor: built on the proxy frame.
PROTOTYPE SECTION * atrmon "Adaptive transport routing monitor" IS proxy {
  EXCLUDE stats-daily;
  EXCLUDE stats-weekly;
  EXCLUDE stats-monthly;
  EXCLUDE idle-timeout;
  EXCLUDE tcpserver;
  EXCLUDE udpserver;
  EXCLUDE source-address;
  EXCLUDE doctype-identification;
  SECTION * session-acl "First-phase ACL" IS acl-1 {
    EXCLUDE user;
    EXCLUDE auth;
    EXCLUDE idle-timeout;
    EXCLUDE plug-to;
  }
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
  DEPENDENCY ADD admin;
}
