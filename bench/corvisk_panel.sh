#!/usr/bin/env bash
# Benchmark of corvisk with a reference panel, on a simulated data set of the
# size of a real panel region: 5,000 reference haplotypes x ~40,000 sites over
# 5 Mb, 1,000 study individuals typed at ~8% of the sites (PLINK fileset, 1%
# missing calls). Two builds of corvisk (an older one given as OLD_BUILD_DIR,
# e.g. a worktree of an earlier commit) run in pairs, the order alternating
# from round to round, at each thread count with a fixed seed; the peer phasing
# program Beagle (Debian package `beagle`) runs on the same data (VCF copies)
# after them. Prints, per run, wall time, processor time, peak memory and the
# switch error rate against the true haplotypes, then the medians and the
# old / new ratios, and whether the two builds wrote identical files at one
# thread. On a shared machine the processor time (cpu, user + system) is
# steadier than the wall time.
# Usage: bench/corvisk_panel.sh [-s SCHEDULE] [-t THREADS] [-d SIZE] [-n]
#                               [BUILD_DIR] [WORK_DIR] [OLD_BUILD_DIR] [ROUNDS]
#   -s SCHEDULE  "default" (--burn 7 --prune 8 --main 20, the default) or the
#                burn-in, pruning and main iteration counts as "B,P,M"
#                (e.g. "1,1,2" for a quick, reduced run)
#   -t THREADS   thread counts, e.g. "1 8" (the default) or "8 16 64" to see
#                what threads beyond the number of cores cost
#   -d SIZE      "panel" (the default, the data set above) or "tiny": 400
#                reference haplotypes x ~4,000 sites, 40 study individuals, so
#                that large thread counts exceed the number of jobs
#   -n           no peer run
# The environment variable ITER (e.g. ITER="--burn 1 --prune 1 --main 2")
# still sets the schedule when -s is not given; NO_BEAGLE=1 is -n.
# (not part of make test)
set -euo pipefail
schedule=""
threads="1 8"
size=panel
no_peer=${NO_BEAGLE:-}
while getopts "s:t:d:n" opt; do
  case $opt in
    s) schedule=$OPTARG ;;
    t) threads=$OPTARG ;;
    d) size=$OPTARG ;;
    n) no_peer=1 ;;
    *) echo "usage: $0 [-s SCHEDULE] [-t THREADS] [-d panel|tiny] [-n] [BUILD_DIR] [WORK_DIR] [OLD_BUILD_DIR] [ROUNDS]"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d /tmp/corvisk-panel-bench.XXXXXX)}
old=${3:-}
rounds=${4:-3}
case $schedule in
  "") iter=(${ITER:-}) ;;
  default) iter=(--burn 7 --prune 8 --main 20) ;;
  *,*,*) IFS=, read -r b p m <<< "$schedule"; iter=(--burn "$b" --prune "$p" --main "$m") ;;
  *) echo "schedule: \"default\" or B,P,M"; exit 1 ;;
esac
case $size in
  panel) sim=(--ref-haps 5000 --study-inds 1000 --length 5000000 --sites 40000 --typed-fraction 0.08) ;;
  tiny) sim=(--ref-haps 400 --study-inds 40 --length 1000000 --sites 4000 --typed-fraction 0.2) ;;
  *) echo "size: panel or tiny"; exit 1 ;;
esac
mkdir -p "$work"
work=$(cd "$work" && pwd)
prog="$build/corvisk/corvisk"
[ -x "$prog" ] || { echo "build corvisk first (make build)"; exit 1; }
[ -z "$old" ] || [ -x "$old/corvisk/corvisk" ] || { echo "no corvisk in $old"; exit 1; }
echo "schedule: ${iter[*]:-default}; threads: $threads; data: $size"

data="$work/data"
if [ ! -f "$data/bench_study.bed" ]; then
  echo "== generating the data in $data"
  python3 "$root/scripts/simulate.py" --seed 25 --out "$data" --prefix bench \
    "${sim[@]}" --gzip-ref --gzip-truth >/dev/null
fi
echo "reference: $(tail -n +2 "$data/bench_ref.legend" | wc -l) sites x $(zcat "$data/bench_ref.hap.gz" | head -1 | wc -w) haplotypes;" \
     "study: $(wc -l < "$data/bench_study.bim") typed sites x $(wc -l < "$data/bench_study.fam") individuals"

results="$work/results.txt"
: > "$results"

# record NAME THREADS TIME_FILE HAPS
record() {
  local wall mem ser cpu
  wall=$(grep "Elapsed (wall clock)" "$3" | awk '{print $NF}' | awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
  mem=$(grep "Maximum resident set size" "$3" | awk '{print $NF}')
  cpu=$(grep -E "(User|System) time" "$3" | awk '{s += $NF} END {print s}')
  ser=$(python3 "$root/scripts/eval_switch.py" "$data/bench_truth.haps.gz" "$4" | tail -1 | sed 's/.*=//')
  printf "%-8s T=%-2s wall=%8.2f s  cpu=%8.2f s  peak=%7.1f MB  switch_error=%s\n" "$1" "$2" "$wall" "$cpu" "$(echo "$mem / 1024" | bc -l)" "$ser"
  echo "$1 $2 $wall $mem $ser $cpu" >> "$results"
}

# phase NAME BUILD THREADS ROUND
phase() {
  local out="$work/out_$1_T$3_r$4"
  /usr/bin/time -v "$2/corvisk/corvisk" -B "$data/bench_study" -M "$data/bench.map" \
    -R "$data/bench_ref.hap.gz" "$data/bench_ref.legend" "$data/bench_ref.samples" \
    -O "$out" -L "$out" -T "$3" --seed 7 "${iter[@]}" > "$out.console" 2> "$out.time"
  record "$1" "$3" "$out.time" "$out.haps"
}

for r in $(seq 1 "$rounds"); do
  for T in $threads; do
    if [ -z "$old" ]; then
      phase new "$build" "$T" "$r"
    elif [ $((r % 2)) -eq 1 ]; then
      phase old "$old" "$T" "$r"; phase new "$build" "$T" "$r"
    else
      phase new "$build" "$T" "$r"; phase old "$old" "$T" "$r"
    fi
  done
done
if [ -n "$old" ] && [[ " $threads " == *" 1 "* ]]; then
  for r in $(seq 1 "$rounds"); do
    if cmp -s "$work/out_old_T1_r$r.haps" "$work/out_new_T1_r$r.haps" &&
       cmp -s "$work/out_old_T1_r$r.sample" "$work/out_new_T1_r$r.sample"; then
      echo "round $r: old and new builds wrote identical files at -T 1"
    else
      echo "round $r: old and new builds wrote DIFFERENT files at -T 1"
    fi
  done
fi

if [ -z "$no_peer" ] && command -v beagle >/dev/null; then
  vcf="$data/vcf"
  if [ ! -f "$vcf/ref.vcf.gz" ]; then
    echo "== converting the data to VCF in $vcf"
    mkdir -p "$vcf"
    python3 "$root/bench/vcf_convert.py" study "$data/bench_study.gen" "$data/bench_study.sample" \
      "$data/bench_ref.legend" "$vcf/study.vcf.gz"
    python3 "$root/bench/vcf_convert.py" map "$data/bench.map" 20 "$vcf/plink.map"
    python3 "$root/bench/vcf_convert.py" ref "$data/bench_ref.hap.gz" "$data/bench_ref.legend" \
      "$data/bench_ref.samples" "$vcf/ref.vcf.gz"
  fi
  for T in $threads; do
    out="$work/out_beagle_T$T"
    /usr/bin/time -v beagle gt="$vcf/study.vcf.gz" ref="$vcf/ref.vcf.gz" map="$vcf/plink.map" \
      out="$out" nthreads="$T" seed=7 impute=false > "$out.console" 2> "$out.time"
    python3 "$root/bench/vcf_convert.py" haps "$out.vcf.gz" "$out.haps"
    record beagle "$T" "$out.time" "$out.haps"
  done
fi

echo "== medians"
for name in old new beagle; do
  for T in $threads; do
    awk -v n="$name" -v t="$T" '$1 == n && $2 == t { w[++k] = $3; m[k] = $4; s[k] = $5; c[k] = $6 }
      function med(a, k,   i, j, x) { for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
                                      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
      END { if (k) printf "%-8s T=%-2s runs=%d  wall=%.2f s  cpu=%.2f s  peak=%.1f MB  switch_error=%s\n", n, t, k, med(w, k), med(c, k), med(m, k) / 1024, med(s, k) }' "$results"
  done
done | tee "$work/medians.txt"
if [ -n "$old" ]; then
  for T in $threads; do
    awk -v t="T=$T" '$2 == t { sub("wall=", "", $4); sub("cpu=", "", $6); w[$1] = $4; c[$1] = $6 }
      END { if (w["new"] > 0 && c["new"] > 0) printf "old / new at %s: wall %.2f, cpu %.2f\n", t, w["old"] / w["new"], c["old"] / c["new"] }' "$work/medians.txt"
  done
fi
echo "files kept in $work"
