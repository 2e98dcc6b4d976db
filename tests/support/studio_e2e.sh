# Shared by the scripts that run the whole studio under Xvfb against the standalone local
# back end. Source it, then: studio_e2e_begin <shot prefix> "$@", with the script's arguments
# <dist folder> <bin folder> <source folder> <shots folder>. It opens a display, copies the
# canned data to "$data" (no start-up popups: they would dim the frame) and counts failures
# in "$failures".
source "$(dirname "${BASH_SOURCE[0]}")/e2e_display.sh"
# The probes import a shared module; the source tree stays as it is.
export PYTHONDONTWRITEBYTECODE=1

studio_e2e_begin() {
  local prefix="$1" file
  shift
  dist="$1" bin="$2" src="$3" shots="$4"
  program="$dist/Tavrin"
  backend="$bin/tavrin-local-backend"
  class='^TAVRIN_RUNNER_WINDOW$'
  require_tools Xvfb openbox xdotool xwininfo xprop wmctrl xwd convert python3
  for file in "$program" "$backend" "$dist/data/app.so"; do
    [ -x "$file" ] || [ -f "$file" ] || { echo "FAIL: $file is not built"; exit 1; }
  done
  mkdir -p "$shots"
  rm -f "$shots/$prefix"-*.png
  begin_work
  failures=0
  open_display || exit 1
  data="$work/data"
  cp -r "$src/tests/backend/data" "$data"
  echo '{}' >"$data/activity/popup.json"
}

# colour <shot> <x> <y>: the pixel as "r g b", in window coordinates.
colour() {
  PYTHONPATH="$src/tests/support" python3 -c '
import sys
from ppm_shot import Shot
s = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
print(*s.at(int(sys.argv[4]), int(sys.argv[5])))' "$work/$1.ppm" "$x" "$y" "$2" "$3"
}
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
logged() { grep -q -- "$1" "$work/studio.log"; }
count() { grep -c -- "$1" "$work/studio.log"; }
window() { xdotool search --onlyvisible --class "$class" 2>/dev/null | head -n1; }
# Design units to window pixels (the height-limited scale of a 1200 x 800 window).
px() { awk -v u="$1" 'BEGIN{a=1200/750; b=800/1624; s=(a<b)?a:b; printf "%d", u*s + 0.5}'; }
# click <x> <y> in window coordinates.
click() {
  xdotool mousemove $((x + $1)) $((y + $2)) click 1
  sleep 0.2
}
# click_screen <x> <y> in screen coordinates; the pointer leaves at once, so nothing stays hovered.
click_screen() { xdotool mousemove "$1" "$2" click 1; sleep 0.2; xdotool mousemove 5 5; }
# page_at <design x> <design y from the page top>: screen pixels, the page right of the side bar.
page_at() {
  awk -v x="$x" -v y="$y" -v dx="$1" -v dy="$2" \
    'BEGIN{a=1200/750; b=800/1624; s=(a<b)?a:b; printf "%d %d", x + 126*s + dx*s, y + 32 + dy*s}'
}
# served <text> <n>: the back end's log holds the text at least n times.
served() { [ "$(grep -c -- "$1" "$work/backend.log")" -ge "$2" ]; }

# At rest: each capture equal to the one before. A script may redefine `settled` to wait for
# more (pictures arrived) first.
grab_root() { xwd -root -silent -out "$work/root.xwd"; }
still() {
  cmp -s "$work/root.xwd" "$work/previous.xwd" && return 0
  cp "$work/root.xwd" "$work/previous.xwd"
  return 1
}
settled() { grab_root && still; }
# snap <name>: the window's screen as PPM once two captures 0.3 s apart agree (at most 4 s).
snap() {
  local i
  rm -f "$work/previous.xwd"
  for i in $(seq 12); do
    grab_root
    still && break
    sleep 0.3
  done
  convert "xwd:$work/root.xwd" -strip "$work/$1.ppm"
}
# shot <name>: a still screen as PNG (the window only when shot_window_only is 1) and as PPM
# (the whole screen) for the probes.
shot_window_only=0
shot() {
  rm -f "$work/previous.xwd"
  sleep 0.3
  wait_for 20 settled || echo "note: the screen did not come to rest; probing the last capture"
  if [ "$shot_window_only" = 1 ]; then
    convert "xwd:$work/root.xwd" -crop "1200x800+$x+$y" +repage "$shots/$1.png"
  else
    convert "xwd:$work/root.xwd" "$shots/$1.png"
  fi
  convert "xwd:$work/root.xwd" -strip "$work/$1.ppm"
}

# start_studio <dark: true|false> [VAR=value...]: the studio against "$backend_base", with the
# guide and the compliance sheet seen, its own folders; waits for its frame, sets x and y to
# the window's upper left corner.
start_studio() {
  local home="$work/home-$1" mode=light
  [ "$1" = true ] && mode=dark
  shift
  mkdir -p "$home"
  printf '[General]\nSETTING_DARK=%s\nIS_SHOWED_GUIDE=true\nALREADY_SHOWEN_COMPLIANT=true\n' "$mode" >"$home/prefs.ini"
  : >"$work/studio.log"
  env TAVRIN_PREFS_FILE="$home/prefs.ini" TAVRIN_SECURE_STORAGE_FILE="$home/secure_storage.json" \
      TAVRIN_API_BASE="$backend_base" TAVRIN_LOG=1 QT_QPA_PLATFORM=xcb \
      XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" "$@" \
      "$program" >"$work/studio.log" 2>&1 &
  studio=$!
  pids+=("$studio")
  poll 300 logged 'AppRoot first frame /nav' || { fail "the studio did not reach its frame"; tail -n 60 "$work/studio.log"; exit 1; }
  wait_for 30 window >/dev/null || { fail "no studio window"; exit 1; }
  read -r x y <<<"$(xwininfo -id "$(window)" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"
}
stop_studio() {
  kill "$studio" 2>/dev/null
  wait "$studio" 2>/dev/null
}
