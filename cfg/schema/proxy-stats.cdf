# The periodic statistics of the proxies whose traffic has top lists of its own.

PROTOTYPE SECTION summary-calls "Periodic statistics of calls" IS summary {
  EXCLUDE *;
  REVOKE top-callers;
  REVOKE top-receivers;
}

PROTOTYPE SECTION summary-mail "Periodic statistics of mail delivery" IS summary {
  EXCLUDE *;
  REVOKE top-clients;
  REVOKE top-servers;
  REVOKE top-senders;
  REVOKE top-recipients;
  REVOKE top-mime-types;
  REVOKE spam-threshold;
}
