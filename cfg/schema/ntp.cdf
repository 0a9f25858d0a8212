# Time synchronisation daemon.
SECTION ntp "NTP daemon" {
  ITEM phase "Start-up phase" { uint8 number = 70; }
  ITEM * tag "Tag of the configuration" {
    str value;
    CASE (bad_tag_charset()) "Tag must contain letters, digits, hyphens and dots, only";
  }
  ITEM cfg-resolution "Resolution of host names in the configuration" {
    uint8 max-addrs = 10;
    uint32 min-ttl = 10;
    uint32 def-ttl = 60;
    uint32 max-ttl = 86400;
    uint32 hosts-ttl = 86400;
    str pool-dir = "/tmp";
  }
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
