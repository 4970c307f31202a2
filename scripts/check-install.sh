#!/usr/bin/env bash
# Installs a build into a throw-away DESTDIR as a package would, checks
# what lands there, and asks the desktop's own tools what they make of it:
#
# - the menu entry passes desktop-file-validate, starts `kolvex %f` and
#   names the NC file type; the type file is well-formed XML (xmllint) and
#   update-mime-database accepts it;
# - with the installed tree on XDG_DATA_DIRS, GLib's file-type guess gives
#   every NC file name (*.nc *.tap *.ngc *.cnc *.eia, in either case) the NC
#   type, over netCDF's *.nc, and Kolvex is that type's default program;
# - "opening" an example that way (gio open, in a real X server) starts the
#   installed program on it: its screenshot equals the one of
#   `kolvex FILE` started directly;
# - the manual page renders without a warning and carries every option
#   that `kolvex --help` prints;
# - a plain install into a prefix (no DESTDIR) also builds the desktop's
#   caches, and a DESTDIR install leaves them to the target system.
#
#   scripts/check-install.sh [BUILD_DIR [--no-window]]     default build/
#
# --no-window leaves out opening the file (a build without the Qt window).
# Exits 77 (skipped) when a tool it needs is missing
# (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
window=1
[ "${2:-}" = --no-window ] && window=0

tools=(desktop-file-validate xmllint update-mime-database update-desktop-database gio groff gzip)
[ $window -eq 1 ] && tools+=(xvfb-run compare convert pgrep)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "check-install: $tool is missing; skipped"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
share=$root/usr/share
for f in usr/bin/kolvex usr/share/man/man1/kolvex.1.gz usr/share/applications/kolvex.desktop \
  usr/share/icons/hicolor/scalable/apps/kolvex.svg usr/share/mime/packages/kolvex.xml; do
  [ -f "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/usr/bin/kolvex" ] || fail "usr/bin/kolvex is not executable"
[ -x "$root/usr/libexec/kolvex/kolvex-window" ] || fail "usr/libexec/kolvex/kolvex-window is not installed"
for cache in mime/mime.cache applications/mimeinfo.cache icons/hicolor/icon-theme.cache; do
  [ ! -e "$share/$cache" ] || fail "a DESTDIR install wrote the cache $cache"
done

# --- the menu entry and the type file --------------------------------------
entry=$share/applications/kolvex.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects kolvex.desktop"
grep -qx 'Exec=kolvex %f' "$entry" || fail "the entry does not start 'kolvex %f'"
grep -qx 'Icon=kolvex' "$entry" || fail "the entry does not name the icon kolvex"
types=$(sed -n 's/^MimeType=//p' "$entry")
xml=$share/mime/packages/kolvex.xml
xmllint --noout "$xml" || fail "kolvex.xml is not well-formed"
xmllint --noout "$share/icons/hicolor/scalable/apps/kolvex.svg" || fail "kolvex.svg is not well-formed"
nc_type=$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' "$xml")
[ "$types" = "$nc_type;" ] || fail "the entry opens '$types', the type file defines '$nc_type'"
[ "$(xmllint --xpath 'string(//*[local-name()="sub-class-of"]/@type)' "$xml")" = text/plain ] ||
  fail "the NC type is not a kind of text/plain"
for g in '*.nc' '*.tap' '*.ngc' '*.cnc' '*.eia'; do
  w=$(xmllint --xpath "string(//*[local-name()=\"glob\"][@pattern=\"$g\"]/@weight)" "$xml")
  [ -n "$w" ] && [ "$w" -gt 50 ] || fail "glob $g has weight '${w:-50}', not above 50"
done

# The desktop builds its databases from the installed files; here into a
# copy, so the installed tree stays as the package has it, together with
# the system's own types as on an installed system (where *.nc is netCDF
# and *.ngc a game ROM at weight 50). File managers ask GLib, which lists
# only programs it finds on PATH.
data=$work/data
cp -r "$share" "$data"
cp /usr/share/mime/packages/*.xml "$data/mime/packages/"
export XDG_DATA_DIRS=$data XDG_DATA_HOME=$work/home-data XDG_CONFIG_HOME=$work/config
export PATH=$root/usr/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
update-mime-database "$data/mime" 2>"$work/mime.err" || fail "update-mime-database failed"
if [ -s "$work/mime.err" ]; then
  cat "$work/mime.err"
  fail "update-mime-database complained about kolvex.xml"
fi
update-desktop-database "$data/applications"

# The type by name alone (the icon in a folder listing) and by name and
# content (what opening the file uses).
guess() {
  gio info -a standard::fast-content-type,standard::content-type "$1" |
    sed -n 's/^ *standard::\(fast-\)\{0,1\}content-type: //p' | sort -u | tr '\n' ' '
}
files=$work/files
mkdir -p "$files"
for name in part.nc O1234.NC part.tap part.ngc part.cnc part.eia PART.EIA; do
  cp examples/mc_plate.nc "$files/$name"
  got=$(guess "$files/$name")
  echo "$name: $got"
  [ "$got" = "$nc_type " ] || fail "$name is taken for '$got', not $nc_type"
done
# Without our type, the same names go to the system's types: what the
# weight has to beat.
rm "$data/mime/packages/kolvex.xml"
update-mime-database "$data/mime"
for name in part.nc part.ngc; do
  got=$(guess "$files/$name")
  echo "$name without Kolvex's type: $got"
  [ "$got" != "$nc_type " ] || fail "$name is $nc_type even without kolvex.xml"
done
cp "$share/mime/packages/kolvex.xml" "$data/mime/packages/"
update-mime-database "$data/mime"
default=$(gio mime "$nc_type" | sed -n 1p)
echo "$default"
case "$default" in
  *kolvex.desktop) ;;
  *) fail "the default program for $nc_type is not kolvex.desktop" ;;
esac

# --- opening a file from the desktop starts Kolvex on it --------------------
# gio open does what a file manager does on a double click: finds the
# type's program and starts its Exec line with the file. The window saves a
# screenshot of its first drawing (KOLVEX_SCREENSHOT) and ends.
shoot() {
  local shot=$1
  shift
  rm -f "$shot"
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY KOLVEX_SCREENSHOT="$shot" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" bash -c '
      "$@"
      # gio open returns once the program is started: wait for its picture
      # and its end (at most 30 s).
      for _ in $(seq 300); do
        [ -s "$KOLVEX_SCREENSHOT" ] && ! pgrep -f "^kolvex .*$KOLVEX_FILE\$" >/dev/null && break
        sleep 0.1
      done
    ' shoot "$@" 2> >(grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints >&2)
}
open_from_desktop() {
  mkdir -p "$XDG_CONFIG_HOME/kolvex"
  printf '[Window]\r\nTop=0\r\nLeft=0\r\nWidth=15000\r\nHeght=12000\r\n' \
    >"$XDG_CONFIG_HOME/kolvex/kolvex.ini"
  export KOLVEX_FILE=$files/part.nc
  shoot "$work/direct.png" "$root/usr/bin/kolvex" "$KOLVEX_FILE"
  shoot "$work/opened.png" gio open "$KOLVEX_FILE"
  if [ ! -s "$work/opened.png" ]; then
    fail "gio open did not start the installed kolvex on part.nc"
    return
  fi
  [ -s "$work/direct.png" ] || { fail "kolvex part.nc gave no screenshot"; return; }
  local diff_px yellow
  diff_px=$(compare -metric AE "$work/direct.png" "$work/opened.png" null: 2>&1 || true)
  echo "opened from the desktop vs started directly: $diff_px pixels differ"
  [ "$diff_px" = 0 ] || fail "the window opened from the desktop differs from kolvex FILE"
  # Without the file the canvas stays empty: the rapids' yellow shows it was drawn.
  yellow=$(convert "$work/opened.png" -format %c histogram:info:- |
    awk 'toupper($0) ~ /#FFFF00/ { sub(":", "", $1); n += $1 } END { print n + 0 }')
  [ "$yellow" -gt 100 ] || fail "the window opened from the desktop shows no drawing"
}
[ $window -eq 1 ] && open_from_desktop

# --- the manual page --------------------------------------------------------
page=$work/kolvex.1
gzip -dc "$share/man/man1/kolvex.1.gz" >"$page"
groff -man -Tutf8 -ww -z "$page" 2>"$work/groff.err" || fail "groff cannot format kolvex.1"
if [ -s "$work/groff.err" ]; then
  cat "$work/groff.err"
  fail "groff warns about kolvex.1"
fi
# The page as a reader sees it, in one line: no hyphenation, one space.
text=$(groff -man -Tascii -P-cbou -rHY=0 -rLL=200n "$page" 2>/dev/null | tr -s ' \n' '  ')
help=$("$root/usr/bin/kolvex" --help)
for opt in $(grep -oE '(^|[][ |])--?[a-z][-a-z]*' <<<"$help" | grep -oE -- '-.*' | sort -u); do
  grep -qF -- " $opt" <<<"$text" || fail "the manual page lacks $opt"
done
# Every line of the help text's descriptions, word for word.
while IFS= read -r desc; do
  grep -qF -- "$desc" <<<"$text" || fail "the manual page lacks '$desc'"
done < <(sed -E -n -e 's/^ {20,}([^ ].*[^ ])$/\1/p' \
  -e 's/^[a-z]*:? *[^ ].*[^ ]  +([^ ].*)$/\1/p' <<<"$help")
version=$("$root/usr/bin/kolvex" --version)
grep -qF "$version" <<<"$text" || fail "the manual page does not name $version"

# --- a plain install into a prefix builds the caches ------------------------
XDG_DATA_DIRS=$work/prefix/share cmake --install "$build" --prefix "$work/prefix" >/dev/null
for cache in mime/mime.cache applications/mimeinfo.cache; do
  [ -s "$work/prefix/share/$cache" ] || fail "a plain install did not build share/$cache"
done

[ $status -eq 0 ] && echo "check-install: the install is complete and the desktop takes it"
exit $status
