#!/usr/bin/env bash
# Compares the standard reading with LinuxCNC's stand-alone rs274 on
# generated programs (final position, cutting length, extents). Installs
# rs274 (Debian's linuxcnc-uspace) first; not part of the test run.
#
#   bash bench/compare-rs274.sh [build/kolvex]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
kolvex="${1:-$here/../build/kolvex}"
bash "$here/rs274-install.sh"
exec python3 "$here/compare_rs274.py" "$kolvex" "$(command -v rs274 || echo /usr/bin/rs274)"
