#!/usr/bin/env bash
# The benchmarks of the optimised build, each against its yardstick measured in the same
# run; the figures are medians of rounds. The machine's load is shown before and after, as
# times on a busy machine mean little on their own.
# Usage: tools/bench.sh [build folder]   (make bench)
set -euo pipefail
build=${1:-build}
work=$(mktemp -d "${TMPDIR:-/tmp}/velkor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "load: $(uptime)"
echo
echo "== Relocations of the schema records library (packed entries and others)"
records=$build/libvelkor_schema_records.so
relr=$(readelf -d "$records" | awk '$2 == "(RELRSZ)" { print $3 }')
rela=$(readelf -d "$records" | awk '$2 == "(RELASZ)" { print $3 }')
echo "packed $(( ${relr:-0} / 8 )), others $(( ${rela:-0} / 24 ))"
echo
echo "== Load, print, save and verification of generated configurations; start-up"
"$build"/tests/cfg_load_bench --full --benchmark_color=false
echo
echo "== Log index and filter, 10 million lines"
"$build"/tests/bench_lists_index 10000000 "$work" 7
echo
echo "== The editor's rebuild of the error map, the sample scaled to 5 MB"
mkdir -p "$work/config" "$work/data" "$work/run" && chmod 700 "$work/run"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
  VELKOR_BENCH_KB=5120 VELKOR_SAMPLE="$(dirname "$0")/../resources/samples/velkor-sample.cml" \
  "$build"/tests/bench_verify 2>&1 | grep -E "bytes: rebuild|alone|FAIL" || true
echo
echo "load: $(uptime)"
