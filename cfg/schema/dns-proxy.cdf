# The DNS proxy: sessions, then per request how queries, NOTIFY requests and the records
# of replies are handled. Host names are refused everywhere in it.
PROTOTYPE SECTION * dns-proxy "DNS proxy" IS proxy {
  DENY-ADDR-FORM NAME;
  DEFAULT phase.number = 20;
  EXCLUDE monitoring.user;
  EXCLUDE monitoring.aproxy-user;
  USE monitoring.data AS query;
  EXCLUDE stats-daily.top-users;
  EXCLUDE stats-weekly.top-users;
  EXCLUDE stats-monthly.top-users;
  REVOKE stats-daily.top-qnames;
  REVOKE stats-weekly.top-qnames;
  REVOKE stats-monthly.top-qnames;
  REVOKE stats-daily.top-qtypes;
  REVOKE stats-weekly.top-qtypes;
  REVOKE stats-monthly.top-qtypes;
  DEFAULT idle-timeout.seconds = 120;
  DEFAULT listen-on.non-transparent.port = 53;
  DEFAULT listen-on.transparent.port = 53;
  CASE.listen-on (!non-transparent && !transparent) "At least one address to listen on must be specified";
  CASE.listen-on.non-transparent DNSI-500-C (dns_default_socket()) "DNS proxy cannot bind address [0.0.0.0] : 53";
  EXCLUDE tcpserver;
  EXCLUDE udpserver;
  EXCLUDE source-address;
  ITEM queue-size "Listen queue length of the sockets" { uint8 value = 10; }
  ITEM edns "EDNS support" { enabling support = enable; }
  ITEM dnssec "DNSSEC support" { enabling support = disable; }
  SECTION cache "Internal nameserver cache" {
    ITEM cleanup-period "Period of the cache cleanup" { uint16 seconds = 900; }
    ITEM max-domains "Most domains kept" { uint16 items = 1000; }
    ITEM max-hosts "Most nameservers kept" { uint16 items = 2000; }
  }
  ITEM request-timeout "An uncompleted request is answered with ServFail after this time" { uint16 seconds = 120; }
  ITEM response-timeout "Seconds after which no response is sent" { fract tmout; }
  ITEM query-timeout "Initial timeout of a query to another server" { uint16 seconds = 2; }
  ITEM server-dead "Time after which a silent server counts as dead" { uint16 seconds = 15; }
  ITEM server-retry "Time before a dead server is tried again" { uint16 seconds = 15; }
  ITEM server-proto "The only IP version used when resolving from the root" { ip-version ver; }
  ITEM requests-table-size "Simultaneous requests" {
    uint16 number = 256;
    CASE (number == 0) "Number of requests must not be zero";
  }
  ITEM sockets-table-size "Simultaneously open sockets" { uint16 number = 0; }
  ITEM internal-request-depth "Depth of internal requests generated recursively" { uint16 number = 50; }
  ITEM adr-reply-limit "Size limit of the address records of an answer (0: no test)" { uint16 bytes = 8192; }
  ITEM ptr-reply-limit "Size limit of the PTR records of an answer (0: no test)" { uint16 bytes = 512; }
  SECTION client-conn "Connection from the client" IS socket-options {
    DEFAULT recv-bufsize.bytes = 4100;
    DEFAULT send-timeout.seconds = 60;
    CASE.recv-bufsize (bytes < 512) "Input buffer size must be at least 512B";
    CASE.send-bufsize (bytes < 512) "Output buffer size must be at least 512B";
  }
  SECTION server-conn "Connection to the server" IS socket-options {
    DEFAULT send-bufsize.bytes = 4100;
    DEFAULT send-timeout.seconds = 60;
    CASE.recv-bufsize (bytes < 512) "Input buffer size must be at least 512B";
    CASE.send-bufsize (bytes < 512) "Output buffer size must be at least 512B";
  }
  SECTION * session-acl "First-phase access control list" IS acl-1 {
    EXCLUDE user;
    EXCLUDE auth;
    EXCLUDE idle-timeout;
    EXCLUDE idle-timeout-peer;
    EXCLUDE plug-to;
  }
  SECTION * request-acl "Handling of DNS requests" IS acl {
    EXCLUDE to;
    EXCLUDE server;
    EXCLUDE user;
    USE parent-acl AS session-acl;
    ITEM * query-name "Condition on the queried domain name" {
      SELECT dns-name-type type = forward;
      str-SET names BRANCH { forward };
      net-SET nets BRANCH { reverse };
      CASE (query_name_ending());
    }
    ITEM * request-type "Condition on the operation and the requested record types" {
      dns-opcode-SET op-types;
      dns-type-SET rr-types = *;
    }
    ITEM * query "Action for queries of the given types" {
      dns-type-SET types;
      SELECT dns-qaction op;
      ns-list-NAME ns-list BRANCH { resolve, forward };
      key clear-aa = 0 BRANCH { forward };
      dns-response error-code = Refused BRANCH { deny };
    }
    ITEM notify "Action for NOTIFY requests" {
      SELECT dns-qaction op;
      ns-list-NAME ns-list BRANCH { resolve, forward };
      dns-response error-code = Refused BRANCH { deny };
      CASE (op == resolve || op == fake) "NOTIFY requests cannot be handled by RESOLVE or FAKE";
    }
    ITEM * reply "Action for the records of the given types in replies" {
      dns-type-SET types;
      SELECT dns-raction op;
      dns-response error-code = Refused BRANCH { deny };
    }
    ITEM * fake "A record put into answers of faked queries" {
      uint32 ttl;
      SELECT dns-fake type;
      uint16 prty BRANCH { MX };
      str name BRANCH { NS, CNAME, PTR, MX };
      host addr BRANCH { A, AAAA };
      CASE (faked_rr_invalid());
    }
    ITEM edns "Use EDNS with this maximum UDP payload" { key uint16 udp-payload = 4096; }
    ITEM ignore-void-rr "Accept replies with records unrelated to the question" { enabling status = enable; }
    ITEM ignore-missing-aa "Trust answers without the authoritative-answer flag" { enabling status = enable; }
    ITEM ignore-trailer "Ignore bytes after the end of a response" { enabling status = enable; }
    ITEM rr-limit "Most records in the response to one request" { uint32 records = 1000; }
    ITEM xfr-format "Message format of zone transfers passed on" { xfr-mode mode = keep; }
    ITEM neg-resp-ttl "TTL of the SOA record of negative answers (0: none)" { uint32 seconds = 3600; }
    ITEM client-altq "Shaping of the data sent to the client" IS altq2;
    ITEM server-altq "Shaping of the data sent to the server" IS altq2;
    CASE (!deny && !query && !notify) "At least one QUERY/NOTIFY must be specified";
    CASE (deny && (query || notify)) "DENY and QUERY/NOTIFY are mutually exclusive";
    CASE (dns_op_incompatibility()) "QUERY/NOTIFY and REPLY set must be consistent";
    CASE (dns_cname_and_other()) "Cannot mix CNAME and other RR types";
  }
  DEPENDENCY ADD admin;
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!request-acl) "At least one REQUEST-ACL must be specified";
  CASE (edns.support == disable && dnssec.support == enable) "EDNS must be enabled for DNSSEC";
}
