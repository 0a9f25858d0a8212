# IPsec.
PROTOTYPE SECTION ipsec-global "IPsec global settings" {
  ITEM phase IS phase { DEFAULT number = 40; }
}
PROTOTYPE SECTION * ipsec-remote "IPsec remote peer";
PROTOTYPE SECTION * ipsec "IPsec connection" {
  ITEM phase IS phase { DEFAULT number = 40; }
}
