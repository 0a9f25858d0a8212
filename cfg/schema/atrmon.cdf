# Adaptive transport routing monitor.
PROTOTYPE SECTION * atrmon "Adaptive transport routing monitor" {
  ITEM phase IS phase;
  DEPENDENCY ADD use-resolver;
  DEPENDENCY ADD sysctl;
  DEPENDENCY ADD admin;
}
