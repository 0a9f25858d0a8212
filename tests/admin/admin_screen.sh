#!/usr/bin/env bash
# The connection mode on a display: the simulated appliance behind a real OpenSSH server
# on 127.0.0.1, the client started with "-c" through the real plink, its window shown once
# the appliance's item is named; a screenshot is kept in the build directory (a CI
# artefact, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3 enter=$4 lockf=$5
source "$src/tests/xvfb_display.sh" 1024x768
export HOME=$tmp/home
mkdir -p "$HOME/.config/putty"
state=$tmp/appliance
"$src/tests/appliance/make-root" "$state" "$enter" "$lockf"
printf 'CAPA SHOWAPP_COLUMN TAGS STAT\n' > "$state/capabilities"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$src/tests/appliance/sshd" "$tmp/ssh" "$port" "$state" > "$tmp/sshd.log" 2>&1 & sshd=$!; pids+=($sshd)
wait_until "$sshd" 120 grep -q "Server listening" "$tmp/sshd.log" || { echo "sshd did not start"; cat "$tmp/sshd.log"; exit 1; }
ssh-agent -D -a "$tmp/agent.sock" > /dev/null & agent=$!; pids+=($agent)
wait_until "$agent" 60 test -S "$tmp/agent.sock" || { echo "ssh-agent did not start"; exit 1; }
export SSH_AUTH_SOCK=$tmp/agent.sock
pageant -a "$tmp/ssh/user.ppk"
# Trust the run's host key once, as a user answering plink's question would.
echo y | env -u XDG_CONFIG_HOME plink -ssh -P "$port" -l root 127.0.0.1 true > /dev/null 2>&1 || true
"$bin" -c -k "$tmp/ssh/user.ppk" -p "$port" 127.0.0.1 > "$tmp/client.log" 2>&1 & client=$!; pids+=($client)
title="Velkor GUI (127.0.0.1:$port)"
shown() { xwininfo -name "$title" | grep -q "Map State: IsViewable"; }
if ! wait_until "$client" 150 shown; then
  mkdir -p "$(dirname "$out")"; import -window root "$out" || true
  echo "administration window not shown"; cat "$tmp/client.log" "$tmp/sshd.log"; display_report; exit 1
fi
# The probe's answer, then the first poll's to its last command: the appliance's item is
# named in the tree and its groups are there.
if ! wait_until "$client" 120 grep -q '^service zidur enabled' "$state/commands.log"; then
  echo "the appliance was never asked for its services"; cat "$tmp/client.log" "$tmp/sshd.log"; exit 1
fi
if ! wait_until "$client" 120 grep -q '^service kavhttpd onebases_last_update' "$state/commands.log"; then
  echo "the appliance was never polled"; cat "$tmp/client.log" "$tmp/sshd.log"; exit 1
fi
sleep 1
mkdir -p "$(dirname "$out")"
import -window root "$out"
if grep "Cannot open file ':/" "$tmp/client.log"; then
  echo "the window could not open its resources"; exit 1
fi
kill "$client"
[ -s "$out" ] && echo "1 passed, 0 failed: administration window shown, screenshot $out"
