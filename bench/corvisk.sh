#!/usr/bin/env bash
# Benchmark of corvisk on a simulated study: 1,000 individuals x 10,000 sites
# (PLINK fileset, 1% missing calls) over 5 Mb. Phases it with 1 and with 8
# threads and prints, for each, wall time, peak memory and the switch error
# rate against the true haplotypes.
# Usage: bench/corvisk.sh [BUILD_DIR] [WORK_DIR]   (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d /tmp/corvisk-bench.XXXXXX)}
mkdir -p "$work"
prog="$build/corvisk/corvisk"
[ -x "$prog" ] || { echo "build corvisk first (make build)"; exit 1; }

data="$work/data"
if [ ! -f "$data/bench_study.bed" ]; then
  echo "== generating the study in $data"
  python3 "$root/scripts/simulate.py" --seed 13 --out "$data" --prefix bench \
    --ref-haps 100 --study-inds 1000 --length 5000000 --sites 10000 \
    --typed-fraction 1.0 --typed-min-maf 0 --gzip-ref --gzip-truth >/dev/null
fi
echo "study: $(wc -l < "$data/bench_study.bim") sites x $(wc -l < "$data/bench_study.fam") individuals"

for T in 1 8; do
  out="$work/out_T$T"
  /usr/bin/time -v "$prog" -B "$data/bench_study" -M "$data/bench.map" -O "$out" -L "$out" \
    -T "$T" --seed 7 > "$out.console" 2> "$out.time"
  echo "== corvisk -T $T"
  grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$out.time" | sed 's/^\s*/  /'
  python3 "$root/scripts/eval_switch.py" "$data/bench_truth.haps.gz" "$out.haps" | tail -1 | sed 's/^/  /'
done
echo "files kept in $work"
