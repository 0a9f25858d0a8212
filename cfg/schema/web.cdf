# URL database and web filtering, and the SMTP forwarding channels (after the SSL
# parameters they name).
PROTOTYPE SECTION sorvia-db "Sorvia URL database" {
  ITEM internal-servers "Servers categorised as INTERNAL-SERVERS" {
    key private-ip = 0;
    host-SET server;
  }
  ITEM db "Local directory of the database data" { str dir = "/data/var/sorvia-db"; }
  ITEM lock "Alternative lock implementation" {
    SELECT lock-type type = multilock2;
    str path = 0 BRANCH { lock2, multilock2 };
  }
  SECTION local-db "Locally built database of automatically categorised URLs" {
    ITEM file "The database file" { str path = "/data/var/sorvia-local/sorvia-local.sqlite"; }
    ITEM timeout-search "Longest wait for the database lock when searching, seconds" { fract sec = 0.1; }
    ITEM timeout-enqueue "Longest wait for the database lock when queueing, seconds" { fract sec = 0.1; }
    ITEM timeout-svcatd "Longest wait of the categorisation daemon for the lock, seconds" { fract sec = 5; }
  }
}

PROTOTYPE SECTION svcatd "Sorvia automatic categorisation daemon" IS quiet-application {
  ITEM wakeup "Period of checking the queue of categorisation requests" { uint16 sec = 60; }
  ITEM retry "Time after which a failed categorisation is tried again" { uint32 sec = 3600; }
}

PROTOTYPE SECTION * web-filter "External web filter" {
  ITEM connection "Network address of the web filter" { sock socket; }
  ITEM fail-ok "Let the request through when the web filter cannot be asked";
  SECTION sock-opt IS sock-opt;
}

PROTOTYPE SECTION * smtp-forwarder "SMTP forwarding channel" {
  ITEM * server "A forwarding MTA" { sock addr; }
  SECTION agent "Local MTA that listens on the server addresses and delivers the mail" {
    ITEM phase IS phase { DEFAULT number = 40; }
    ITEM * tag IS cfg-tag;
    ITEM relayhost "Next-hop relay" { sock next-hop; }
    ITEM source-address IS source-address {
      CASE (client) "Using of client source address is not possible";
      CASE (mode == cluster) "Using of cluster source address is not possible";
    }
    ITEM myhostname "Host name of the agent" { str hostname; }
    ITEM smtp-helo-name "HELO/EHLO name of the agent" { str hostname; }
    ITEM myorigin "Host name of locally posted mail" { str hostname; }
    ITEM inet-protocol "IP version supported" { ip-version version; }
    ITEM relay-domains "Destinations the agent relays to" { str domains; }
    ITEM mydestinations "Destinations the agent accepts mail for" { str domains; }
    ITEM mynetworks "Trusted remote SMTP clients" { net-LIST networks; }
    ITEM message-size-limit "Largest mail" { uint64 bytes = 10M; }
    ITEM bounce-size-limit "Largest delivery status notification" { uint64 bytes = 50K; }
    ITEM bounce-queue-lifetime "Queue lifetime" { uint32 seconds = 5d; }
    ITEM delay-warning-time "Delay after which a warning is sent" { uint32 seconds = 3h; }
    SECTION tls "Client TLS parameters of the agent" {
      ITEM security-level "TLS security level" { postfix-security-level level = may; }
      ITEM log-level "TLS log level (0 to 4)" { uint8 level = 1; }
    }
    ITEM * set-var IS set-var;
    ITEM master-cf "Source of the master.cf file" { shared-file-NAME file; }
    ITEM smtpd-option "Extra option of the smtpd call" { str option; }
    ITEM transport-map "Transport map" {
      SELECT postfix-transport-map-mode mode = none;
      host fallback BRANCH { fallback };
      port port BRANCH { fallback };
      shared-file-NAME file BRANCH { extern };
      CASE (port == 25) "Fallback port must differ from smtp port";
    }
    CASE (no_relay_for_map()) "Relayhost must be defined for automatic transport maps";
    CASE (!master-cf) "MASTER-CF must be specified";
  }
  SECTION timeouts "Timeouts of the server's replies" {
    ITEM welcome "The initial 220 reply" { uint16 seconds = 300; }
    ITEM mail-cmd "Reply to MAIL" { uint16 seconds = 300; }
    ITEM rcpt-cmd "Reply to RCPT" { uint16 seconds = 300; }
    ITEM data-cmd "Reply to DATA" { uint16 seconds = 120; }
    ITEM data-blk "Completion of sending a DATA block" { uint16 seconds = 180; }
    ITEM data-end "Reply to the final CRLF.CRLF" { uint16 seconds = 600; }
    ITEM terminate "Enforced end of the session" { uint16 seconds = 10; }
    ITEM default "Every other situation" { uint16 seconds = 300; }
  }
  ITEM hostname "Name the proxy introduces itself with" { str name; }
  ITEM size "Use of the ESMTP SIZE extension" { smtp-size-usage usage = disable; }
  ITEM source-address IS source-address;
  ITEM * domain "Mail domains served by this channel" { str-LIST names; }
  ITEM server-ssl "SSL/TLS on the connection to the server" {
    ssl-params-NAME params;
    SELECT ssl-startup-mode mode = session;
    obligation obligation = allowed BRANCH { command };
  }
  ITEM * server-cert-match "Acceptable certificate subjects and issuers of the server" {
    key str-SET subject = *;
    key str-SET issuer = *;
  }
  ITEM altq "ALTQ queues for data sent to the servers" IS altq2;
  CASE (!server) "At least one server must be specified";
  CASE SMTI-502-C (fwd_server_count()) "At most 31 servers can be used";
  CASE (server-cert-match && !server-ssl) "SSL/TLS required on connection in order to match server certificates";
}
