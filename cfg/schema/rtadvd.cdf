# Router advertisement daemon.
PROTOTYPE SECTION rtadvd "Router advertisement daemon" {
  ITEM phase IS phase { DEFAULT number = 30; }
}
