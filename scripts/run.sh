#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window on an NC file
# (an example when none is given). Without a display it prints the report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
file="${1:-examples/mc_plate.nc}"
shift || true
exec ./build/kolvex "$file" "$@"
