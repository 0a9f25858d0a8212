# Time synchronisation daemon; it takes no IPv6 addresses.
PROTOTYPE SECTION ntp "NTP daemon" {
  DENY-ADDR-FORM IPV6;
  ITEM phase IS phase { DEFAULT number = 70; }
  ITEM * tag IS cfg-tag;
  ITEM cfg-resolution IS cfg-resolution;
  ITEM drift-file "Frequency drift file" {
    str path = 0;
    CASE (bad_ntp_drift()) "Path must be absolute and must not contain punctuation chars";
  }
  ITEM * peer "Symmetric peer" { host machine; }
  ITEM * server "Time server" { host machine; }
  ITEM * clock "Reference clock" {
    uint8 type;
    uint8 num;
    uint8 stratum;
    CASE (num > 3) "Unit number must be at most 3";
    CASE (stratum > 15) "Stratum number must be at most 15";
  }
  ITEM * restrict "Access restriction" {
    SELECT destination type;
    host host BRANCH { host };
    net net BRANCH { net };
    ntp-rest-flag-list flags = {};
  }
  DEPENDENCY ADD use-resolver;
}
