#!/usr/bin/env bash
# Lip sync in the studio itself: the program under Xvfb with openbox against the standalone
# local back end. The create tab's lip-sync card opens the lip-sync home (configuration and
# page 1 of the templates asked, the custom entry and the drawn covers on screen); its first
# card opens the template's page by a hero flight (the flight logged, the preview drawn);
# the custom entry opens the own-media page (its demo cover and both add boxes drawn).
# The pick, crop, upload and submission run in lipsync_e2e_tests, whose file dialog is fake.
# Usage: lipsync_studio_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin lipsync "$@"
probe() { python3 "$here/lipsync_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }

start_backend backend "$data"
xdotool mousemove 5 5
start_studio false
side_x=$(( $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
click "$side_x" "$create_y"
poll 100 logged '/tweet/displayed' || fail "the create tab asked for no cards"

# The lip-sync card has its own red; the create home scrolls until it shows.
found=""
for _ in 1 2 3 4 5 6 7 8; do
  shot lipsync-create-home
  if found="$(probe lipsync-create-home find eb5757 130 40 1200 790 2>/dev/null)"; then break; fi
  found=""
  xdotool mousemove $((x + 700)) $((y + 500)) click 5 click 5 click 5
done
[ -n "$found" ] || { fail "no lip-sync card on the create tab"; exit 1; }
read -r cx cy <<<"$found"
click $((cx + 20)) $((cy + 20))
poll 100 logged 'AI对口型 module ' || { fail "the card opened no lip-sync home"; exit 1; }
poll 100 served '/tweetLipsSync/config' 1 || fail "no configuration asked"
poll 100 served '/tweetLipsSync/template' 1 || fail "no templates asked"
# The pictures arrive after the page: captures until they are drawn (or the time is up).
home_drawn() {
  shot lipsync-home
  colours="$(probe lipsync-home colours 140 200 1190 560)"
  entry="$(probe lipsync-home colours 140 85 1190 165)"
  [ "$colours" -gt 40 ] && [ "$entry" -gt 8 ]
}
wait_for 30 home_drawn
if [ "$colours" -gt 40 ]; then pass "the template covers are drawn ($colours colours)"; else fail "the grid shows $colours colours"; fi
if [ "$entry" -gt 8 ]; then pass "the custom entry card shows ($entry colours)"; else fail "the custom entry shows $entry colours"; fi

# The first card: below the entry card, in the first column.
read -r fx fy <<<"$(page_at 100 400)"
click_screen "$fx" "$fy"
poll 100 logged 'AI对口型 heroKey: lip-sync-home-' || { fail "the card opened no template page"; exit 1; }
poll 50 logged 'HeroFlightDirection.push' && pass "the card flew into its page" || fail "no flight logged"
poll 100 served '/credits/check' 1 || fail "no cost check"
template_drawn() {
  shot lipsync-template
  preview="$(probe lipsync-template colours 400 100 900 600)"
  [ "$preview" -gt 20 ]
}
wait_for 30 template_drawn
if [ "$preview" -gt 20 ]; then pass "the template preview is drawn ($preview colours)"; else fail "the preview shows $preview colours"; fi

# Back: the page shrinks onto its card.
click $(( $(px 126) + $(px 50) )) $(( 32 + $(px 44) ))
poll 50 logged 'HeroFlightDirection.pop' && pass "the page flew back onto its card" || fail "no flight back"
shot lipsync-home-back

# The custom entry: the own-media page with its demo clip's cover and the two add boxes.
click 600 125
poll 100 logged '自定义口型 init ' || { fail "the custom entry opened no custom page"; exit 1; }
poll 100 served '/tweetLipsSync/config' 2 || fail "the custom page asked no configuration"
add_boxes() {
  probe lipsync-custom find f5f6f8 380 380 560 540 >/dev/null 2>&1 &&
    probe lipsync-custom find f5f6f8 690 380 870 540 >/dev/null 2>&1
}
custom_drawn() {
  shot lipsync-custom
  demo="$(probe lipsync-custom colours 340 120 920 295)"
  [ "$demo" -gt 20 ] && add_boxes
}
wait_for 30 custom_drawn
if [ "$demo" -gt 20 ]; then pass "the demo cover is drawn ($demo colours)"; else fail "the demo shows $demo colours"; fi
if add_boxes; then
  pass "the video and picture add boxes show"
else
  fail "no add boxes on the custom page"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "screenshots in $shots"
