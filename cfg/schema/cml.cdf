# The configuration schema: every area in a file of its own.
CVSID "velkor schema 1";
INCLUDE "enums.cdf";
INCLUDE "common.cdf";
INCLUDE "ntp.cdf";
