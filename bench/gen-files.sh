#!/usr/bin/env bash
# Generates the benchmark programs into a work directory (once; existing
# files are kept, since the generator always writes the same bytes).
# usage: bench/gen-files.sh NC_GEN WORK_DIR
set -euo pipefail
gen=$1
work=$2
mkdir -p "$work"
make_file() {  # name, then nc_gen options
  local name=$1
  shift
  [ -s "$work/$name" ] || "$gen" "$@" -o "$work/$name"
}
make_file plain-100k.nc --kind plain --blocks 100000 --seed 1
make_file plain-1m.nc --kind plain --blocks 1000000 --seed 1
make_file mc-100k.nc --kind mc --blocks 100000 --seed 1
make_file mc-1m.nc --kind mc --blocks 1000000 --seed 1
make_file lathe-100k.nc --kind lathe --blocks 100000 --seed 1
make_file subprog-calls.nc --kind subprog --blocks 100000 --calls 10000 --seed 1
make_file subprog-inline.nc --kind subprog --blocks 100000 --calls 10000 --seed 1 --inline
