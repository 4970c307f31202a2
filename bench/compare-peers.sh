#!/usr/bin/env bash
# Times `kolvex --report` against two other G-code readers on the same
# plain program (metric, absolute, G0/G1 with F, G2/G3 by I/J, no
# subprograms), in one hyperfine run, so the ratios come from one run:
#   - LinuxCNC's stand-alone interpreter `rs274` (Debian: linuxcnc-uspace),
#     printing its canonical commands to /dev/null;
#   - the npm package gcode-toolpath, driven by gcode-toolpath-count.js,
#     which counts the lines and arcs it reports.
# Not part of CI. Installs what it needs: the Debian package with apt (as
# root or through sudo) and the npm package into WORK_DIR/node, never into
# the repository.
#
# usage: bench/compare-peers.sh [BUILD_DIR] [WORK_DIR] [BLOCKS]
#   BUILD_DIR  a build configured with -DKOLVEX_BENCH=ON (default: build)
#   WORK_DIR   scratch directory (default: $TMPDIR/kolvex-bench)
#   BLOCKS     size of the program (default 1000000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/kolvex-bench}
blocks=${3:-1000000}
kolvex=$build/kolvex
gen=$build/bench/nc_gen
for tool in "$kolvex" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool: build with -DKOLVEX_BENCH=ON" >&2; exit 2; }
done
mkdir -p "$work"

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
apt_install() {
  $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    --no-install-recommends "$@"
}
command -v hyperfine >/dev/null || apt_install hyperfine
command -v node >/dev/null && command -v npm >/dev/null || apt_install nodejs npm
if ! command -v rs274 >/dev/null; then
  if apt-cache show linuxcnc-uspace >/dev/null 2>&1; then
    apt_install linuxcnc-uspace
  else
    echo "linuxcnc-uspace is not in this machine's package archive: rs274 is left out" >&2
  fi
fi

# gcode-toolpath in a scratch directory of its own
node_dir=$work/node
mkdir -p "$node_dir"
if [ ! -d "$node_dir/node_modules/gcode-toolpath" ]; then
  (cd "$node_dir" && npm install --no-audit --no-fund --silent gcode-toolpath@3.0.0)
fi
cp "$here/gcode-toolpath-count.js" "$node_dir/"

file=$work/plain-$blocks.nc
[ -s "$file" ] || "$gen" --kind plain --blocks "$blocks" --seed 1 -o "$file"
ini=$here/ini/mc.ini
arcs=$(grep -c '^G[23] ' "$file" || true)
echo "== $file: $(wc -l < "$file") lines, $(stat -c %s "$file") bytes, $arcs arc blocks"
echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"

# Each reader must have read the whole program: the arc counts agree.
echo "== what each reader saw"
"$kolvex" --report --ini "$ini" "$file" | sed -n 's/^blocks read/   kolvex: blocks read/p'
(cd "$node_dir" && node gcode-toolpath-count.js "$file") | sed 's/^/   gcode-toolpath: /'
names=(-n kolvex "$(printf '%q --report --ini %q %q' "$kolvex" "$ini" "$file")")
names+=(-n gcode-toolpath "$(printf 'node %q %q' "$node_dir/gcode-toolpath-count.js" "$file")")
if command -v rs274 >/dev/null; then
  canon=$work/rs274-canon.txt
  rs274 -g "$file" "$canon" </dev/null >/dev/null 2>"$work/rs274.log"
  echo "   rs274: $(grep -c 'ARC_FEED' "$canon") ARC_FEED, $(grep -c 'STRAIGHT_FEED' "$canon") STRAIGHT_FEED, $(grep -c 'STRAIGHT_TRAVERSE' "$canon") STRAIGHT_TRAVERSE"
  rm -f "$canon"
  names+=(-n rs274 "$(printf 'rs274 -g %q /dev/null' "$file")")
fi

hyperfine --shell=none --warmup 1 --runs 7 \
  --export-json "$work/peers.json" --export-markdown "$work/peers.md" "${names[@]}"

echo "== peak memory (/usr/bin/time -v, KB)"
peak() {
  { /usr/bin/time -v "$@" >/dev/null </dev/null; } 2>&1 |
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}
echo "   kolvex          $(peak "$kolvex" --report --ini "$ini" "$file")"
echo "   gcode-toolpath  $(cd "$node_dir" && peak node gcode-toolpath-count.js "$file")"
command -v rs274 >/dev/null && echo "   rs274           $(peak rs274 -g "$file" /dev/null)"
echo "   budget for kolvex: $(( (2 * $(stat -c %s "$file") + 64 * 1024 * 1024) / 1024 )) (2 x file + 64 MB)"
echo "== results in $work/peers.md"
