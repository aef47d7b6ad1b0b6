#!/usr/bin/env bash
# Benchmark of corvisk on simulated studies (PLINK filesets, 1% missing calls,
# 10,000 sites over 5 Mb):
#  - 1,000 individuals, phased with 1 and with 8 threads;
#  - 4,000 individuals, phased with 8 threads in the default mode (conditioning
#    haplotypes searched among all haplotypes) and in the clustering mode
#    ("--cluster-size 20", and "--fast").
# Prints, for each run, wall time, peak memory and the switch error rate against
# the true haplotypes.
# Usage: bench/corvisk.sh [BUILD_DIR] [WORK_DIR]   (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d /tmp/corvisk-bench.XXXXXX)}
mkdir -p "$work"
prog="$build/corvisk/corvisk"
[ -x "$prog" ] || { echo "build corvisk first (make build)"; exit 1; }

# generate DIR INDIVIDUALS
generate() {
  local data=$1 inds=$2
  if [ ! -f "$data/bench_study.bed" ]; then
    echo "== generating the study in $data"
    python3 "$root/scripts/simulate.py" --seed 13 --out "$data" --prefix bench \
      --ref-haps 100 --study-inds "$inds" --length 5000000 --sites 10000 \
      --typed-fraction 1.0 --typed-min-maf 0 --gzip-ref --gzip-truth >/dev/null
  fi
  echo "study: $(wc -l < "$data/bench_study.bim") sites x $(wc -l < "$data/bench_study.fam") individuals"
}

# phase DATA NAME THREADS [OPTIONS...]
phase() {
  local data=$1 name=$2 T=$3
  shift 3
  local out="$work/out_$name"
  /usr/bin/time -v "$prog" -B "$data/bench_study" -M "$data/bench.map" -O "$out" -L "$out" \
    -T "$T" --seed 7 "$@" > "$out.console" 2> "$out.time"
  echo "== corvisk -T $T $*"
  grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$out.time" | sed 's/^\s*/  /'
  python3 "$root/scripts/eval_switch.py" "$data/bench_truth.haps.gz" "$out.haps" | tail -1 | sed 's/^/  /'
}

generate "$work/data" 1000
for T in 1 8; do phase "$work/data" "T$T" "$T"; done

generate "$work/data4k" 4000
phase "$work/data4k" 4k_default 8
phase "$work/data4k" 4k_cluster20 8 --cluster-size 20
phase "$work/data4k" 4k_fast 8 --fast
echo "files kept in $work"
