# SNMP alert daemon.
PROTOTYPE SECTION alertd "Alert daemon" IS alone-application {
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}
