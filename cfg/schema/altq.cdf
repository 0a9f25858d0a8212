# ALTQ queues.
PROTOTYPE SECTION * pf-queue "Packet filter QUEUE definition." {
  ITEM parent "Parent queue definition (child queue only)." { pf-queue-NAME name; }
}
