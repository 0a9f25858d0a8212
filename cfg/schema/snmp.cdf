# SNMP daemon.
PROTOTYPE SECTION snmpd "SNMP agent" {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
    DEFAULT socket.port = 161;
    DEFAULT socket.proto = tcp-udp;
    CASE (!socket) "At least one address to listen on must be specified";
  }
  ITEM * user "SNMPv3 user" {
    str name;
    key snmpd-auth-hash hash = sha;
    SECRET str passwd;
    key snmpd-encr-alg alg = aes;
    SECRET key str privacy-passwd = 0;
    key readonly = 0;
    CASE (passwd && LEN(passwd) < 8) "SNMP user password must be at least 8 characters long";
    CASE (privacy-passwd && LEN(privacy-passwd) < 8) "SNMP privacy password must be at least 8 characters long";
  }
  ITEM location "System location" { str text = "MyLocation"; }
  SECTION * group "SNMP group (name of at most 32 characters)" {
    ITEM community "Community of the group's members" {
      SECRET str name;
      SELECT snmpd-source-mode mode = default;
      host host BRANCH { host };
      net net BRANCH { net };
    }
    ITEM access "Security level, context and views" {
      snmpd-security-level level;
      key prefix = 0;
      str context = "";
      snmpd-view-type read = none;
      snmpd-view-type write = none;
      snmpd-view-type notify = none;
    }
  }
  ITEM * proc "Process monitoring" {
    str name;
    key uint16 min;
    key uint16 max = 0;
    CASE (min == 0 && max == 0) "Either min or max must be nonzero";
  }
  ITEM * exec "Command extension" {
    str name;
    str text;
  }
  ITEM * disk "Disk usage monitoring" {
    str path;
    SELECT snmpd-disk-mode mode;
    uint8 percent BRANCH { percent };
    uint64 space = 100Ki BRANCH { space };
  }
  ITEM load "System load monitoring" {
    uint8 max1;
    uint8 max5;
    uint8 max15;
  }
  ITEM swap "Swap space monitoring: minimum free swap" { uint64 min; }
  ITEM * raw IS raw-line;
  CASE (!listen-on) "Addresses to listen on must be specified";
  CASE CZMR-545-E (snmp_group_len()) "SNMP group name must be at most 32 characters long";
}
