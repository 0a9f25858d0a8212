# Definitions that many sections share: each section holds a derived copy.

# Inclusion targets: system-wide definitions that applications depend on. Their
# members belong to the areas that specify them.
PROTOTYPE SECTION sysctl "Kernel parameters" {
  ITEM * variable "Kernel variable" {
    str name;
    str value;
    CASE (non_dotted_name()) "Variable name must contain alphanumeric chars and dots only";
  }
  ITEM portrange-default "Port range used by the system" { port lo = 49152; port hi = 65535; }
  ITEM portrange-high "Port range used by the system" { port lo = 49152; port hi = 65535; }
  ITEM portrange-low "Port range used by the system (runs downwards)" { port lo = 1023; port hi = 600; }
  ITEM portrange-reserved "Ports only the superuser may bind" { port lo = 0; port hi = 1; }
  ITEM somaxconn "Default listen queue size" { uint32 number = 16384; }
  ITEM log-in-vain "Log packets to closed ports" { log-in-vain-proto proto = disable; }
  ITEM blackhole "No reset for segments to closed ports" { blackhole-proto proto = disable; }
}

PROTOTYPE ITEM use-resolver "Name resolver to use" {
  resolver-NAME name;
}

PROTOTYPE ITEM admin "Administrators' mail addresses" {
  str system;
  str contact = 0;
  CASE (check_contact()) "Administrator contact must comply with RFC";
}

PROTOTYPE ITEM phase "Start-up phase: the lower, the earlier" {
  uint8 number = 50;
}

PROTOTYPE ITEM cfg-resolution "Resolution of the domain names in the configuration" {
  uint8 max-addrs = 10;
  uint32 min-ttl = 10;
  uint32 def-ttl = 1m;
  uint32 max-ttl = 1d;
  uint32 hosts-ttl = 1d;
  str pool-dir = "/tmp";
}

PROTOTYPE ITEM rotate-file "Rotation of a file" {
  key str user = 0;
  key str group = "wheel";
  key uint16 mode = 640;
  key uint16 count = 31;
  key uint16 size = 0;
  time-cond when = anytime;
  zip-mode zip = bzip2;
  CASE (when == anytime && size == 0) "Use either size criterion or defined periodicity";
}

PROTOTYPE SECTION log "Logging parameters" {
  ITEM level "Debugging level" {
    dbglev value = normal;
    CASE (value < 3) "Logging of error messages cannot be switched off";
    CASE (value > 9) "Maximal logging level is 9 (full)";
  }
  ITEM mem-level "Level of transient logging to memory" {
    dbglev value;
    CASE (value < 3) "Logging of error messages cannot be switched off";
    CASE (value > 9) "Maximal logging level is 9 (full)";
  }
  ITEM facility "Syslog LOCALn facility" {
    uint8 value;
    CASE (value > 7) "Maximal facility number is 7";
  }
  ITEM file "Log to this file instead of syslog" {
    str name;
    key usec = 0;
  }
  ITEM rotate "Rotation of the log file" IS rotate-file;
  ITEM mem-file "File and size of logging to memory" {
    str name;
    uint32 size = 16384;
  }
  ITEM syslog-failure "Behaviour when syslog fails" {
    SELECT logfail-mode mode = ignore;
    str file BRANCH { file };
  }
  ITEM data-limit "Data limit of a block of the full log" {
    uint32 bytes = 128;
  }
  ITEM dump-hold-time "Hold time of extensive log dumps" {
    uint32 seconds = 60;
  }
  CASE (facility && file) "FACILITY and FILE are mutually exclusive";
  CASE (rotate && !file) "Cannot use ROTATE without FILE";
}

PROTOTYPE SECTION monitoring "Run-time monitoring of the application" {
  ITEM disabled "Monitoring switched off";
  ITEM comm-dir "Directory of the monitoring data" { str path = "/tmp"; }
  ITEM interval "Seconds over which speed is computed" { uint16 seconds = 5; }
  ITEM user "Characters kept of the user name" { uint16 chars = 8; }
  ITEM aproxy-user "Characters kept of the authenticated user name" { uint16 chars = 8; }
  ITEM data "Characters kept of the data text" {
    uint16 chars = 180;
    key uint16 tail = 60;
    CASE (monitoring_short_data()) "CHARS must be greater than TAIL plus 3";
  }
}

PROTOTYPE SECTION summary "Lengths of the top lists of periodic statistics" {
  ITEM top-clients { uint16 top = 20; }
  ITEM top-users { uint16 top = 20; }
  ITEM top-groups { uint16 top = 10; }
  ITEM top-servers { uint16 top = 20; }
  ITEM top-categories { uint16 top = 10; }
  ITEM top-senders { uint16 top = 20; }
  ITEM top-recipients { uint16 top = 20; }
  ITEM top-mime-types { uint16 top = 10; }
  ITEM top-qnames { uint16 top = 20; }
  ITEM top-qtypes { uint16 top = 10; }
  ITEM top-callers { uint16 top = 20; }
  ITEM top-receivers { uint16 top = 20; }
  ITEM top-sids { uint16 top = 20; }
  ITEM top-server-ports { uint16 top = 20; }
  ITEM spam-threshold "Spam score from which a mail counts as spam" { uint16 value = 5000; }
  SECTION activity-report "Activity report" {
    ITEM server-max "Characters kept from the end of a server name (0: all)" { uint16 val = 40; }
  }
  ITEM top-src-ips { uint16 top = 20; }
  ITEM top-dst-ips { uint16 top = 20; }
  ITEM top-rules { uint16 top = 20; }
}

PROTOTYPE SECTION listen-on "Sockets to listen on" {
  ITEM * non-transparent "Non-transparent listening socket" {
    SELECT listen-on-sock mode = address;
    host addr BRANCH { address };
    interface-NAME iface BRANCH { iface };
    key str-SET alias = {} BRANCH { iface };
    key ip-version version = 0;
    key port port;
    key port to = 0;
    key osi4-proto proto = 0;
    CASE (port == 0) "Port number must be positive";
    CASE (to != 0 && to < port) "Port upper bound must be higher than lower one";
  }
  ITEM * transparent "Transparent listening socket" {
    SELECT listen-on-sock mode = address;
    host addr BRANCH { address };
    interface-NAME iface BRANCH { iface };
    key ip-version version = 0;
    key port port;
    key port to = 0;
    key osi4-proto proto = 0;
    key host server-addr = [0.0.0.0];
    CASE (port == 0) "Port number must be positive";
    CASE (to != 0 && to < port) "Port upper bound must be higher than lower one";
  }
}

PROTOTYPE SECTION time-period-set "Set of time periods" {
  ITEM exclude "The set means the complement of its periods";
  SECTION * time-spec "One time range" {
    ITEM * dates "Range of dates" {
      uint8 from-day;
      month from-mon;
      uint8 till-day;
      month till-mon;
    }
    ITEM * weekdays "Range of week days" {
      week-day from;
      week-day till;
    }
    ITEM * hours "Range of times of day (hhmm)" {
      time from;
      time till;
      CASE (till == 0) "Upper bound must nost be 0000 (use 2400)";
    }
  }
}

PROTOTYPE ITEM * time "Time condition whose parts must all hold" {
  key uint8-SET day = *;
  key month-SET month = *;
  week-day-SET wday = *;
  time-SET hhmm = *;
}

PROTOTYPE ITEM source-address "Source address of outgoing connections" {
  key client = 0;
  key host addr4 = [0.0.0.0];
  key host addr6 = [::];
  SELECT source-address-mode mode = default;
  host-LIST cluster = {} BRANCH { cluster };
  CASE (source_address_af()) "Address family must respect the element's address family.";
}

PROTOTYPE ITEM * set-var "Shell-like variable setting" {
  str name;
  str value;
  CASE (non_alphanumeric_name()) "Variable name must contain alphanumeric chars only";
}

PROTOTYPE ITEM cron-schedule "When a periodic task runs" {
  SELECT task-frequency frequency = every;
  key str raw BRANCH { raw };
  key time minute = 0 BRANCH { hourly };
  key time time = 0415 BRANCH { daily };
  key uint8 period = 15 BRANCH { every };
  key uint8 at = 0 BRANCH { every };
  key report-mode report = nothing BRANCH { daily, hourly, every, raw };
}

PROTOTYPE ITEM * doctype-ident-order "Order of document type recognition methods" {
  key direction-SET for = *;
  doctype-ident-method-LIST order;
  CASE MIME-501-W (ident_method_count()) "Only 3 methods can be specified";
}

PROTOTYPE ITEM auth "Authentication method" {
  SELECT auth-method method;
  str file BRANCH { passwd, ext };
  radius-client-NAME client BRANCH { radius };
  ldap-client-auth-NAME ldap BRANCH { ldap };
  oob-auth-NAME oob BRANCH { oob };
  obligation mode = required BRANCH { oob };
}

PROTOTYPE ITEM * user "Condition on the authenticated user" {
  SELECT user-auth-spec spec = name;
  str-SET name = * BRANCH { name };
  key str-SET group = * BRANCH { name };
}

PROTOTYPE ITEM plug-to "Final destination server (port 0: the client's)" {
  sock addr;
}

PROTOTYPE ITEM lock "Lock of a process pool" {
  str path = 0;
}

PROTOTYPE ITEM alt-lock "Alternative lock of a process pool" {
  SELECT lock-type type = multilock2;
  str path = 0 BRANCH { lock2, multilock2 };
}

PROTOTYPE ITEM altq2 "Traffic-shaping queue selection" {
  pf-queue-NAME altq;
  key pf-queue-NAME paltq = 0;
}

# Items of every long-running program that are no blocks of their own.
PROTOTYPE ITEM nodaemon "The program stays in the foreground";
PROTOTYPE ITEM singleproc "The program forks no child processes";
PROTOTYPE ITEM app-user "User the program runs as when started by the superuser" { str name = "velkor"; }
PROTOTYPE ITEM idle-timeout "Inactivity timeout in seconds (0: no limit)" {
  uint32 seconds = 3600;
}
PROTOTYPE ITEM run-block-sigalrm "Block the alarm signal while a module runs" { yes-no val = yes; }

PROTOTYPE SECTION alone-application "Stand-alone daemon" {
  ITEM phase IS phase;
  ITEM * tag IS cfg-tag;
  SECTION log-debug "Debug log" IS log;
  SECTION log-stats "Statistics log" IS log;
  ITEM use-resolver IS use-resolver;
  ITEM cfg-resolution IS cfg-resolution;
  SECTION monitoring IS monitoring;
  SECTION stats-daily "Daily statistics" IS summary;
  SECTION stats-weekly "Weekly statistics" IS summary;
  SECTION stats-monthly "Monthly statistics" IS summary;
  ITEM nodaemon IS nodaemon;
  ITEM singleproc IS singleproc;
  ITEM app-user IS app-user;
  ITEM idle-timeout IS idle-timeout;
  ITEM run-block-sigalrm IS run-block-sigalrm;
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}

# Access control lists: the general form and the first phase.
PROTOTYPE SECTION * acl "Access control list" {
  ITEM * from "Client address condition" {
    host-SET addr;
    CASE (regexp_in_acl_from()) "Regexps are not allowed in host set";
  }
  ITEM * to "Physical destination condition" {
    transparency mode;
    host-SET destinations;
    key port-SET port = *;
    CASE (regexp_in_acl_to()) "Regexps are not allowed in host set";
  }
  ITEM * server "Logical target server condition" {
    host-SET addr = *;
    key port-SET port = *;
  }
  ITEM * user IS user;
  ITEM * time IS time;
  SECTION time-period-set IS time-period-set;
  ITEM * parent-acl "ACLs of the previous phase" { str-SET name; }
  ITEM deny "Deny what matches";
  ITEM accept "Accept what matches";
  ITEM * doctype-ident-order IS doctype-ident-order;
  ITEM rule "High-level rule implemented" { str rule; }
  CASE ((!deny && !accept) || (deny && accept)) "Exactly one of DENY and ACCEPT must be specified";
  CASE (time && time-period-set) "TIME and TIME-PERIOD-SET are mutually exclusive";
}

PROTOTYPE SECTION * acl-1 "First-phase access control list" IS acl {
  EXCLUDE server;
  EXCLUDE parent-acl;
  ITEM auth IS auth;
  ITEM idle-timeout "Session inactivity timeout in seconds" { uint31 seconds = 0; }
  ITEM idle-timeout-peer "Inactivity timeouts of each peer" {
    uint31 client = 0;
    uint31 server = 0;
  }
  ITEM source-address IS source-address;
  ITEM plug-to IS plug-to;
  CASE (deny && auth) "DENY and AUTH are mutually exclusive";
  CASE (deny && idle-timeout) "DENY and IDLE-TIMEOUT are mutually exclusive";
  CASE (deny && source-address) "DENY and SOURCE-ADDRESS are mutually exclusive";
  CASE (deny && plug-to) "DENY and PLUG-TO are mutually exclusive";
}

PROTOTYPE SECTION tcpserver "TCP server process model" {
  ITEM queue-size "Backlog of the listening socket" { uint16 value = 2000; }
  ITEM init-children "Child processes started at first" { uint16 value = 5; }
  ITEM max-children "Maximum running child processes" { uint16 value = 400; }
  ITEM max-children-per-ip "Maximum child processes serving one client address (0: no limit)" {
    uint16 value = 150;
  }
  ITEM min-idle "Minimum idle child processes" { uint16 value = 5; }
  ITEM max-idle "Maximum idle child processes" { uint16 value = 10; }
  ITEM parent-cycle "Interval after which the parent checks its children" { uint16 value = 1000; }
  ITEM info-cycle "Parent cycles after which process statistics are reported" { uint16 value = 3600; }
  ITEM min-start-rate "Minimum children forked per parent cycle" { uint16 value = 8; }
  ITEM max-start-rate "Maximum children forked per parent cycle" { uint16 value = 64; }
  ITEM kill-rate "Children killed per parent cycle" {
    uint16 value = 1;
    CASE TCPS-503-C (value == 0) "KILL-RATE must be positive";
  }
  ITEM fork-wait "Pause after a failed fork" { uint16 value = 10000; }
  ITEM fork-retries "Retries after a failed fork" { uint8 value = 1; }
  ITEM lock IS lock;
  ITEM alt-lock IS alt-lock;
  ITEM listener "A listener process accepts the clients" { SELECT yes-no val = yes; }
  ITEM conn-rate "Maximum new connections per second (0: no limit)" { uint16 value; }
  ITEM conn-rate-per-ip "Maximum new connections per second from one address (0: no limit)" { uint16 value; }
  ITEM conn-rate-table "Table of the connection rates per address" {
    key uint32 size = 65536;
    key uint32 search = 20;
  }
  ITEM terminate-wait "How long each child waits when terminating" { uint16 value; }
  CASE TCPS-500-C (init-children.value == 0 || init-children.value > max-children.value)
    "INIT-CHILDREN must be within 0 < INIT-CHILDREN <= MAX-CHILDREN";
  CASE TCPS-501-C (min-idle.value == 0 || min-idle.value >= max-idle.value || max-idle.value > max-children.value)
    "Idle-values must be within 0 < MIN-IDLE < MAX-IDLE <= MAX-CHILDREN";
  CASE TCPS-502-C (min-start-rate.value == 0 || min-start-rate.value > max-start-rate.value)
    "MIN-START-RATE must be within 0 < MIN-START-RATE <= MAX-START-RATE";
  CASE TCPS-540-C (listener.val == no && (conn-rate-per-ip || conn-rate-table))
    "Connection rate limitation is allowed only in LISTENER mode";
  CASE TCPS-541-C (conn_rate_collision()) "CONN-RATE-PER-IP must not be greater than CONN-RATE";
  CASE TCPS-550-C (listener.val == no && max-children-per-ip) "MAX-CHILDREN-PER-IP is allowed only in LISTENER mode";
  CASE TCPS-551-C (max-children.value < max-children-per-ip.value)
    "MAX-CHILDREN-PER-IP must not be greater than MAX-CHILDREN";
}

PROTOTYPE SECTION udpserver "UDP server limits" {
  ITEM max-sessions "Maximum number of sessions active at the same time" { uint16 number; }
  CASE (!max-sessions) "Maximum number of sessions must be specified";
}

PROTOTYPE SECTION doctype-identification "Document type recognition" {
  ITEM * order "Default order of the recognition methods" IS doctype-ident-order;
  ITEM mime-types "File mapping extensions to MIME types" { shared-file-NAME filename; }
  ITEM magic "File mapping magic numbers to MIME types" {
    shared-file-NAME filename = 0;
    uint32 scan-size = 4096;
  }
}

# Top lists of the statistics that most proxies keep.
PROTOTYPE SECTION summary-clients-users-servers "Lengths of the top lists of periodic statistics" IS summary {
  EXCLUDE *;
  REVOKE top-clients;
  REVOKE top-users;
  REVOKE top-servers;
}

# Authentication at the level of a proxy that speaks no protocol of its own.
PROTOTYPE ITEM oob-only-auth "Authentication method" IS auth {
  DEFAULT mode = allowed;
  CASE (method != none && method != oob) "Only out-of-band authentication is supported in this proxy";
}

# The frame of every proxy section; each proxy adds its own members and ACLs and tells
# the differences of its copies of the blocks (dotted paths reach into them).
PROTOTYPE SECTION * proxy "Proxy" {
  ITEM phase IS phase;
  ITEM * tag IS cfg-tag;
  SECTION log-debug "Debug log" IS log;
  SECTION log-stats "Statistics log" IS log;
  ITEM use-resolver IS use-resolver;
  ITEM cfg-resolution IS cfg-resolution;
  SECTION monitoring IS monitoring;
  SECTION stats-daily "Daily statistics" IS summary-clients-users-servers;
  SECTION stats-weekly "Weekly statistics" IS summary-clients-users-servers;
  SECTION stats-monthly "Monthly statistics" IS summary-clients-users-servers;
  ITEM nodaemon IS nodaemon;
  ITEM singleproc IS singleproc;
  ITEM app-user IS app-user;
  ITEM idle-timeout IS idle-timeout;
  ITEM run-block-sigalrm IS run-block-sigalrm;
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
  SECTION listen-on IS listen-on;
  SECTION tcpserver IS tcpserver;
  SECTION udpserver IS udpserver;
  ITEM source-address IS source-address;
  SECTION doctype-identification IS doctype-identification;
  CASE (!listen-on) "Addresses to listen on must be specified";
}
