#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan into build-asan/ and
# runs the whole test suite there: any memory error, leak or undefined
# behaviour fails the test that caused it.
#
#   scripts/sanitize.sh [CMAKE_OPTIONS...]     e.g. -DKOLVEX_WITH_QT=OFF
#
# The Qt window and its tests are built too (Qt itself is not instrumented,
# which AddressSanitizer allows); pass -DKOLVEX_WITH_QT=OFF for the core
# alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) > 8 ? 8 : $(nproc) ))
build=build-asan

# Clang's -fsanitize=undefined includes float-to-integer overflow (a
# number from a file that does not fit an int is exactly what we look for)
# and keeps the check when optimising; GCC needs it asked for, and may
# optimise it away.
if command -v clang++ >/dev/null; then
  compiler=(-DCMAKE_CXX_COMPILER=clang++)
else
  compiler=(-DCMAKE_CXX_FLAGS="-fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow")
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVEX_SANITIZE=ON \
  "${compiler[@]}" "$@" >/dev/null
ninja -C "$build" -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:check_initialization_order=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Leaks inside system libraries the window loads under X (D-Bus, font
# configuration) are theirs, kept for the life of the process.
cat >"$build/lsan.supp" <<'EOF_SUPP'
leak:libdbus-1.so
leak:libfontconfig.so
EOF_SUPP
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/$build/lsan.supp:print_suppressions=0}
cd "$build"
ctest --output-on-failure -j"$jobs"
