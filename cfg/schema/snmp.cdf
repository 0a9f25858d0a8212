# SNMP daemon.
PROTOTYPE SECTION snmpd "SNMP daemon" {
  ITEM phase IS phase { DEFAULT number = 40; }
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
  }
}
