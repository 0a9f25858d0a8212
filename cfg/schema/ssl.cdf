# SSL parameters and certificate faking.
PROTOTYPE ITEM key-and-cert "Private key and certificate" {
  shared-file-NAME private-key;
  shared-file-NAME certificate;
}

PROTOTYPE SECTION * fake-cert "Parameters of faked server certificates" {
  ITEM key "Private key used in the faked certificates" { shared-file-NAME private-key; }
  ITEM auth-ca "Trusted CA, issuer of copies of verified certificates" IS key-and-cert;
  ITEM fail-ca "Untrusted CA, issuer of copies of certificates that failed verification" IS key-and-cert;
  ITEM * extension "Handling of X.509 extensions of the original certificate" {
    extension-op op;
    str-SET names = *;
  }
  ITEM purge "Purging of the certificate cache, in days" { uint16 days = 7; }
  CASE (!key) "Private key used in faked certificates (KEY) must be set";
  CASE (!auth-ca) "Trusted certification authority (AUTH-CA) must be set";
}

PROTOTYPE SECTION * ssl-params "SSL/TLS parameters" {
  ITEM versions "Protocol versions allowed" {
    ssl-ver-SET ver;
    CASE (obsoleted_ssl_versions());
  }
  ITEM ciphers "Cipher list" { str val = "ALL:!MEDIUM:!LOW:!RC4:!DES:!3DES:!SEED:!IDEA:!NULL:!eNULL:!aNULL:!ADH"; }
  ITEM tcp-eof "A TCP close without close-notify ends the session correctly" { yes-no val = yes; }
  ITEM id "Own private key and certificate" IS key-and-cert;
  ITEM * auth-cert "Certificates of trusted certification authorities" {
    SELECT auth-cert-type type;
    shared-file-NAME file BRANCH { file };
    shared-dir-NAME dir BRANCH { dir };
  }
  ITEM distrusted-certs "Certificates treated as a blacklist" {
    SELECT distrusted-cert-type type;
    shared-file-NAME file BRANCH { file };
  }
  ITEM dont-check-crl "Do not check the validity of CRLs";
  ITEM * crl "Certificate revocation list" {
    key missing = 0;
    shared-file-NAME file;
  }
  ITEM verify-peer "Request and verify the peer's certificate" {
    SELECT enabling switch = enable;
    key allow-no-cert = 0 BRANCH { enable };
  }
  ITEM cache-timeout "Time during which a session can be resumed (0: never)" { uint32 sec = 0; }
  ITEM use-ticket "Use session tickets for stateless resumption" { yes-no val = yes; }
  ITEM enable-renegotiation "Permit session renegotiation";
  ITEM fake-cert "Faked server certificates" {
    fake-cert-NAME faking;
    veri-fail-action action;
  }
  ITEM prefer_server_ciphers "On servers, choose the cipher by the server's preference" { yes-no val = yes; }
  ITEM enable-ecdh "Enable ephemeral ECDH" { yes-no val = yes; }
  CASE (id && fake-cert) "ID and FAKE-CERT are mutually exclusive";
  CASE (distrusted());
}
