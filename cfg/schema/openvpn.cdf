# OpenVPN instances, with the options pushed to clients and the client-specific directives.

PROTOTYPE ITEM * raw-row "A line copied verbatim into the daemon's configuration" {
  str row;
}

PROTOTYPE SECTION ovpn-push "Configuration options to be pushed to the client for remote execution" {
  ITEM * route "Route the client adds after connecting" {
    DENY-ADDR-FORM IPV6 + NAME;
    net network;
    host gw = [0.0.0.0];
  }
  ITEM * route-ipv6 "IPv6 route the client adds after connecting" {
    DENY-ADDR-FORM IPV4 + NAME;
    net network;
    host gw = [::];
  }
  ITEM redirect-gateway "Redirect all IPv4 traffic of the client into the VPN" {
    ovpn-redirect-gateway-flags-LIST flags;
  }
  ITEM redirect-gateway-ipv6 "Redirect all IPv6 traffic of the client into the VPN";
  ITEM * dhcp-option "TCP/IP property of the client" {
    DENY-ADDR-FORM IPV6 + NAME;
    SELECT ovpn-dhcp-option type;
    str domain BRANCH { DOMAIN };
    addr dns BRANCH { DNS };
    addr wins BRANCH { WINS };
    addr nbdd BRANCH { NBDD };
    addr ntp BRANCH { NTP };
    uint8 nbt BRANCH { NBT };
    str nbs BRANCH { NBS };
  }
  ITEM * raw IS raw-row;
}

PROTOTYPE SECTION * ovpn-ccd "Client-configuration-directives." {
  ITEM ifconfig-push "Fixed tunnel address of the client" {
    DENY-ADDR-FORM IPV6 + NAME;
    addr local;
  }
  ITEM ifconfig-ipv6-push "Fixed IPv6 tunnel address of the client" {
    DENY-ADDR-FORM IPV4 + NAME;
    addr local;
  }
  ITEM disable "Refuse this client";
  SECTION push IS ovpn-push;
  ITEM push-reset "Do not inherit the options pushed by the instance";
  ITEM * iroute "Subnet reached through this client" {
    DENY-ADDR-FORM IPV6 + NAME;
    net network;
  }
  ITEM * iroute-ipv6 "IPv6 subnet reached through this client" {
    DENY-ADDR-FORM IPV4 + NAME;
    net ipv6addr;
  }
  ITEM * route "Subnet routed through this client" {
    DENY-ADDR-FORM IPV6 + NAME;
    net network;
  }
  ITEM * schedule "Time window in which the client is enabled or disabled" {
    enabling perm;
    key uint8-SET day = *;
    key month-SET month = *;
    week-day-SET wday = *;
    time-SET hhmm = *;
  }
  ITEM * raw IS raw-row;
  ITEM cn "Common name that selects this section" { str cn; }
  CASE (route && !ifconfig-push) "ROUTE can only be used with IFCONFIG-PUSH";
}

PROTOTYPE SECTION * openvpn "OpenVPN configuration." {
  SECTION stats-daily "Daily statistics" IS summary {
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
    EXCLUDE top-src-ips;
    EXCLUDE top-dst-ips;
    EXCLUDE top-rules;
  }
  SECTION stats-weekly "Weekly statistics" IS summary {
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
    EXCLUDE top-src-ips;
    EXCLUDE top-dst-ips;
    EXCLUDE top-rules;
  }
  SECTION stats-monthly "Monthly statistics" IS summary {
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
    EXCLUDE top-src-ips;
    EXCLUDE top-dst-ips;
    EXCLUDE top-rules;
  }
  ITEM interface "Tunnel device (TUN or TAP interface)" { interface-NAME ifname; }
  ITEM topology "Network topology" { ovpn-topology topo; }
  ITEM local "Local address and port to bind" {
    SELECT ovpn-local-scope local-scope = addr;
    addr addr BRANCH { addr };
    port port = 1194;
  }
  ITEM nobind "Do not bind a local address and port";
  ITEM user "User the daemon switches to" { str user = "velkor"; }
  ITEM group "Group the daemon switches to" { str group = "velkor"; }
  ITEM persist-tun "Keep the tunnel device across restarts" { yes-no persist-tun = yes; }
  ITEM persist-key "Do not re-read key files across restarts" { yes-no persist-key = yes; }
  SECTION log-debug "Debug log" IS log;
  SECTION log-stats "Statistics log" IS log;
  ITEM mute "Consecutive messages of one category logged at most" { uint16 n = 10; }
  ITEM ping-timer-rem "Run the ping timers only when a remote address is known" { yes-no ping-timer-rem = yes; }
  ITEM keepalive "Ping interval and restart time in seconds" {
    uint16 ping = 10;
    uint16 ping-restart = 60;
  }
  ITEM proto "Transport protocol" { ovpn-protocols proto = udp; }
  ITEM tls-mat "Cryptographic material" {
    SELECT tls-mat-variants variant = ca-cert-key;
    shared-file-NAME pkcs12 BRANCH { pkcs12 };
    shared-file-NAME ca BRANCH { ca-cert-key };
    shared-file-NAME cert BRANCH { ca-cert-key };
    shared-file-NAME key BRANCH { ca-cert-key };
  }
  ITEM dh "Diffie-Hellman parameters" { shared-file-NAME dh; }
  ITEM secret "Pre-shared key file of the static-key mode" { shared-file-NAME secret; }
  ITEM crl-verify "Certificate revocation list" { shared-file-NAME crl; }
  ITEM server "Multi-client server mode";
  ITEM max-clients "Maximum number of concurrent clients" { uint16 n; }
  ITEM duplicate-cn "Allow several clients with the same common name";
  ITEM client-to-client "Route traffic between clients inside the daemon";
  ITEM ccd-exclusive "Accept only clients that have a CCD section";
  ITEM mlock "Lock the daemon's memory against paging";
  ITEM float "Accept authenticated packets from a changed peer address";
  SECTION push IS ovpn-push;
  ITEM ifconfig-pool "Pool of client addresses" {
    DENY-ADDR-FORM IPV6 + NAME;
    addr start-IP;
    addr end-IP;
    key yes-no warn = yes;
  }
  ITEM ifconfig-ipv6-pool "Pool of IPv6 client addresses" {
    DENY-ADDR-FORM IPV4 + NAME;
    addr ipv6addr;
    key yes-no warn = yes;
  }
  ITEM tls-server "TLS, server role in the handshake";
  ITEM tls-client "TLS, client role in the handshake";
  ITEM * remote "Server to connect to" {
    host host;
    uint16 port = 1194;
    ovpn-remote-proto proto = implicit;
  }
  ITEM remote-random "Shuffle the REMOTE list once at start";
  ITEM comp-lzo "LZO compression" { ovpn-comp-lzo-mode mode = adaptive; }
  ITEM verify-x509-name "Common name the peer certificate must carry" { str name; }
  ITEM ns-cert-type "nsCertType required in the peer certificate" { ovpn-cert-types type; }
  ITEM remote-cert-ku "Key usage required of the peer certificate (hexadecimal)" { str ku; }
  ITEM remote-cert-eku "Extended key usage required of the peer certificate" { str oid; }
  ITEM remote-cert-tls "Key usages of the peer certificate by the TLS rules" { ovpn-cert-types tls; }
  ITEM cipher "Data channel cipher" { ovpn-cipher-algs alg = AES-256-CBC; }
  ITEM client "Client of a multi-client server";
  ITEM pull "Accept options pushed by the server";
  ITEM route-nopull "Accept pushed options except routes";
  ITEM no-ifconfig-noexec "Let the daemon configure the tunnel device itself";
  ITEM client-connect "Script that admits connecting clients" { shared-file-NAME client-connect-script; }
  ITEM client-connect-socket "Socket asked whether a client may connect" { str filename; }
  SECTION * ccd IS ovpn-ccd;
  ITEM * raw IS raw-row;
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  ITEM socket-root "Directory of the daemon's sockets" { str path = "/usr/local/etc"; }
  ITEM fast-io "Optimised writes without polling (UDP only)";

  CASE (!interface) "INTERFACE must be specified";
  CASE ((client || pull) && !route-nopull) "ROUTE-NOPULL must be specified if CLIENT or PULL is used";
  CASE ((client && (tls-client || server || tls-server || secret)) ||
        (tls-client && (client || server || tls-server || secret)) ||
        (server && (client || tls-client || tls-server || secret)) ||
        (tls-server && (client || tls-client || server || secret)) ||
        (secret && (client || tls-client || server || tls-server)))
    "CLIENT, TLS-CLIENT, SERVER, TLS-SERVER and SECRET are mutually exclusive";
  CASE ((server || tls-server || client || tls-client) && (!tls-mat))
    "Cryptographic material (TLS-MAT) required for any of SERVER, TLS-SERVER, CLIENT, TLS-CLIENT";
  CASE ((dh || tls-mat || verify-x509-name || crl-verify || ns-cert-type || remote-cert-ku || remote-cert-eku) &&
        !(client || server || tls-client || tls-server))
    "tls options (DH, TLS-MAT, PKCS12, VERIFY-X509-NAME, CRL-VERIFY, NS-CERT-TYPE, REMOTE-CERT-KU, REMOTE-CERT-EKU) can only be specified in tls mode (SERVER, TLS-SERVER, CLIENT, TLS-CLIENT)";
  CASE ((server || tls-server) && !dh) "DH required for SERVER or TLS-SERVER";
  CASE ((ifconfig-pool || client-connect || ccd || ccd-exclusive || client-to-client || duplicate-cn) && !server)
    "Each of IFCONFIG-POOL, CLIENT-CONNECT, CCD, CCD-EXCLUSIVE, CLIENT-TO-CLIENT, DUPLICATE-CN requires SERVER";
  CASE (ccd-exclusive && !ccd) "CCD-EXCLUSIVE requires some CCD section";
  CASE (server && proto.proto == tcp-client) "SERVER may be used only with proto UDP or TCP-SERVER";
  CASE ((pull) && !(client || tls-client || tls-server)) "PULL can only be used with CLIENT, TLS-CLIENT or TLS-SERVER";
  CASE (server && remote) "REMOTE ad SERVER are mutually exclusive";
  CASE ((!remote) && (proto.proto == tcp-client)) "REMOTE must be used in proto mode TCP-CLIENT";
  CASE (openvpn_tcp_server_one_remote()) "proto mode TCP-SERVER allows at most one REMOTE";
  CASE (nobind && ((!remote) || local)) "NOBIND can only be used with REMOTE and without LOCAL";
  CASE (openvpn_proto_listen_remote()) "Items PROTO, LOCAL and REMOTE must respect each other's address family";
  CASE (server && (ifconfig-pool || ifconfig-ipv6-pool))
    "Item SERVER is mutually exclusive with items IFCONFIG-POOL and IFCONFIG-IPV6-POOL";
  CASE (secret && (cipher.alg == AES-128-GCM || cipher.alg == AES-192-GCM || cipher.alg == AES-256-GCM))
    "Cipher AES-GCM is not supported in SECRET mode";
  CASE (fast-io && ((proto.proto != udp && proto.proto != udp6))) "FAST-IO mode is allowed only in UDP";
}
