#!/usr/bin/env bash
# Example step for veltrane4 (see run.sh for the variables it receives):
# imputes the example study from its phased haplotypes at the typed sites
# and scores the imputed dosages against the true genotypes.
set -euo pipefail
: "${EXAMPLE_DATA:?}" "${EXAMPLE_OUT:?}" "${EXAMPLE_BUILD:?}"
here=$(cd "$(dirname "$0")" && pwd)
"$EXAMPLE_BUILD/veltrane4/veltrane4" \
  -h "$EXAMPLE_DATA/sim_ref.hap.gz" -l "$EXAMPLE_DATA/sim_ref.legend" \
  -g "$EXAMPLE_DATA/sim_study_typed.haps" -m "$EXAMPLE_DATA/sim.map" \
  -int 1000000 2500000 -no_maf_align -o "$EXAMPLE_OUT/veltrane4" -outhaps \
  > "$EXAMPLE_OUT/veltrane4.log"
echo "veltrane4: wrote $EXAMPLE_OUT/veltrane4.gen and veltrane4.hap (console output in veltrane4.log)"
python3 "$here/../scripts/eval_r2.py" "$EXAMPLE_DATA/sim_truth.haps.gz" "$EXAMPLE_OUT/veltrane4.gen" \
  --typed "$EXAMPLE_DATA/sim_study_typed.haps" | tail -1
