#!/usr/bin/env bash
# The one-picture image tools in the whole studio: Xvfb with openbox, against the standalone
# local back end. From the create tab's tool cards to the hires-fix, cut-out, old-photo,
# outpaint, style-1, erasure and add pages; each page asks its settings and its templates
# (outpaint: its ratios, erasure: its settings only), and its screenshot is probed for its
# backdrop (dark gradient, white, warm paper) and, for the last four, a point of their own
# (the create button's blue, the template card, the canvas pages' faded create button).
# Usage: image_tools_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin tools "$@"
start_backend backend "$data"

xdotool mousemove 5 5
start_studio false
side_x=$(( $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
click "$side_x" "$create_y"
poll 100 logged 'DevInterceptor /tweet/displayed' || { fail "the create tab asked for no modules"; exit 1; }
# The tool row ("AI工具") comes into view after six wheel steps down.
for _ in 1 2 3 4 5 6; do xdotool mousemove $((x + 700)) $((y + 500)) click 5; sleep 0.1; done
shot tools-create-home

back_x=$(( $(px 126) + 28 ))
back_y=$(( 32 + 22 ))
page_x=$(( $(px 126) + 20 ))
# near <name> <what> <x> <y> <r g b>: the shot's pixel there is within 40 of that colour.
near() {
  local r g b er eg eb
  read -r r g b <<<"$(colour "tools-$1" "$3" "$4")"
  read -r er eg eb <<<"$5"
  if [ $(( (r-er)*(r-er) + (g-eg)*(g-eg) + (b-eb)*(b-eb) )) -le 4800 ]; then
    pass "$1: $2 ($r $g $b)"
  else
    fail "$1: $2 is $r $g $b, not near $er $eg $eb"
  fi
}
# open <card x> <card y> <jump log> <name> <expected r g b at the page's left edge, within 40>
#      [<request the page asks, /play/template unless given>]; with `probe` set to
#      "<what> <x> <y> <r g b>", that point is probed too.
open_tool() {
  local before asked="${6:-/play/template}"
  before=$(count "DevInterceptor $asked")
  click "$1" "$2"
  poll 50 logged "$3" || { fail "$4: its card opened nothing"; return 1; }
  poll 100 eval '[ "$(count "DevInterceptor $asked")" -gt "$before" ]' || { fail "$4: $asked not asked"; return 1; }
  shot "tools-$4"
  near "$4" "the page's backdrop" "$page_x" 600 "$5"
  if [ -n "${probe:-}" ]; then
    local what px_ py_ rgb
    IFS='|' read -r what px_ py_ rgb <<<"$probe"
    near "$4" "$what" "$px_" "$py_" "$rgb"
  fi
  click "$back_x" "$back_y"
  poll 50 back_on_create_home || fail "$4: the back arrow did not lead to the create tab"
}
# Back on the create tab: the probe point shows what it showed before the first tool opened.
back_on_create_home() {
  grab_root && convert "xwd:$work/root.xwd" -strip "$work/now.ppm" || return 1
  [ "$(colour now "$page_x" 600)" = "$(colour tools-create-home "$page_x" 600)" ]
}
# The AI tools rows, six wheel notches down the create home (under the generator cards).
open_tool 768 402 '高清修复 跳转' hires "20 25 32"
open_tool 491 402 'AI抠图 跳转' cutout "255 255 255"
open_tool 1048 402 '老照片修复 跳转' oldphoto "248 236 214"
logged '"type":"play_photo_enhance"' && pass "the hires-fix card carried its module"
# The second row: outpaint and style 1.
probe="the create button, faded without a picture|770|750|117 171 251" open_tool 211 486 'AI扩图 跳转' outpaint "255 255 255" /playSpecial/outpaintConfig
probe="the template card's sky|480|150|192 128 236" open_tool 490 486 '通用样式1 跳转' style1 "255 255 255"
logged '"type":"play_common_1"' && pass "the style-1 card carried its module"
# The first card of the first row: the erasure page, which asks its settings by /play/tweet.
probe="the create button, faded without a picture|770|750|117 171 251" open_tool 211 402 'AI消除/AI去路人/AI去水印 跳转' erasure "255 255 255" /play/tweet
logged '"type":"play_inpaint"' && pass "the erasure card carried its module"
# The third card of the second row: the add page, which asks its settings and its templates.
probe="the create button, faded without a picture|770|750|117 171 251" open_tool 768 486 'AI增加替换 跳转' add "255 255 255"
logged '"type":"play_image_add"' && pass "the add card carried its module"

echo "screenshots in $shots"
[ "$failures" = 0 ]
