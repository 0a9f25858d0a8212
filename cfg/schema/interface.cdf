# Network interfaces (router advertisements in rtadvd.cdf, after the common definitions).
PROTOTYPE SECTION * interface "Network interface";
