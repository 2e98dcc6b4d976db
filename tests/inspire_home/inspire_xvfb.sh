#!/usr/bin/env bash
# The studio opens on the inspiration tab, under Xvfb with openbox, against the standalone
# local back end: a screenshot once the first row of cards has its pictures, probed for each
# column's card colour, a play badge and a Xingtu badge; a second one after choosing the next
# category, so the first tab's label is measured bold and then regular. Also reports the time
# from start to the first cards painted beside the bare window's first paint.
# Usage: inspire_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

dist="$1"
bin="$2"
src="$3"
shots="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
program="$dist/Tavrin"
backend="$bin/tavrin-local-backend"
class='^TAVRIN_RUNNER_WINDOW$'

source "$here/../support/e2e_display.sh"
require_tools Xvfb openbox xdotool xwininfo xprop wmctrl xwd convert python3
for file in "$program" "$backend" "$dist/data/app.so"; do
  [ -x "$file" ] || [ -f "$file" ] || { echo "FAIL: $file is not built"; exit 1; }
done
mkdir -p "$shots"
rm -f "$shots"/inspire-*.png
begin_work
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
open_display || exit 1

# No start-up popups: they would dim the frame.
data="$work/data"
cp -r "$src/tests/backend/data" "$data"
echo '{}' >"$data/activity/popup.json"
start_backend backend "$data"
base="$backend_base"

# The pointer away from where the cards come, so none of them plays.
xdotool mousemove 5 5
home="$work/home"
mkdir -p "$home"
printf '[General]\nSETTING_DARK=light\nIS_SHOWED_GUIDE=true\nALREADY_SHOWEN_COMPLIANT=true\n' >"$home/prefs.ini"
env TAVRIN_PREFS_FILE="$home/prefs.ini" TAVRIN_SECURE_STORAGE_FILE="$home/secure_storage.json" \
    TAVRIN_API_BASE="$base" TAVRIN_LOG=1 QT_QPA_PLATFORM=xcb \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
    "$program" >"$work/studio.log" 2>&1 &
pids+=("$!")
logged() { grep -q "$1" "$work/studio.log"; }
window() { xdotool search --onlyvisible --class "$class" 2>/dev/null | head -n1; }
poll 300 logged '灵感 first cards painted' || { fail "no inspiration card was painted"; tail -n 80 "$work/studio.log"; exit 1; }
pass "the studio opened on the inspiration tab with cards"
read -r x y <<<"$(xwininfo -id "$(window)" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"

grab_root() { xwd -root -silent -out "$work/root.xwd"; }
still() {
  cmp -s "$work/root.xwd" "$work/previous.xwd" && return 0
  cp "$work/root.xwd" "$work/previous.xwd"
  return 1
}
# At rest once the first pictures have arrived: each capture equal to the one before.
pictures() { [ "$(grep -c 'GET /drawn/' "$work/backend.log")" -ge 8 ]; }
settled() { pictures && grab_root && still; }
shot() {  # shot <name>: a still screen as PNG and PPM
  rm -f "$work/previous.xwd"
  wait_for 20 settled || echo "note: the screen did not come to rest; probing the last capture"
  convert "xwd:$work/root.xwd" "$shots/$1.png"
  convert "xwd:$work/root.xwd" -strip "$work/$1.ppm"
}

shot inspire-light
if python3 "$here/inspire_probe.py" "$work/inspire-light.ppm" "$x" "$y" cards; then
  pass "each column's card shows its own colour, with a play badge and a Xingtu badge in the first row"
else
  fail "the first row of cards (see above)"
fi
bold="$(python3 "$here/inspire_probe.py" "$work/inspire-light.ppm" "$x" "$y" ink 0)"

# The next category: the first tab's label is drawn regular now.
scale="$(awk 'BEGIN{a=1200/750; b=800/1624; print (a<b)?a:b}')"
read -r tx ty <<<"$(awk -v s="$scale" -v x="$x" -v y="$y" 'BEGIN{printf "%d %d", x + 126*s + 165*s, y + 32 + (88+30+39)*s}')"
xdotool mousemove "$tx" "$ty" click 1
sleep 0.3
xdotool mousemove 5 5
poll 100 logged '"category_id":"2"' || poll 50 logged 'category_id' || true
shot inspire-next
regular="$(python3 "$here/inspire_probe.py" "$work/inspire-next.ppm" "$x" "$y" ink 0)"
if [ -n "$bold" ] && [ -n "$regular" ] && [ "$bold" -gt $((regular * 11 / 10)) ]; then
  pass "the selected tab's label is heavier ($bold against $regular pixels of ink)"
else
  fail "the selected tab's label: $bold pixels of ink selected, $regular not"
fi

paint="$(sed -n 's/.*engine first paint \([0-9]*\) ms.*/\1/p' "$work/studio.log" | head -n1)"
frame="$(sed -n 's/.*AppRoot first frame \/nav \([0-9]*\) ms.*/\1/p' "$work/studio.log" | head -n1)"
cards="$(sed -n 's/.*灵感 first cards painted \([0-9]*\) ms.*/\1/p' "$work/studio.log" | head -n1)"
echo "timing: bare window's first paint ${paint:-?} ms, frame ${frame:-?} ms, first inspiration cards ${cards:-?} ms (goal under 1000 ms)"

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "inspiration end-to-end: all checks passed"
