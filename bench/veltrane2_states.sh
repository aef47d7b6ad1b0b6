#!/usr/bin/env bash
# Micro-benchmark of veltrane2's informed choice of copying states (mismatch
# counts on packed haplotypes) against a plain allele-by-allele count, on a
# synthetic panel. Compiles bench/veltrane2_states_bench.cpp at -O2 against
# the libraries of an existing release build.
# Usage: bench/veltrane2_states.sh [BUILD_DIR] [REF_HAPS] [STUDY_INDS] [SITES] [K] [CALLS]
# (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lib="$build/veltrane2/libveltrane2_lib.a"
[ -f "$lib" ] || { echo "build veltrane2 first (make build)"; exit 1; }
exe=$(mktemp /tmp/veltrane2-states-bench.XXXXXX)
trap 'rm -f "$exe"' EXIT
g++ -std=c++17 -O2 -DNDEBUG -I"$root/veltrane2" -I"$root/common" "$root/bench/veltrane2_states_bench.cpp" \
  "$lib" "$build/common/libcommon.a" -lboost_iostreams -lz -o "$exe"
/usr/bin/time -v "$exe" "${2:-5000}" "${3:-1000}" "${4:-20000}" "${5:-80}" "${6:-50}" 2> >(grep -E "Elapsed|Maximum resident" >&2)
