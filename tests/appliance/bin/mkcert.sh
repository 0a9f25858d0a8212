#!/bin/bash
# The appliance's certificate script: only logged and answered (exit code 0 unless a test
# scripted another; held by its words). With -P it keeps the passphrase file's mode and text in the state
# for the test to compare, and the file's name; nothing is signed.
. simlog
pass=
# Its words stay for simanswer: a test holds one run by them.
previous=
for word in "$@"; do
  [ "$previous" = -P ] && pass=$word
  previous=$word
done
if [ -n "$pass" ]; then
  { stat -c %a "$pass"; cat "$pass"; } > "$VELKOR_SIM_STATE/.sim/mkcert.passphrase" 2>&1
fi
. simanswer
echo "mkcert.sh: done"
exit 0
