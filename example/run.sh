#!/usr/bin/env bash
# Runs the example job on the shipped example data: phases the study with
# corvisk, then imputes it with veltrane4 and with veltrane2. Results go to
# example/out/. Usage: example/run.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out="$here/out"
mkdir -p "$out"
export EXAMPLE_DATA="$here/data" EXAMPLE_OUT="$out" EXAMPLE_BUILD="$build"
for step in corvisk veltrane4 veltrane2; do
  echo "== $step"
  "$here/$step.sh"
done
echo "== example finished; results are in $out"
