#!/usr/bin/env bash
# Benchmark of veltrane4 on a simulated panel: 2,000 reference haplotypes x
# 20,000 sites and 500 study haplotypes typed at a sparse subset of the sites.
# Prints wall time, peak memory and imputation accuracy (default and -xv).
# Usage: bench/veltrane4.sh [BUILD_DIR] [WORK_DIR]   (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d /tmp/veltrane4-bench.XXXXXX)}
mkdir -p "$work"
prog="$build/veltrane4/veltrane4"
[ -x "$prog" ] || { echo "build veltrane4 first (make build)"; exit 1; }

data="$work/data"
if [ ! -f "$data/bench_study_typed.haps" ]; then
  echo "== generating the panel in $data"
  python3 "$root/scripts/simulate.py" --seed 11 --out "$data" --prefix bench \
    --ref-haps 2000 --study-inds 250 --length 5000000 --sites 20000 --typed-fraction 0.1 \
    --gzip-ref --gzip-truth >/dev/null
fi
echo "reference: $(head -1 "$data/bench_ref.legend" >/dev/null; tail -n +2 "$data/bench_ref.legend" | wc -l) sites x 2000 haplotypes;" \
     "study: $(wc -l < "$data/bench_study_typed.haps") typed sites x 500 haplotypes"

for variant in default xv; do
  flag=(); [ "$variant" = xv ] && flag=(-xv)
  out="$work/out_$variant"
  /usr/bin/time -v "$prog" -h "$data/bench_ref.hap.gz" -l "$data/bench_ref.legend" \
    -g "$data/bench_study_typed.haps" -m "$data/bench.map" -int 1000000 6000000 -buffer 0 \
    -no_maf_align -o "$out" -detail "${flag[@]}" > "$out.log" 2> "$out.time"
  echo "== veltrane4 ($variant)"
  grep -E "assigning memory|seconds" "$out.log" | sed 's/^/  /'
  grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$out.time" | sed 's/^\s*/  /'
  python3 "$root/scripts/eval_r2.py" "$data/bench_truth.haps.gz" "$out.gen" \
    --typed "$data/bench_study_typed.haps" | sed 's/^/  /'
done
echo "files kept in $work"
