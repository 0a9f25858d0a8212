# Definitions that several sections share.
PROTOTYPE SECTION * resolver "System-wide name resolver";

PROTOTYPE ITEM use-resolver "Resolver used for host names" {
  resolver-NAME name;
}
