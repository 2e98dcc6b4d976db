#!/usr/bin/env bash
# The studio opens on the inspiration tab, under Xvfb with openbox, against the standalone
# local back end: a screenshot once the first row of cards has its pictures, probed for each
# column's card colour, a play badge and a Xingtu badge; a second one after choosing the next
# category, so the first tab's label is measured bold and then regular. Also reports the time
# from start to the first cards painted beside the bare window's first paint.
# Usage: inspire_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin inspire "$@"
start_backend backend "$data"

# The pointer away from where the cards come, so none of them plays.
xdotool mousemove 5 5
start_studio false
poll 300 logged '灵感 first cards painted' || { fail "no inspiration card was painted"; tail -n 80 "$work/studio.log"; exit 1; }
pass "the studio opened on the inspiration tab with cards"

# At rest once the first pictures have arrived: each capture equal to the one before.
pictures() { [ "$(grep -c 'GET /drawn/' "$work/backend.log")" -ge 8 ]; }
settled() { pictures && grab_root && still; }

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
