#!/usr/bin/env bash
# `make test-asan`: every GUI suite (the Qt test programs and the screen programs) built with
# clang's AddressSanitizer in a build folder of its own, and run. A memory error ends its
# program with a report and fails its test; so does a leak at the end, unless it is one that
# tools/asan/lsan.supp names as made on purpose. The suites whose windows opened a nested
# loop are listed at the end (the test kit's guard records them): each ran here.
#   tools/test-asan.sh <build folder> <build jobs> <test jobs>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
jobs=${2:-$(nproc)}
test_jobs=${3:-$(( $(nproc) * 2 ))}
source=$PWD

flags="-fsanitize=address -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address
cmake --build "$build" -j "$jobs"

# The web engine's own library frees some of its objects with a size that differs from the
# one it allocated them with (inside Chromium, not in the client): that check is off. Leaks
# are checked; the ones made on purpose are suppressed by name.
export ASAN_OPTIONS="new_delete_type_mismatch=0:detect_leaks=1:abort_on_error=0:symbolize=1"
export LSAN_OPTIONS="suppressions=$source/tools/asan/lsan.supp:print_suppressions=0"
seen="$PWD/$build/nested-loops.txt"
rm -f "$seen"
export VELKOR_NESTED_LOOPS_SEEN="$seen"

# The library and engine tests (runtime, cml, cfg, gen) have no window: GoogleTest programs
# that make test runs; the rest is the GUI.
status=0
(cd "$build" && ctest -LE '^(runtime|cml|cfg|gen)$' -E '_on_a_display$' -j "$test_jobs" --timeout 1800 \
  --output-on-failure) || status=$?
# The programs on an X display load Mesa's software GL driver and unload it before their end,
# where its own leaks would have no name: it is kept loaded for them (and only them).
(cd "$build" && LD_PRELOAD=$(ls /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so 2>/dev/null) \
  ctest -LE '^(runtime|cml|cfg|gen)$' -R '_on_a_display$' -j "$test_jobs" --timeout 1800 --output-on-failure) \
  || status=$?

if [ -f "$seen" ]; then
  echo "test-asan: the suites that opened a nested loop, every one of them run above:"
  sort -u "$seen" | sed 's/^/  /'
fi
exit "$status"
