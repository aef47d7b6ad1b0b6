#!/usr/bin/env bash
# Example step for veltrane4 (see run.sh for the variables it receives):
# imputes the example study from the haplotypes that the corvisk step phased
# (or, when that step has not run, from the shipped phased haplotypes at the
# typed sites) and scores the imputed dosages against the true genotypes.
set -euo pipefail
: "${EXAMPLE_DATA:?}" "${EXAMPLE_OUT:?}" "${EXAMPLE_BUILD:?}"
here=$(cd "$(dirname "$0")" && pwd)
study="$EXAMPLE_OUT/corvisk.haps"
[ -f "$study" ] || study="$EXAMPLE_DATA/sim_study_typed.haps"
"$EXAMPLE_BUILD/veltrane4/veltrane4" \
  -h "$EXAMPLE_DATA/sim_ref.hap.gz" -l "$EXAMPLE_DATA/sim_ref.legend" \
  -g "$study" -m "$EXAMPLE_DATA/sim.map" \
  -int 1000000 2500000 -no_maf_align -o "$EXAMPLE_OUT/veltrane4" -outhaps \
  > "$EXAMPLE_OUT/veltrane4.log"
echo "veltrane4: imputed $study; wrote $EXAMPLE_OUT/veltrane4.gen and veltrane4.hap (console output in veltrane4.log)"
if command -v python3 >/dev/null 2>&1; then
  python3 "$here/../scripts/eval_r2.py" "$EXAMPLE_DATA/sim_truth.haps.gz" "$EXAMPLE_OUT/veltrane4.gen" \
    --typed "$EXAMPLE_DATA/sim_study_typed.haps" | tail -1
fi
