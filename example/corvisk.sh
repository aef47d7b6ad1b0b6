#!/usr/bin/env bash
# Example step for corvisk (see run.sh for the variables it receives).
set -euo pipefail
echo "corvisk cannot run the example yet: the program is still being built."
