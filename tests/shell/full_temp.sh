#!/usr/bin/env bash
# A client started on a full temporary folder, then killed: it leaves no folder that no
# later start would sweep (one without its lock). The folder is a small file system of its
# own, filled up, in a mount namespace of this script's own.
set -euo pipefail
host=$1 sample=$2
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "SKIP: needs root and mount namespaces"; exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/full-temp.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/temp" "$work/config" "$work/run"
chmod 700 "$work/run"
export work host sample
unshare -m bash -c '
  set -euo pipefail
  mount -t tmpfs -o size=256k tmpfs "$work/temp"
  head -c 1m /dev/zero > "$work/temp/fill" 2>/dev/null || true
  export TMPDIR=$work/temp XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
  "$host" -f "$sample" > "$work/client.log" 2>&1 & client=$!
  # Up once it said that it could not make its copy (a hang guard only).
  for ((i = 0; i < 6000; i++)); do
    grep -q "^BOX" "$work/client.log" && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.05
  done
  if ! grep -q "^BOX" "$work/client.log"; then echo "the client said nothing"; cat "$work/client.log"; exit 1; fi
  kill -KILL "$client"; wait "$client" || true
  # With room again, a start sweeps what killed clients left.
  rm -f "$work/temp/fill"
  "$host" --help > "$work/second.log" 2>&1 || true
  left=$(ls -A "$work/temp")
  if [ -n "$left" ]; then echo "left in the temporary folder: $left"; cat "$work/client.log"; exit 1; fi
'
echo "1 passed, 0 failed: a killed client on a full temporary folder left nothing unswept"
