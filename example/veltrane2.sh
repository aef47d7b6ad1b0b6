#!/usr/bin/env bash
# Example step for veltrane2 (see run.sh for the variables it receives):
# reads the example study (GEN genotypes with their sample file) and the
# genetic map over the whole simulated region, and reports what it read.
# Imputation itself is not built yet, so no genotypes are written.
set -euo pipefail
: "${EXAMPLE_DATA:?}" "${EXAMPLE_OUT:?}" "${EXAMPLE_BUILD:?}"
"$EXAMPLE_BUILD/veltrane2/veltrane2" \
  -g "$EXAMPLE_DATA/sim_study.gen" -sample_g "$EXAMPLE_DATA/sim_study.sample" \
  -m "$EXAMPLE_DATA/sim.map" -int 1000000 2500000 -seed 7 -o "$EXAMPLE_OUT/veltrane2" \
  > "$EXAMPLE_OUT/veltrane2.log"
echo "veltrane2: read the study panel and the map (summary in $EXAMPLE_OUT/veltrane2_summary):"
grep -E '^ --(read|detected|stored)' "$EXAMPLE_OUT/veltrane2_summary" | sed 's/^/  /'
echo "veltrane2: imputation itself (the MCMC engine) is not built yet; no genotypes were written."
