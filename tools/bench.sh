#!/bin/bash
# Runs the benchmark programs and prints their figures ("make bench"). The suite bounds no
# speed; these say how fast. BENCH_KB sets the size of the scaled sample (5 MB without it).
set -uo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/run"
chmod 700 "$home/run"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
export VELKOR_SAMPLE=$root/resources/samples/velkor-sample.cml
if [ -n "${BENCH_KB:-}" ]; then
    export VELKOR_BENCH_KB=$BENCH_KB
fi
status=0
for bench in bench_keypress bench_verify bench_relevants; do
    echo "== $bench"
    # The figures are the programs' QINFO lines; a failure shows in full.
    if ! out=$("$build/bench/$bench" 2>&1); then
        echo "$out"
        status=1
    else
        echo "$out" | sed -n 's/^QINFO *: [^ ]* //p'
    fi
done
exit $status
