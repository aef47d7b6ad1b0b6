#!/usr/bin/env bash
# Micro-benchmark of veltrane2's diploid forward sweep over unordered pairs of
# copying states: K = 80 states, 5,000 informative sites, one study individual.
# Compiles bench/veltrane2_diploid_bench.cpp at -O2 against the library of an
# existing release build and reports the time per sweep and per pair value,
# with wall time and peak memory of the whole process.
# Usage: bench/veltrane2_diploid.sh [BUILD_DIR] [K] [SITES] [SWEEPS]   (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lib="$build/veltrane2/libveltrane2_lib.a"
[ -f "$lib" ] || { echo "build veltrane2 first (make build)"; exit 1; }
exe=$(mktemp /tmp/veltrane2-diploid-bench.XXXXXX)
trap 'rm -f "$exe" "$exe.time"' EXIT
g++ -std=c++17 -O2 -DNDEBUG -I"$root/veltrane2" -I"$root/common" "$root/bench/veltrane2_diploid_bench.cpp" "$lib" \
  "$build/common/libcommon.a" -lboost_iostreams -lz -o "$exe"
/usr/bin/time -v "$exe" "${2:-80}" "${3:-5000}" "${4:-20}" 2> "$exe.time"
grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$exe.time" | sed 's/^\s*/  /'
