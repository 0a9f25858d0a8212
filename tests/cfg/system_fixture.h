// Valid systems that the schema tests change one line at a time.
#pragma once

#include <string>

namespace system_fixture {

// Host basics, interfaces, router advertisements, local mailer and SSH servers.
inline const std::string host_system =
    "hostname gw;\n"
    "domain example.org;\n"
    "shared-file services { path \"services\"; }\n"
    "shared-file master { path \"master.cf\"; }\n"
    "users { user admin { role admin; full-name \"The Admin\"; ssh-key a@example.org ssh-ed25519 AAAAC3Nz; } }\n"
    "sysctl { variable net.inet.ip.forwarding \"1\"; portrange-low; }\n"
    "interface lan { dev em0; ipv4 [192.0.2.1/24]; alias a1 { ipv4 [192.0.2.2/24]; } ipv6-rtadv { enable yes; raw \"rltime#0\"; } tag lan-side; }\n"
    "interface vl10 { dev vlan10; vlan 10 lan; ipv4 [198.51.100.1/24]; }\n"
    "interface gif { dev gif0; ipv4 [10.9.0.1/30] [10.9.0.2]; tunnel [203.0.113.1] [203.0.113.2]; }\n"
    "ipv6-addrctl { rule [::1/128] 50 0; }\n"
    "routes { default [192.0.2.254]; static s1 { dest [10.1.0.0/16]; gw [192.0.2.253]; } }\n"
    "rc-conf { no-kld-list; set-env X \"1\"; append-env Y \"2\"; }\n"
    "hosts-table { host [192.0.2.10] { web, www.example.org } \"00:11:22:33:44:55\"; host [192.0.2.1] { gw }; }\n"
    "rotate-log daily { rotate size 100; file \"/var/log/messages\" \"/var/run/syslog.pid\" 1; }\n"
    "crontab { mailto root; set-env PATH \"/bin\"; plan \"0 * * * * true\"; daily at 0300 \"true\"; weekly on mon at 0400 \"true\"; every 15 at 5 \"true\"; }\n"
    "periodic-conf { mailto root; set-env daily_output root; }\n"
    "local-mailer { relayhost [192.0.2.25]:25; master-cf master; transport-map extern master; }\n"
    "ssh-server s1 { listen-on { socket address [192.0.2.1]; } protocol ssh-2; }\n"
    "ssh-keys { key2 b@example.org ssh-rsa AAAAB3Nz; }\n"
    "watch { disable; }\n"
    "use-services services;\n"
    "use-resolver r1;\n"
    "resolver r1 { server ns [192.0.2.53]; }\n"
    "rtadvd { tag ra; default-params { managed-address yes; raw \"mtu#1500\"; } }\n";

// ALTQ queues, the packet filter with every kind of rule set, and general ACLs; added to
// the host system.
inline const std::string pf_part =
    "pf-queue root { bandwidth 600; cbq { default; } }\n"
    "pf-queue q2 { bandwidth 300; cbq { borrow; } }\n"
    "pf-queue child { parent root; bandwidth ratio 50; priority 3; cbq { red; } }\n"
    "packet-filter {\n"
    "  tag pf;\n"
    "  pflog pflog0;\n"
    "  timeouts { tcp-closing 60; }\n"
    "  limits { states 200000; }\n"
    "  stats-daily { top-clients 50; }\n"
    "  altq a1 { on lan; scheduler cbq; bandwidth 1000; qlimit 50; tbrsize 1500; queue root; queue q2; }\n"
    "  scrub-acl s1 { descr \"normalise\"; from *; accept; no-df; max-mss 1400; }\n"
    "  rdr-acl r1 { from [10.0.0.0/8]; to [192.0.2.1] port 80; protocol tcp; iface lan; rdr-to [192.0.2.10] port 8080; accept; process tag web; }\n"
    "  nat-acl n1 { from [10.0.0.0/8]; iface lan; map-to { [192.0.2.1] }; accept; static-port; }\n"
    "  binat-acl b1 { raw \"binat on em0 from 10.0.0.1 to any -> 192.0.2.5\"; }\n"
    "  filter-acl f1 { from [10.0.0.0/8]; to * port { 22, 443 }; protocol tcp flags \"S/SA\"; iface lan in; accept; queue child; log; option \"keep state\"; }\n"
    "  filter-acl f2 { deny; antispoof loop; iface lan; return icmp 3; }\n"
    "  filter-acl f3 { raw \"pass quick on lo0\"; }\n"
    "  load-anchor ext from \"/etc/pf.anchor\";\n"
    "}\n"
    "acl a1 { from [10.0.0.0/8]; to transparent * port 80; deny; service { http }; }\n"
    "acl a2 { from [10.0.0.0/8]; accept; auth radius rad; idle-timeout 60; source-address addr4 [192.0.2.1]; plug-to [192.0.2.80]:80; service { tcp-proxy }; time day { 1-10 }; }\n"
    "radius-client rad { nas \"gw\"; server [192.0.2.10] \"s3cret\"; }\n";
inline const std::string pf_system = host_system + pf_part;

// DHCP servers, the cluster monitor and inter-node link, a name server, a name server list
// and the transport routing monitor; added to the packet filter system.
inline const std::string services_part =
    "interface pk { dev bridge0; pike lan; ipv4 [192.0.2.100/24]; }\n"
    "dhcp-server { tag dhcp; default-lease-time 600; max-lease-time 7200; domain example.org; name-server [192.0.2.1]; router [192.0.2.1]; subnet lan { address [192.0.2.0/24]; range [192.0.2.50] [192.0.2.60]; router [192.0.2.1]; } failover { primary [192.0.2.1]; secondary [192.0.2.222] port 520; split 256; } }\n"
    "dhcp6-server { subnet lan6 { address [2001:db8::/64]; range [2001:db8::100] [2001:db8::200]; } }\n"
    "doderoz { hmac \"s3cret-value\"; listen-on { socket address [192.0.2.1] port 10000; } udpserver { max-sessions 10; } priority realtime 10; virtual-cluster vc1 { id 3; interface pk; ping-group pg { timeout 2; host [192.0.2.254]; } iface-monitor lan; control cmd \"up.sh\" \"down.sh\"; } }\n"
    "zidur { listen-on { socket address [192.0.2.1] port 22222; } priv-key master; slave s1 { pub-key master; } }\n"
    "vuzuv { priv-key master; master m1 { addr [192.0.2.7]:22222; pub-key master; } }\n"
    "nameserver ns1 { listen-on { socket address [127.0.0.1]; } forwarder [127.0.0.1]:5353; from { [192.0.2.0/24] }; dnssec { managed-keys { initial-key example.org 257 3 8 \"AwEAAb\"; } validate yes; } zone z1 { name example.org; generate { raw \"; local\"; } } zone z2 { reverse [192.0.2.0/24]; } }\n"
    "ns-list roots { server a.root { a.root-servers.net }; }\n"
    "atrmon at1 { listen-on { non-transparent address [192.0.2.1]; } client-conn { log-limit 100; } session-acl s1 { from *; accept; neg-resp-ttl 30; } request-acl r1 { from *; session-acl { s1 }; accept; client-altq root; name www.example.org; address a1 { data 60 [192.0.2.80]; ping-group pg { timeout 1; host [192.0.2.80]; } } strategy first; } }\n"
    "resolver r2 { server ns2 [192.0.2.54]; search { example.org }; preference { ipv4, ipv6 }; initial-timeout 0.5; }\n";
inline const std::string services_system = pf_system + services_part;

} // namespace system_fixture
