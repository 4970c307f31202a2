#!/usr/bin/env bash
# Starts the window in a real X server (xvfb-run) on every example program,
# lets the program save a screenshot of itself once the drawing is shown
# (KOLVEX_SCREENSHOT), and checks its pixels: the black background, the
# dotted rapid moves in yellow and the tool colour of the first feed move,
# which the headless trace of the same program names.
#
#   scripts/xvfb-screenshot-test.sh [KOLVEX [OUT_DIR]]
#
# The screenshots stay in OUT_DIR (default: a new temporary folder).
set -euo pipefail
cd "$(dirname "$0")/.."
kolvex="${1:-build/kolvex}"
out_dir="${2:-$(mktemp -d)}"
mkdir -p "$out_dir"
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (package xvfb)"; exit 2; }
command -v convert >/dev/null || { echo "convert is missing (package imagemagick)"; exit 2; }

# Pixels of one colour (#RRGGBB) in a PNG.
count() {
  convert "$1" -format %c histogram:info:- |
    awk -v c="$2" 'toupper($0) ~ toupper(c) { sub(":", "", $1); n += $1 } END { print n + 0 }'
}

# 0x00BBGGRR as the trace prints it (decimal) to #RRGGBB.
rgb() {
  printf '#%02X%02X%02X' $(( $1 & 255 )) $(( ($1 >> 8) & 255 )) $(( ($1 >> 16) & 255 ))
}

status=0
for nc in examples/*.nc; do
  name=$(basename "$nc" .nc)
  work=$(mktemp -d)
  ini="$work/kolvex.ini"
  # A window of 15000 x 12000 twips at the screen's corner with the view
  # fitted to the drawing (as the fit button would place it), then the
  # example's own settings, if any. The file must come back unchanged.
  window='[Window]\r\nTop=0\r\nLeft=0\r\nWidth=15000\r\nHeght=12000\r\n'
  own=""
  [ -f "examples/$name.ini" ] && own=$(cat "examples/$name.ini")
  printf "$window%s\r\n" "$own" > "$ini"
  # A lathe fixes its view: with the sliders there already, loading the
  # settings moves nothing.
  if "$kolvex" --report --ini "$ini" "$nc" | grep -q "machine: NC lathe"; then
    window="${window}Vang1=90\r\nVang2=0\r\n"
    printf "$window%s\r\n" "$own" > "$ini"
  fi
  trace=$("$kolvex" --trace --ini "$ini" "$nc")
  view=$(awk '$1 == "extents" {
      W = 13000; H = 10000; L = 2000; dx = $3 - $2; dy = $5 - $4
      s = (dx > 0 && dy / dx < H / W) ? 0.95 * W / dx : 0.95 * H / dy
      printf "vpos1=%.6f\\r\\nvpos2=%.6f\\r\\nvscale=%.9f\\r\\n", W / 2 - s * ($3 + $2) / 2 + L, H / 2 + s * ($5 + $4) / 2, s
    }' <<<"$trace")
  printf "$window$view%s\r\n" "$own" > "$ini"
  cp "$ini" "$work/before.ini"
  tool=$(awk '$1 == "seg" && $7 == "solid" && $6 != 65535 && !t { t = $6 } END { print t + 0 }' <<<"$trace")
  shot="$out_dir/$name.png"
  rm -f "$shot"
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY KOLVEX_SCREENSHOT="$shot" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$kolvex" --ini "$ini" "$nc" \
    2> >(grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints >&2)
  [ -f "$shot" ] || { echo "$name: no screenshot"; status=1; continue; }
  size=$(convert "$shot" -format '%wx%h' info:)
  black=$(count "$shot" '#000000')
  yellow=$(count "$shot" '#FFFF00')
  tool_px=$(count "$shot" "$(rgb "$tool")")
  navy=$(count "$shot" '#000080')
  echo "$name: $size, black $black, rapid yellow $yellow, tool $(rgb "$tool") $tool_px, panel navy $navy"
  [ "$size" = "1000x800" ] || { echo "$name: window is $size, not 1000x800"; status=1; }
  [ "$black" -gt 300000 ] || { echo "$name: background is not black"; status=1; }
  [ "$yellow" -gt 100 ] || { echo "$name: no dotted rapid moves in yellow"; status=1; }
  [ "$tool_px" -gt 200 ] || { echo "$name: the tool colour is missing"; status=1; }
  [ "$navy" -gt 30000 ] || { echo "$name: the bottom panel is missing"; status=1; }
  cmp -s "$ini" "$work/before.ini" || { echo "$name: the settings file was written"; status=1; }
  rm -rf "$work"
done
exit $status
