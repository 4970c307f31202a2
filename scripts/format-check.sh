#!/usr/bin/env bash
# Fails when a C++ file of ours is not formatted as .clang-format says.
# The formatter is pinned to Debian 12's clang-format 14: another version
# formats a few constructs differently.
#
#   scripts/format-check.sh          check (CI)
#   scripts/format-check.sh --fix    rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$fmt" ]; then
  echo "format-check: clang-format 14 is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi
version=$("$fmt" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != 14 ]; then
  echo "format-check: $fmt is version $version, the tree is formatted with 14" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  # Twice: aligned tables of braced initialisers settle only on the
  # second pass.
  "$fmt" -i "${files[@]}"
  "$fmt" -i "${files[@]}"
  exit 0
fi
if ! "$fmt" --dry-run --Werror "${files[@]}"; then
  echo "format-check: run scripts/format-check.sh --fix" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted"
