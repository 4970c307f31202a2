#!/usr/bin/env bash
# The command-line program and the window program: kolvex loads none of
# the toolkit's libraries, hands the window and PNG pictures to
# kolvex-window (the same picture as the window program writes itself),
# and says so plainly when the window program is missing.
#
#   two_programs_test.sh KOLVEX KOLVEX_WINDOW EXAMPLES WORK_DIR
set -u
kolvex=$1 window=$2 examples=$3 work=$4
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
rm -rf "$work" && mkdir -p "$work"

if readelf -d "$kolvex" | grep -q 'NEEDED.*Qt'; then
  fail "kolvex links the toolkit: $(readelf -d "$kolvex" | grep NEEDED | tr -s ' ')"
fi
readelf -d "$window" | grep -q 'NEEDED.*Qt6Widgets' || fail "kolvex-window does not link the toolkit"

"$kolvex" --render "$examples/mc_plate.nc" -o "$work/a.png" || fail "kolvex --render PNG failed"
"$window" --render "$examples/mc_plate.nc" -o "$work/b.png" || fail "kolvex-window --render PNG failed"
cmp -s "$work/a.png" "$work/b.png" || fail "the two programs wrote different pictures"

# Alone, without the window program beside it or installed.
cp "$kolvex" "$work/kolvex"
"$work/kolvex" --report "$examples/mc_plate.nc" >/dev/null || fail "--report needs the window program"
out=$(DISPLAY=:99 "$work/kolvex" "$examples/mc_plate.nc" 2>&1)
rc=$?
[ "$rc" = 1 ] || fail "the window without its program: exit $rc, not 1"
case $out in
  *"kolvex-window is not installed"*) ;;
  *) fail "the window without its program said: $out" ;;
esac
out=$("$work/kolvex" --render "$examples/mc_plate.nc" -o "$work/c.png" 2>&1)
[ $? = 1 ] || fail "a PNG without the window program did not fail"
[ ! -e "$work/c.png" ] || fail "a PNG was written without the window program"
[ "$status" = 0 ] && echo "ok"
exit "$status"
