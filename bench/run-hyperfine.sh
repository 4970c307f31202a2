#!/usr/bin/env bash
# Whole-process timings of `kolvex --report` on generated programs of
# 100,000 and 1,000,000 blocks, with hyperfine, and the peak memory of the
# largest run against its budget (twice the file size plus 64 MB).
#
# usage: bench/run-hyperfine.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR  a build configured with -DKOLVEX_BENCH=ON (default: build)
#   WORK_DIR   where the programs and results go (default: $TMPDIR/kolvex-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/kolvex-bench}
kolvex=$build/kolvex
gen=$build/bench/nc_gen
for tool in "$kolvex" "$gen"; do
  [ -x "$tool" ] || { echo "missing $tool: build with -DKOLVEX_BENCH=ON" >&2; exit 2; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing: scripts/install-deps.sh" >&2; exit 2; }

"$here/gen-files.sh" "$gen" "$work"
mc_ini=$here/ini/mc.ini
lathe_ini=$here/ini/lathe.ini

report() {  # the command line hyperfine runs, quoted for its word splitting
  printf '%q --report --ini %q %q' "$kolvex" "$1" "$work/$2"
}

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
for f in plain-100k plain-1m mc-100k mc-1m lathe-100k subprog-calls subprog-inline; do
  printf '   %-20s %9d lines %11d bytes\n' "$f.nc" "$(wc -l < "$work/$f.nc")" "$(stat -c %s "$work/$f.nc")"
done

hyperfine --shell=none --warmup 2 --runs 15 \
  --export-json "$work/hyperfine-report.json" --export-markdown "$work/hyperfine-report.md" \
  -n plain-100k "$(report "$mc_ini" plain-100k.nc)" \
  -n plain-1m "$(report "$mc_ini" plain-1m.nc)" \
  -n mc-100k "$(report "$mc_ini" mc-100k.nc)" \
  -n mc-1m "$(report "$mc_ini" mc-1m.nc)" \
  -n lathe-100k "$(report "$lathe_ini" lathe-100k.nc)"

# The subprogram case: 10,000 calls of a subprogram after 100,000 blocks
# against the same path written out; the times follow the blocks executed.
hyperfine --shell=none --warmup 2 --runs 15 \
  --export-json "$work/hyperfine-subprog.json" --export-markdown "$work/hyperfine-subprog.md" \
  -n subprog-calls "$(report "$mc_ini" subprog-calls.nc)" \
  -n subprog-inline "$(report "$mc_ini" subprog-inline.nc)"

echo "== peak memory (/usr/bin/time -v)"
for f in plain-1m mc-1m; do
  size=$(stat -c %s "$work/$f.nc")
  kb=$( { /usr/bin/time -v "$kolvex" --report --ini "$mc_ini" "$work/$f.nc" >/dev/null; } 2>&1 |
        awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')
  budget=$(( (2 * size + 64 * 1024 * 1024) / 1024 ))
  printf '   %-12s %8d KB peak, budget %8d KB (2 x %d bytes + 64 MB): %s\n' "$f.nc" "$kb" "$budget" \
    "$size" "$([ "$kb" -le "$budget" ] && echo within || echo OVER)"
done
echo "== results in $work/hyperfine-report.md and $work/hyperfine-subprog.md"
