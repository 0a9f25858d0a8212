# Router advertisement daemon: its own parameters and the defaults of every interface.
PROTOTYPE SECTION rtadvd "Router advertisement daemon" {
  ITEM phase IS phase { DEFAULT number = 30; }
  ITEM * tag IS cfg-tag;
  SECTION default-params "Settings common to all interfaces" IS ipv6-rtadv {
    EXCLUDE enable;
  }
}
