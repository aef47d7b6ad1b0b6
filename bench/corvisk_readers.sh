#!/usr/bin/env bash
# Benchmark of the corvisk GEN/SAMPLE and reference panel readers on generated
# files (written to a temporary directory, removed at the end). Compiles
# bench/corvisk_readers_bench.cpp at -O2 against the library of an existing
# release build. Usage: bench/corvisk_readers.sh [BUILD_DIR] [N] [L] [H]
# (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
lib="$build/corvisk/libcorvisk_lib.a"
[ -f "$lib" ] || { echo "build corvisk first (make build)"; exit 1; }
work=$(mktemp -d /tmp/corvisk-readers-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -DNDEBUG -I"$root/corvisk/src" -I"$root/common" "$root/bench/corvisk_readers_bench.cpp" "$lib" "$build/common/libcommon.a" \
  -lboost_iostreams -lboost_program_options -lz -lbz2 -pthread -o "$work/bench"
"$work/bench" "$work" "${2:-500}" "${3:-20000}" "${4:-2000}"
