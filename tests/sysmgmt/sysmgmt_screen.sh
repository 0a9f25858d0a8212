#!/usr/bin/env bash
# The system management dialogs on a virtual display: one screenshot each in the output
# directory (CI artefacts, never committed). The program's output ends when it exits, so
# a program that died is never waited on.
set -euo pipefail
src=$1 bin=$2 out=$3
source "$src/tests/xvfb_display.sh" 1900x1300
mkdir -p "$out"
coproc screens { "$bin" 2> "$tmp/screens.log"; }
pids+=($screens_PID)
declare -A ids
names=() ready=
while read -r -u "${screens[0]}" word name id; do
  case "$word" in
    window) ids[$name]=$id; names+=("$name") ;;
    ready) ready=1; break ;;
  esac
done
if [ -z "$ready" ] || [ ${#names[@]} -eq 0 ]; then
  echo "the dialogs were not shown"; cat "$tmp/screens.log"; display_report; exit 1
fi
for name in "${names[@]}"; do
  import -window "${ids[$name]}" "$out/$name.png"
done
echo >&"${screens[1]}"
if grep "Cannot open file ':/" "$tmp/screens.log"; then
  echo "a dialog could not open its resources"; exit 1
fi
echo "${#names[@]} screenshots in $out"
