#!/usr/bin/env bash
# The style-5 tool in the whole studio: Xvfb with openbox, against the standalone local back
# end. Its card on the create tab opens the page, which asks its settings, its templates and
# its models; then the model sheet and the large prompt editor. Each screen is probed at a
# point of its own: the empty strip's add tile, the chosen model's light blue row, the typed
# text in the editor.
# Usage: style5_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin style5 "$@"
# near <shot> <what> <x> <y> <r g b>: the pixel there is within 40 of that colour.
near() {
  local r g b er eg eb
  read -r r g b <<<"$(colour "$1" "$3" "$4")"
  read -r er eg eb <<<"$5"
  if [ $(( (r-er)*(r-er) + (g-eg)*(g-eg) + (b-eb)*(b-eb) )) -le 4800 ]; then
    pass "$1: $2 ($r $g $b)"
  else
    fail "$1: $2 is $r $g $b, not near $er $eg $eb"
  fi
}
# inked <shot> <x0> <y0> <x1> <y1>: how many pixels of the window's box are dark (text).
inked() {
  PYTHONPATH="$src/tests/support" python3 -c '
import sys
from ppm_shot import Shot
s = Shot(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]))
x0, y0, x1, y1 = map(int, sys.argv[4:8])
print(sum(1 for yy in range(y0, y1) for xx in range(x0, x1) if max(s.at(xx, yy)) < 120))' \
    "$work/$1.ppm" "$x" "$y" "$2" "$3" "$4" "$5"
}
start_backend backend "$data"
shot_window_only=1

xdotool mousemove 5 5
start_studio false
side_x=$(( $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
click "$side_x" "$create_y"
poll 100 logged 'DevInterceptor /tweet/displayed' || { fail "the create tab asked for no modules"; exit 1; }
# The tool rows come into view after six wheel steps down; the style-5 card is the fourth of the second.
for _ in 1 2 3 4 5 6; do xdotool mousemove $((x + 700)) $((y + 500)) click 5; sleep 0.1; done
sleep 0.5
click 1048 486
wait_for 30 logged 'DevInterceptor /play/model' || { fail "the page asked for no models"; tail -n 40 "$work/studio.log"; exit 1; }
wait_for 30 logged '通用样式5 credits' || fail "the page showed no cost"
logged '"type":"play_common_5"' && pass "the card carried its module"
shot style5-page
# The empty strip: one add tile, white on the page's grey, in the middle of the stage.
near style5-page "the add tile in the empty strip" 630 150 "255 255 255"
near style5-page "the page's grey beside it" 150 150 "245 245 247"

# The model chip opens the sheet; the chosen model's row is light blue.
click 1095 745
wait_for 20 logged 'MiSheet' || true
shot style5-model-sheet
near style5-model-sheet "the chosen model's row" 216 503 "235 241 255"
xdotool key Escape
sleep 0.6

# The expand button opens the large editor; typed text shows in it.
click 1166 551
sleep 0.8
xdotool type --delay 40 "two friends by the sea"
shot style5-prompt-editor
ink=$(inked style5-prompt-editor 70 120 700 760)
if [ "$ink" -gt 40 ]; then pass "style5-prompt-editor: the typed prompt ($ink dark pixels)"; else fail "style5-prompt-editor: no typed text ($ink dark pixels)"; fi

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "style-5 end-to-end: all checks passed"
