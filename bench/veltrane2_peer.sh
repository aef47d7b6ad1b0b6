#!/usr/bin/env bash
# veltrane2 against a VCF-based peer (Debian's beagle) on a simulated panel of
# realistic shape from a growing population (most sites rare), the study
# typed at 8% of the sites (unphased genotypes with 1% missing calls). One
# thread each, one run after the other. Prints each program's wall time and
# peak memory and the r2 at the untyped sites by minor-allele-frequency bin
# (<1%, 1-5%, >5%).
# Without -z the panel is 1,000 reference haplotypes x 30,000 sites over 3 Mb
# with 500 study individuals. -z REF_HAPS,STUDY_INDS gives the large shape
# instead: 40,000 sites over 5 Mb, with that many reference haplotypes and
# study individuals (-z 5000,1000 is the size of a real panel's chunk).
# -d DATA keeps the data in DATA (default WORK_DIR/data), so that several
# work directories share one data set; it is generated there when missing.
# With -r ROUNDS the two run in that many pairs, in alternating order, and
# the medians follow: wall time, peak memory, user (processor) time and the
# pair-by-pair ratios of veltrane2's times to Beagle's (on a machine whose
# speed drifts, the ratio within a pair holds better than either time; on a
# crowded one, where a pinned run gets only a share of its processor, user
# time holds better than wall time). -c CPU runs both on
# that one processor (taskset), -c CPU1,CPU2 veltrane2 on CPU1 and Beagle on
# CPU2: Beagle's Java runtime otherwise adds threads of its own (compiler,
# garbage collector) beside its one worker. -p runs the two of each pair at
# the same time, each on its own processor (it needs -c CPU1,CPU2): on a
# machine shared with other work both then see the same load. -s SEED sets both programs' seed
# (default 7). -w veltrane2 or -w beagle runs that program alone.
#
# BUILD is a build directory or a veltrane2 executable (a kept copy of an
# earlier build).
#
# Usage: bench/veltrane2_peer.sh [-r ROUNDS] [-c CPU[,CPU]] [-p] [-z REF_HAPS,STUDY_INDS] [-d DATA] [-s SEED]
#                                [-w veltrane2|beagle] BUILD WORK_DIR [VELTRANE2 OPTIONS...]
# Needs scrm (data), beagle (Debian packages scrm, beagle). Not part of make
# test; keep WORK_DIR and DATA outside the repo.
set -euo pipefail
usage="usage: $0 [-r ROUNDS] [-c CPU[,CPU]] [-p] [-z REF_HAPS,STUDY_INDS] [-d DATA] [-s SEED] [-w veltrane2|beagle]"
usage+=" BUILD WORK_DIR [VELTRANE2 OPTIONS...]"
rounds=1
vpin=()
bpin=()
size=""
data=""
seed=7
which=both
together=0
while getopts "r:c:pz:d:s:w:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    c) [[ $OPTARG =~ ^([0-9]+)(,([0-9]+))?$ ]] || { echo "CPU must be a processor number or two, comma-separated"; exit 1; }
       vpin=(taskset -c "${BASH_REMATCH[1]}")
       bpin=(taskset -c "${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}") ;;
    p) together=1 ;;
    z) [[ $OPTARG =~ ^([1-9][0-9]*),([1-9][0-9]*)$ ]] || { echo "size must be REF_HAPS,STUDY_INDS"; exit 1; }
       size=$OPTARG ;;
    d) data=$OPTARG ;;
    s) [[ $OPTARG =~ ^[0-9]+$ ]] || { echo "SEED must be a whole number"; exit 1; }
       seed=$OPTARG ;;
    w) [[ $OPTARG == veltrane2 || $OPTARG == beagle ]] || { echo "-w takes veltrane2 or beagle"; exit 1; }
       which=$OPTARG ;;
    *) echo "$usage"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { echo "$usage"; exit 1; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS must be a positive whole number"; exit 1; }
[ "$together" = 0 ] || [ "${vpin[2]:-}" != "${bpin[2]:-}" ] || { echo "-p needs two processors (-c CPU1,CPU2)"; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$1" ]; then prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); else prog=$(cd "$1" && pwd)/veltrane2/veltrane2; fi
work=$2
shift 2
[ "$which" = beagle ] || [ -x "$prog" ] || { echo "missing $prog"; exit 1; }
data=${data:-$work/data}
mkdir -p "$work/runs" "$data"

if [ ! -f "$data/b_truth.haps.gz" ]; then
  echo "== generating the panel in $data"
  if [ -n "$size" ]; then
    shape=(--ref-haps "${size%,*}" --study-inds "${size#*,}" --length 5000000 --sites 40000)
  else
    shape=(--ref-haps 1000 --study-inds 500 --length 3000000 --sites 30000)
  fi
  python3 "$root/scripts/simulate.py" --seed 21 --out "$data" --prefix b "${shape[@]}" --typed-fraction 0.08 \
    --typed-min-maf 0.01 --growth 40 --growth-time 0.05 --theta-factor 3 --gzip-ref --gzip-truth >/dev/null
fi
n_ref=$(( 2 * ($(wc -l < "$data/b_ref.samples") - 1) ))
n_study=$(( $(wc -l < "$data/b_study.sample") - 2 ))
first=$(awk 'NR == 2 { print $2 }' "$data/b_ref.legend")
last=$(tail -n 1 "$data/b_ref.legend" | awk '{ print $2 }')
echo "reference: $(tail -n +2 "$data/b_ref.legend" | wc -l) sites x $n_ref haplotypes ($first-$last);" \
     "study: $(wc -l < "$data/b_study.gen") typed sites x $n_study individuals"

# The VCF copies live beside the data (written under a temporary name, so
# that runs sharing the data never read a half-written copy).
vcf="$data/vcf"
if [ "$which" != veltrane2 ] && [ ! -f "$vcf/plink.map" ]; then
  mkdir -p "$vcf"
  tmp=$(mktemp -d "$vcf/tmp.XXXXXX")
  python3 "$root/bench/haps_vcf.py" ref "$data/b_ref.hap.gz" "$data/b_ref.legend" 20 "$tmp/ref.vcf.gz"
  python3 "$root/bench/haps_vcf.py" studygen "$data/b_study.gen" 20 "$tmp/study.vcf.gz"
  python3 "$root/bench/haps_vcf.py" plinkmap "$data/b.map" 20 "$tmp/plink.map"
  mv "$tmp/ref.vcf.gz" "$tmp/study.vcf.gz" "$vcf/" && mv "$tmp/plink.map" "$vcf/" && rmdir "$tmp"
fi

. "$root/bench/timing.sh"
results="$work/runs/rounds.txt"
: > "$results"
# run NAME ROUND COMMAND...: timed run; prints its wall time, peak memory and
# user (processor) time, and adds "NAME ROUND WALL PEAK USER" to the results.
run() {
  local name=$1 round=$2 w m u
  shift 2
  read -r w m u < <(timed "$name" "$work/runs" "$@")
  printf "%-10s wall %7.1f s  peak %6.0f MB  user %7.1f s\n" "$name" "$w" "$m" "$u"
  echo "$name $round $w $m $u" >> "$results"
}
velt() {
  [ "$which" != beagle ] || return 0
  run veltrane2 "$1" "${vpin[@]}" "$prog" -g "$data/b_study.gen" -sample_g "$data/b_study.sample" \
    -h "$data/b_ref.hap.gz" -l "$data/b_ref.legend" -m "$data/b.map" -int "$first" "$last" -seed "$seed" \
    -o "$work/runs/veltrane2.gen" "${options[@]}"
}
peer() {
  [ "$which" != veltrane2 ] || return 0
  run beagle "$1" "${bpin[@]}" beagle gt="$vcf/study.vcf.gz" ref="$vcf/ref.vcf.gz" map="$vcf/plink.map" \
    out="$work/runs/beagle" nthreads=1 gp=true seed="$seed"
}
options=("$@")

echo "== runs"
for r in $(seq 1 "$rounds"); do
  [ "$rounds" -gt 1 ] && echo "-- round $r"
  if [ "$together" = 1 ]; then
    velt "$r" & v=$!
    peer "$r" & b=$!
    wait "$v" "$b"
  elif [ $((r % 2)) -eq 1 ]; then velt "$r"; peer "$r"; else peer "$r"; velt "$r"; fi
done
if [ "$rounds" -gt 1 ]; then
  echo "== medians of $rounds rounds"
  awk '{ if ($1 == "veltrane2") { vw[$2] = $3; vm[$2] = $4; vu[$2] = $5 } else { bw[$2] = $3; bm[$2] = $4; bu[$2] = $5 } }
    function med(a, k,   i, j, x) { for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
                                    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    END { for (r in vw) { k++; a[k] = vw[r]; b[k] = vm[r]; e[k] = vu[r] }
          for (r in bw) { n++; c[n] = bw[r]; d[n] = bm[r]; f[n] = bu[r]
                          if (r in vw) { p++; q[p] = vw[r] / bw[r]; g[p] = bu[r] > 0 ? vu[r] / bu[r] : 0 } }
          if (k) printf "veltrane2  wall %7.1f s  peak %6.0f MB  user %7.1f s\n", med(a, k), med(b, k), med(e, k)
          if (n) printf "beagle     wall %7.1f s  peak %6.0f MB  user %7.1f s\n", med(c, n), med(d, n), med(f, n)
          if (p) printf "ratio (veltrane2 / beagle, pair by pair): median wall %.2f, user %.2f\n", med(q, p), med(g, p) }' "$results"
fi

echo "== r2 at untyped sites"
outputs=()
[ "$which" = beagle ] || outputs+=("veltrane2:$work/runs/veltrane2.gen")
if [ "$which" != veltrane2 ]; then
  python3 "$root/bench/haps_vcf.py" gp "$work/runs/beagle.vcf.gz" "$work/runs/beagle.gen"
  outputs+=("beagle:$work/runs/beagle.gen")
fi
for f in "${outputs[@]}"; do
  echo "-- ${f%%:*}"
  python3 "$root/scripts/eval_r2.py" "$data/b_truth.haps.gz" "${f#*:}" --typed "$data/b_study.gen" \
    --bins 0.01,0.05 | sed 's/^/  /'
done
