# OpenVPN instances.
PROTOTYPE SECTION * openvpn "OpenVPN instance" {
  ITEM phase IS phase { DEFAULT number = 40; }
}
