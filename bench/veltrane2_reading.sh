#!/usr/bin/env bash
# Benchmarks of veltrane2's reading side on generated data, over 5 Mb with a
# genetic map point every 10 kb; each prints wall time and peak memory.
#  1. A GEN study panel: N individuals x S sites (default 1,000 x 20,000;
#     hard calls with 1% missing), with its sample file.
#  2. A reference panel: H haplotypes x R sites (default 2,000 x 20,000; a
#     gzip HAP file and its legend), with a study panel of 100 individuals
#     typed at every third reference site.
#  3. The same reference panel with a study panel of N individuals typed at
#     every third reference site (a quarter of them on the other strand, a
#     quarter with their labels in the other order, a quarter both), an
#     interval with 250 kb of buffer on each side: the whole run, then reading
#     and set-up timed apart in process (bench/veltrane2_setup_bench.cpp,
#     compiled against the library of the build), with the peak memory after
#     set-up and set-up's own share of it beside four times the allele data.
# Usage: bench/veltrane2_reading.sh [BUILD_DIR] [WORK_DIR] [N] [S] [H] [R]   (not part of make test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d /tmp/veltrane2-bench.XXXXXX)}
inds=${3:-1000}
sites=${4:-20000}
haps=${5:-2000}
ref_sites=${6:-20000}
mkdir -p "$work"
prog="$build/veltrane2/veltrane2"
[ -x "$prog" ] || { echo "build veltrane2 first (make build)"; exit 1; }

if [ ! -f "$work/bench.map" ]; then
  python3 - "$work" <<'PY'
import sys
with open(f"{sys.argv[1]}/bench.map", "w") as out:
    out.write("position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n")
    for k in range(0, 5000001, 10000):
        out.write(f"{1000000 + k} 1.0 {k / 1e6:.6f}\n")
PY
fi

# Runs veltrane2 with the given options over the whole 5 Mb and reports.
run() {
  local name=$1
  shift
  /usr/bin/time -v "$prog" "$@" -m "$work/bench.map" -int 1000000 6000000 -buffer 0 -seed 1 \
    -o "$work/$name" > "$work/$name.log" 2> "$work/$name.time"
  grep -E '^ --|^-In total' "$work/$name.log" | grep -vE '^ --[0-9]+ (type [0-3]|total) SNPs$' \
    | sed 's/^/  /'
  grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$work/$name.time" | sed 's/^\s*/  /'
}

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
PY
fi
echo "== veltrane2 reading $(du -h "$gen" | cut -f1) of GEN: $inds individuals x $sites sites"
run gen -g "$gen" -sample_g "$work/study_${inds}.sample"

ref="$work/ref_${haps}x${ref_sites}"
if [ ! -f "$ref.hap.gz" ]; then
  echo "== generating $ref.hap.gz"
  python3 - "$work" "$haps" "$ref_sites" <<'PY'
import gzip, random, sys
work, h, s = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
everyone = (1 << h) - 1
name = f"{work}/ref_{h}x{s}"
with gzip.open(f"{name}.hap.gz", "wt", compresslevel=1) as hap, \
        open(f"{name}.legend", "w") as legend, open(f"{name}_study.gen", "w") as study:
    legend.write("id position a0 a1\n")
    for k in range(s):
        # Allele-1 frequency 1/2, 1/4 or 1/8, or one minus that.
        bits = rng.getrandbits(h)
        for _ in range(rng.randrange(3)):
            bits &= rng.getrandbits(h)
        if rng.random() < 0.5:
            bits ^= everyone
        hap.write(" ".join(format(bits, f"0{h}b")))
        hap.write("\n")
        pos = 1000000 + (k * 5000000) // s
        legend.write(f"rs{k + 1} {pos} A G\n")
        if k % 3 == 0:
            row = " ".join(rng.choice(["1 0 0", "0 1 0", "0 0 1"]) for _ in range(100))
            study.write(f"snp{k + 1} rs{k + 1} {pos} A G {row}\n")
PY
fi
echo "== veltrane2 reading a reference panel of $haps haplotypes x $ref_sites sites" \
     "($(du -h "$ref.hap.gz" | cut -f1) of gzip HAP) beside 100 study individuals"
run ref -g "${ref}_study.gen" -h "$ref.hap.gz" -l "$ref.legend"

study="${ref}_study_${inds}.gen"
if [ ! -f "$study" ]; then
  echo "== generating $study"
  python3 - "$work" "$haps" "$ref_sites" "$inds" <<'PY'
import random, sys
work, h, s, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(11)
labels = ["A G", "T C", "G A", "C T"]  # as is, other strand, other order, both
codes = ["1 0 0", "0 1 0", "0 0 1"]
with open(f"{work}/ref_{h}x{s}_study_{n}.gen", "w") as study:
    for k in range(0, s, 3):
        pos = 1000000 + (k * 5000000) // s
        row = " ".join(rng.choice(codes) for _ in range(n))
        study.write(f"snp{k + 1} rs{k + 1} {pos} {labels[(k // 3) % 4]} {row}\n")
PY
fi
bench_bin="$work/veltrane2_setup_bench"
g++ -std=c++17 -O2 -DNDEBUG -I"$root/veltrane2" -I"$root/common" "$root/bench/veltrane2_setup_bench.cpp" \
  "$build/veltrane2/libveltrane2_lib.a" "$build/common/libcommon.a" -lboost_iostreams -lz \
  -o "$bench_bin"
echo "== veltrane2 reading and set-up: $haps haplotypes x $ref_sites sites beside $inds study" \
     "individuals, interval 1,250,000-5,750,000 with 250 kb of buffer"
setup_args=(-g "$study" -h "$ref.hap.gz" -l "$ref.legend" -m "$work/bench.map"
            -int 1250000 5750000 -buffer 250 -seed 1)
/usr/bin/time -v "$prog" "${setup_args[@]}" -o "$work/setup" > "$work/setup.log" 2> "$work/setup.time"
grep -E '^ --(removed|flipped)|^-In total' "$work/setup.log" | sed 's/^/  /'
grep -E "Elapsed \(wall clock\)|Maximum resident set size" "$work/setup.time" | sed 's/^\s*/  /'
echo "  in process:"
"$bench_bin" "${setup_args[@]}" -o "$work/setup_inproc"
echo "files kept in $work"
