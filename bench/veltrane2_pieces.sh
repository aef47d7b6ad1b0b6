#!/usr/bin/env bash
# What imputing a region in pieces (as scripts/chromosome_in_pieces.sh and the
# README's batch loop do) costs against one veltrane2 run over the whole
# region: r2 at the untyped sites by minor-allele-frequency bin (<1%, 1-5%,
# >5%; scripts/eval_r2.py's r2_pooled), wall time (the pieces' summed, as
# one after another on one processor, and the longest piece's, as with one
# job per piece), processor time (user + sys, summed over the pieces) and
# peak memory, for pieces of 1,000, 2,500 and 5,000 kb, each with a buffer of
# 250 kb (veltrane2's default) and of 1,000 kb.
#
# The data: a region of 10 Mb (longer than any piece, so that 5 Mb pieces are
# really pieces) of 80,000 sites from a growing population (most sites below
# 1% minor-allele frequency), the study typed at 8% of the sites (minor-allele
# frequency at least 1%) as unphased genotypes: the shape of
# veltrane2_scaling.sh's panels over twice the length. 5,000 reference
# haplotypes and 1,000 study individuals, or -z REF_HAPS,STUDY_INDS. It is
# made in DATA when missing (scripts/simulate.py, seed 21). A set already in
# DATA (the b_* files of scripts/simulate.py --prefix b) is used as it is,
# whatever its shape and length, so that the same measurement can be made on
# data of another shape; -z then does nothing, and the piece lengths (-p)
# should be shorter than its region.
#
# The region is cut as the script cuts it: the fewest pieces of at most KB
# kilobases, of equal length, each starting one base after the previous one
# ends. Every piece and the one run (given -allow_large_regions) use the same
# options and seed (-s, 7 by default). The table's setting is
# "-k 240 -k_hap ALL -iter 3 -burnin 1", ALL standing for the panel's
# haplotype count; veltrane2's defaults add a row pair (one run, and the
# smallest pieces with the first buffer), which -D leaves out. -p KB,KB,...
# and -b KB,KB,... replace the piece lengths and the buffers. For the
# smallest pieces, r2 is also given apart for the sites within 250 kb of a
# cut between two pieces and for those at least 250 kb from one (the region's
# own two ends are ends of the one run too, so they do not count as cuts),
# for the pieces and for the one run on the same sites.
#
# At most JOBS veltrane2 runs (and later r2 evaluations, each holding an
# imputed file in memory: about 4 GB at the full size) go at a time (-j, 3 by
# default); the longest are started first. Each run's files stay in
# WORK_DIR/LABEL/ (pieceNN, with its log and pieceNN.time: wall, user and
# sys seconds and peak kilobytes); a run already done there is not run again,
# so that an interrupted measurement goes on where it stopped (use a new
# WORK_DIR for another build). The tables are printed at the end and kept in
# WORK_DIR/table.md. At the full size the runs take about 2.5 processor-hours
# (the one run at the defaults alone about 30 minutes) and the evaluations
# about one more: some 70 minutes with 3 at a time. Run it under nice on a
# shared machine.
#
# Usage: bench/veltrane2_pieces.sh [-j JOBS] [-s SEED] [-z REF_HAPS,STUDY_INDS] [-p KB,KB,...] [-b KB,KB,...] [-D]
#                                  BUILD DATA WORK_DIR
# BUILD is a build directory or a veltrane2 executable. Needs scrm (data).
# Not part of make test; keep DATA and WORK_DIR outside the repo.
set -euo pipefail
usage="usage: $0 [-j JOBS] [-s SEED] [-z REF_HAPS,STUDY_INDS] [-p KB,KB,...] [-b KB,KB,...] [-D] BUILD DATA WORK_DIR"
jobs_max=3
seed=7
size=5000,1000
piece_list=1000,2500,5000
buffer_list=250,1000
defaults=1
while getopts "j:s:z:p:b:D" opt; do
  case $opt in
    j) [[ $OPTARG =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a positive whole number"; exit 1; }
       jobs_max=$OPTARG ;;
    s) [[ $OPTARG =~ ^[0-9]+$ ]] || { echo "SEED must be a whole number"; exit 1; }
       seed=$OPTARG ;;
    z) [[ $OPTARG =~ ^[1-9][0-9]*,[1-9][0-9]*$ ]] || { echo "size must be REF_HAPS,STUDY_INDS"; exit 1; }
       size=$OPTARG ;;
    p) [[ $OPTARG =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || { echo "piece lengths must be kilobases, comma-separated"; exit 1; }
       piece_list=$OPTARG ;;
    b) [[ $OPTARG =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "buffers must be kilobases, comma-separated"; exit 1; }
       buffer_list=$OPTARG ;;
    D) defaults=0 ;;
    *) echo "$usage"; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 3 ] || { echo "$usage"; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$1" ]; then prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); else prog=$(cd "$1" && pwd)/veltrane2/veltrane2; fi
[ -x "$prog" ] || { echo "missing $prog"; exit 1; }
data=$2 work=$3
IFS=, read -r -a pieces <<< "$piece_list"
IFS=, read -r -a buffers <<< "$buffer_list"
near_kb=250
mkdir -p "$data" "$work"
work=$(cd "$work" && pwd)

if [ ! -f "$data/b_truth.haps.gz" ]; then
  echo "== generating the data in $data"
  python3 "$root/scripts/simulate.py" --seed 21 --out "$data" --prefix b --ref-haps "${size%,*}" \
    --study-inds "${size#*,}" --length 10000000 --sites 80000 --typed-fraction 0.08 --typed-min-maf 0.01 \
    --growth 40 --growth-time 0.05 --theta-factor 3 --gzip-ref --gzip-truth >/dev/null
fi
n_ref=$(( 2 * ($(wc -l < "$data/b_ref.samples") - 1) ))
n_study=$(( $(wc -l < "$data/b_study.sample") - 2 ))
first=$(awk 'NR == 2 { print $2 }' "$data/b_ref.legend")
last=$(tail -n 1 "$data/b_ref.legend" | awk '{ print $2 }')
length=$((last - first + 1))
echo "reference: $(tail -n +2 "$data/b_ref.legend" | wc -l) sites x $n_ref haplotypes ($first-$last);" \
     "study: $(wc -l < "$data/b_study.gen") typed sites x $n_study individuals"
echo "veltrane2: $prog; checkout $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?');" \
     "$(nproc) processors ($(grep -m 1 'model name' /proc/cpuinfo | sed 's/.*: //'))"

# Settings: LABEL and options (ALL: the panel's haplotype count).
fast=(-k 240 -k_hap "$n_ref" -iter 3 -burnin 1)
settings=(fast)
[ "$defaults" = 0 ] || settings+=(defaults)
setting_options() {
  if [ "$1" = fast ]; then opts=("${fast[@]}"); else opts=(); fi
}
setting_name() {
  if [ "$1" = fast ]; then echo "-k 240 -k_hap $n_ref -iter 3 -burnin 1"; else echo "defaults"; fi
}

# cut KB: "START END" of each piece, one a line.
cut() {
  local size=$(($1 * 1000)) n k
  n=$(((length + size - 1) / size))
  for ((k = 0; k < n; k++)); do
    echo "$((first + k * length / n)) $((first + (k + 1) * length / n - 1))"
  done
}

# The runs: "COST LABEL NAME START END BUFFER SETTING", COST the length of the
# region read (clipped to the data) times 3 for the defaults' 30 iterations.
# LABEL is SETTING_one or SETTING_pKB_bKB; the longest runs start first.
configs=()
runs_file=$work/runs.txt
: > "$runs_file"
add_run() {
  local label=$1 name=$2 s=$3 e=$4 b=$5 setting=$6 lo hi factor=1
  lo=$((s - b * 1000)); [ "$lo" -ge "$first" ] || lo=$first
  hi=$((e + b * 1000)); [ "$hi" -le "$last" ] || hi=$last
  [ "$setting" = fast ] || factor=3
  echo "$(((hi - lo) * factor / 1000)) $label $name $s $e $b $setting" >> "$runs_file"
}
for setting in "${settings[@]}"; do
  configs+=("${setting}_one")
  add_run "${setting}_one" one "$first" "$last" 0 "$setting"
  for p in "${pieces[@]}"; do
    for b in "${buffers[@]}"; do
      # veltrane2's defaults only for the smallest pieces with the first buffer.
      if [ "$setting" != fast ] && { [ "$p" != "${pieces[0]}" ] || [ "$b" != "${buffers[0]}" ]; }; then continue; fi
      label=${setting}_p${p}_b${b}
      configs+=("$label")
      k=0
      while read -r s e; do
        k=$((k + 1))
        [ $((e - s + 2 * b * 1000)) -le 7000001 ] ||
          { echo "pieces of $p kb with two buffers of $b kb exceed veltrane2's 7 Mb"; exit 1; }
        add_run "$label" "$(printf 'piece%02d' "$k")" "$s" "$e" "$b" "$setting"
      done < <(cut "$p")
    done
  done
done

# one_run LABEL NAME START END BUFFER SETTING: one veltrane2 run, timed.
one_run() {
  local dir=$work/$1 name=$2 s=$3 e=$4 b=$5 opts=() extra=()
  setting_options "$6"
  [ "$2" != one ] || extra=(-allow_large_regions)
  mkdir -p "$dir"
  rm -f "$dir/$name.done"
  if /usr/bin/time -f "%e %U %S %M" -o "$dir/$name.time" "$prog" -g "$data/b_study.gen" \
       -sample_g "$data/b_study.sample" -h "$data/b_ref.hap.gz" -l "$data/b_ref.legend" -m "$data/b.map" \
       -int "$s" "$e" -buffer "$b" -seed "$seed" -o "$dir/$name" "${extra[@]}" "${opts[@]}" > "$dir/$name.log" 2>&1; then
    touch "$dir/$name.done"
  else
    echo "   failed: $1 $name (see $dir/$name.log)"
  fi
}

# queue FILE FUNCTION: runs FUNCTION with the fields of each line of FILE, at
# most jobs_max at a time.
queue() {
  local running=0 line
  while read -r line <&3; do
    read -r -a fields <<< "$line"
    "$2" "${fields[@]}" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs_max" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done 3< "$1"
  wait
}

todo=$work/todo.txt
sort -k1,1nr -s "$runs_file" | while read -r _ label name rest; do
  [ -f "$work/$label/$name.done" ] || echo "$label $name $rest"
done > "$todo"
echo "== $(wc -l < "$todo") veltrane2 run(s) to do of $(wc -l < "$runs_file"), $jobs_max at a time ($(date +%T))"
run_logged() {
  echo "-- $1 $2 ($(date +%T))"
  one_run "$@"
}
queue "$todo" run_logged
missing=$(awk -v w="$work" '{ f = w "/" $2 "/" $3 ".done"; if (system("test -f " f)) print $2 " " $3 }' "$runs_file")
[ -z "$missing" ] || { echo "runs that did not end with status 0:"; echo "$missing"; exit 1; }

# joined LABEL: a configuration's imputed genotypes, its pieces in order
# (joined by concatenation, as the script joins them).
joined() {
  awk -v l="$1" '$2 == l { print $3 }' "$runs_file" | sort |
    while read -r name; do cat "$work/$1/$name"; done
}

# Sites near a cut of the smallest pieces (within near_kb of the end of a
# piece that another piece follows or precedes) and the others.
split=$work/split
mkdir -p "$split"
cut "${pieces[0]}" > "$split/cut.txt"
# near_or_far OUT_PREFIX: the lines read (HAPS or GEN, in position order)
# into OUT_PREFIX_near and OUT_PREFIX_far.
near_or_far() {
  awk -v cuts="$split/cut.txt" -v d=$((near_kb * 1000)) -v near="$1_near" -v far="$1_far" '
    BEGIN { while ((getline line < cuts) > 0) { split(line, f, " "); n++; s[n] = f[1]; e[n] = f[2] } k = 1 }
    { p = $3
      while (k < n && p > e[k]) k++
      gap = 1e18
      if (k > 1 && p - s[k] < gap) gap = p - s[k]
      if (k < n && e[k] - p < gap) gap = e[k] - p
      print > (gap < d ? near : far) }'
}
gzip -dc "$data/b_truth.haps.gz" | near_or_far "$split/truth"
split_configs=()
for label in "${configs[@]}"; do
  case $label in *_one | *_p"${pieces[0]}"_b*) split_configs+=("$label") ;; esac
done

# The evaluations: "LABEL all" (every site) and "LABEL split" (near and far).
evals=$work/evals.txt
{
  for label in "${configs[@]}"; do echo "$label all"; done
  for label in "${split_configs[@]}"; do echo "$label split"; done
} > "$evals"
# eval_r2 TRUTH IMPUTED OUT: r2 at the untyped sites.
eval_r2() {
  python3 "$root/scripts/eval_r2.py" "$1" "$2" --typed "$data/b_study.gen" --bins 0.01,0.05 > "$3" 2>&1 ||
    echo "   failed: r2 in $3"
}
one_eval() {
  local dir=$work/$1 part
  if [ "$2" = all ]; then
    eval_r2 "$data/b_truth.haps.gz" <(joined "$1") "$dir/r2_all.txt"
  else
    joined "$1" | near_or_far "$dir/imputed"
    for part in far near; do
      eval_r2 "$split/truth_$part" "$dir/imputed_$part" "$dir/r2_$part.txt"
      rm -f "$dir/imputed_$part"
    done
  fi
}
echo "== r2 of $(wc -l < "$evals") site set(s), $jobs_max at a time ($(date +%T))"
queue "$evals" one_eval

# r2 LABEL PART: "r2 <1% | 1-5% | >5%" cells; sites LABEL PART: the sites per bin.
r2() {
  awk '$1 == "0-1%" { a = $3 } $1 == "1-5%" { b = $3 } $1 == "5-50%" { c = $3 }
       END { printf "%s | %s | %s", a, b, c }' "$work/$1/r2_$2.txt"
}
sites() {
  awk '$1 == "0-1%" { a = $2 } $1 == "1-5%" { b = $2 } $1 == "5-50%" { c = $2 }
       END { printf "%s / %s / %s", a, b, c }' "$work/$1/r2_$2.txt"
}
# cost LABEL: "SECONDS PEAK_MB RUNS WALL LONGEST": user + sys summed, the
# largest peak, the number of runs, their wall times summed (the pieces one
# after another on one processor) and the longest one's (every piece a job of
# its own at once).
cost() {
  cat "$work/$1"/*.time | awk '{ t += $2 + $3; if ($4 > m) m = $4; n++; w += $1; if ($1 > l) l = $1 }
    END { printf "%.0f %.0f %d %.0f %.0f\n", t, m / 1024, n, w, l }'
}

table=$work/table.md
{
  echo "| setting | run | wall, one after another | longest run | processor time | against one run | peak memory | r2 <1% | 1-5% | >5% |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  for label in "${configs[@]}"; do
    setting=${label%%_*}
    read -r t m n w l < <(cost "$label")
    [[ $label != *_one ]] || one_t=$t
    if [[ $label == *_one ]]; then
      run="one run (${length} bp)"
    else
      p=${label#*_p}; b=${p#*_b}; p=${p%_b*}
      run="$n pieces of at most $p kb, buffer $b kb"
    fi
    echo "| $(setting_name "$setting") | $run | $w s | $l s | $t s | $(awk -v t="$t" -v o="$one_t" 'BEGIN { printf "%.2f", t / o }') | $m MB | $(r2 "$label" all) |"
  done
  echo
  echo "Pieces of at most ${pieces[0]} kb: r2 at the sites at least $near_kb kb from a cut between two pieces (far)"
  echo "and within $near_kb kb of one (near); the one run on the same sites. Sites scored per bin (<1% / 1-5% / >5%):"
  echo "far $(sites "${split_configs[0]}" far), near $(sites "${split_configs[0]}" near)."
  echo
  echo "| setting | run | far: r2 <1% | 1-5% | >5% | near: r2 <1% | 1-5% | >5% |"
  echo "|---|---|---|---|---|---|---|---|"
  for label in "${split_configs[@]}"; do
    setting=${label%%_*}
    if [[ $label == *_one ]]; then run="one run"; else b=${label#*_b}; run="pieces, buffer $b kb"; fi
    echo "| $(setting_name "$setting") | $run | $(r2 "$label" far) | $(r2 "$label" near) |"
  done
} > "$table"
echo "== ($(date +%T))"
cat "$table"
