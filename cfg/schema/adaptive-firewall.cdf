# Adaptive firewall and its IDS agent.

PROTOTYPE SECTION * ids-watchdog "Detector watching the lines added to a file for patterns" {
  ITEM id "Watchdog (source) identification" { str key; }
  ITEM file "Path of the watched file" { str path; }
  ITEM * pattern "Searched pattern; the IP address is marked by parentheses" { regexp pat; }
  ITEM * threshold "Matches within SEC seconds that make the client address reported" {
    uint8 count;
    uint32 sec;
    CASE (count > 10) "Maximum COUNT value is 10.";
  }
  ITEM record-lifetime "Addresses not seen for this long are removed from the IDS database" { uint32 sec = 86400; }
  ITEM blocking "Address blocking" { yes-no mode = yes; }
  ITEM max-entries "Maximum number of IPS table entries held in the packet filter" { uint32 size = 200000; }
  CASE (!id) "Watchdog identification must be specified";
  CASE (!pattern) "At least one pattern must be specified";
}

PROTOTYPE ITEM * ids-sid "Signature identifier" { uint64 sid; }
PROTOTYPE ITEM ids-sid-list "Rules given by their signature identifiers" {
  uint64-LIST sid;
  CASE (sid == {}) "SID list must not be empty";
}

PROTOTYPE SECTION * ids-rate-filter "Exception changing the action of rules" {
  ITEM * sid IS ids-sid;
  ITEM track-by "How the exception is tracked" { ids-agent-rate-filter-track-by track-by; }
  ITEM count "Rule hits before the exception is activated" { uint64 count; }
  ITEM seconds "Time within which COUNT must be reached" { uint64 seconds; }
  ITEM new-action "Action of the rule while the exception matches" { ids-agent-rule-action action; }
  ITEM timeout "Seconds the exception stays active" { uint64 timeout; }
  CASE (!track-by) "Item TRACK-BY required";
  CASE (!count) "Item COUNT required";
  CASE (!seconds) "Item SECONDS required";
  CASE (!new-action) "Item NEW-ACTION required";
  CASE (!timeout) "Item TIMEOUT required";
}

PROTOTYPE SECTION * ids-threshold "Limit of rules" {
  ITEM * sid IS ids-sid;
  ITEM type "Threshold type" { ids-agent-threshold-type type; }
  ITEM track-by "How the threshold is tracked" { ids-agent-threshold-track-by track-by; }
  ITEM count "The count as TYPE describes it" { uint64 count; }
  ITEM seconds "Time within which COUNT must be reached" { uint64 seconds; }
  CASE (!type) "Item TYPE required";
  CASE (!track-by) "Item TRACK-BY required";
  CASE (!count) "Item COUNT required";
  CASE (!seconds) "Item SECONDS required";
}

PROTOTYPE SECTION * ids-suppress "Suppression of rules" {
  ITEM * sid IS ids-sid;
  ITEM direction "Direction of the suppression" { ids-agent-suppress-direction direction = any; }
  ITEM address "Addresses the suppression is based on" { host-SET address = *; }
}

PROTOTYPE SECTION ids-agent "IDS agent" {
  ITEM phase IS phase;
  ITEM * tag IS cfg-tag;
  ITEM * iface "Interface watched by the agent (its hardware offloadings are switched off)" { interface-NAME name; }
  ITEM record-lifetime "Hosts not seen for this long are removed from the database" { uint32 sec = 86400; }
  ITEM max-entries "Maximum number of IPS table entries held in the packet filter" { uint32 size = 200000; }
  SECTION rules "Rules of the agent" {
    SECTION * add-rule "Custom IDS rule" {
      ITEM action "Rule action" { ids-agent-rule-action action; }
      ITEM protocol "Protocol scanned" { ids-agent-protocol proto = any; }
      ITEM src "Source addresses and ports" {
        DENY-ADDR-FORM NAME;
        host-SET hosts = *;
        port-SET ports = *;
      }
      ITEM dst "Destination addresses and ports" {
        DENY-ADDR-FORM NAME;
        host-SET hosts = *;
        port-SET ports = *;
      }
      ITEM options "Rule definition in the options syntax of the engine" { str options; }
      CASE (!action) "ACTION must be specified";
      CASE (!options) "OPTIONS must be specified";
    }
    ITEM * include-rules "Rules written raw in a shared file" { shared-file-NAME file; }
    ITEM * modify-rules "Rules to modify" {
      uint64-LIST sid;
      regexp replace-regex;
      str replace-with;
      CASE (sid == {}) "SID list must not be empty";
    }
    ITEM enable-rules "Rules to enable" IS ids-sid-list;
    ITEM disable-rules "Rules to disable" IS ids-sid-list;
    ITEM change-rules-to-block "Rules whose action becomes block" IS ids-sid-list;
    SECTION * rule-rate-filter "Rate filter of the selected rules" IS ids-rate-filter {
      CASE (!sid) "At least one SID must be entered";
    }
    SECTION * global-rate-filter "Rate filter of all rules" IS ids-rate-filter {
      EXCLUDE sid;
    }
    SECTION * rule-threshold "Threshold of the selected rules" IS ids-threshold {
      CASE (!sid) "At least one SID must be entered";
    }
    SECTION * global-threshold "Threshold of all rules" IS ids-threshold {
      EXCLUDE sid;
    }
    SECTION * rule-suppress "Suppression of the selected rules" IS ids-suppress {
      CASE (!sid) "At least one SID must be entered";
      CASE (!direction && address.address != *) "Item ADDRESS requires item DIRECTION to be specified.";
      CASE (direction && address.address == *) "Item DIRECTION requires atleast one item ADDRESS to be specified.";
    }
    SECTION * global-suppress "Suppression of all rules" IS ids-suppress {
      EXCLUDE sid;
      CASE (address.address == *) "At least one address must be specified.";
    }
  }
  SECTION blocking "How detections become blocks" {
    ITEM direction "Addresses blocked in IPS mode" { ids-agent-detection-direction direction = both; }
    ITEM alerts "Treat rules with the action alert as block" { yes-no val = no; }
    ITEM log "Log IDS blocks" { yes-no val = yes; }
    ITEM block "Really block, or only log what would be blocked" { yes-no val = yes; }
  }
  SECTION engine "Engine of the agent" {
    ITEM flags "Flags passed to the engine at start" { str flags; }
    ITEM cfg-file "Configuration file of the agent" { shared-file-NAME file; }
    ITEM log-level "Engine log level" { ids-agent-log-level log-level = notice; }
  }
  ITEM rotate-log "Rotation of the agent's log" IS rotate-file;
  CASE (!iface) "At least one IFACE has to be specified";
}

PROTOTYPE SECTION adaptive-firewall "Adaptive IDS/IPS system" {
  SECTION ids-agent IS ids-agent;
  SECTION * watchdog IS ids-watchdog;
  SECTION honeypot "Dummy server whose clients are port scanners" IS listen-on {
    EXCLUDE transparent;
    DENY-ADDR-FORM IPV6;
    ITEM record-lifetime "Addresses not seen for this long are removed from the IDS database" { uint32 sec = 86400; }
    ITEM blocking "Address blocking" { yes-no mode = yes; }
    ITEM max-entries "Maximum number of IPS table entries held in the packet filter" { uint32 size = 200000; }
  }
  SECTION auto-blocking "Blocking of the addresses the detectors blacklist" {
    ITEM record-lifetime "Blacklist records not seen for this long are removed" { uint32 sec = 86400; }
    ITEM save-delay "Maximum duration of an SQL transaction" { uint32 sec = 1; }
    ITEM refresh "Refresh of the internal blocking rules" IS cron-schedule { DEFAULT period = 1; }
    ITEM cleanup-time "Time of day of the database clean-up" { time hhmm = 0303; }
  }
  SECTION adaptive-database "Adaptive Database application" {
    ITEM policy "Address blocking policy" { key policy-level from = high; }
    ITEM max-entries "Maximum number of Adaptive Database table entries held in the packet filter" { uint32 size = 100000; }
  }
  SECTION address-groups "Address variables of the IDS rules" {
    ITEM home-net "Addresses of the own network" { net-LIST home-net = {}; }
    ITEM external-net "Addresses outside the own network" { net-LIST external-net; }
    ITEM http-servers "HTTP servers" { net-LIST http-servers; }
    ITEM sql-servers "SQL servers" { net-LIST sql-servers; }
    ITEM smtp-servers "SMTP servers" { net-LIST smtp-servers; }
    ITEM dns-servers "DNS servers" { net-LIST dns-servers; }
  }
  SECTION port-groups "Port variables of the IDS rules" {
    ITEM http-ports "HTTP ports" { port-SET http-ports; }
    ITEM oracle-ports "Oracle ports" { port-SET oracle-ports; }
    ITEM shellcode-ports "Shellcode ports" { port-SET shellcode-ports; }
    ITEM ssh-ports "SSH ports" { port-SET ssh-ports; }
  }
  ITEM whitelist "Addresses never blocked" {
    key no-home-net = 0;
    key no-servers = 0;
    host-SET list = {};
  }
  ITEM blacklist "Addresses always blocked" { net-LIST list = {}; }
  SECTION stats-daily "Daily statistics" IS summary {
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
    EXCLUDE top-callers;
    EXCLUDE top-receivers;
    EXCLUDE top-sids;
    EXCLUDE top-server-ports;
    EXCLUDE spam-threshold;
    EXCLUDE activity-report;
  }
  SECTION stats-weekly "Weekly statistics" IS summary {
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
    EXCLUDE top-callers;
    EXCLUDE top-receivers;
    EXCLUDE top-sids;
    EXCLUDE top-server-ports;
    EXCLUDE spam-threshold;
    EXCLUDE activity-report;
  }
  SECTION stats-monthly "Monthly statistics" IS summary {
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
    EXCLUDE top-callers;
    EXCLUDE top-receivers;
    EXCLUDE top-sids;
    EXCLUDE top-server-ports;
    EXCLUDE spam-threshold;
    EXCLUDE activity-report;
  }
  CASE (ids-agent && address-groups.home-net.home-net == {}) "IDS-AGENT requires non-empty ADDRESS-GROUPS.HOME-NET";
  CASE (ids_agent_iface_duplicity_check());
}
