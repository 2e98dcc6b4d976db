#!/usr/bin/env bash
# The studio as a user meets it, under Xvfb with openbox, against the standalone local back
# end: the splash while the (slowed) device login runs, then the five-tab frame on the
# inspiration tab, in the light and the dark theme (SETTING_DARK in a settings file of its
# own). Screenshots go to the shots folder; pixel probes check the title bar's height, the
# side bar's colour and the selected item. Last, a run against an unslowed back end reports
# the time from start to the inspiration tab's first frame.
# Usage: shell_e2e.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

dist="$1"
bin="$2"
src="$3"
shots="$4"
program="$dist/Tavrin"
backend="$bin/tavrin-local-backend"
class='^TAVRIN_RUNNER_WINDOW$'

source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xdotool xwininfo xprop wmctrl xwd convert
for file in "$program" "$backend" "$dist/data/app.so"; do
  [ -x "$file" ] || [ -f "$file" ] || { echo "FAIL: $file is not built"; exit 1; }
done
mkdir -p "$shots"

begin_work

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

pollfast() {  # pollfast <fiftieths> <command...>
  local n="$1"; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.02; done
  return 1
}
open_display || exit 1

# The back ends serve no start-up popups: they would dim the frame's pictures.
data="$work/data"
cp -r "$src/tests/backend/data" "$data"
echo '{}' >"$data/activity/popup.json"

# The login is held 8 s: time for a loaded machine to capture the splash a few times.
start_backend slow "$data" --slow-login 8000
slow_base="$backend_base"
start_backend fast "$data"
fast_base="$backend_base"
echo "back ends $slow_base (slow login) $fast_base"

window() { xdotool search --onlyvisible --class "$class" 2>/dev/null | head -n1; }
geometry() {  # x y width height of the window's client area
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /^  Width/{w=$2} /^  Height/{h=$2} END{print x, y, w, h}'
}
pixels() {  # pixels <shot> <x y>...: the RRGGBB of each point, one convert for all
  local shot="$1" f="" c; shift
  while [ "$#" -ge 2 ]; do f+="%[hex:p{$1,$2}] "; shift 2; done
  for c in $(convert "$shot" -format "$f" info: 2>/dev/null); do printf '%s ' "$(echo "${c:0:6}" | tr 'a-f' 'A-F')"; done
}
# Channel distance between two RRGGBB colours.
far() {
  local a="$1" b="$2" i d max=0
  for i in 0 2 4; do
    d=$(( 16#${a:i:2} - 16#${b:i:2} )); d=${d#-}
    [ "$d" -gt "$max" ] && max=$d
  done
  echo "$max"
}
near() { [ "$(far "$1" "$2")" -le "${3:-6}" ]; }

studio_pid=""
start_studio() {  # start_studio <tag> <mode> <base>
  local tag="$1" mode="$2" base="$3" home="$work/home-$1"
  mkdir -p "$home"
  # A returning user: the guide and the first-run compliance notice were seen before.
  printf '[General]\nSETTING_DARK=%s\nIS_SHOWED_GUIDE=true\nALREADY_SHOWEN_COMPLIANT=true\n' "$mode" >"$home/prefs.ini"
  env TAVRIN_PREFS_FILE="$home/prefs.ini" TAVRIN_SECURE_STORAGE_FILE="$home/secure_storage.json" \
      TAVRIN_API_BASE="$base" TAVRIN_LOG=1 QT_QPA_PLATFORM=xcb \
      XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
      "$program" >"$work/$tag.log" 2>&1 &
  studio_pid=$!
  pids+=("$studio_pid")
}
stop_studio() {
  local w
  w="$(window)"
  [ -n "$w" ] && wmctrl -ic "$w"
  for _ in $(seq 50); do kill -0 "$studio_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$studio_pid" 2>/dev/null
  wait "$studio_pid" 2>/dev/null
  poll 50 sh -c "! xdotool search --class '$class' >/dev/null 2>&1" || true
}
logged() { grep -q "$2" "$work/$1.log"; }

# The splash's probes on `shot`: the page colour in its corner, the logo in its middle.
splash_probe() {  # splash_probe <shot> <page colour>; true when both show
  read -r x y cw ch <<<"$(geometry "$(window)")"
  read -r bg centre <<<"$(pixels "$1" $((x + 20)) $((y + 20)) $((x + cw / 2 - 50)) $((y + ch / 2 - 10)))"
  near "$bg" "$2" && ! near "$centre" "$2" 40
}

# The frame's probes on `shot`: the window's size, the title bar's rows 31/32 against the side
# bar's edge line, the side bar's colour, and the selected blue in the inspiration item only.
frame_probe() {  # frame_probe <shot> <page colour>; true when all show the frame
  local shot="$1" page="$2" i top
  read -r x y cw ch <<<"$(geometry "$(window)")"
  read -r title sidebar edge bar31 bar32 <<<"$(pixels "$shot" $((x + 600)) $((y + 16)) \
    $((x + 8)) $((y + 400)) $((x + side_edge)) $((y + 400)) \
    $((x + side_edge)) $((y + 31)) $((x + side_edge)) $((y + 32)))"
  blue=0 others=0
  for i in 0 1 2 3; do
    top=$((y + 32 + item_top + i * item_step))
    if convert "$shot" -crop "${side_edge}x${item_height}+$x+$top" +repage \
        -fuzz 12% -fill black +opaque '#1973F9' -fill white -opaque '#1973F9' \
        -format '%[fx:mean>0.01]' info: 2>/dev/null | grep -q 1; then
      [ "$i" = 2 ] && blue=1 || others=$((others + 1))
    fi
  done
  [ "$cw x $ch" = "1200 x 800" ] && title_ok && near "$sidebar" "$page" 2 && [ "$blue" = 1 ] && [ "$others" = 0 ]
}
# The splash's logo has left the middle of the page area: the frame's fade-in is over (a
# starved studio may hold one fade step over two captures).
logo_gone() {  # logo_gone <shot>
  local cx=$((x + (side_edge + cw) / 2)) cy=$((y + (32 + ch) / 2))
  convert "$1" -crop "240x240+$((cx - 120))+$((cy - 120))" +repage \
    -fuzz 12% -fill black +opaque '#1973F9' -fill white -opaque '#1973F9' \
    -format '%[fx:mean>0.01]' info: 2>/dev/null | grep -q 0
}
title_ok() { near "$bar31" "$title" 3 && near "$bar32" "$edge" 3 && ! near "$title" "$edge" 2; }

# The root window's picture into $work/root.xwd; `still` compares it with the one before
# (cheap), and only a still one is converted for the probes.
grab_root() { xwd -root -silent -out "$work/root.xwd"; }
to_png() { convert "xwd:$work/root.xwd" "$1"; }
# True when the root window's last capture equals the one before: nothing moves on screen.
still() {
  cmp -s "$work/root.xwd" "$work/previous.xwd" && return 0
  cp "$work/root.xwd" "$work/previous.xwd"
  return 1
}

# One start in `mode`: the splash's screenshot and probes, then the frame's. Each is captured
# again until its probes hold on a screen at rest (fades and the frame's transition take
# longer on a loaded machine; mid-fade the dark frame's probes already hold), at most 20 s;
# the checks then read the last capture. The back ends serve no
# start-up popups and the compliance notice counts as seen (either would dim the frame); a
# start that showed a popup anyway is taken again. Returns 2 for such a retry.
run_theme_once() {  # run_theme_once <light|dark> <attempt>
  local mode="$1" tag="$1-$2" page shot
  if [ "$mode" = dark ]; then page=121212; else page=FFFFFF; fi
  start_studio "$tag" "$mode" "$slow_base"
  poll 200 sh -c "xdotool search --onlyvisible --class '$class' >/dev/null 2>&1" ||
    { fail "$mode: no window"; cat "$work/$tag.log"; stop_studio; return 1; }
  # The splash, while the device login is held.
  poll 100 logged "$tag" '^SplashLogic [a-z]*$' || fail "$mode: the splash never checked the network"
  shot="$shots/splash-$mode.png"
  # Captured until its probes hold on a still screen; a splash that went first ends the wait.
  splash_shown() {
    grab_root || return 1
    logged "$tag" 'SplashLogic offNamed' && return 0
    still && to_png "$shot" && splash_probe "$shot" "$page"
  }
  rm -f "$work/previous.xwd"
  # Not ready in time: the checks read the last capture.
  wait_for 20 splash_shown || { to_png "$shot"; splash_probe "$shot" "$page"; }
  if logged "$tag" 'SplashLogic offNamed'; then
    fail "$mode: the splash had gone before its screenshot"
  else
    near "$bg" "$page" && pass "$mode splash: page colour #$bg" || fail "$mode splash: corner #$bg, expected #$page"
    ! near "$centre" "$page" 40 && pass "$mode splash: the logo in the middle (#$centre)" ||
      fail "$mode splash: no logo in the middle (#$centre)"
  fi

  # The frame, once the splash has replaced itself.
  pollfast 750 logged "$tag" 'SplashLogic offNamed /nav' && pass "$mode: log line 'SplashLogic offNamed /nav'" ||
    { fail "$mode: no 'SplashLogic offNamed /nav'"; cat "$work/$tag.log"; stop_studio; return 1; }
  pollfast 250 logged "$tag" 'AppRoot first frame /nav' || fail "$mode: the frame never painted"
  shot="$shots/frame-$mode.png"
  frame_shown() { grab_root && still && to_png "$shot" && frame_probe "$shot" "$page" && logo_gone "$shot"; }
  rm -f "$work/previous.xwd"
  wait_for 20 frame_shown || { to_png "$shot"; frame_probe "$shot" "$page"; }
  if logged "$tag" 'fetchStartupPopups system true' || logged "$tag" 'fetchStartupPopups .* image true'; then
    echo "note: $mode: the start-up popups may be in the capture; starting again"
    stop_studio
    return 2
  fi
  [ "$cw x $ch" = "1200 x 800" ] && pass "$mode: window 1200 x 800" || fail "$mode: window $cw x $ch"
  # Title bar: its colour down to row 31; from row 32 the side bar's edge line starts.
  title_ok && pass "$mode: title bar 32 px high" ||
    fail "$mode: title bar rows 31/32 #$bar31/#$bar32 (title #$title, edge #$edge)"
  near "$sidebar" "$page" 2 && pass "$mode: side bar #$sidebar" || fail "$mode: side bar #$sidebar, expected #$page"
  # The inspiration item (the third) shows its selected picture: the primary blue is in it,
  # and in no other item.
  [ "$blue" = 1 ] && [ "$others" = 0 ] && pass "$mode: the inspiration item is selected" ||
    fail "$mode: selected blue in item 2: $blue, in other items: $others"
  stop_studio
  return 0
}

run_theme() {
  local attempt rc
  for attempt in 1 2 3; do
    run_theme_once "$1" "$attempt"
    rc=$?
    [ "$rc" != 2 ] && return
  done
  fail "$1: every capture of the frame met the start-up popups"
}

# Side-bar geometry at the 1200 x 800 window's scale (min(1200/750, 800/1624)).
scale="$(awk 'BEGIN{a=1200/750; b=800/1624; print (a<b)?a:b}')"
side_edge="$(awk -v s="$scale" 'BEGIN{printf "%d", 126*s + 0.5 - 1}')"
item_top="$(awk -v s="$scale" 'BEGIN{printf "%d", 100*s + 0.5}')"
item_height="$(awk -v s="$scale" 'BEGIN{printf "%d", (35*2+56)*s + 0.5}')"
item_step="$(awk -v s="$scale" -v h="$item_height" 'BEGIN{printf "%d", h + 40*s + 0.5}')"

run_theme light
run_theme dark

# Speed: from process start to the inspiration tab's first frame, unslowed.
start_studio timing light "$fast_base"
if poll 150 logged timing 'AppRoot first frame /nav'; then
  paint="$(sed -n 's/.*engine first paint \([0-9]*\) ms.*/\1/p' "$work/timing.log" | head -n1)"
  frame="$(sed -n 's/.*AppRoot first frame \/nav \([0-9]*\) ms.*/\1/p' "$work/timing.log" | head -n1)"
  echo "timing: engine first paint ${paint:-?} ms, inspiration tab's first frame ${frame:-?} ms (goal under 1200 ms)"
else
  fail "timing run: the frame never painted"
  cat "$work/timing.log"
fi
stop_studio

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  for log in "$work"/light-*.log "$work"/dark-*.log; do echo "--- $log"; tail -n 60 "$log" 2>/dev/null; done
  exit 1
fi
echo "shell end-to-end: all checks passed"
