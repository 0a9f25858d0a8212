#!/usr/bin/env bash
# The benchmarks of the optimised build, each against its yardstick measured in the same
# run; the figures are medians of rounds. The machine's load is shown before and after, as
# times on a busy machine mean little on their own.
# Usage: tools/bench.sh [build folder]   (make bench)
set -euo pipefail
build=${1:-build}
work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-bench.XXXXXX")
display_pids=()
# Nothing reaches the caller's desktop: the benchmarks run offscreen or on the display and
# bus of their own below.
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
trap 'kill "${display_pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The start-up is measured to the window mapped, on a display of the benchmark's own with a
# tray, as a user's desktop has; without Xvfb it runs offscreen, to the window's socket.
if command -v Xvfb >/dev/null 2>&1; then
  exec 5> "$work/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 & display_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  exec 5>&-
  if [ -s "$work/display" ]; then
    bench_display=":$(head -1 "$work/display")"
    if command -v trayer >/dev/null 2>&1; then
      DISPLAY=$bench_display trayer --edge top --align right --widthtype pixel --width 60 --height 24 \
        >/dev/null 2>&1 & display_pids+=($!)
      sleep 0.5
    fi
  fi
fi
# A desktop has a session bus too: without one, every Qt program that shows text asks for a
# bus to be started for it, which is a cost of the bench's bare display, not of the program.
if [ -n "${bench_display:-}" ] && command -v dbus-daemon >/dev/null 2>&1; then
  dbus-daemon --session --nofork --nosyslog --print-address=3 3>"$work/bus" >/dev/null 2>&1 & display_pids+=($!)
  for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
  bench_bus=$(head -1 "$work/bus")
fi

echo "load: $(uptime)"
echo
echo "== Relocations of the schema records library (packed entries and others; the words they relocate)"
records=$build/libvelkor_schema_records.so
relr=$(readelf -d "$records" | awk '$2 == "(RELRSZ)" { print $3 }')
rela=$(readelf -d "$records" | awk '$2 == "(RELASZ)" { print $3 }')
words=$(readelf -r "$records" 2>/dev/null | awk '/^ +[0-9]+ offsets$/ { n += $1 } END { print n + 0 }')
echo "packed $(( ${relr:-0} / 8 )), others $(( ${rela:-0} / 24 )) ($words packed words)"
echo
echo "== Installing the schema records (parses nothing)"
# The first install as each program's, in fresh processes: timed inside the process, and the
# whole process timed with and without it (medians of interleaved rounds).
median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'; }
schema_bench=$build/tests/cfg_schema_bench
: > "$work/first" && : > "$work/with" && : > "$work/without"
for _ in $(seq 31); do
  start=$EPOCHREALTIME; "$schema_bench" --first-install >> "$work/first"; end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.0f\n", ($2 - $1) * 1e6 }' >> "$work/with"
  start=$EPOCHREALTIME; "$schema_bench" --no-install; end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.0f\n", ($2 - $1) * 1e6 }' >> "$work/without"
done
first=$(awk '{ print $1 }' "$work/first" | median)
first_faults=$(awk '{ print $3 }' "$work/first" | median)
with=$(median < "$work/with")
without=$(median < "$work/without")
awk -v f="$first" -v pf="$first_faults" -v w="$with" -v wo="$without" 'BEGIN {
  printf "first install in a fresh process: %.2f ms, %d page faults (median of 31 processes)\n", f / 1000, pf
  printf "whole process: %.2f ms with the first install, %.2f ms without (+%.2f ms)\n", w / 1000, wo / 1000, (w - wo) / 1000 }'
"$schema_bench" --benchmark_color=false 2>&1 | grep -E 'InstallSchemaRoots' | sed 's/^/repeated install: /'
echo
echo "== Load, print, save and verification of generated configurations; start-up"
if [ -n "${bench_display:-}" ]; then
  [ -n "${bench_bus:-}" ] && echo "start-up on the display $bench_display with a tray and the session bus $bench_bus"
  env DISPLAY="$bench_display" ${bench_bus:+DBUS_SESSION_BUS_ADDRESS="$bench_bus"} "$build"/tests/cfg_load_bench --full --benchmark_color=false
else
  env -u DISPLAY "$build"/tests/cfg_load_bench --full --benchmark_color=false
fi
echo
echo "== Log index and filter, 10 million lines"
"$build"/tests/bench_lists_index 10000000 "$work" 7
echo
echo "== The editor's rebuild of the error map, and verification's growth with the systems"
mkdir -p "$work/config" "$work/data" "$work/run" && chmod 700 "$work/run"
verify() {
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
    VELKOR_BENCH_KB=$1 VELKOR_SAMPLE="$(dirname "$0")/../resources/samples/velkor-sample.cml" \
    "$build"/bench/bench_verify 2>&1 | grep -E "bytes: rebuild|alone|FAIL" || true
}
verify 5120
# The sample's system is about 2 kB: 10, 100, 1000 and 3000 systems.
for kb in 21 210 2100 6300; do
  echo "$kb $(verify $kb | sed -n 's/.*verification alone: \([0-9.]*\) ms.*/\1/p')"
done | awk '$2 > 0 { x = log($1); y = log($2); n++; sx += x; sy += y; sxx += x * x; sxy += x * y;
                     printf "%5d kB: verification %.1f ms\n", $1, $2 }
            END { if (n > 1) printf "growth exponent %.2f\n", (n * sxy - sx * sy) / (n * sxx - sx * sx) }'
echo
echo "== The editor: a key press at the root of 45,000 nodes, the relevants refresh of the sample scaled to 5 MB"
for bench in bench_keypress bench_relevants; do
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
    VELKOR_SAMPLE="$(dirname "$0")/../resources/samples/velkor-sample.cml" \
    "$build"/bench/$bench 2>&1 | sed -n 's/^QINFO *: [^ ]* //p; /FAIL/p' || true
done
echo
echo "== The editor: from its start to the tree shown, the sample scaled to 5 MB"
if [ -x "$build"/bench/bench_open ]; then
  VELKOR_SAMPLE="$(dirname "$0")/../resources/samples/velkor-sample.cml" "$build"/bench/bench_open 5
else
  echo "not built (it needs the benchmark library's bare window)"
fi
echo
echo "== Generation of the system files: the bundled sample, its head office copied to 25, 50 and 100 systems"
"$build"/tests/gen_bench
echo
echo "== The door's look at the appliance's processes against a plain read, through plink and sshd"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
  "$build"/bench/bench_looks 2>&1 | sed -n 's/^QINFO *: [^ ]* //p; /FAIL/p; /SKIP/p' || true
echo
echo "load: $(uptime)"
