#!/usr/bin/env bash
# Runs veltrane2 over a region too long for one run (a whole chromosome) in
# pieces, and joins the pieces' results in order into the files one run over
# the whole region would write.
#
#   scripts/chromosome_in_pieces.sh [-piece KB] [-jobs N] FIRST LAST VELTRANE2 -o OUT [OPTIONS...]
#
# FIRST and LAST are the first and last position (bp) of the region; every
# site between them, both included, is written once. The region is cut into
# the fewest pieces of at most KB kilobases (default 5000) of equal length,
# each starting one base after the previous one ends. Each piece is one
# veltrane2 run: the command line given (VELTRANE2, the program, then its
# options without -int) with -int START END of the piece and -o naming the
# piece; "-buffer" and every other option pass through unchanged, so each
# piece reads its buffer on both sides (a piece plus two buffers must stay
# within veltrane2's 7 Mb). Without "-buffer", pieces of at most 5000 kb get
# "-buffer 1000" (a 5000 kb piece and two such buffers make 7 Mb; the
# shorter the region a run reads, the less accurate it is at rare sites);
# longer pieces keep veltrane2's 250 kb. With -jobs N, N pieces run at a
# time (veltrane2 uses one processor per run); by default one after another.
#
# Pieces go to OUT_pieces/ (pieceNN, numbered from 01). Each piece records
# veltrane2's status in pieceNN.status when veltrane2 ends. While it runs,
# veltrane2's iteration lines are shown
# with the piece's number ("piece 02 of 10: MCMC iteration [3/30]"), and a
# line says how it ended ("piece 02 of 10 (START-END) ended: N sites", or its
# failure). When every piece has recorded status 0, the line-per-site
# results are joined in piece order:
#   OUT (OUT.gz with -o_gz: the pieces' gzip files one after another, which
#       gzip and the programs read as one file)  the imputed genotypes;
#   OUT_info                                     the info table, its header once.
# The joined pieces' files are then removed. Kept per piece in OUT_pieces/:
# pieceNN.log (what veltrane2 printed), pieceNN_summary, pieceNN_warnings,
# pieceNN_info_by_sample (figures over that piece's sites), pieceNN_samples,
# and what options add (with -phase the phased haplotypes: each piece is
# phased on its own, so one piece's haplotype order says nothing about the
# next piece's). A piece with no site to write in its interval writes no
# result (veltrane2 ends it with status 0, which it records) and adds
# nothing.
#
# OUT, OUT.gz and OUT_info exist only after a complete join: a run removes
# those of an earlier run at its start (saying so), and writes them last. A
# run ends with status 1, nothing joined, when a piece fails or records no
# status (its shell was killed before veltrane2's status was written; the
# script names its log), or when the join cannot be written (a full disk);
# once a piece has failed no other piece is started. On INT, TERM, HUP or
# QUIT the script stops every running piece, veltrane2 included, says in one
# line that it was interrupted and nothing was joined, and ends by that
# signal (status 128 + the signal's number). One run at a time may use
# OUT_pieces/: a run started while another is using it, or while a veltrane2
# started by a run that was killed outright still writes there, is refused.
# Refused: -int, -i, -r, -w, -suppress_imputation_output, an OUT beginning
# with '-' or naming a folder, and the options that make a piece write its
# buffer sites or a file that every piece would overwrite (see the option
# check below).
set -euo pipefail

me=${0##*/}
# What a run that ends early must undo, set as the run goes: lock, the file
# that holds this run's process ID while it uses the pieces folder; parts,
# the part files of the join; results, OUT, OUT.gz and OUT_info; joining:
# the part files are being written; joined: OUT and OUT_info are in place.
lock="" parts=() results=() joining=0 joined=0
holds_lock() {
  local holder=""
  [ -n "$lock" ] && read -r holder 2>/dev/null <"$lock"
  [ "$holder" = $$ ]
}
# On any exit: a join that did not end leaves neither part files nor results,
# and the pieces folder is free for the next run.
cleanup() {
  if [ "$joining" -eq 1 ]; then
    rm -f -- "${parts[@]}"
    [ "$joined" -eq 1 ] || rm -f -- "${results[@]}"
  fi
  ! holds_lock || rm -f -- "$lock"
}
trap cleanup EXIT
# On INT, TERM, HUP or QUIT: every running piece is stopped (its shell gets
# TERM, passes it on to veltrane2 and ends once veltrane2 has ended,
# recording no status), the script waits for them and removes any results of
# this run. Further signals are ignored while it does so. It then ends by the
# signal it got, so that the shell that started it sees the interruption
# (status 128 + the signal's number; a loop of runs stopped with Ctrl-C stops
# too).
interrupted() {
  trap '' INT TERM HUP QUIT
  local shell stopped=0
  for shell in $(jobs -p); do
    if kill -TERM "$shell" 2>/dev/null; then
      stopped=$((stopped + 1))
    fi
  done
  wait || true
  if holds_lock || [ "$joined" -eq 1 ]; then
    rm -f -- "${parts[@]}" "${results[@]}"
  fi
  if [ "$stopped" -gt 0 ]; then
    echo "$me: interrupted by SIG$1: stopped $stopped running piece(s); nothing joined" >&2
  else
    echo "$me: interrupted by SIG$1; nothing joined" >&2
  fi
  cleanup
  trap - "$1" EXIT
  kill -s "$1" $$
  # Where the signal does not end it (a container's first process):
  exit $((128 + $2))
}
trap 'interrupted INT 2' INT
trap 'interrupted TERM 15' TERM
trap 'interrupted HUP 1' HUP
trap 'interrupted QUIT 3' QUIT
usage() {
  sed -n '6p' "$0" | sed 's/^#   //'
  echo "(see the comment at the top of $0)"
}
die() {
  echo "$me: $*" >&2
  exit 1
}
# A whole number of base pairs or kilobases (at most 12 digits).
whole() {
  [[ $2 =~ ^[0-9]{1,12}$ ]] || die "$1 must be a whole number, not [$2]"
}

piece_kb=5000
jobs=1
while [ $# -gt 0 ]; do
  case $1 in
    -piece | -jobs)
      [ $# -ge 2 ] || die "$1 needs a value"
      whole "$1" "$2"
      if [ "$1" = -piece ]; then piece_kb=$((10#$2)); else jobs=$((10#$2)); fi
      shift 2
      ;;
    -h | -help | --help)
      usage
      exit 0
      ;;
    *) break ;;
  esac
done
if [ $# -lt 3 ]; then
  usage >&2
  exit 1
fi
whole FIRST "$1"
whole LAST "$2"
first=$((10#$1)) last=$((10#$2)) prog=$3
shift 3
[ "$first" -le "$last" ] || die "FIRST ($first) is after LAST ($last)"
[ "$piece_kb" -ge 1 ] || die "-piece must be at least 1 (kb)"
[ "$jobs" -ge 1 ] || die "-jobs must be at least 1"

# The options of the pieces: those given, without -o OUT. Options that would
# make a piece write other sites than its own interval (the buffer), or name
# files that every piece would overwrite, are refused.
out="" gz=0 opts=()
while [ $# -gt 0 ]; do
  case $1 in
    -o)
      [ $# -ge 2 ] || die "-o needs a value"
      out=$2
      shift 2
      continue
      ;;
    -o_gz) gz=1 ;;
    -int) die "give the region as FIRST LAST, not with -int: each piece gets its own -int" ;;
    -i) die "-i is not taken: each piece's info table is named from its -o and joined into OUT_info" ;;
    -r | -w)
      die "$1 is not taken: every piece would write the same file (each piece writes its summary and warnings" \
          "as pieceNN_summary and pieceNN_warnings in OUT_pieces/)" ;;
    -include_buffer_in_output | -include_buffer_in_output_haps_only | -prephase_g)
      die "$1 is not taken: it writes the buffer sites too, which the next piece writes again" ;;
    -merge_ref_panels_output_ref | -merge_ref_panels_output_gen | -hap_samp_out_h | -hap_samp_out_g_ref | -hap_samp_out_g)
      die "$1 is not taken: every piece would write the same file" ;;
    -suppress_imputation_output)
      die "$1 is not taken: no piece would write imputed genotypes, so there would be nothing to join" ;;
  esac
  opts+=("$1")
  shift
done
[ -n "$out" ] || die "the veltrane2 options must name the result with -o OUT"
# veltrane2 takes a value beginning with '-' for an option, and the results
# are files named from OUT.
case $out in
  -*) die "-o OUT must not begin with '-' (veltrane2 would take the pieces' names for options): write ./$out" ;;
esac
suffix=""
[ "$gz" -eq 0 ] || suffix=.gz
results=("$out" "$out.gz" "${out}_info")
for f in "${results[@]}"; do
  if [[ $f == */ ]] || [ -d "$f" ]; then
    die "-o $out: $f is a folder; OUT must name the result file"
  fi
done
# Without -buffer: 1000 kb on each side where veltrane2's 7 Mb leaves room.
if [ "$piece_kb" -le 5000 ] && ! printf '%s\n' "${opts[@]}" | grep -qx -- -buffer; then
  opts=(-buffer 1000 "${opts[@]}")
fi
[ -x "$prog" ] || command -v "$prog" >/dev/null 2>&1 || die "no program [$prog] to run"

# The pieces: n of equal length (within one base), each at most piece_kb kb.
length=$((last - first + 1))
size=$((piece_kb * 1000))
n=$(((length + size - 1) / size))
width=${#n}
[ "$width" -ge 2 ] || width=2
starts=() ends=() names=()
for ((k = 0; k < n; k++)); do
  starts+=($((first + k * length / n)))
  ends+=($((first + (k + 1) * length / n - 1)))
  printf -v name 'piece%0*d' "$width" $((k + 1))
  names+=("$name")
done

dir=${out}_pieces
lock=$dir/running
parts=("$out$suffix.part" "${out}_info.part")

mkdir -p -- "$dir" || die "could not make the folder of the pieces, $dir/"
# One run at a time uses the pieces folder: a second run would remove the
# first one's pieces while its veltrane2 runs write them. The folder holds the
# process ID of the run using it; one left by a run that was killed (its
# process gone, or the ID now another program's) is taken over.
lock_holder() {
  local pid=""
  read -r pid 2>/dev/null <"$lock" || true
  [[ $pid =~ ^[0-9]+$ ]] && [ "$pid" != $$ ] && kill -0 "$pid" 2>/dev/null || return 1
  [ ! -r "/proc/$pid/cmdline" ] || grep -qaF -- "$me" "/proc/$pid/cmdline" 2>/dev/null || return 1
  echo "$pid"
}
if ! (set -C && echo $$ >"$lock") 2>/dev/null; then
  holder=$(lock_holder) &&
    die "another run (process $holder) is using $dir/ (see $lock): wait for it to end or stop it"
  rm -f -- "$lock"
  (set -C && echo $$ >"$lock") 2>/dev/null || die "could not write $lock, or another run took $dir/ just now"
fi
# A run killed outright leaves its pieces running: their veltrane2 noted in
# pieceNN.pid, still writing here (its command line names the piece, however
# the earlier run spelled OUT).
for f in "$dir"/piece[0-9]*.pid; do
  pid="" piece=${f##*/}
  piece=${piece%.pid}
  [ -f "$f" ] && read -r pid <"$f" || continue
  if [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null &&
    { [ ! -r "/proc/$pid/cmdline" ] || grep -qaF -- "${dir##*/}/$piece" "/proc/$pid/cmdline" 2>/dev/null; }; then
    die "the veltrane2 of $piece (process $pid), started by an earlier run, still writes to $dir/: stop it first"
  fi
done

# The results of an earlier run go first, so that OUT, OUT.gz and OUT_info
# exist only after a complete join of this run.
stale=()
for f in "${results[@]}"; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    rm -f -- "$f" || die "could not remove $f, a result of an earlier run"
    stale+=("$f")
  fi
done
rm -f -- "${parts[@]}" "$dir"/piece[0-9]*
[ "${#stale[@]}" -eq 0 ] || echo "$me: removed the results of an earlier run: ${stale[*]}"
echo "$me: $n piece(s) of at most $piece_kb kb over [$first, $last]; pieces in $dir/"

# Runs piece k in a shell of its own, which starts veltrane2 and knows its
# process: veltrane2's status goes to pieceNN.status, its output to
# pieceNN.log, and its iteration lines, with the piece's number, to the
# script's output as they come. Then a line says how it ended: the number of
# sites it wrote (its info table's lines after the header), or its status.
# The shell's own status is 0 once veltrane2's status is recorded. While
# veltrane2 runs, pieceNN.pid holds its process ID, for the script to stop it
# should this shell be killed. Stopped (TERM, or HUP when the terminal
# hangs up on the whole process group), the shell stops veltrane2,
# waits for it and ends, recording nothing. INT and QUIT (Ctrl-C and Ctrl-\
# at a terminal reach the whole process group) are left to the script, which
# then stops the piece in the same way.
run_piece() {
  set +e
  trap '' INT QUIT
  local k=$1 base=$dir/${names[$1]} rc sites=0 vpid="" fpid out stopping=0
  local what="piece ${names[k]#piece} of $n"
  trap 'stopping=1; [ -z "$vpid" ] || kill -TERM "$vpid" 2>/dev/null' TERM HUP
  # The copy of veltrane2's output ends when veltrane2's output does.
  exec {out}> >(
    trap '' INT TERM QUIT
    tee "$base.log" | sed -nu "s|.*\(MCMC iteration \[[0-9]*/[0-9]*\]\).*|$what: \1|p"
  )
  fpid=$!
  "$prog" "${opts[@]}" -int "${starts[k]}" "${ends[k]}" -o "$base" >&"$out" 2>&1 &
  vpid=$!
  exec {out}>&-
  echo "$vpid" >"$base.pid"
  [ "$stopping" -eq 0 ] || kill -TERM "$vpid" 2>/dev/null
  # A TERM ends the wait before veltrane2 has ended: wait again.
  while :; do
    wait "$vpid"
    rc=$?
    if [ "$stopping" -eq 0 ] || ! kill -0 "$vpid" 2>/dev/null; then
      break
    fi
  done
  wait "$fpid"
  rm -f "$base.pid"
  [ "$stopping" -eq 0 ] || exit 143
  if ! echo "$rc" >"$base.status"; then
    echo "$what (${starts[k]}-${ends[k]}): veltrane2 ended with status $rc, which could not be written to $base.status"
    exit 1
  fi
  if [ "$rc" -ne 0 ]; then
    echo "$what (${starts[k]}-${ends[k]}) failed with status $rc (see $base.log)"
    exit 0
  fi
  [ ! -f "${base}_info" ] || sites=$(($(wc -l <"${base}_info") - 1))
  echo "$what (${starts[k]}-${ends[k]}) ended: $sites sites"
  exit 0
}

# Each piece's status is read once, when its shell ends: stop is the first
# piece, in piece order, that did not record status 0.
declare -A piece_of=()
recorded=() shell_status=()
running=0 stop=""
start_piece() {
  echo "${names[$1]}: -int ${starts[$1]} ${ends[$1]}"
  run_piece "$1" </dev/null &
  piece_of[$!]=$1
  running=$((running + 1))
}
end_piece() {
  local pid="" k base rc=0 status="" vpid=""
  wait -n -p pid || rc=$?
  [ -n "$pid" ] || die "no running piece to wait for"
  k=${piece_of[$pid]} base=$dir/${names[${piece_of[$pid]}]}
  unset "piece_of[$pid]"
  running=$((running - 1))
  [ ! -f "$base.status" ] || read -r status <"$base.status" || true
  recorded[k]=$status shell_status[k]=$rc
  # A shell killed while its veltrane2 ran: veltrane2 is stopped too.
  if [ -f "$base.pid" ]; then
    read -r vpid <"$base.pid" || true
    [ -z "$vpid" ] || kill -TERM "$vpid" 2>/dev/null || true
    rm -f "$base.pid"
  fi
  if [ "$status" != 0 ] && { [ -z "$stop" ] || [ "$k" -lt "$stop" ]; }; then
    stop=$k
  fi
}
for ((k = 0; k < n; k++)); do
  [ -z "$stop" ] || break
  start_piece "$k"
  [ "$running" -lt "$jobs" ] || end_piece
done
while [ "$running" -gt 0 ]; do
  end_piece
done
# Join only when every piece recorded status 0. Pieces start in order and
# none starts after a failure, so the first piece that did not record 0 is
# one that failed or whose shell was killed, not one that never started.
if [ -n "$stop" ]; then
  k=$stop base=$dir/${names[stop]} status=${recorded[stop]}
  if [ -n "$status" ]; then
    echo "$me: ${names[k]} (-int ${starts[k]} ${ends[k]}) ended with status $status; nothing joined." \
         "The end of its log, $base.log:" >&2
  elif [ "${shell_status[k]}" -gt 128 ]; then
    echo "$me: ${names[k]} (-int ${starts[k]} ${ends[k]}) recorded no status (the shell running it was killed" \
         "before veltrane2's status was written); nothing joined. The end of its log, $base.log:" >&2
  else
    echo "$me: ${names[k]} (-int ${starts[k]} ${ends[k]}) could not record its status (see the line above);" \
         "nothing joined. The end of its log, $base.log:" >&2
  fi
  [ ! -f "$base.log" ] || tail -n 5 "$base.log" >&2
  exit 1
fi

# Join in piece order into part files, renamed to OUT and OUT_info at the
# end. The info table (plain text whatever -o_gz says) also checks the order:
# every piece's sites lie in its own interval. A write that fails (a full
# disk) ends the run with nothing joined.
unwritten() {
  die "could not write $1 (see the message above); nothing joined, no $out$suffix or ${out}_info written"
}
joined_pieces=() header=""
joining=1
: >"${parts[0]}" || unwritten "${parts[0]}"
: >"${parts[1]}" || unwritten "${parts[1]}"
for ((k = 0; k < n; k++)); do
  base=$dir/${names[k]}
  if [ ! -e "$base$suffix" ] && [ ! -e "${base}_info" ]; then
    echo "${names[k]}: no result written (no site to write in its interval; see $base.log)"
    continue
  fi
  if [ ! -f "$base$suffix" ] || [ ! -f "${base}_info" ]; then
    die "${names[k]} wrote only one of $base$suffix and ${base}_info"
  fi
  first_line=$(head -n 1 "${base}_info")
  if [ -z "$header" ]; then
    header=$first_line
    echo "$header" >"${parts[1]}" || unwritten "${parts[1]}"
  elif [ "$first_line" != "$header" ]; then
    die "the info tables of the pieces have different columns (${names[k]}: $first_line)"
  fi
  awk -v s="${starts[k]}" -v e="${ends[k]}" -v f="${base}_info" \
    'NR > 1 && ($3 < s || $3 > e) { print "site at " $3 " outside the piece [" s ", " e "] in " f; exit 1 }' \
    "${base}_info" >&2 || die "a piece wrote sites outside its interval; nothing joined"
  tail -n +2 "${base}_info" >>"${parts[1]}" || unwritten "${parts[1]}"
  cat "$base$suffix" >>"${parts[0]}" || unwritten "${parts[0]}"
  joined_pieces+=("$base$suffix" "${base}_info")
done
if [ -z "$header" ]; then
  rm -f -- "${parts[@]}"
  joining=0
  echo "$me: no piece had a site to write; nothing written"
  exit 0
fi
mv -- "${parts[0]}" "$out$suffix" || unwritten "$out$suffix"
mv -- "${parts[1]}" "${out}_info" || unwritten "${out}_info"
joined=1
rm -f -- "${joined_pieces[@]}"
rm -f -- "$dir"/piece[0-9]*.status

echo "$me: joined $(($(wc -l <"${out}_info") - 1)) sites into $out$suffix and ${out}_info"
for ((k = 0; k < n; k++)); do
  w=$dir/${names[k]}_warnings
  if [ -s "$w" ]; then
    echo "${names[k]}: $(wc -l <"$w") warning line(s) in $w"
  fi
done
echo "$me: each piece's summary, warnings and log stay in $dir/"
