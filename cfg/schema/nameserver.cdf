# Name server.
PROTOTYPE SECTION * nameserver "Name server" {
  ITEM phase IS phase { DEFAULT number = 30; }
}
