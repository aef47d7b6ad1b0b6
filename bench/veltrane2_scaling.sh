#!/usr/bin/env bash
# veltrane2's wall time, user (processor) time, peak memory and r2 at the untyped sites by
# minor-allele-frequency bin (<1%, 1-5%, >5%) against the panel size, on data
# of the large shape of bench/veltrane2_peer.sh -z (40,000 sites over 5 Mb from
# a growing population, the study typed at 8% of the sites): reference
# haplotypes 1,000 / 2,000 / 5,000 / 10,000 with 1,000 study individuals, and
# study individuals 250 / 1,000 / 2,000 with 5,000 reference haplotypes, or
# the sizes given as REF_HAPS,STUDY_INDS. Each size runs at every setting:
# by default veltrane2's defaults and "-k 240 -k_hap ALL -iter 3 -burnin 1",
# where ALL stands for the panel's haplotype count; -S 'LABEL=OPTIONS' (given
# once or more) replaces that list. -b adds one Beagle run per size (one
# thread). Each run is one process pinned to one processor of the list -c
# (default 0): the runs are dealt out to the processors, largest first, and
# each processor runs its share one after the other. Data sets are made in
# DATA_ROOT/rREF_sSTUDY when missing (scripts/simulate.py, seed 21), the runs'
# files kept in WORK_DIR/rREF_sSTUDY/LABEL; the table is printed at the end
# and kept in WORK_DIR/table.md.
#
# Usage: bench/veltrane2_scaling.sh [-c CPU,CPU,...] [-s SEED] [-b] [-S LABEL=OPTIONS]... BUILD DATA_ROOT WORK_DIR
#                                   [REF_HAPS,STUDY_INDS...]
# BUILD is a build directory or a veltrane2 executable. Not part of make test.
set -euo pipefail
usage="usage: $0 [-c CPU,CPU,...] [-s SEED] [-b] [-S LABEL=OPTIONS]... BUILD DATA_ROOT WORK_DIR [REF_HAPS,STUDY_INDS...]"
cpus=0
seed=7
peer=0
settings=()
while getopts "c:s:bS:" opt; do
  case $opt in
    c) [[ $OPTARG =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "CPUS must be processor numbers, comma-separated"; exit 1; }
       cpus=$OPTARG ;;
    s) seed=$OPTARG ;;
    b) peer=1 ;;
    S) [[ $OPTARG =~ ^[A-Za-z0-9_.-]+= ]] || { echo "a setting is LABEL=OPTIONS"; exit 1; }
       settings+=("$OPTARG") ;;
    *) echo "$usage"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || { echo "$usage"; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 data_root=$2 work=$3
shift 3
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000,1000 2000,1000 5000,1000 10000,1000 5000,250 5000,2000)
[ ${#settings[@]} -gt 0 ] || settings=("defaults=" "k240-all=-k 240 -k_hap ALL -iter 3 -burnin 1")
mkdir -p "$work" "$data_root"
IFS=, read -r -a cpu_list <<< "$cpus"

# Data first, one size after the other (each generator is one process).
for z in "${sizes[@]}"; do
  [[ $z =~ ^[1-9][0-9]*,[1-9][0-9]*$ ]] || { echo "a size is REF_HAPS,STUDY_INDS, not $z"; exit 1; }
  d="$data_root/r${z%,*}_s${z#*,}"
  if [ ! -f "$d/b_truth.haps.gz" ]; then
    echo "== generating $d"
    mkdir -p "$d"
    python3 "$root/scripts/simulate.py" --seed 21 --out "$d" --prefix b --ref-haps "${z%,*}" --study-inds "${z#*,}" \
      --length 5000000 --sites 40000 --typed-fraction 0.08 --typed-min-maf 0.01 --growth 40 --growth-time 0.05 \
      --theta-factor 3 --gzip-ref --gzip-truth >/dev/null
  fi
done

# Jobs "COST SIZE LABEL", largest first (cost: panel haplotypes x study individuals).
jobs=()
while read -r _ z label; do jobs+=("$z $label"); done < <(
  for z in "${sizes[@]}"; do
    for s in "${settings[@]}"; do echo "$(( ${z%,*} * ${z#*,} )) $z ${s%%=*}"; done
    [ "$peer" = 0 ] || echo "$(( ${z%,*} * ${z#*,} )) $z beagle"
  done | sort -k1,1nr -s)

# one_run SIZE LABEL CPU: one run through the side-by-side script.
one_run() {
  local z=$1 label=$2 cpu=$3 s opts=() dir
  dir="$work/r${z%,*}_s${z#*,}/$label"
  mkdir -p "$dir"
  if [ "$label" = beagle ]; then
    "$root/bench/veltrane2_peer.sh" -w beagle -c "$cpu" -z "$z" -d "$data_root/r${z%,*}_s${z#*,}" -s "$seed" \
      "$build" "$dir" > "$dir/summary.txt" 2>&1
    return
  fi
  for s in "${settings[@]}"; do
    [ "${s%%=*}" = "$label" ] && read -r -a opts <<< "${s#*=}"
  done
  opts=("${opts[@]//ALL/${z%,*}}")
  echo "${opts[*]}" > "$dir/options.txt"
  "$root/bench/veltrane2_peer.sh" -w veltrane2 -c "$cpu" -z "$z" -d "$data_root/r${z%,*}_s${z#*,}" -s "$seed" \
    "$build" "$dir" "${opts[@]}" > "$dir/summary.txt" 2>&1
}

echo "== ${#jobs[@]} runs on processors ${cpu_list[*]}"
pids=()
for i in "${!cpu_list[@]}"; do
  (
    for j in "${!jobs[@]}"; do
      [ $((j % ${#cpu_list[@]})) -eq "$i" ] || continue
      read -r z label <<< "${jobs[$j]}"
      echo "-- $z $label on processor ${cpu_list[$i]}"
      one_run "$z" "$label" "${cpu_list[$i]}" || echo "   failed: see $work/r${z%,*}_s${z#*,}/$label"
    done
  ) &
  pids+=($!)
done
wait "${pids[@]}"

table="$work/table.md"
{
  echo "| reference haplotypes | study individuals | program, settings | wall | user | peak | r2 <1% | 1-5% | >5% |"
  echo "|---|---|---|---|---|---|---|---|---|"
  for z in "${sizes[@]}"; do
    labels=()
    for s in "${settings[@]}"; do labels+=("${s%%=*}"); done
    [ "$peer" = 0 ] || labels+=(beagle)
    for label in "${labels[@]}"; do
      dir="$work/r${z%,*}_s${z#*,}/$label"
      name=$label
      [ -f "$dir/options.txt" ] && name="veltrane2 ${label}: $(cat "$dir/options.txt")"
      [ "$label" = beagle ] || [ -s "$dir/options.txt" ] || name="veltrane2 defaults"
      awk -v r="${z%,*}" -v s="${z#*,}" -v name="$name" '
        / wall / && !w { w = $3; m = $6; u = $9 }
        $1 == "0-1%" { a = $3 } $1 == "1-5%" { b = $3 } $1 == "5-50%" { c = $3 }
        END { printf "| %d | %d | %s | %s s | %s s | %s MB | %s | %s | %s |\n", r, s, name, w, u, m, a, b, c }' "$dir/summary.txt"
    done
  done
} > "$table"
cat "$table"
