#!/usr/bin/env bash
# The program under Xvfb with openbox, as a user meets it:
#   one 1200 x 800 window titled "Tavrin", centred in the work area;
#   a resize below 990 x 680 stops at 990 x 680 (when the window manager plugin and the
#   application's entry point exist);
#   a second start ends with 1 and brings the first back from minimised and from maximised;
#   closing the window through the window manager ends the program with 0.
# Usage: runner_e2e.sh <dist folder> <window manager plugin built: 0|1>
set -u  # no pipefail: "| grep -q" may end its writer early

dist="$1"
wm_plugin="${2:-0}"
program="$dist/Tavrin"
class='^TAVRIN_RUNNER_WINDOW$'

source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xdotool wmctrl xprop xwininfo
[ -x "$program" ] || { echo "FAIL: $program is not built"; exit 1; }

begin_work
# Settings, the token store and the desktop's folders of its own: never the user's.
export TAVRIN_PREFS_FILE="$work/prefs.ini" TAVRIN_SECURE_STORAGE_FILE="$work/secure.json"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export TAVRIN_API_BASE="http://127.0.0.1:9/"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

open_display || exit 1

windows() { xdotool search --class "$class" 2>/dev/null; }
window() { windows | head -n1; }
count_windows() { windows | wc -l; }
prop() { xprop -id "$1" "$2" 2>/dev/null; }
geometry() {  # client x y width height
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /^  Width/{w=$2} /^  Height/{h=$2} END{print x, y, w, h}'
}
frame_extents() {  # left right top bottom
  prop "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ','
}
is_state() { prop "$1" _NET_WM_STATE | grep -q "$2"; }
wm_state() { prop "$1" WM_STATE | awk '/window state/{print $3}'; }
geometry_is() { [ "$(geometry "$(window)" | cut -d' ' -f3-4)" = "$1" ]; }

# The application prepares its window (when the window manager plugin and its entry point
# exist): frameless, 1200 x 800, a minimum size. Its last geometry step, the minimum size, is
# in the size hints and the window manager has taken the frame away (no extents); without
# the plugin the runner's own 1200 x 800 window has its frame.
prepared=0
if [ "$wm_plugin" = 1 ] && nm -D --defined-only "$dist/data/app.so" 2>/dev/null | grep -q ' TavrinAppMain$'; then
  prepared=1
fi
set_up() {
  local w extents
  w="$(window)"
  [ -n "$w" ] && geometry_is "1200 800" || return 1
  extents="$(frame_extents "$w")"
  if [ "$prepared" = 1 ]; then
    prop "$w" WM_NORMAL_HINTS | grep -q 'minimum size: 990 by 680' && [ "$extents" = "0 0 0 0" ]
  else
    [ -n "$extents" ]
  fi
}
wait_set_up() {
  wait_for 20 set_up ||
    fail "window not set up: $(geometry "$(window)"), extents '$(frame_extents "$(window)")'"
}

"$program" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
poll 200 sh -c "xdotool search --onlyvisible --class '$class' >/dev/null 2>&1" ||
  { fail "no window appeared"; cat "$work/first.log"; exit 1; }
wait_set_up
w="$(window)"

# One window, its title, its size, centred in the work area.
[ "$(count_windows)" = 1 ] && pass "one window" || fail "$(count_windows) windows"
title="$(prop "$w" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"/\1/p')"
[ "$title" = "Tavrin" ] && pass "title Tavrin" || fail "title '$title'"
read -r cx cy cw ch <<<"$(geometry "$w")"
[ "$cw x $ch" = "1200 x 800" ] && pass "size 1200 x 800" || fail "size $cw x $ch"
read -r _ _ wa_w wa_h <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= //p' | tr -d ',' | cut -d' ' -f1-4)"
read -r left _ top _ <<<"$(frame_extents "$w")"
fx=$((cx - ${left:-0}))
fy=$((cy - ${top:-0}))
ex=$(((wa_w - 1200) / 2))
ey=$(((wa_h - 800) / 2))
[ "$fx,$fy" = "$ex,$ey" ] && pass "centred at $ex,$ey" || fail "window at $fx,$fy, expected $ex,$ey"

# The minimum size holds against the window manager.
if [ "$prepared" = 1 ]; then
  xdotool windowsize "$w" 800 500
  if poll 50 geometry_is "990 680"; then pass "resize stops at 990 x 680"
  else fail "resized to $(geometry "$w" | cut -d' ' -f3-4) below 990 x 680"; fi
  xdotool windowsize "$w" 1200 800
  wait_set_up
else
  echo "skipped: minimum size check (needs the window manager plugin and the application's entry point)"
fi

# A second start brings the first window back and ends with 1.
second_start() {
  local rc
  timeout 20 "$program" >"$work/second.log" 2>&1
  rc=$?
  [ "$rc" = 1 ] && pass "second start ($1) ends with 1" || fail "second start ($1) ended with $rc"
}
w="$(window)"
read -r _ _ normal_w normal_h <<<"$(geometry "$w")"

xdotool windowminimize "$w"
poll 50 sh -c "xprop -id $w WM_STATE | grep -q Iconic" || fail "could not minimise"
second_start minimised
if poll 50 sh -c "xprop -id $w WM_STATE | grep -q Normal"; then pass "restored from minimised"
else fail "still $(wm_state "$w") after a second start"; fi
active() { xprop -root _NET_ACTIVE_WINDOW | grep -qi "$(printf '0x%x' "$w")"; }
poll 30 active && pass "brought to the front" || fail "not the active window"

wmctrl -ir "$w" -b add,maximized_vert,maximized_horz
poll 50 is_state "$w" _NET_WM_STATE_MAXIMIZED_HORZ || fail "could not maximise"
second_start maximised
if poll 50 sh -c "! xprop -id $w _NET_WM_STATE | grep -q MAXIMIZED"; then pass "restored from maximised"
else fail "still maximised after a second start"; fi
poll 50 geometry_is "$normal_w $normal_h" && pass "normal size again" ||
  fail "size $(geometry "$w" | cut -d' ' -f3-4) after restoring"
[ "$(count_windows)" = 1 ] && pass "still one window" || fail "$(count_windows) windows"

# Closing through the window manager ends the program with 0.
wmctrl -ic "$w"
ended=0
for _ in $(seq 100); do
  if ! kill -0 "$first" 2>/dev/null; then ended=1; break; fi
  sleep 0.1
done
if [ "$ended" = 1 ]; then
  wait "$first"
  rc=$?
  [ "$rc" = 0 ] && pass "closing ends the program with 0" || fail "program ended with $rc"
else
  fail "program still running after its window was closed"
fi

if [ "$failures" != 0 ]; then
  echo "--- program output"
  cat "$work/first.log"
  exit 1
fi
echo "runner end-to-end: all checks passed"
