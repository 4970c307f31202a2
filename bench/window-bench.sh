#!/usr/bin/env bash
# The real window's view changes and first drawing, timed from the X
# server's damage reports (bench/window_xdamage.py under xvfb-run -a), and
# the replay of the recorded geometry against a run (geometry_replay), on
# generated programs of 100,000, 1,000,000 and 10,000,000 blocks with a
# quarter of arc blocks, a tenth of them full circles.
#
#   bench/window-bench.sh BUILD_DIR [WORK_DIR] [SIZES...]
#
# BUILD_DIR is a -DKOLVEX_BENCH=ON build with kolvex, nc_gen, window_press
# and geometry_replay built. Prints a Markdown table per size.
set -euo pipefail
build=$(cd "$1" && pwd)
work=${2:-/tmp/kolvex-window-bench}
shift $(($# > 1 ? 2 : 1))
sizes=("${@:-100000 1000000 10000000}")
read -r -a sizes <<<"${sizes[*]}"
here=$(cd "$(dirname "$0")" && pwd)
# The X client library for the damage reports and the synthetic clicks.
if ! /usr/bin/python3 -c 'import Xlib.ext.damage, Xlib.ext.xtest' 2>/dev/null; then
  apt-get install -y python3-xlib >/dev/null
fi
mkdir -p "$work"
echo "machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"
for n in "${sizes[@]}"; do
  f=$work/circles-$n.nc
  [ -s "$f" ] || "$build/bench/nc_gen" --kind plain --blocks "$n" --seed 1 --arcs 0.25 \
    --circles 0.1 -o "$f"
  echo "## $n blocks ($(du -m "$f" | cut -f1) MB)"
  # Enough room for the recording of the largest file, so the replay is
  # measured there too; the default limit is in the summary's note.
  ini=$work/bench-$n.ini
  { cat "$here/ini/mc.ini"; printf '[Kolvex]\r\nGeometryCacheMB=%s\r\n' "${KOLVEX_CACHE_MB:-256}"; } >"$ini"
  "$build/bench/geometry_replay" --ini "$ini" --repeats 3 "$f"
  for mode in cache no-cache; do
    extra=()
    [ "$mode" = no-cache ] && extra=(--no-cache)
    echo "### window, $mode"
    xvfb-run -a -s "-screen 0 1600x1200x24" /usr/bin/python3 "$here/window_xdamage.py" \
      --press "$build/bench/window_press" --kolvex "$build/kolvex" --ini "$ini" \
      --repeats "${KOLVEX_REPEATS:-2}" "${extra[@]}" "$f" 2>&1 | grep -v QStandardPaths
  done
done
