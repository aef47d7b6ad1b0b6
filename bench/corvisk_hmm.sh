#!/usr/bin/env bash
# Micro-benchmark of the corvisk window HMM (haplotype_segment::expectation)
# on a synthetic window: K = 100 conditioning haplotypes, 1,000 sites.
# Compiles bench/corvisk_hmm_bench.cpp at -O2 against the library of an
# existing release build. Usage: bench/corvisk_hmm.sh [BUILD_DIR] [K] [SITES] [CALLS]
# (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lib="$build/corvisk/libcorvisk_lib.a"
[ -f "$lib" ] || { echo "build corvisk first (make build)"; exit 1; }
exe=$(mktemp /tmp/corvisk-hmm-bench.XXXXXX)
trap 'rm -f "$exe"' EXIT
g++ -std=c++17 -O2 -DNDEBUG -I"$root/corvisk/src" -I"$root/common" "$root/bench/corvisk_hmm_bench.cpp" "$lib" "$build/common/libcommon.a" \
  -lboost_iostreams -lboost_program_options -lz -lbz2 -pthread -o "$exe"
"$exe" "${2:-100}" "${3:-1000}" "${4:-200}"
