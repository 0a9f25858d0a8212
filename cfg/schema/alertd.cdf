# SNMP alert daemon.
PROTOTYPE SECTION alertd "Alert daemon" IS alone-application;
