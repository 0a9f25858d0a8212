# Adaptive transport routing monitor: built on the proxy frame.
PROTOTYPE SECTION atr-monitoring "Run-time monitoring of the routing monitor" IS monitoring {
  EXCLUDE user;
  EXCLUDE aproxy-user;
  USE data AS query;
}

# DNS is served on port 53 unless said otherwise.
PROTOTYPE SECTION atr-listen-on "Sockets to listen on" IS listen-on {
  DEFAULT non-transparent.port = 53;
  DEFAULT transparent.port = 53;
  CASE (!non-transparent && !transparent) "At least one address to listen on must be specified";
}

PROTOTYPE SECTION * atrmon "Adaptive transport routing monitor" IS proxy {
  EXCLUDE stats-daily;
  EXCLUDE stats-weekly;
  EXCLUDE stats-monthly;
  EXCLUDE idle-timeout;
  EXCLUDE tcpserver;
  EXCLUDE udpserver;
  EXCLUDE source-address;
  EXCLUDE doctype-identification;
  # The monitoring and sockets of the proxy frame replaced by their own.
  USE monitoring AS exclude-monitoring;
  EXCLUDE exclude-monitoring;
  SECTION monitoring IS atr-monitoring;
  USE listen-on AS exclude-listen-on;
  EXCLUDE exclude-listen-on;
  SECTION listen-on IS atr-listen-on;
  SECTION client-conn "Client connection options" {
    ITEM conn-timeout "Maximum connection time" {
      uint16 seconds = 75;
      CASE (seconds == 0) "Timeout must not be set to zero";
    }
    ITEM recv-timeout "Maximum socket read time" {
      uint16 seconds = 120;
      CASE (seconds == 0) "Timeout must not be set to zero";
    }
    ITEM recv-bufsize "Input buffer size" {
      uint32 bytes = 512;
      CASE (bytes < 512) "Input buffer size must be at least 512B";
    }
    ITEM send-timeout "Maximum socket write wait time" {
      uint16 seconds = 60;
      CASE (seconds == 0) "Timeout must not be set to zero";
    }
    ITEM close-timeout "Wait for the peer to close its half of a connection" { uint16 seconds = 5; }
    ITEM send-bufsize "Output buffer size" {
      uint32 bytes = 16384;
      CASE (bytes < 512) "Output buffer size must be at least 512B";
    }
    ITEM log-limit "Data limit of a block of the full log" { uint32 bytes; }
  }
  SECTION * session-acl "First-phase ACL" IS acl-1 {
    EXCLUDE user;
    EXCLUDE auth;
    EXCLUDE idle-timeout;
    EXCLUDE plug-to;
    ITEM neg-resp-ttl "TTL of the SOA record of an NXDomain answer" { uint32 seconds = 60; }
  }
  SECTION * request-acl "Second-phase ACL" IS acl {
    EXCLUDE to;
    EXCLUDE server;
    EXCLUDE user;
    USE parent-acl AS session-acl;
    ITEM client-altq "ALTQ queue for data sent to the client" IS altq2;
    ITEM name "Query domain name" { str name; }
    ITEM * nameserver "Name server record" {
      uint32 ttl;
      str host;
    }
    SECTION * address "Address for resolution and availability check" {
      ITEM data "Address record" {
        uint32 ttl;
        host addr;
      }
      ITEM ratio "Relative frequency in responses" { uint8 prty = 100; }
      SECTION * ping-group IS ping-group;
      ITEM down-timeout "Unreachable time before the address is down" { uint32 sec = 0; }
      ITEM up-timeout "Reachable time before the address is up" { uint32 sec = 0; }
      CASE (!data) "Host DATA must be specified";
    }
    ITEM strategy "Address selection strategy" { atr-strategy mode = all; }
    ITEM fallback "Answer when no address is alive" { atr-fallback mode = no-data; }
    ITEM neg-resp-ttl "TTL of the SOA record of a negative answer" { uint32 seconds = 60; }
    CASE (!name) "NAME must be specified";
    CASE (!address && !nameserver) "At least one ADDRESS or NAMESERVER must be specified";
    CASE (address && nameserver) "ADDRESS and NAMESERVER are mutually exclusive";
  }
  CASE (!session-acl) "At least one SESSION-ACL must be specified (proxy must be named in some SYSTEM.ACL.SERVICES)";
  CASE (!request-acl) "At least one REQUEST-ACL must be specified";
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
  DEPENDENCY ADD admin;
}
