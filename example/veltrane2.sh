#!/usr/bin/env bash
# Example step for veltrane2 (see run.sh for the variables it receives):
# reads the example study (GEN genotypes with their sample file), the
# reference panel (gzip HAP file with its legend) and the genetic map over
# the whole simulated region, matches and aligns their sites, reports what it
# read and the data summary, and runs the MCMC iterations. The result files
# (imputed genotypes and the rest) are not built yet, so no genotypes are
# written.
set -euo pipefail
: "${EXAMPLE_DATA:?}" "${EXAMPLE_OUT:?}" "${EXAMPLE_BUILD:?}"
"$EXAMPLE_BUILD/veltrane2/veltrane2" \
  -g "$EXAMPLE_DATA/sim_study.gen" -sample_g "$EXAMPLE_DATA/sim_study.sample" \
  -h "$EXAMPLE_DATA/sim_ref.hap.gz" -l "$EXAMPLE_DATA/sim_ref.legend" \
  -m "$EXAMPLE_DATA/sim.map" -int 1000000 2500000 -seed 7 -o "$EXAMPLE_OUT/veltrane2" \
  > "$EXAMPLE_OUT/veltrane2.log"
echo "veltrane2: read and aligned the study panel, the reference panel and the map" \
     "(summary in $EXAMPLE_OUT/veltrane2_summary):"
grep -E '^(-reading|-removing|-checking|-aligning|-In total| --(read|detected|stored|excluded|no SNPs|removed|flipped))' \
  "$EXAMPLE_OUT/veltrane2_summary" \
  | sed 's/^/  /'
echo "veltrane2: ran $(grep -c '^MCMC iteration' "$EXAMPLE_OUT/veltrane2.log" || true) MCMC iterations;" \
     "its result files are not built yet, so no genotypes were written."
