# IPsec with ISAKMP key exchange: global settings, remote peers (phase 1) and tunnels.
PROTOTYPE SECTION ipsec-global "Global parameters of IPsec." {
  ITEM phase "ISAKMP daemon startup phase." IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
}

PROTOTYPE SECTION * ipsec-remote "ISAKMP phase 1 parameters for remote host." {
  ITEM peer "The remote peer" {
    SELECT ipsec-remote-mode mode;
    interface-NAME iface BRANCH { tunnel };
    host peer BRANCH { address };
  }
  ITEM lifetime "Lifetime proposed in phase 1, in seconds" {
    uint32 sec = 3600;
    CASE (sec == 0) "Lifetime must not be zero";
  }
  ITEM encryption "Phase 1 encryption algorithm and key length in bits (0: its default)" {
    ipsec-encryption1 alg = aes;
    uint16 bits = 0;
  }
  ITEM hash "Phase 1 hash" { ipsec-hash1 alg = sha1; }
  ITEM dh-group "Diffie-Hellman group of phase 1" {
    ipsec-dh-group group = modp1024;
    CASE (ipsec1_dh_group()) "Bad DH group number";
  }
  ITEM authentication "Authentication by pre-shared key or X.509 certificates" {
    SELECT ipsec-auth-method method;
    SECRET str psk BRANCH { psk };
    shared-file-NAME ca BRANCH { x509 };
    shared-file-NAME cert BRANCH { x509 };
    shared-file-NAME key BRANCH { x509 };
  }
  ITEM dpd "Dead peer detection (delay 0: off)" {
    uint16 delay = 0;
    uint16 retry = 5;
    uint16 maxfail = 5;
  }
  ITEM rekey "Automatic phase 1 renegotiation" { ipsec-rekey-mode mode = on; }
  ITEM ike-frag "Receiver-side IKE fragmentation" { ipsec-rekey-mode mode; }
  ITEM esp-frag "ESP over UDP for fragmented packets, with this fragment length" { uint16 fraglen; }
  CASE (!peer) "Remote peer must be specified";
  CASE (!authentication) "Authentication method must be specified";
}

PROTOTYPE SECTION * ipsec "Definition of a single IPsec tunnel." {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  ITEM transport-mode "Transport mode over this GIF or GRE tunnel interface" { interface-NAME interface; }
  SECTION tunnel-mode "Tunnel mode" {
    ITEM tunnel "Local tunnel address (with prefix) and remote tunnel address" {
      DENY-ADDR-FORM NAME;
      addr addr;
      host dest;
      CASE (tunnel_addrs_inconsistent()) "Tunnel addresses must have the same family.";
      CASE (ipsec_tunnel_dest()) "Remote IP address must be specified.";
    }
    ITEM local "Local networks of the tunnel" {
      net-LIST nets;
      CASE (nets == {}) "At least one LOCAL network must be specified";
    }
    ITEM remote "Remote networks of the tunnel" {
      net-LIST nets;
      CASE (nets == {}) "At least one REMOTE network must be specified";
    }
    ITEM protocol "Protocols carried" {
      ipsec-protocol-LIST proto;
      CASE (proto == {}) "At least one PROTOCOL must be specified";
    }
    ITEM sa-mode "Security associations per network pair or per host pair" { ipsec-tunnel-sa-mode mode = network; }
    CASE (!tunnel) "Tunnel addresses must be specified";
    CASE (!local) "LOCAL networks must be specified";
    CASE (!remote) "REMOTE networks must be specified";
    CASE (!protocol) "PROTOCOL must be specified";
  }
  SECTION phase2 "ISAKMP phase 2 parameters" {
    ITEM lifetime "Lifetime of a security association in seconds" {
      uint32 sec = 43200;
      CASE (sec == 0) "Lifetime must not be zero";
    }
    ITEM * encryption "Encryption algorithms of a proposal (without the item: AES-256)" {
      ipsec-encryption2-LIST alg;
      uint16 bits = 0;
      CASE (alg == {}) "At least one algorithm required";
    }
    ITEM auth-alg "Authentication algorithms of the proposals (without the item: HMAC-SHA1)" {
      ipsec-auth2-LIST alg;
      CASE (alg == {}) "At least one algorithm required";
    }
    ITEM pfs-group "Diffie-Hellman group for perfect forward secrecy" {
      ipsec-dh-group group;
      CASE (ipsec2_pfs_group()) "Bad DH group number";
    }
  }
  CASE (!transport-mode && !tunnel-mode) "Either TRANSPORT-MODE or TUNNEL-MODE must be specified";
  CASE (transport-mode && tunnel-mode) "TRANSPORT-MODE and TUNNEL-MODE are mutually exclusive";
  CASE (!phase2) "Section PHASE2 required";
}
