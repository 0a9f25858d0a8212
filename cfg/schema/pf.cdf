# Packet filter and its rule sets.
PROTOTYPE SECTION pf-summary "Lengths of the top lists of the packet filter's statistics" IS summary {
  EXCLUDE *;
  REVOKE top-clients;
  REVOKE top-servers;
}

PROTOTYPE ITEM pf-process "Packet processing mode definition." {
  SELECT pf-proc-mode mode = direct;
  str tag BRANCH { tag };
  key str listen-socket-id BRANCH { proxy-ng };
}

# Every rule set has a description and raw lines.
PROTOTYPE SECTION * pf-acl-base "Packet filter rule set" {
  ITEM * descr "Rule set comment." { str text; }
  ITEM * raw "Raw line to be put into pf.conf." { str line; }
}

# The rule sets that match packets: entry conditions, a decision and a time restriction.
PROTOTYPE SECTION * pf-acl "Packet filter matching rule set" IS pf-acl-base {
  ITEM * from "Entry condition - source addresses." {
    host-SET addr = *;
    key port-SET port = *;
    CASE (addr == {}) "Host list must not be empty";
    CASE (pf_list_bad_members()) "Regexps and discontiguous masks not allowed in PF lists";
  }
  ITEM * to "Entry condition - destination addresses." {
    host-SET addr = *;
    key port-SET port = *;
    CASE (addr == {}) "Host list must not be empty";
    CASE (pf_list_bad_members()) "Regexps and discontiguous masks not allowed in PF lists";
  }
  ITEM * iface "Entry condition - incoming interface." {
    SELECT name-selection mode = name;
    interface-NAME name BRANCH { name };
    in-out dir = both;
  }
  ITEM ip "IP protocol version (IPv4 and IPv6 if not specified)." { ip-version version; }
  ITEM * protocol "Entry condition - OSI layer 4 protocol." {
    SELECT pf-osi4-proto proto;
    key str flags = 0 BRANCH { tcp, tcp-udp };
    key icmp-type-LIST icmp-type = 0 BRANCH { icmp };
  }
  ITEM tagged "Entry condition - packet tag." { str tag; }
  SECTION time-period-set "Set of Time Periods Sepcification." IS time-period-set;
  ITEM deny "Global decision mode: operation will not be served.";
  ITEM accept "Global decision mode: operation will be served.";
  ITEM anchor "Apply anchor rules." { str path; }
  ITEM symmetric "Generate the rules for the opposite direction, too";
  CASE ((!raw && !deny && !accept && !anchor) || (deny && accept) || (raw && deny) || (raw && accept) ||
        (deny && anchor) || (accept && anchor) || (raw && anchor))
    "Exactly one of DENY, ACCEPT, ANCHOR and RAW must be specified";
  CASE (raw && (from || to || iface || protocol)) "Cannot specify entry condition if RAW used";
  CASE (ori_port_w_o_protocol()) "Valid transport protocol required if PORT used";
  CASE (pf_acl_ifaces());
}

PROTOTYPE SECTION packet-filter "Packet filter" {
  ITEM phase IS phase { DEFAULT number = 30; }
  ITEM * tag IS cfg-tag;
  SECTION log-debug "Firewall logging parameters." IS log;
  SECTION log-stats "Firewall logging parameters." IS log;
  ITEM use-resolver IS use-resolver;
  ITEM cfg-resolution IS cfg-resolution;
  SECTION monitoring IS monitoring;
  EXCLUDE monitoring;
  SECTION stats-daily "Daily statistics" IS pf-summary;
  SECTION stats-weekly "Weekly statistics" IS pf-summary;
  SECTION stats-monthly "Monthly statistics" IS pf-summary;
  ITEM nodaemon "Do not daemonize itself.";
  ITEM singleproc "Do not fork any child processes.";
  ITEM app-user "User to run the program as." { str name = "velkor"; }
  ITEM idle-timeout "Idle limit of a connection in seconds." { uint32 seconds = 3600; }
  ITEM run-block-sigalrm "Block SIGALRM while a module runs." { yes-no val = yes; }
  ITEM pflog "Device for pflog monitoring." { str dev = "pflog0"; }
  ITEM pfsync "Device for pfsync monitoring." { str dev = "pfsync0"; }
  ITEM comm-dir "Directory for communication with pfctl." { str path = "/tmp"; }
  ITEM ignore-iface "Set of interfaces not monitored by pflogger." { str-SET ifaces; }
  ITEM pcap-timeout "Timeout for pcap reader." { uint32 sec = 500; }
  ITEM buffer-size "Buffer size for pcap reader." { uint32 bytes = 20Mi; }
  ITEM * set-option "Setting PF options by SET directive." { str line; }
  SECTION timeouts "Setting various PF timeouts." {
    ITEM tcp-closing { uint32 seconds; }
    ITEM tcp-finwait { uint32 seconds; }
    ITEM tcp-closed { uint32 seconds; }
    ITEM udp-first { uint32 seconds; }
    ITEM udp-single { uint32 seconds; }
    ITEM udp-multiple { uint32 seconds; }
  }
  SECTION limits "Setting various PF limits." {
    ITEM states { uint32 size = 100000; }
    ITEM frags { uint32 size = 50000; }
    ITEM table-entries { uint32 size = 200000; }
  }
  ITEM logging-frequence "Frequence of logging stateless events counter." { uint32 sec = 60; }
  SECTION * altq "ALTQ per interface definition." {
    ITEM on "The interface whose output is queued." { interface-NAME name; }
    ITEM scheduler "Scheduler of the interface." { pf-scheduler name = cbq; }
    ITEM bandwidth "Interface bandwidth in bits per second." { uint64 bits; }
    ITEM qlimit "Queue limit." { uint32 packets; }
    ITEM tbrsize "Token bucket size." { uint64 bytes; }
    ITEM * queue "A top queue of the interface." { pf-queue-NAME name; }
    CASE (!on) "Interface name must be defined";
    CASE (!bandwidth) "Bandwidth must be defined";
    CASE (!queue) "At least one queue must be defined";
  }
  SECTION * scrub-acl "Traffic normalization definition." IS pf-acl {
    EXCLUDE tagged;
    EXCLUDE anchor;
    ITEM no-df "Clear the dont-fragment bit from IP packets.";
    ITEM max-mss "Enforce a maximum MSS for matching TCP packets." { uint32 number; }
    ITEM log "Log packets." { on-off mode = on; }
  }
  SECTION * rdr-acl "NAT redirection definition." IS pf-acl {
    EXCLUDE symmetric;
    CASE.iface (dir != both) "Interface direction not allowed";
    CASE.protocol (icmp-type != {}) "ICMP type constraint not allowed";
    ITEM rdr-to "New target" {
      host addr;
      key port port = 0;
    }
    ITEM process IS pf-process;
    CASE (!rdr-to && accept) "RDR-TO must be specified if ACCEPT used";
    CASE (rdr_port_w_o_protocol()) "Valid transport protocol required if PORT used";
  }
  SECTION * nat-acl "NAT mapping definition." IS pf-acl {
    EXCLUDE symmetric;
    CASE.iface (dir != both) "Interface direction not allowed";
    CASE.protocol (icmp-type != {}) "ICMP type constraint not allowed";
    ITEM map-to "New source" {
      host-LIST addr;
      key port port = 0;
    }
    ITEM process IS pf-process;
    ITEM static-port "STATIC-PORT option of NAT rule.";
    CASE (!map-to && accept) "MAP-TO must be specified if ACCEPT used";
    CASE (nat_port_w_o_protocol()) "Valid transport protocol required if PORT used";
  }
  SECTION * binat-acl "BINAT mapping definition." IS pf-acl-base;
  SECTION * filter-acl "Filter rule set definition." IS pf-acl {
    ITEM antispoof "Special entry condition - blocking of faked source addresses on particular interfaces." {
      key loop = 0;
      key routes = 0;
    }
    ITEM log "Log packets." { on-off mode = on; }
    ITEM continue "Last-match mode";
    ITEM return "Return a message instead of dropping" {
      key icmp = 0;
      uint8 code = 0;
    }
    ITEM fastroute "Fast route";
    ITEM route-to "Route the packets to" {
      DENY-ADDR-FORM NAME;
      interface-NAME iface;
      host addr = [0.0.0.0];
    }
    ITEM queue "Queue of the packets" { pf-queue-NAME name; }
    ITEM process IS pf-process;
    ITEM no-state "Disable PF state establishment.";
    ITEM * option "Free-form rule option." { str text; }
    CASE (!deny && (return || antispoof)) "RETURN/ANTISPOOF can be used only with DENY";
    CASE (!accept && (queue || process || option)) "QUEUE, PROCESS and OPTION can be used only with ACCEPT";
    CASE (fastroute && route-to) "FASTROUTE and ROUTE-TO are mutually exclusive";
    CASE (anchor && log) "ANCHOR and LOG are mutually exclusive";
    CASE (antispoof && (from || to || protocol)) "Cannot specify other entry conditions if ANTISPOOF used";
    CASE (pf_fastroute_interface()) "FASTROUTE should be used together with an IFACE.NAME";
  }
  ITEM * load-anchor "Loading rules from file into anchor." {
    str path;
    key str from;
  }
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}
