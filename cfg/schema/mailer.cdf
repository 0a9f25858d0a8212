# Local mailer and SSH servers.
PROTOTYPE SECTION local-mailer "Local mailer" {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  ITEM relayhost "Next-hop relay" { sock next-hop; }
  ITEM source-address IS source-address {
    CASE (client) "Using of client source address is not possible";
    CASE (mode == cluster) "Using of cluster source address is not possible";
  }
  ITEM myhostname "Official host name" { str hostname; }
  ITEM smtp-helo-name "Name used in HELO and EHLO" { str hostname; }
  ITEM myorigin "Host name of locally posted mail" { str hostname; }
  ITEM inet-protocol "IP versions used" { ip-version version; }
  ITEM relay-domains "Destinations relayed to" { str domains; }
  ITEM mydestinations "Destinations mail is accepted for" { str domains; }
  ITEM mynetworks "Trusted SMTP clients" { net-LIST networks; }
  ITEM message-size-limit "Mail size limit" { uint64 bytes = 10M; }
  ITEM bounce-size-limit "Size limit of delivery status notifications" { uint64 bytes = 50K; }
  ITEM bounce-queue-lifetime "Queue lifetime" { uint32 seconds = 5d; }
  ITEM delay-warning-time "Delay warning time" { uint32 seconds = 3h; }
  SECTION tls "Client TLS parameters" {
    ITEM security-level "TLS security level" { postfix-security-level level = may; }
    ITEM log-level "TLS logging level (0 to 4)" { uint8 level = 1; }
  }
  ITEM * set-var "Variable of the main configuration" IS set-var;
  ITEM master-cf "Source of the master.cf files" { shared-file-NAME file; }
  ITEM smtpd-option "Additional option of the smtpd entry" { str option; }
  ITEM transport-map "Transport map" {
    SELECT postfix-transport-map-mode mode = none;
    host fallback BRANCH { fallback };
    port port BRANCH { fallback };
    shared-file-NAME file BRANCH { extern };
    CASE (port == 25) "Fallback port must differ from smtp port";
  }
  CASE (no_relay_for_map()) "Relayhost must be defined for automatic transport maps";
  CASE (!master-cf) "MASTER-CF must be specified";
  CASE (transport-map.mode == relay || transport-map.mode == fallback) "Cannost use automatic transport map for local-mailer";
}

PROTOTYPE SECTION * ssh-server "SSH server" {
  ITEM phase IS phase { DEFAULT number = 30; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
    DEFAULT socket.port = 22;
    LOCK socket.proto = tcp;
    CASE (!socket) "At least one address to listen on must be specified";
  }
  ITEM protocol "Protocol order" {
    ssh-proto-LIST list;
    CASE (bad_ssh_proto()) "Protocol list must contain just one item (ssh-2)";
  }
  ITEM passwd-auth "Password authentication for users other than the superuser";
  ITEM ciphers "Allowed ciphers" {
    str list = "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr,aes256-cbc,aes192-cbc,aes128-cbc";
  }
  ITEM kex-algorithms "Allowed key exchange algorithms" {
    str list = "diffie-hellman-group14-sha256,diffie-hellman-group16-sha512,diffie-hellman-group18-sha512,diffie-hellman-group-exchange-sha256,curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521";
  }
  ITEM macs "Allowed message authentication codes" {
    str list = "umac-128-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,umac-128@openssh.com,hmac-sha2-256";
  }
  ITEM * option "Additional daemon option" { str name; str value; }
  ITEM * subsystem "External subsystem" { str name; str cmd; }
  CASE (!listen-on) "Addresses to listen on must be specified";
}
