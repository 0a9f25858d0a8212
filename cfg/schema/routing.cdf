# Routing daemons.
PROTOTYPE SECTION bird "Routing daemon" {
  ITEM phase IS phase { DEFAULT number = 40; }
  ITEM * tag IS cfg-tag;
  ITEM use-id "Interface whose address is the router ID" { interface-NAME iface; }
  SECTION direct "Interfaces under direct control" {
    ITEM * interface "Interface under direct control" { interface-NAME name; }
  }
  SECTION ospf "OSPF" {
    SECTION * area "OSPF area definition." {
      SECTION * interface "Interface parameters definition." {
        ITEM * iface "Interface the parameters apply to" {
          SELECT name-selection mode = name;
          interface-NAME name BRANCH { name };
        }
      }
    }
  }
}
