# SNMP alert daemon, and the frame it shares with the URL categorisation daemon: the
# stand-alone daemon whose statistics sections hold nothing.
PROTOTYPE SECTION summary-none "Statistics not kept by this daemon" IS summary {
  EXCLUDE *;
}

PROTOTYPE SECTION quiet-application "Stand-alone daemon without statistics" {
  ITEM phase IS phase;
  ITEM * tag IS cfg-tag;
  SECTION log-debug "Debug log" IS log;
  SECTION log-stats "Statistics log" IS log;
  ITEM use-resolver IS use-resolver;
  ITEM cfg-resolution IS cfg-resolution;
  SECTION monitoring IS monitoring;
  SECTION stats-daily "Daily statistics" IS summary-none;
  SECTION stats-weekly "Weekly statistics" IS summary-none;
  SECTION stats-monthly "Monthly statistics" IS summary-none;
  ITEM nodaemon "Do not daemonize";
  ITEM singleproc "Do not fork";
  ITEM app-user "User to run as" { str name = "velkor"; }
  ITEM idle-timeout "Inactivity timeout in seconds" { uint32 seconds = 3600; }
  ITEM run-block-sigalrm "Block the alarm signal while a module runs" { yes-no val = yes; }
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}

PROTOTYPE SECTION alertd "SNMP alert daemon" IS quiet-application {
  SECTION * snmp-manager "SNMP manager receiving the alerts" {
    ITEM host "The manager's host" { host host; }
    ITEM port "The manager's port" { port port = 162; }
    ITEM community "The SNMP community" { SECRET str community = "tamrok"; }
  }
}
