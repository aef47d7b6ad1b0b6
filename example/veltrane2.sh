#!/usr/bin/env bash
# Example step for veltrane2 (see run.sh for the variables it receives):
# imputes the example study (unphased GEN genotypes with their sample file)
# from the reference panel (gzip HAP file with its legend) and the genetic
# map over the whole simulated region by MCMC, writes the imputed genotypes
# (GEN layout) and scores them against the true genotypes at the untyped
# sites.
set -euo pipefail
: "${EXAMPLE_DATA:?}" "${EXAMPLE_OUT:?}" "${EXAMPLE_BUILD:?}"
here=$(cd "$(dirname "$0")" && pwd)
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
     "wrote the imputed genotypes of $(wc -l < "$EXAMPLE_OUT/veltrane2") sites to $EXAMPLE_OUT/veltrane2"
if command -v python3 >/dev/null 2>&1; then
  python3 "$here/../scripts/eval_r2.py" "$EXAMPLE_DATA/sim_truth.haps.gz" "$EXAMPLE_OUT/veltrane2" \
    --typed "$EXAMPLE_DATA/sim_study_typed.haps" | tail -1
fi
