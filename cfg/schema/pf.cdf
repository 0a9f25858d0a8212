# Packet filter and its rule sets.
PROTOTYPE SECTION packet-filter "Packet filter" IS alone-application {
  DEFAULT phase.number = 30;
  SECTION * altq "Queueing on an interface" {
    ITEM on "Interface whose output is queued" { interface-NAME name; }
    ITEM * queue "Top queue of the interface" { pf-queue-NAME name; }
  }
  SECTION * scrub-acl "Traffic normalization definition." {
    ITEM * iface "Interface of the rule" {
      SELECT name-selection mode = name;
      interface-NAME name BRANCH { name };
      in-out dir = both;
    }
  }
  SECTION * rdr-acl "NAT redirection definition." {
    ITEM * iface "Interface of the rule" {
      SELECT name-selection mode = name;
      interface-NAME name BRANCH { name };
      in-out dir = both;
    }
  }
  SECTION * nat-acl "NAT mapping definition." {
    ITEM * iface "Interface of the rule" {
      SELECT name-selection mode = name;
      interface-NAME name BRANCH { name };
      in-out dir = both;
    }
  }
  SECTION * filter-acl "Filter rule set definition." {
    ITEM * iface "Interface of the rule" {
      SELECT name-selection mode = name;
      interface-NAME name BRANCH { name };
      in-out dir = both;
    }
    ITEM route-to "Route the packets to" {
      DENY-ADDR-FORM NAME;
      interface-NAME iface;
      host addr = [0.0.0.0];
    }
    ITEM queue "Queue of the packets" { pf-queue-NAME name; }
  }
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
}
