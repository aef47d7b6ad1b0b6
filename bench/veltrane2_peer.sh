#!/usr/bin/env bash
# veltrane2 against a VCF-based peer (Debian's beagle) on a simulated panel of
# realistic shape: 1,000 reference haplotypes from a growing population (most
# sites rare), 500 study individuals, 3 Mb, 8% of the sites typed in the study
# (unphased genotypes with 1% missing calls). One thread each, one run after
# the other. Prints each program's wall time and peak memory and the r2 at
# the untyped sites by minor-allele-frequency bin (<1%, 1-5%, >5%).
# With -r ROUNDS the two run in that many pairs, in alternating order, and
# the medians follow: wall time, peak memory and the pair-by-pair ratio of
# veltrane2's wall time to Beagle's (on a machine whose speed drifts, the
# ratio within a pair holds better than either time). With -c CPU both run
# on that one processor (taskset): Beagle's Java runtime otherwise adds
# threads of its own (compiler, garbage collector) beside its one worker.
#
# Usage: bench/veltrane2_peer.sh [-r ROUNDS] [-c CPU] BUILD WORK_DIR [VELTRANE2 OPTIONS...]
# Needs scrm (data), beagle (Debian packages scrm, beagle). Not part of make
# test; keep WORK_DIR outside the repo.
set -euo pipefail
rounds=1
pin=()
while getopts "r:c:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    c) [[ $OPTARG =~ ^[0-9]+$ ]] || { echo "CPU must be a processor number"; exit 1; }
       pin=(taskset -c "$OPTARG") ;;
    *) echo "usage: $0 [-r ROUNDS] [-c CPU] BUILD WORK_DIR [VELTRANE2 OPTIONS...]"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS must be a positive whole number"; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
prog=$(cd "$1" && pwd)/veltrane2/veltrane2
work=$2
shift 2
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
data="$work/data"
mkdir -p "$work/runs"

if [ ! -f "$data/b_truth.haps.gz" ]; then
  echo "== generating the panel in $data"
  python3 "$root/scripts/simulate.py" --seed 21 --out "$data" --prefix b --ref-haps 1000 --study-inds 500 \
    --length 3000000 --sites 30000 --typed-fraction 0.08 --typed-min-maf 0.01 --growth 40 --growth-time 0.05 \
    --theta-factor 3 --gzip-ref --gzip-truth >/dev/null
fi
echo "reference: $(tail -n +2 "$data/b_ref.legend" | wc -l) sites x 1000 haplotypes;" \
     "study: $(wc -l < "$data/b_study.gen") typed sites x 500 individuals"

bg="$work/beagle"
if [ ! -f "$bg/ref.vcf.gz" ]; then
  mkdir -p "$bg"
  python3 "$root/bench/haps_vcf.py" ref "$data/b_ref.hap.gz" "$data/b_ref.legend" 20 "$bg/ref.vcf.gz"
  python3 "$root/bench/haps_vcf.py" studygen "$data/b_study.gen" 20 "$bg/study.vcf.gz"
  python3 "$root/bench/haps_vcf.py" plinkmap "$data/b.map" 20 "$bg/plink.map"
fi

. "$root/bench/timing.sh"
results="$work/runs/rounds.txt"
: > "$results"
# run NAME ROUND COMMAND...: timed run; prints its wall time and peak memory
# and adds "NAME ROUND WALL PEAK" to the results.
run() {
  local name=$1 round=$2 w m u
  shift 2
  read -r w m u < <(timed "$name" "$work/runs" "$@")
  printf "%-10s wall %7.1f s  peak %6.0f MB\n" "$name" "$w" "$m"
  echo "$name $round $w $m" >> "$results"
}
velt() {
  run veltrane2 "$1" "${pin[@]}" "$prog" -g "$data/b_study.gen" -sample_g "$data/b_study.sample" -h "$data/b_ref.hap.gz" \
    -l "$data/b_ref.legend" -m "$data/b.map" -int 1000000 4000000 -seed 7 -o "$work/runs/veltrane2.gen" "${options[@]}"
}
peer() {
  run beagle "$1" "${pin[@]}" beagle gt="$bg/study.vcf.gz" ref="$bg/ref.vcf.gz" map="$bg/plink.map" out="$bg/out" nthreads=1 \
    gp=true seed=7
}
options=("$@")

echo "== runs"
for r in $(seq 1 "$rounds"); do
  [ "$rounds" -gt 1 ] && echo "-- round $r"
  if [ $((r % 2)) -eq 1 ]; then velt "$r"; peer "$r"; else peer "$r"; velt "$r"; fi
done
if [ "$rounds" -gt 1 ]; then
  echo "== medians of $rounds rounds"
  awk '{ if ($1 == "veltrane2") { vw[$2] = $3; vm[$2] = $4 } else { bw[$2] = $3; bm[$2] = $4 } }
    function med(a, k,   i, j, x) { for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
                                    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    END { for (r in vw) { k++; a[k] = vw[r]; b[k] = vm[r]; c[k] = bw[r]; d[k] = bm[r]; q[k] = bw[r] > 0 ? vw[r] / bw[r] : 0 }
          printf "veltrane2  wall %7.1f s  peak %6.0f MB\n", med(a, k), med(b, k)
          printf "beagle     wall %7.1f s  peak %6.0f MB\n", med(c, k), med(d, k)
          printf "ratio (veltrane2 / beagle, pair by pair): median %.2f\n", med(q, k) }' "$results"
fi
python3 "$root/bench/haps_vcf.py" gp "$bg/out.vcf.gz" "$bg/out.gen"

echo "== r2 at untyped sites"
for f in "veltrane2:$work/runs/veltrane2.gen" "beagle:$bg/out.gen"; do
  echo "-- ${f%%:*}"
  python3 "$root/scripts/eval_r2.py" "$data/b_truth.haps.gz" "${f#*:}" --typed "$data/b_study.gen" \
    --bins 0.01,0.05 | sed 's/^/  /'
done
