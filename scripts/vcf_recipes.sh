#!/usr/bin/env bash
# Conversions between VCF/BCF and the text formats of veltrane2, corvisk and
# veltrane4, with bcftools and plink1.9 (Debian packages "bcftools" and
# "plink1.9"). docs/vcf.md explains each step; tests/vcf/roundtrip.sh runs
# them all on the example data and checks REF/ALT, positions and genotypes.
#
# Usage: scripts/vcf_recipes.sh STEP ARGUMENTS...
#
#   reference_to_hap_legend  REF.vcf.gz PREFIX       -> PREFIX.hap.gz PREFIX.legend.gz PREFIX.samples
#   study_to_gen             STUDY.vcf.gz PREFIX     -> PREFIX.gen.gz PREFIX.samples
#   study_to_plink           STUDY.vcf.gz PREFIX     -> PREFIX.bed PREFIX.bim PREFIX.fam
#   phased_study_to_haps     PHASED.vcf.gz PREFIX    -> PREFIX.hap.gz PREFIX.samples
#   haps_to_vcf              HAPS SAMPLE CHROM OUT.vcf.gz
#   gen_to_vcf               GEN SAMPLE CHROM OUT.vcf.gz
#   vcf_to_plink             RESULT.vcf.gz PREFIX    -> PREFIX.bed PREFIX.bim PREFIX.fam
#   map_from_plink           PLINK.map|PLINK.bim OUT.map
#   map_constant             RATE_CM_PER_MB FIRST_BP LAST_BP OUT.map
#
# Every file these steps write codes allele 0 as the VCF's REF and allele 1
# as its ALT, and names each site CHROM:POS_REF_ALT. Input files may be VCF,
# gzip VCF or BCF.
set -euo pipefail

# The three programs read biallelic sites only (two allele columns per site),
# and veltrane4 merges study and reference sites on A/C/G/T labels only:
# keep biallelic SNPs.
biallelic_snps() {
  bcftools view --min-alleles 2 --max-alleles 2 --types snps -Ou "$1"
}

# Reference panel (phased, no missing calls) to the HAP/LEGEND/sample files
# that veltrane2 (-h -l), veltrane4 (-h -l) and corvisk (--input-ref) read.
# The legend's a0 is REF, its a1 ALT; the hap file's 0 is REF.
reference_to_hap_legend() {
  local vcf=$1 prefix=$2
  biallelic_snps "$vcf" | bcftools convert --haplegendsample "$prefix" -
}

# Study genotypes to GEN/SAMPLE for veltrane2 (-g -sample_g) and corvisk
# (--input-gen). Allele A of the GEN file is REF; a missing call becomes
# the triple 0.33 0.33 0.33, which no calling threshold above 1/3 calls.
study_to_gen() {
  local vcf=$1 prefix=$2
  biallelic_snps "$vcf" | bcftools convert --gensample "$prefix" -
}

# Study genotypes to a PLINK fileset for corvisk (--input-bed). corvisk's
# phased file codes the BIM's first allele (A1) as 0, so A1 must be REF:
# plink1.9 on its own puts the minor allele first, and with
# --keep-allele-order alone it puts ALT first. --a1-allele names REF for
# every site, which needs unique site names: the first command renames the
# sites CHROM:POS_REF_ALT (the form bcftools wants back in haps_to_vcf).
study_to_plink() {
  local vcf=$1 prefix=$2
  biallelic_snps "$vcf" | bcftools annotate --set-id '%CHROM:%POS\_%REF\_%ALT' -Oz -o "$prefix.named.vcf.gz"
  bcftools query -f '%ID\t%REF\n' "$prefix.named.vcf.gz" > "$prefix.ref_alleles"
  plink1.9 --vcf "$prefix.named.vcf.gz" --double-id --keep-allele-order \
    --a1-allele "$prefix.ref_alleles" 2 1 --make-bed --out "$prefix" > /dev/null
  rm -f "$prefix.named.vcf.gz" "$prefix.ref_alleles" "$prefix.nosex"
}

# Phased study haplotypes (a phased VCF, for example from another phasing
# program) to the HAPS layout that veltrane4 (-g) and veltrane2
# (-known_haps_g) read, with its sample file. Every genotype must be phased
# and called: veltrane4 reads only the codes 0 and 1.
phased_study_to_haps() {
  local vcf=$1 prefix=$2
  biallelic_snps "$vcf" | bcftools convert --hapsample "$prefix" -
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
  local named
  named=$(mktemp "$out.XXXXXX.haps")
  zcat -f "$haps" | awk -v chrom="$chrom" '{ $1 = chrom ":" $3 "_" $4 "_" $5; print }' > "$named"
  bcftools convert --vcf-ids --hapsample2vcf "$named,$sample" -Oz -o "$out" > /dev/null
  rm -f "$named"
}

# GEN file (veltrane2's result, veltrane4's .gen; plain or gzip) with the
# study's sample file to a VCF with GT and GP. As for haps_to_vcf, the
# first column is rewritten to CHROM:POS_REF_ALT (veltrane2 writes "---"
# there for sites only the reference panel has). bcftools makes GT the most
# likely genotype, and the first one when all three are equally likely, so
# a missing call (veltrane2 writes a typed site's missing call as it read
# it, 0 0 0 or 0.33 0.33 0.33) would come back as REF/REF: +setGT makes GT
# missing where no genotype has a probability above 0.34.
gen_to_vcf() {
  local gen=$1 sample=$2 chrom=$3 out=$4
  local named
  named=$(mktemp "$out.XXXXXX.gen")
  zcat -f "$gen" | awk -v chrom="$chrom" '{ $1 = chrom ":" $3 "_" $4 "_" $5; print }' > "$named"
  bcftools convert --vcf-ids --gensample2vcf "$named,$sample" -Ou \
    | bcftools +setGT -Oz -o "$out" - -- -t q -n . -i 'SMPL_MAX(FMT/GP) < 0.34' > /dev/null
  rm -f "$named"
}

# A result VCF (or any VCF) to a PLINK fileset for analysis. With
# --keep-allele-order the BIM keeps ALT as A1 and REF as A2 (without it
# plink1.9 makes the minor allele A1); --double-id uses each sample name as
# family and individual ID. GT is what plink1.9 reads (the GEN results' GT
# is their most likely genotype).
vcf_to_plink() {
  local vcf=$1 prefix=$2
  plink1.9 --vcf "$vcf" --double-id --keep-allele-order --make-bed --out "$prefix" > /dev/null
}

# Genetic map from a PLINK map (.map: chromosome, name, cM, position) or
# .bim file: the three-column map that all three programs read (position,
# rate in cM/Mb up to the next point, cM). Lines are sorted by position;
# lines whose position repeats, or whose position or cM is 0 or less
# (unplaced sites, or no genetic position given), are dropped.
map_from_plink() {
  local plink_map=$1 out=$2
  awk '$3 > 0 && $4 > 0 { print $4, $3 }' "$plink_map" | sort -k1,1n -u \
    | awk 'BEGIN { print "position COMBINED_rate(cM/Mb) Genetic_Map(cM)" }
           NR > 1 { printf "%d %.6f %s\n", bp, ($2 - cm) / ($1 - bp) * 1e6, cm }
           { bp = $1; cm = $2 }
           END { if (NR) printf "%d 0 %s\n", bp, cm }' > "$out"
}

# Genetic map with one recombination rate (cM per Mb) from FIRST_BP to
# LAST_BP; give the whole chromosome, or at least the region of the run.
map_constant() {
  local rate=$1 first=$2 last=$3 out=$4
  awk -v r="$rate" -v a="$first" -v b="$last" 'BEGIN {
    print "position COMBINED_rate(cM/Mb) Genetic_Map(cM)"
    printf "%d %s %.6f\n%d 0 %.6f\n", a, r, a * r / 1e6, b, b * r / 1e6 }' > "$out"
}

steps=" reference_to_hap_legend study_to_gen study_to_plink phased_study_to_haps haps_to_vcf gen_to_vcf "
steps+="vcf_to_plink map_from_plink map_constant "
if [ $# -lt 1 ] || [[ "$steps" != *" $1 "* ]]; then
  sed -n '/^# Usage/,/^#   map_constant/s/^# \{0,1\}//p' "$0" >&2
  exit 1
fi
"$@"
