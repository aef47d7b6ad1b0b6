#!/usr/bin/env bash
# Conversions between VCF/BCF and the text formats of veltrane2, corvisk and
# veltrane4, with bcftools and plink1.9 (Debian packages "bcftools" and
# "plink1.9"). docs/vcf.md explains each step; tests/vcf/roundtrip_test.py
# runs them all on the example data and checks REF/ALT, positions and
# genotypes.
#
# Usage: scripts/vcf_recipes.sh STEP ARGUMENTS...
#
#   reference_to_hap_legend  REF.vcf.gz CHROM PREFIX     -> PREFIX.hap.gz PREFIX.legend.gz PREFIX.samples
#   study_to_gen             STUDY.vcf.gz CHROM PREFIX   -> PREFIX.gen.gz PREFIX.samples
#   study_to_plink           STUDY.vcf.gz CHROM PREFIX   -> PREFIX.bed PREFIX.bim PREFIX.fam
#   phased_study_to_haps     PHASED.vcf.gz CHROM PREFIX  -> PREFIX.hap.gz PREFIX.samples
#   haps_to_vcf              HAPS SAMPLE CHROM OUT.vcf.gz
#   gen_to_vcf               GEN SAMPLE CHROM OUT.vcf.gz
#   vcf_to_plink             RESULT.vcf.gz PREFIX        -> PREFIX.bed PREFIX.bim PREFIX.fam
#   map_from_plink           PLINK.map|PLINK.bim CHROM OUT.map
#   map_constant             RATE_CM_PER_MB FIRST_BP LAST_BP OUT.map
#
# One chromosome per conversion: the programs' files carry no chromosome, so
# the first four steps keep the sites of chromosome CHROM (named as in the
# VCF, 20 or chr20) and leave the others out; a chromosome with no biallelic
# SNP in the file stops the step with nothing written. map_from_plink keeps
# the points of chromosome CHROM in the same way. The way back writes CHROM
# into the VCF. CHROM names one chromosome: a list (20,21), a region
# (20:1-1000000) or an exclusion (^20) stops the step.
#
# Every file these steps write codes allele 0 as the VCF's REF and allele 1
# as its ALT, and names each site CHROM:POS_REF_ALT. Input files may be VCF,
# gzip VCF or BCF; a UTF-8 byte-order mark at the start of a text input is
# skipped.
#
# A step whose input is refused or cannot be read, or whose tool fails, says
# why in one line starting "ERROR:" on standard error and ends with status 1.
# No step that stops leaves a file behind: each works in a scratch directory
# and moves its results into place only once they are complete. An output
# (OUT, or PREFIX with the extensions its step writes) names a file: one
# that is a directory or another non-file, or that is one of the step's
# inputs, stops the step before it starts.
set -euo pipefail
# Numbers are read and written with a decimal point, and text is read byte
# by byte (a byte-order mark is three bytes), whatever the user's locale.
export LC_ALL=C

# The three programs read biallelic sites only (two allele columns per site),
# and veltrane4 merges study and reference sites on A/C/G/T labels only:
# keep biallelic SNPs. Their files hold one chromosome, in order of position:
# keep chromosome CHROM (-t reads the file from start to end, with no index).
biallelic_snps() {
  local vcf=$1 chrom=$2
  on_vcf "$vcf" view -t "$chrom" --min-alleles 2 --max-alleles 2 --types snps -Ou
}

# Runs bcftools with the arguments given on the VCF or BCF file VCF. bcftools
# takes a VCF that starts with a UTF-8 byte-order mark for a file of unknown
# type: such a file (plain or gzip) is read with the mark removed.
on_vcf() {
  local vcf=$1
  shift
  if starts_with_bom "$vcf"; then
    gzip -dcf -- "$vcf" | tail -c +4 | bcftools "$@" -
  else
    bcftools "$@" "$vcf"
  fi
}

# True when FILE, a regular file (plain or gzip), starts with a UTF-8
# byte-order mark. A pipe is not looked at: its first bytes would be lost.
starts_with_bom() {
  [ -f "$1" ] && [ "$(gzip -dcf -- "$1" 2> /dev/null | head -c 3 | od -An -tx1 | tr -d ' \n' || true)" = efbbbf ]
}

# Stops the step with a message on standard error and status 1.
fail() {
  echo "ERROR: vcf_recipes.sh $step: $*" >&2
  exit 1
}

# Every step converts in a scratch directory beside its output (PREFIX or
# OUT), removed at exit, and writes the output only once the result passes
# its checks, so that a refused input or a failing tool leaves no output file
# behind (and an older one as it was). Beside the output, the results move
# into place on the same file system.
scratch=
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT
make_scratch() {
  scratch=$(mktemp -d -- "$1.XXXXXX.tmp" 2> /dev/null) \
    || fail "cannot write beside $1 (no such directory, or not writable); nothing written"
}

# bcftools convert with the option given, from standard input into the
# scratch files out.*. It takes the files' names as one argument split at
# commas, which the scratch directory's name may hold (from the output's
# name): it runs in that directory. Its notes name the scratch files, so
# they are shown only when it fails.
convert_quietly() {
  (cd "$scratch" && bcftools convert "$1" out -) 2> "$scratch/notes" || { cat "$scratch/notes" >&2; return 1; }
}

# True when the gzip file holds more lines than its header (of 0 or 1 line).
holds_sites() {
  local file=$1 header=$2
  [ -n "$(gzip -dc "$file" 2> /dev/null | sed -n "$((header + 1)){p;q}")" ]
}

# A chromosome absent from the file, or named otherwise there (20 and chr20),
# would give empty files: stop, naming the chromosomes the file holds.
no_sites() {
  local vcf=$1 chrom=$2
  fail "$vcf holds no biallelic SNP on chromosome $chrom (the chromosomes in the file:" \
    "$(on_vcf "$vcf" query -f '%CHROM\n' | uniq | sort -u | paste -sd ' ')); nothing written"
}

# A text file whose lines end in a carriage return alone reads as one line:
# stop on a CR before the end of line LINE of FILE, saying so.
cr_only() {
  fail "$1, line $2, holds a carriage return (CR) before its end: lines end in LF or CR LF, not in CR alone" \
    "(tr '\r' '\n' changes CR to LF); nothing written"
}

# A tool that failed has said why on standard error: stop with its name.
tool_failed() {
  fail "$1 could not convert $2 (its message above); nothing written"
}

# Runs plink1.9 on the file SOURCE with the options given, writing the
# scratch fileset out.* (its log, out.log, stays there); when it fails, stops
# with the reason it gives, its lines from "Error:" to the next blank line
# on standard error, as one line.
plink_quietly() {
  local source=$1 status=0 reason
  shift
  plink1.9 "$@" --out "$scratch/out" > /dev/null 2> "$scratch/plink_errors" || status=$?
  [ "$status" -ne 0 ] || return 0
  reason=$(sed -n '/^Error:/,/^$/p' "$scratch/plink_errors" | paste -sd ' ' | tr -s ' ')
  fail "plink1.9 could not convert $source, nothing written: ${reason:-it ended with status $status}"
}

# Moves the scratch files out.EXTENSION... to PREFIX.EXTENSION.
keep() {
  local prefix=$1 extension
  shift
  for extension in "$@"; do
    mv -- "$scratch/out.$extension" "$prefix.$extension"
  done
}

# Reference panel (phased, no missing calls) to the HAP/LEGEND/sample files
# that veltrane2 (-h -l), veltrane4 (-h -l) and corvisk (--input-ref) read.
# The legend's a0 is REF, its a1 ALT; the hap file's 0 is REF. bcftools
# writes an unphased allele as 0* or 1*, a missing one as ? and the absent
# second allele of a haploid call as -, codes the programs do not read as
# alleles: the step stops at the first line of the hap file that has one.
reference_to_hap_legend() {
  local vcf=$1 chrom=$2 prefix=$3
  local bad
  make_scratch "$prefix"
  biallelic_snps "$vcf" "$chrom" | convert_quietly --haplegendsample || tool_failed bcftools "$vcf"
  holds_sites "$scratch/out.legend.gz" 1 || no_sites "$vcf" "$chrom"
  bad=$(gzip -dc "$scratch/out.hap.gz" 2> /dev/null | grep -n -m 1 '[^01 ]' || true)
  [ -z "$bad" ] || not_phased "$vcf" "${bad%%:*}" "${bad#*:}"
  keep "$prefix" hap.gz legend.gz samples
}

# Stops on line LINE of the scratch hap file, whose codes are CODES, naming
# the site (the legend's line LINE + 1), the sample of the first code other
# than 0 and 1 (two haplotypes per sample, in the order of the sample file,
# after its header line) and the kind of call the code stands for.
not_phased() {
  local vcf=$1 line=$2 codes=$3
  local haplotype code site sample what
  read -r haplotype code < <(awk '{ for (i = 1; i <= NF; i++) if ($i != "0" && $i != "1") { print i, $i; exit } }' \
                               <<< "$codes")
  site=$(gzip -dc "$scratch/out.legend.gz" 2> /dev/null | sed -n "$((line + 1)){s/ .*//;p;q}")
  sample=$(sed -n "$(((haplotype + 1) / 2 + 1)){s/ .*//;p;q}" "$scratch/out.samples")
  case $code in
    *'*') what="an unphased genotype" ;;
    '?') what="a missing call" ;;
    *) what="a haploid call" ;;
  esac
  fail "$vcf: the reference panel must be phased with no missing calls, but sample $sample has $what" \
    "at site $site (the first such call in the file); nothing written"
}

# Study genotypes to GEN/SAMPLE for veltrane2 (-g -sample_g) and corvisk
# (--input-gen). Allele A of the GEN file is REF; a missing call becomes
# the triple 0.33 0.33 0.33, which no calling threshold above 1/3 calls.
study_to_gen() {
  local vcf=$1 chrom=$2 prefix=$3
  make_scratch "$prefix"
  biallelic_snps "$vcf" "$chrom" | convert_quietly --gensample || tool_failed bcftools "$vcf"
  holds_sites "$scratch/out.gen.gz" 0 || no_sites "$vcf" "$chrom"
  keep "$prefix" gen.gz samples
}

# Study genotypes to a PLINK fileset for corvisk (--input-bed). corvisk's
# phased file codes the BIM's first allele (A1) as 0, so A1 must be REF:
# plink1.9 on its own puts the minor allele first, and with
# --keep-allele-order alone it puts ALT first. --a1-allele names REF for
# every site, which needs unique site names: the first command renames the
# sites CHROM:POS_REF_ALT (the form bcftools wants back in haps_to_vcf).
# The renamed VCF, the list of REF alleles and plink1.9's log stay in the
# scratch directory. plink1.9 refuses, among others, a sample name with a
# space and a site twice in the file.
study_to_plink() {
  local vcf=$1 chrom=$2 prefix=$3
  make_scratch "$prefix"
  biallelic_snps "$vcf" "$chrom" | bcftools annotate --set-id '%CHROM:%POS\_%REF\_%ALT' -Oz -o "$scratch/named.vcf.gz" \
    || tool_failed bcftools "$vcf"
  bcftools query -f '%ID\t%REF\n' "$scratch/named.vcf.gz" > "$scratch/ref_alleles"
  [ -s "$scratch/ref_alleles" ] || no_sites "$vcf" "$chrom"
  plink_quietly "$vcf" --vcf "$scratch/named.vcf.gz" --double-id --keep-allele-order \
    --a1-allele "$scratch/ref_alleles" 2 1 --make-bed
  keep "$prefix" bed bim fam
}

# Phased study haplotypes (a phased VCF, for example from another phasing
# program) to the HAPS layout that veltrane4 (-g) and veltrane2
# (-known_haps_g) read, with its sample file. Every genotype must be phased
# and called: veltrane4 reads only the codes 0 and 1.
phased_study_to_haps() {
  local vcf=$1 chrom=$2 prefix=$3
  make_scratch "$prefix"
  biallelic_snps "$vcf" "$chrom" | convert_quietly --hapsample || tool_failed bcftools "$vcf"
  holds_sites "$scratch/out.hap.gz" 0 || no_sites "$vcf" "$chrom"
  keep "$prefix" hap.gz samples
}

# HAPS file (corvisk's .haps, veltrane2's _haps; plain or gzip) with its
# sample file to a phased VCF. bcftools takes the chromosome, REF and ALT
# from a first column of the form CHROM:POS_REF_ALT and refuses other names
# (corvisk writes the BIM's site name there, veltrane2 the GEN's first
# column), so the first column is rewritten from the position and the two
# allele columns. This relies on allele 0 being REF, as every step above
# makes it. The second column becomes the VCF's ID.
haps_to_vcf() {
  local haps=$1 sample=$2 chrom=$3 out=$4
  make_scratch "$out"
  name_sites "$haps" "$chrom" > "$scratch/named.haps"
  copy_samples "$sample"
  (cd "$scratch" && bcftools convert --vcf-ids --hapsample2vcf named.haps,samples -Oz -o out.vcf.gz > /dev/null) \
    || tool_failed bcftools "$haps"
  mv -- "$scratch/out.vcf.gz" "$out"
}

# Writes the HAPS or GEN file FILE (plain or gzip) on standard output with
# its first column rewritten to CHROM:POS_REF_ALT. A line holding a carriage
# return before its end (CR LF ends are read) stops the step.
name_sites() {
  local file=$1 chrom=$2 status=0
  cat -- "$file" | gzip -dcf | problem_file=$scratch/problem awk -v chrom="$chrom" '{ sub(/\r$/, "") }
      /\r/ { print NR > ENVIRON["problem_file"]; exit 3 }
      { $1 = chrom ":" $3 "_" $4 "_" $5; print }' || status=$?
  [ "$status" -ne 3 ] || cr_only "$file" "$(< "$scratch/problem")"
  [ "$status" -eq 0 ] || fail "cannot read $file; nothing written"
}

# Copies the sample file SAMPLE into the scratch directory as "samples", the
# name the conversion back gives bcftools, which takes the two files as one
# argument split at a comma (a comma in the names of SAMPLE or of the
# output would split it elsewhere). A sample file whose lines end in a
# carriage return alone would be refused as having no sample, or no line,
# to match: stop, saying so.
copy_samples() {
  local line
  cp -- "$1" "$scratch/samples" || fail "cannot read $1; nothing written"
  line=$(grep -n -m 1 $'\r.' "$scratch/samples" || true)
  [ -z "$line" ] || cr_only "$1" "${line%%:*}"
}

# GEN file (veltrane2's result, veltrane4's .gen; plain or gzip) with the
# study's sample file to a VCF with GT, GP and DS. As for haps_to_vcf, the
# first column is rewritten to CHROM:POS_REF_ALT (veltrane2 writes "---"
# there for sites only the reference panel has). bcftools makes GT the most
# likely genotype, and the first one when all three are equally likely, so
# a missing call (veltrane2 writes a typed site's missing call as it read
# it, 0 0 0 or 0.33 0.33 0.33) would come back as REF/REF: +setGT makes GT
# missing where no genotype has a probability above 0.34. The dosage DS is
# the expected count of ALT, GP[1] + 2 GP[2], and missing where GT is.
gen_to_vcf() {
  local gen=$1 sample=$2 chrom=$3 out=$4
  make_scratch "$out"
  name_sites "$gen" "$chrom" > "$scratch/named.gen"
  copy_samples "$sample"
  (cd "$scratch" && bcftools convert --vcf-ids --gensample2vcf named.gen,samples -Ou \
    | bcftools +setGT -Ou - -- -t q -n . -i 'SMPL_MAX(FMT/GP) < 0.34' \
    | bcftools +fill-tags -Ov - -- -t 'FORMAT/DS:1=float(FMT/GP[:1]+2*FMT/GP[:2])' \
    | dosage_as_gt | bcftools view -Oz -o out.vcf.gz) \
    || tool_failed bcftools "$gen"
  mv -- "$scratch/out.vcf.gz" "$out"
}

# In a VCF (text, standard input to output) whose genotypes read GT:GP:DS,
# makes DS missing where GT is, and describes DS.
dosage_as_gt() {
  sed -E -e 's/^##FORMAT=<ID=DS,.*/##FORMAT=<ID=DS,Number=A,Type=Float,Description="Expected count of the ALT allele, GP[1] + 2 GP[2]">/' \
    -e 's|(\t\./\.:[^:\t]*:)[^\t]*|\1.|g'
}

# A result VCF (or any VCF or BCF) to a PLINK fileset for analysis. With
# --keep-allele-order the BIM keeps ALT as A1 and REF as A2 (without it
# plink1.9 makes the minor allele A1); --double-id uses each sample name as
# family and individual ID. GT is what plink1.9 reads (the GEN results' GT
# is their most likely genotype). plink1.9 reads a BCF file with --bcf only
# and a VCF that starts with a byte-order mark not at all, so the step looks
# at the file's first bytes: an input that cannot be read twice (a pipe) is
# copied into the scratch directory first, and a VCF with the mark is read
# from a copy without it.
vcf_to_plink() {
  local vcf=$1 prefix=$2
  local input=$1 format=--vcf
  make_scratch "$prefix"
  if [ ! -f "$vcf" ]; then
    input=$scratch/input
    cat -- "$vcf" > "$input" || fail "cannot read $vcf; nothing written"
  fi
  if starts_with_bom "$input"; then
    gzip -dcf -- "$input" | tail -c +4 > "$scratch/input.vcf" || fail "cannot read $vcf; nothing written"
    input=$scratch/input.vcf
  fi
  [ "$(gzip -dcf -- "$input" 2> /dev/null | head -c 3 || true)" != BCF ] || format=--bcf
  plink_quietly "$vcf" "$format" "$input" --double-id --keep-allele-order --make-bed
  keep "$prefix" bed bim fam
}

# Genetic map from a PLINK map (.map: chromosome, name, cM, position) or
# .bim file: the three-column map that all three programs read (position,
# rate in cM/Mb up to the next point, cM). Only the lines of chromosome
# CHROM, named as in the file's first column (plink1.9 writes 20 for a VCF's
# chr20, 23 for X), are kept: a chromosome the file does not hold stops the
# step, naming those it holds. The file (plain or gzip) is read once (a
# pipe will do): the points of CHROM (with their line numbers) and the list
# of chromosomes go to the scratch directory. A line of CHROM whose
# position is not a whole number up to 2147483647 (the largest the programs
# read) or whose cM is not a number stops the step, naming the line.
# Lines are sorted by position and a repeated position keeps its largest cM.
# Lines whose position is 0 or less (unplaced sites) or whose cM is below 0
# are dropped, and so are lines at 0 cM (PLINK's "no genetic position")
# except the first point by position, the start of the map. The programs
# refuse a map of fewer than 2 points, or whose cM falls as the position
# rises: the step stops on those, with the reason.
map_from_plink() {
  local plink_map=$1 chrom=$2 out=$3
  local held status=0
  make_scratch "$out"
  cat -- "$plink_map" | gzip -dcf | held_file=$scratch/chromosomes problem_file=$scratch/problem awk -v chrom="$chrom" \
      -v bom=$'\xef\xbb\xbf' '
      function stop(why) { print "line " NR " " why > ENVIRON["problem_file"]; exit 3 }
      BEGIN { printf "" > ENVIRON["held_file"] }
      NR == 1 && substr($0, 1, 3) == bom { $0 = substr($0, 4) }
      { sub(/\r$/, "") }
      /\r/ { print NR > ENVIRON["problem_file"]; exit 4 }
      NF && !($1 in seen) { seen[$1]; print $1 > ENVIRON["held_file"] }
      $1 "" != chrom "" { next }
      NF < 4 { stop("has " NF " fields; a PLINK map line has 4 (chromosome, name, cM, position), a BIM line 6") }
      $4 !~ /^-?[0-9]+$/ || $4 > 2147483647 {
        stop("has the position [" $4 "]; a position is a whole number up to 2147483647") }
      $3 !~ /^-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/ { stop("has the cM value [" $3 "], not a number") }
      $3 >= 0 && $4 > 0 { print $4, $3, NR }' > "$scratch/points" || status=$?
  [ "$status" -ne 3 ] || fail "$plink_map, $(< "$scratch/problem"); nothing written"
  [ "$status" -ne 4 ] || cr_only "$plink_map" "$(< "$scratch/problem")"
  [ "$status" -eq 0 ] || fail "cannot read $plink_map; nothing written"
  if ! grep -qxF -e "$chrom" "$scratch/chromosomes"; then
    held=$(paste -sd ' ' "$scratch/chromosomes")
    fail "$plink_map holds no line on chromosome $chrom (the chromosomes in the file: ${held:-none}); nothing written"
  fi
  sort -k1,1n -k2,2gr "$scratch/points" \
    | problem_file=$scratch/problem awk '
           BEGIN { print "position COMBINED_rate(cM/Mb) Genetic_Map(cM)" }
           $1 == bp || (n && $2 == 0) { next }
           n && $2 < cm { printf "falls from %s cM at position %d (line %d) to %s cM at position %d (line %d)",
                                 cm, bp, line, $2, $1, $3 > ENVIRON["problem_file"]; falls = 1; exit 3 }
           n++ { printf "%d %.6f %s\n", bp, ($2 - cm) / ($1 - bp) * 1e6, cm }
           { bp = $1; cm = $2; line = $3; if (cm > 0) known = 1 }
           END { if (falls) exit 3
                 if (!known) exit 4
                 if (n < 2) { printf "%d (line %d)", bp, line > ENVIRON["problem_file"]; exit 5 }
                 printf "%d 0 %s\n", bp, cm }' > "$scratch/out.map" || status=$?
  case $status in
    3) fail "$plink_map: on chromosome $chrom the genetic position $(< "$scratch/problem"); the programs refuse" \
            "a map whose cM value falls as the position rises; nothing written" ;;
    4) fail "$plink_map gives no genetic position on chromosome $chrom: no line there has a position and a cM" \
            "value above 0 (PLINK writes 0 cM where it is not known, as in a BIM made from a VCF); map_constant" \
            "makes a map of constant rate; nothing written" ;;
    5) fail "$plink_map gives 1 point on chromosome $chrom, at position $(< "$scratch/problem"); the programs need" \
            "at least 2 points to give recombination rates; nothing written" ;;
  esac
  mv -- "$scratch/out.map" "$out"
}

# Genetic map with one recombination rate (cM per Mb) from FIRST_BP to
# LAST_BP; give the whole chromosome, or at least the region of the run.
# The rate is a number of 0 or more in decimal notation (it is written as
# given in the rate column), the positions whole numbers up to 2147483647
# (the largest the programs read), FIRST_BP below LAST_BP: anything else
# stops the step.
map_constant() {
  local rate=$1 first=$2 last=$3 out=$4
  [[ $rate =~ ^([0-9]+(\.[0-9]+)?|\.[0-9]+)$ ]] \
    || fail "the rate must be a number of cM per Mb of 0 or more in decimal notation (such as 1 or 0.5)," \
            "not [$rate]; nothing written"
  base_pairs FIRST_BP "$first"
  base_pairs LAST_BP "$last"
  [ $((10#$first)) -lt $((10#$last)) ] \
    || fail "FIRST_BP ($first) must be below LAST_BP ($last); nothing written"
  make_scratch "$out"
  awk -v r="$rate" -v a="$first" -v b="$last" 'BEGIN {
    print "position COMBINED_rate(cM/Mb) Genetic_Map(cM)"
    printf "%d %s %.6f\n%d 0 %.6f\n", a, r, a * r / 1e6, b, b * r / 1e6 }' > "$scratch/out.map"
  mv -- "$scratch/out.map" "$out"
}

# Stops unless VALUE, the argument NAME, is a whole number of base pairs the
# programs read (leading zeros aside, at most ten digits).
base_pairs() {
  local name=$1 value=$2
  [[ $value =~ ^[0-9]+$ ]] || fail "$name must be a whole number of base pairs, not [$value]; nothing written"
  [[ $value =~ ^0*([0-9]{1,10})$ ]] && [ $((10#${BASH_REMATCH[1]})) -le 2147483647 ] \
    || fail "$name ($value) is beyond 2147483647, the largest position the programs read; nothing written"
}

steps=" reference_to_hap_legend study_to_gen study_to_plink phased_study_to_haps haps_to_vcf gen_to_vcf "
steps+="vcf_to_plink map_from_plink map_constant "
if [ $# -lt 1 ] || [[ "$steps" != *" $1 "* ]]; then
  sed -n '/^# Usage/,/^set -euo pipefail/s/^# \{0,1\}//p' "$0" >&2
  exit 1
fi
# CHROM names one chromosome as the file names it. bcftools reads a list
# (20,21), a region (20:1-1000000) or an exclusion (^20) there, and a blank
# or a bracket is no part of a VCF chromosome name.
one_chromosome() {
  local chrom=$1 name='^[0-9A-Za-z!#$%&+./;?@_|~-][0-9A-Za-z!#$%&*+./;=?@^_|~-]*$'
  [[ $chrom != *[,:]* && $chrom != ^* ]] \
    || fail "CHROM names one chromosome (such as 20 or chr20), not [$chrom], which bcftools reads as a list (,)," \
            "a region (:) or an exclusion (^); convert one chromosome at a time; nothing written"
  [[ $chrom =~ $name ]] \
    || fail "CHROM [$chrom] is not a chromosome name as a VCF writes one (letters, digits and signs such as" \
            "_ . -, with no blank); nothing written"
}

# An output (OUT, or PREFIX with the extensions of its step) names a file:
# not a directory (the result would go into it under a name of its own),
# nor a device or a pipe, nor one of the step's inputs (replaced by the
# result).
check_output() {
  local name=$1 input
  shift
  if [ -d "$name" ]; then
    fail "the output [$name] is a directory, not a file; nothing written"
  elif [ -e "$name" ] && [ ! -f "$name" ]; then
    fail "the output [$name] is not a regular file (a device or a pipe); nothing written"
  fi
  for input in "$@"; do
    [ ! "$name" -ef "$input" ] || fail "the output [$name] is the input [$input]; name another output; nothing written"
  done
}

# Each step takes the arguments its usage line names: CHROM one chromosome,
# file names that start with - given as ./NAME (the tools would read them as
# options; - alone stays standard input), outputs checked against the
# inputs.
step=$1
usage=$(sed -n "s/^#   \($step .*\)/\1/p" "$0")
read -r -a words <<< "${usage%%->*}"
[ $# -eq ${#words[@]} ] || fail "takes $((${#words[@]} - 1)) arguments: ${words[*]}"
args=("$@") inputs=() outputs=()
for i in "${!words[@]}"; do
  word=${words[i]}
  case $word in
    "$step"|*_BP|RATE_*) continue ;;
    CHROM) one_chromosome "${args[i]}"; continue ;;
  esac
  [[ ${args[i]} != -?* ]] || args[i]=./${args[i]}
  case $word in
    PREFIX|OUT*)
      base=${args[i]##*/}
      [[ -n $base && $base != . && $base != .. ]] \
        || fail "$word [${args[i]}] names no file (it is empty, or a directory); nothing written"
      if [ "$word" = PREFIX ]; then
        for extension in ${usage#*->}; do
          outputs+=("${args[i]}${extension#PREFIX}")
        done
      else
        outputs+=("${args[i]}")
      fi ;;
    *) inputs+=("${args[i]}") ;;
  esac
done
for output in "${outputs[@]}"; do
  check_output "$output" ${inputs[@]+"${inputs[@]}"}
done
"${args[@]}"
