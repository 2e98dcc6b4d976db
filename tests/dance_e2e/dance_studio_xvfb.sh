#!/usr/bin/env bash
# The dance show in the studio itself: the program under Xvfb with openbox against the
# standalone local back end. The create tab's custom dance card opens the entry on its custom
# tab (configuration and cost asked, the demo picture and both add boxes drawn); the switch's
# template option moves to the template tab (page 1 of the templates asked, the covers drawn).
# The picks, preparation and submissions run in dance_e2e_tests, whose file dialog is fake.
# Usage: dance_studio_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin dance "$@"
probe() { python3 "$here/../lipsync_e2e/lipsync_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }

start_backend backend "$data"
xdotool mousemove 5 5
start_studio false
side_x=$(( $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
click "$side_x" "$create_y"
poll 100 logged '/tweet/displayed' || fail "the create tab asked for no cards"

# The custom dance card has its own purple; the create home scrolls until it shows.
found=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  shot dance-create-home
  if found="$(probe dance-create-home find 8e2de2 130 40 1200 790 2>/dev/null)"; then break; fi
  found=""
  xdotool mousemove $((x + 700)) $((y + 500)) click 5 click 5 click 5
  sleep 0.4
done
[ -n "$found" ] || { fail "no custom dance card on the create tab"; exit 1; }
read -r cx cy <<<"$found"
click $((cx + 20)) $((cy + 20))
poll 100 logged '视频舞蹈秀 tweetModule ' || { fail "the card opened no dance show"; exit 1; }
poll 100 logged 'video_dance_pro' || fail "not the custom module"
poll 100 served '/tweetVideoDance/config' 1 || fail "no configuration asked"
poll 100 served '/credits/check' 1 || fail "no cost check"
sleep 1.5
shot dance-custom
demo="$(probe dance-custom colours 440 185 820 390)"
if [ "$demo" -gt 20 ]; then pass "the demo picture is drawn ($demo colours)"; else fail "the demo shows $demo colours"; fi
if probe dance-custom find f5f6f8 440 480 615 650 >/dev/null 2>&1 &&
   probe dance-custom find f5f6f8 645 480 820 650 >/dev/null 2>&1; then
  pass "the video and picture add boxes show"
else
  fail "no add boxes on the custom tab"
fi

# The switch's template option: the template tab, built now, asks for its first page.
click 595 107
poll 50 logged 'AiVideoShow page position 0' || fail "the switch did not move"
poll 100 served '/tweetVideoDance/template' 1 || fail "no templates asked"
sleep 1.5
shot dance-templates
grid="$(probe dance-templates colours 80 420 960 780)"
if [ "$grid" -gt 40 ]; then pass "the template covers are drawn ($grid colours)"; else fail "the grid shows $grid colours"; fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "screenshots in $shots"
