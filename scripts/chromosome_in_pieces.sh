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
# veltrane2's status in pieceNN.status when veltrane2 ends, and prints a line
# as it ends ("piece 02 of 10 (START-END) ended: N sites", or its failure),
# so that a long run shows its progress. When every piece has recorded
# status 0, the line-per-site results are joined in piece order:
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
# nothing. Once a piece has failed no other piece is started. A piece that
# failed, or that recorded no status (its shell was killed before
# veltrane2's status was written), ends the script with status 1, naming its
# log: nothing is joined and no OUT, OUT.gz or OUT_info is written. Refused:
# -int, -i, -r, -w, and the options that make a piece write its buffer sites
# or a file that every piece would overwrite (see the option check below).
set -euo pipefail

me=$(basename "$0")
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
  esac
  opts+=("$1")
  shift
done
[ -n "$out" ] || die "the veltrane2 options must name the result with -o OUT"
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
  names+=("$(printf 'piece%0*d' "$width" $((k + 1)))")
done

dir=${out}_pieces
mkdir -p "$dir"
rm -f "$dir"/piece[0-9]*
echo "$me: $n piece(s) of at most $piece_kb kb over [$first, $last]; pieces in $dir/"

# Runs piece k; its status goes to pieceNN.status, then a line says how it
# ended: the number of sites it wrote (its info table's lines after the
# header), or its status.
run_piece() {
  local k=$1 base=$dir/${names[$1]} rc=0 sites=0
  local what="piece ${names[k]#piece} of $n (${starts[k]}-${ends[k]})"
  "$prog" "${opts[@]}" -int "${starts[k]}" "${ends[k]}" -o "$base" >"$base.log" 2>&1 || rc=$?
  echo "$rc" >"$base.status"
  if [ "$rc" -ne 0 ]; then
    echo "$what failed with status $rc (see $base.log)"
    return
  fi
  [ ! -f "${base}_info" ] || sites=$(($(wc -l <"${base}_info") - 1))
  echo "$what ended: $sites sites"
}
# The status piece k recorded, or nothing when it recorded none.
status_of() {
  local file=$dir/${names[$1]}.status
  [ ! -f "$file" ] || cat "$file"
}
# The first piece that recorded a status other than 0, or nothing.
failed_piece() {
  local k status
  for ((k = 0; k < n; k++)); do
    status=$(status_of "$k")
    if [ -n "$status" ] && [ "$status" != 0 ]; then
      echo "$k"
      return
    fi
  done
}
# The first piece that did not record status 0 (it failed, its shell was
# killed before veltrane2's status was written, or it was not started), or
# nothing when every piece did.
unfinished_piece() {
  local k
  for ((k = 0; k < n; k++)); do
    if [ "$(status_of "$k")" != 0 ]; then
      echo "$k"
      return
    fi
  done
}

running=0
for ((k = 0; k < n; k++)); do
  [ -z "$(failed_piece)" ] || break
  echo "${names[k]}: -int ${starts[k]} ${ends[k]}"
  if [ "$jobs" -eq 1 ]; then
    run_piece "$k"
  else
    run_piece "$k" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  fi
done
wait
# Join only when every piece recorded status 0. Pieces start in order and
# none starts after a failure, so the first piece that did not record 0 is
# one that failed or whose shell was killed, not one that never started.
k=$(unfinished_piece)
if [ -n "$k" ]; then
  base=$dir/${names[k]} status=$(status_of "$k")
  if [ -n "$status" ]; then
    echo "$me: ${names[k]} (-int ${starts[k]} ${ends[k]}) ended with status $status; nothing joined." \
         "The end of its log, $base.log:" >&2
  else
    echo "$me: ${names[k]} (-int ${starts[k]} ${ends[k]}) recorded no status (the shell running it was killed" \
         "before veltrane2's status was written); nothing joined. The end of its log, $base.log:" >&2
  fi
  [ ! -f "$base.log" ] || tail -n 5 "$base.log" >&2
  exit 1
fi

# Join in piece order. The info table (plain text whatever -o_gz says) also
# checks the order: every piece's sites lie in its own interval.
suffix=""
[ "$gz" -eq 0 ] || suffix=.gz
joined=() header=""
# A join that stops leaves no part file behind.
trap 'rm -f "$out$suffix.part" "${out}_info.part"' EXIT
: >"$out$suffix.part"
: >"${out}_info.part"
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
    echo "$header" >"${out}_info.part"
  elif [ "$first_line" != "$header" ]; then
    die "the info tables of the pieces have different columns (${names[k]}: $first_line)"
  fi
  awk -v s="${starts[k]}" -v e="${ends[k]}" -v f="${base}_info" \
    'NR > 1 && ($3 < s || $3 > e) { print "site at " $3 " outside the piece [" s ", " e "] in " f; exit 1 }' \
    "${base}_info" >&2 || die "a piece wrote sites outside its interval; nothing joined"
  tail -n +2 "${base}_info" >>"${out}_info.part"
  cat "$base$suffix" >>"$out$suffix.part"
  joined+=("$base$suffix" "${base}_info")
done
if [ -z "$header" ]; then
  rm -f "$out$suffix.part" "${out}_info.part"
  echo "$me: no piece had a site to write; nothing written"
  exit 0
fi
mv "$out$suffix.part" "$out$suffix"
mv "${out}_info.part" "${out}_info"
rm -f "${joined[@]}"
rm -f "$dir"/piece[0-9]*.status

echo "$me: joined $(($(wc -l <"${out}_info") - 1)) sites into $out$suffix and ${out}_info"
for ((k = 0; k < n; k++)); do
  w=$dir/${names[k]}_warnings
  if [ -s "$w" ]; then
    echo "${names[k]}: $(wc -l <"$w") warning line(s) in $w"
  fi
done
echo "$me: each piece's summary, warnings and log stay in $dir/"
