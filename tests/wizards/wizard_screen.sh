#!/usr/bin/env bash
# The wizard overview and the certificate and shared-file wizards on a virtual display:
# one screenshot each in the output directory (CI artefacts, never committed).
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 2260x1600
mkdir -p "$out"
coproc screens { "$bin" 2> "$tmp/screens.log"; }
pids+=($screens_PID)
declare -A ids
names=()
while read -r -u "${screens[0]}" word name id; do
  case "$word" in
    window) ids[$name]=$id; names+=("$name") ;;
    ready) break ;;
  esac
done
[ ${#names[@]} -gt 0 ] || { echo "no window shown"; cat "$tmp/screens.log"; exit 1; }
for name in "${names[@]}"; do
  import -window "${ids[$name]}" "$out/$name.png"
done
echo >&"${screens[1]}"
if grep "Cannot open file ':/" "$tmp/screens.log"; then
  echo "a window could not open its resources"; exit 1
fi
echo "${#names[@]} screenshots in $out"
