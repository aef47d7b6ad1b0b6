#!/usr/bin/env bash
# Example step for corvisk (see run.sh for the variables it receives): phases
# the example study from its PLINK fileset and the genetic map, writes
# corvisk.haps / corvisk.sample (log in corvisk.log) and scores the phase
# against the true haplotypes.
set -euo pipefail
: "${EXAMPLE_DATA:?}" "${EXAMPLE_OUT:?}" "${EXAMPLE_BUILD:?}"
here=$(cd "$(dirname "$0")" && pwd)
"$EXAMPLE_BUILD/corvisk/corvisk" -B "$EXAMPLE_DATA/sim_study" -M "$EXAMPLE_DATA/sim.map" \
  -O "$EXAMPLE_OUT/corvisk" -L "$EXAMPLE_OUT/corvisk" -T 1 --seed 7 > /dev/null
echo "corvisk: wrote $EXAMPLE_OUT/corvisk.haps and corvisk.sample (log in corvisk.log)"
if command -v python3 >/dev/null 2>&1; then
  python3 "$here/../scripts/eval_switch.py" "$EXAMPLE_DATA/sim_truth.haps.gz" "$EXAMPLE_OUT/corvisk.haps" | tail -1
fi
