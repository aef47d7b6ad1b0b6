#!/usr/bin/env bash
# Two veltrane2 builds on one data set, run alternately on one processor:
# the least user (processor) time of each over RUNS runs, their ratio, and
# whether every result file of the two agrees ("_summary", which holds
# times and paths, aside). On a machine whose speed drifts by more than the
# change measured (a shared or virtual one), the least of a few alternating
# runs on one processor holds where single wall times do not.
#
# DATA is a data directory made by veltrane2_peer.sh (its -d DATA, or
# WORK_DIR/data): b_study.gen, b_study.sample, b_ref.hap.gz, b_ref.legend,
# b.map. -n INDS keeps the first INDS study individuals (a cut of the study
# files, made once under WORK_DIR), so that a small study shows the costs
# that do not grow with it. -c CPU pins both builds to that processor
# (default 0), -r RUNS runs each that many times (default 3), -s SEED sets
# the seed (default 7). Options after WORK_DIR go to both builds.
#
# OLD_BUILD and NEW_BUILD are build directories or veltrane2 executables
# (a kept copy of an earlier build).
#
# Usage: bench/veltrane2_builds.sh [-c CPU] [-r RUNS] [-n INDS] [-s SEED]
#                                  OLD_BUILD NEW_BUILD DATA WORK_DIR [VELTRANE2 OPTIONS...]
# Not part of make test; keep WORK_DIR outside the repo.
set -euo pipefail
usage="usage: $0 [-c CPU] [-r RUNS] [-n INDS] [-s SEED] OLD_BUILD NEW_BUILD DATA WORK_DIR [VELTRANE2 OPTIONS...]"
cpu=0
runs=3
inds=""
seed=7
while getopts "c:r:n:s:" opt; do
  case $opt in
    c) [[ $OPTARG =~ ^[0-9]+$ ]] || { echo "CPU must be a processor number"; exit 1; }
       cpu=$OPTARG ;;
    r) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive whole number"; exit 1; }
       runs=$OPTARG ;;
    n) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || { echo "INDS must be a positive whole number"; exit 1; }
       inds=$OPTARG ;;
    s) [[ $OPTARG =~ ^[0-9]+$ ]] || { echo "SEED must be a whole number"; exit 1; }
       seed=$OPTARG ;;
    *) echo "$usage"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 4 ] || { echo "$usage"; exit 1; }
program() {
  if [ -f "$1" ]; then echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; else echo "$(cd "$1" && pwd)/veltrane2/veltrane2"; fi
}
old=$(program "$1")
new=$(program "$2")
data=$(cd "$3" && pwd)
work=$4
shift 4
options=("$@")
for p in "$old" "$new"; do [ -x "$p" ] || { echo "missing $p"; exit 1; }; done
for f in b_study.gen b_study.sample b_ref.hap.gz b_ref.legend b.map; do
  [ -f "$data/$f" ] || { echo "missing $data/$f (make the data with veltrane2_peer.sh -d $data)"; exit 1; }
done
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"

study_gen=$data/b_study.gen
study_sample=$data/b_study.sample
if [ -n "$inds" ]; then
  have=$(( $(wc -l < "$data/b_study.sample") - 2 ))
  [ "$inds" -le "$have" ] || { echo "the study has $have individuals, fewer than $inds"; exit 1; }
  cut=$work/study_$inds
  if [ ! -f "$cut/b_study.sample" ]; then
    # Written under a temporary name, so that runs sharing WORK_DIR never
    # read a half-written cut.
    mkdir -p "$cut"
    tmp=$(mktemp -d "$cut/tmp.XXXXXX")
    awk -v n="$inds" '{ k = 5 + 3 * n; line = $1; for (i = 2; i <= k; i++) line = line " " $i; print line }' \
      "$data/b_study.gen" > "$tmp/b_study.gen"
    head -n $((inds + 2)) "$data/b_study.sample" > "$tmp/b_study.sample"
    mv "$tmp/b_study.gen" "$cut/" && mv "$tmp/b_study.sample" "$cut/" && rmdir "$tmp"
  fi
  study_gen=$cut/b_study.gen
  study_sample=$cut/b_study.sample
fi
first=$(awk 'NR == 2 { print $2 }' "$data/b_ref.legend")
last=$(tail -n 1 "$data/b_ref.legend" | awk '{ print $2 }')
echo "study: $(( $(wc -l < "$study_sample") - 2 )) individuals; processor $cpu; $runs runs of each;" \
     "options: ${options[*]:-(defaults)}"

. "$root/bench/timing.sh"
rm -rf "$work/old" "$work/new"
results=$work/builds.txt
: > "$results"
for r in $(seq 1 "$runs"); do
  # Alternate which build goes first, so that neither always follows the other.
  if [ $((r % 2)) -eq 1 ]; then order="old new"; else order="new old"; fi
  for which in $order; do
    prog=$old
    [ "$which" = new ] && prog=$new
    mkdir -p "$work/$which"
    read -r w m u < <(timed "run" "$work/$which" taskset -c "$cpu" "$prog" -g "$study_gen" \
      -sample_g "$study_sample" -h "$data/b_ref.hap.gz" -l "$data/b_ref.legend" -m "$data/b.map" \
      -int "$first" "$last" -seed "$seed" -o "$work/$which/v.gen" "${options[@]}") || true
    grep -q "Exit status: 0" "$work/$which/run.time" || { echo "the $which build failed: see $work/$which/run.log"; exit 1; }
    printf "%-3s run %d  wall %7.1f s  peak %6.0f MB  user %7.1f s\n" "$which" "$r" "$w" "$m" "$u"
    echo "$which $u $m" >> "$results"
    # Each run's files against the other build's last ones.
    other=old
    [ "$which" = old ] && other=new
    [ -f "$work/$other/v.gen" ] || continue
    for f in "$work/$which"/v.gen*; do
      b=$(basename "$f")
      [[ $b == *_summary ]] && continue
      cmp -s "$f" "$work/$other/$b" || echo "DIFFERENT: $b (run $r)"
    done
  done
done
awk '{ if (!($1 in least) || $2 < least[$1]) least[$1] = $2; if ($3 > peak[$1]) peak[$1] = $3 }
  END { printf "least user time: old %.2f s, new %.2f s, new / old %.3f; peak: old %.0f MB, new %.0f MB\n",
               least["old"], least["new"], least["new"] / least["old"], peak["old"], peak["new"] }' "$results"
