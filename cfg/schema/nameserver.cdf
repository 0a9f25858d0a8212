# Name server.
PROTOTYPE SECTION * nameserver "Name server" {
  ITEM phase IS phase { DEFAULT number = 30; }
  ITEM * tag IS cfg-tag;
  SECTION listen-on IS listen-on {
    USE non-transparent AS socket;
    EXCLUDE transparent;
  }
}
