#!/usr/bin/env bash
# Example step for veltrane4 (see run.sh for the variables it receives).
set -euo pipefail
echo "veltrane4 cannot run the example yet: the program is still being built."
