#!/bin/bash
# The DHCP server's leases, tab-separated: IP, start, end, state, MAC, host name.
. simlog
printf '%s\t%s\t%s\t%s\t%s\t%s\n' 10.0.0.50 '2026-12-16 08:00:00' '2026-12-16 20:00:00' active 52:54:00:aa:bb:01 laptop \
  10.0.0.51 '2026-12-15 08:00:00' '2026-12-15 20:00:00' free 52:54:00:aa:bb:02 ''
