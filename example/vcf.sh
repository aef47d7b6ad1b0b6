#!/usr/bin/env bash
# From VCF and back on the example data (docs/vcf.md walks through it): turns
# the example's reference panel and study sample, given as VCF, into the
# inputs of each program with scripts/vcf_recipes.sh, runs corvisk (from a
# PLINK fileset and from GEN/SAMPLE files), veltrane4 and veltrane2, and turns
# every result back into a VCF. Needs bcftools and plink1.9.
#
# Usage: example/vcf.sh BUILD_DIR [OUT_DIR]     (OUT_DIR: example/out/vcf)
# VCF_REF and VCF_STUDY name other VCF/BCF files, VCF_CHROM the chromosome
# taken from them (20; the others are left out), VCF_FROM and VCF_TO the
# region to impute (the whole example region).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out=${2:-$here/out/vcf}
mkdir -p "$out"
out=$(cd "$out" && pwd)
ref=$(realpath "${VCF_REF:-$here/data/sim_ref.vcf.gz}")
study=$(realpath "${VCF_STUDY:-$here/data/sim_study.vcf.gz}")
chrom=${VCF_CHROM:-20} from=${VCF_FROM:-1000000} to=${VCF_TO:-2500000}
map=$here/data/sim.map
recipes=$here/../scripts/vcf_recipes.sh
corvisk=$build/corvisk/corvisk veltrane4=$build/veltrane4/veltrane4 veltrane2=$build/veltrane2/veltrane2
cd "$out"

# Inputs: the reference panel as HAP/LEGEND, the study as PLINK and as GEN.
"$recipes" reference_to_hap_legend "$ref" "$chrom" ref
"$recipes" study_to_plink "$study" "$chrom" study
"$recipes" study_to_gen "$study" "$chrom" study

# corvisk on the PLINK route, and on the GEN route with the reference panel;
# each phased file to VCF.
"$corvisk" --input-bed study --input-map "$map" --output-max corvisk_bed --output-log corvisk_bed --seed 7 > /dev/null
"$recipes" haps_to_vcf corvisk_bed.haps corvisk_bed.sample "$chrom" corvisk_bed.vcf.gz
"$corvisk" --input-gen study.gen.gz study.samples --input-ref ref.hap.gz ref.legend.gz ref.samples \
  --input-map "$map" --output-max corvisk_gen --output-log corvisk_gen --seed 7 > /dev/null
"$recipes" haps_to_vcf corvisk_gen.haps corvisk_gen.sample "$chrom" corvisk_gen.vcf.gz

# veltrane4 imputes from a phased study VCF (here corvisk's); its GEN to VCF.
"$recipes" phased_study_to_haps corvisk_bed.vcf.gz "$chrom" phased
"$veltrane4" -h ref.hap.gz -l ref.legend.gz -g phased.hap.gz -m "$map" -int "$from" "$to" -no_maf_align \
  -o veltrane4 > veltrane4.log
"$recipes" gen_to_vcf veltrane4.gen phased.samples "$chrom" veltrane4.vcf.gz

# veltrane2 imputes from the unphased study genotypes; its GEN and its
# phased haplotypes (-phase) to VCF.
"$veltrane2" -g study.gen.gz -sample_g study.samples -h ref.hap.gz -l ref.legend.gz -m "$map" -int "$from" "$to" \
  -phase -seed 7 -o veltrane2 > veltrane2.log
"$recipes" gen_to_vcf veltrane2 study.samples "$chrom" veltrane2.vcf.gz
"$recipes" haps_to_vcf veltrane2_haps study.samples "$chrom" veltrane2_haps.vcf.gz

echo "example/vcf.sh: wrote corvisk_bed.vcf.gz, corvisk_gen.vcf.gz, veltrane4.vcf.gz, veltrane2.vcf.gz and" \
     "veltrane2_haps.vcf.gz in $out"
