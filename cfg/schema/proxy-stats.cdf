# The periodic statistics of the proxies: each keeps the top lists its traffic has.

PROTOTYPE SECTION summary-calls "Periodic statistics of calls" IS summary {
  EXCLUDE top-clients;
  EXCLUDE top-users;
  EXCLUDE top-groups;
  EXCLUDE top-servers;
  EXCLUDE top-categories;
  EXCLUDE top-senders;
  EXCLUDE top-recipients;
  EXCLUDE top-mime-types;
  EXCLUDE top-qnames;
  EXCLUDE top-qtypes;
  EXCLUDE top-sids;
  EXCLUDE top-server-ports;
  EXCLUDE spam-threshold;
  EXCLUDE activity-report;
  EXCLUDE top-src-ips;
  EXCLUDE top-dst-ips;
  EXCLUDE top-rules;
}

PROTOTYPE SECTION summary-mail "Periodic statistics of mail delivery" IS summary {
  EXCLUDE top-users;
  EXCLUDE top-groups;
  EXCLUDE top-categories;
  EXCLUDE top-qnames;
  EXCLUDE top-qtypes;
  EXCLUDE top-callers;
  EXCLUDE top-receivers;
  EXCLUDE top-sids;
  EXCLUDE top-server-ports;
  EXCLUDE activity-report;
  EXCLUDE top-src-ips;
  EXCLUDE top-dst-ips;
  EXCLUDE top-rules;
}
