#!/usr/bin/env bash
# Benchmark of veltrane2's reading side on a generated GEN panel: N study
# individuals x S sites (default 1,000 x 20,000; hard calls with 1% missing)
# over 5 Mb with a genetic map point every 10 kb. Prints wall time and peak
# memory of a run that reads the map, the sample file and the panel.
# Usage: bench/veltrane2_reading.sh [BUILD_DIR] [WORK_DIR] [N] [S]   (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d /tmp/veltrane2-bench.XXXXXX)}
inds=${3:-1000}
sites=${4:-20000}
mkdir -p "$work"
prog="$build/veltrane2/veltrane2"
[ -x "$prog" ] || { echo "build veltrane2 first (make build)"; exit 1; }

gen="$work/study_${inds}x${sites}.gen"
if [ ! -f "$gen" ]; then
  echo "== generating $gen"
  python3 - "$work" "$inds" "$sites" <<'PY'
import random, sys
work, n, s = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(5)
codes = ["1 0 0", "0 1 0", "0 0 1"]
with open(f"{work}/study_{n}x{s}.gen", "w") as out:
    for k in range(s):
        p = rng.uniform(0.05, 0.95)
        row = []
        for _ in range(n):
            if rng.random() < 0.01:
                row.append("0 0 0")
            else:
                row.append(codes[(rng.random() < p) + (rng.random() < p)])
        pos = 1000000 + (k * 5000000) // s
        out.write(f"snp{k + 1} rs{k + 1} {pos} A G {' '.join(row)}\n")
with open(f"{work}/study_{n}.sample", "w") as out:
    out.write("ID_1 ID_2 missing\n0 0 0\n")
    for i in range(n):
        out.write(f"ind{i + 1} ind{i + 1} 0\n")
with open(f"{work}/bench.map", "w") as out:
    out.write("position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n")
    for k in range(0, 5000001, 10000):
        out.write(f"{1000000 + k} 1.0 {k / 1e6:.6f}\n")
PY
fi
echo "== veltrane2 reading $(du -h "$gen" | cut -f1) of GEN: $inds individuals x $sites sites"
/usr/bin/time -v "$prog" -g "$gen" -sample_g "$work/study_${inds}.sample" -m "$work/bench.map" \
  -int 1000000 6000000 -buffer 0 -seed 1 -o "$work/out" > "$work/out.log" 2> "$work/out.time"
grep -E '^ --' "$work/out.log" | sed 's/^/  /'
grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$work/out.time" | sed 's/^\s*/  /'
echo "files kept in $work"
