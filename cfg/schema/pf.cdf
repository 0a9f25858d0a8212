# Packet filter.
PROTOTYPE SECTION packet-filter "Packet filter" IS alone-application {
  DEFAULT phase.number = 30;
}
