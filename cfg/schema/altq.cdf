# ALTQ queues: each queue names its parent; the scheduler options come from one list that
# each scheduler narrows.
PROTOTYPE ITEM pf-service-curve "PF - HFSC Service Curve." {
  SELECT pf-sc-setting mode = total;
  uint64 init-bw BRANCH { initial };
  uint32 milliseconds BRANCH { initial };
  uint64 total-bw;
}

PROTOTYPE SECTION pf-queue-options "Scheduler options of a queue" {
  ITEM default "Default queue of the interface";
  ITEM red "Random early detection";
  ITEM rio "Random early detection with in and out";
  ITEM ecn "Explicit congestion notification";
  ITEM borrow "Borrow bandwidth from the parent";
  ITEM realtime "Real-time service curve" IS pf-service-curve;
  ITEM upperlimit "Upper limit service curve" IS pf-service-curve;
  ITEM linkshare "Link-sharing service curve" IS pf-service-curve;
}

PROTOTYPE SECTION * pf-queue "Packet filter QUEUE definition." {
  ITEM parent "Parent queue definition (child queue only)." { pf-queue-NAME name; }
  ITEM bandwidth "Queue bandwidth limit." {
    SELECT bandwidth-mode mode = abs;
    uint64 bits BRANCH { abs };
    uint8 percent BRANCH { ratio };
    CASE (percent > 100) "Percent value must be less 100";
  }
  ITEM priority "Queue priority." { uint8 prty = 1; }
  ITEM qlimit "Queue limit in packets." { uint32 packets; }
  SECTION cbq "Class based queueing options" IS pf-queue-options {
    EXCLUDE realtime;
    EXCLUDE upperlimit;
    EXCLUDE linkshare;
  }
  SECTION priq "Priority queueing options" IS pf-queue-options {
    EXCLUDE borrow;
    EXCLUDE realtime;
    EXCLUDE upperlimit;
    EXCLUDE linkshare;
  }
  SECTION hfsc "Hierarchical fair service curve options" IS pf-queue-options {
    EXCLUDE borrow;
  }
  CASE ((priq && cbq) || (cbq && hfsc) || (hfsc && priq)) "CBQ, PRIQ and HFSC are mutually exclusive";
}
