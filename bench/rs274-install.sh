#!/usr/bin/env bash
# Installs the independent reference interpreter that bench/compare-rs274.sh
# runs (Debian's linuxcnc-uspace, which ships the stand-alone rs274). Only
# that comparison needs it; the build and the tests never do.
set -euo pipefail
if command -v rs274 >/dev/null 2>&1 || [ -x /usr/bin/rs274 ]; then exit 0; fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
  --no-install-recommends linuxcnc-uspace
