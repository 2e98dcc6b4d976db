#!/usr/bin/env bash
# Speech-text extraction end to end: the studio under Xvfb with openbox, against the standalone
# local back end. From the create tab's "视频转文案" card to the file tab: a fixture video
# chosen in the file dialog, created: the audio is cut, uploaded and its text shown, then
# copied. The link tab: a link typed, analysed, the clip previewed with its referer, created,
# the text shown. Screenshots are probed for the create buttons' blue and the result card.
# Usage: extract_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin extract "$@"
probe() { python3 "$here/extract_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }

fixture="$work/fixture clip.mp4"
ffmpeg -v error -y -f lavfi -i "testsrc=size=320x240:rate=10:duration=3" \
  -f lavfi -i "sine=frequency=440:duration=3" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -shortest "$fixture" || { fail "no fixture video"; exit 1; }

start_backend backend "$data"
xdotool mousemove 5 5
start_studio false
side_x=$(( $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
click "$side_x" "$create_y"
poll 100 logged 'DioApi /tweet/displayed\|/tweet/displayed' || true
shot extract-create-home

# The card in its own blue (#3D7BFF); the create home scrolls it into reach below the first rows.
card=""
for _ in 1 2 3 4 5 6; do
  card="$(probe extract-create-home find 3d7bff $(px 126) 80 1190 760 3)" && break
  xdotool mousemove $((x + 700)) $((y + 500)) click 5 click 5 click 5
  sleep 0.5
  shot extract-create-home
done
[ -n "$card" ] || { fail "no 视频转文案 card on the create tab"; exit 1; }
read -r cx cy <<<"$card"
click $((cx + 30)) $((cy + 30))
poll 100 logged 'AIVEFile page ' || { fail "the card opened no extraction page"; tail -n 40 "$work/studio.log"; exit 1; }
poll 100 logged 'DevInterceptor /tweetAudio2Text/config' || fail "the file tab asked for no configuration"
poll 100 logged 'AIVEFile credits\|/credits/check' || fail "the file tab asked for no cost"
shot extract-file-empty

# The page area lies right of the side bar, under the 88-unit bar and the 126-unit switch band.
page_x0=$(px 126)
mid_x=$(( (page_x0 + 1200) / 2 ))
tabs_y=$(( 32 + $(px 88) + $(px 126) ))
click "$mid_x" $(( tabs_y + $(px 20) + $(px 388) / 2 ))
poll 100 logged 'pickVideoFile' || { fail "the pick area opened no file dialog"; exit 1; }
sleep 1
# Qt's own file dialog takes a path typed into its name field.
xdotool type --delay 20 "$fixture"
xdotool key Return
poll 200 logged 'AIVEFile logic videoSelect' || { fail "the chosen video was not taken"; tail -n 30 "$work/studio.log"; exit 1; }
pass "the file dialog's video is the tab's video"
sleep 1
shot extract-file-picked
at="$(probe extract-file-picked find 1973f9 "$page_x0" $(( tabs_y + $(px 400) )) 1190 790)" || { fail "no create button under the video"; exit 1; }
read -r bx by <<<"$at"
click $((bx + 20)) $((by + 10))
poll 300 logged 'AIVEFile 解析结果 resp.data' || { fail "the file tab's submission brought no text"; tail -n 40 "$work/studio.log"; exit 1; }
pass "the file tab cut, uploaded and transcribed the video"
logged 'tweetAudio2Text/submit' && grep -q 'tweetAudio2Text/submit 200 10000' "$work/backend.log" &&
  pass "the back end accepted the uploaded audio's MD5"
shot extract-file-result
# The copy bar lies over the bottom of the page, in the accent blue.
at="$(probe extract-file-result find 1973f9 "$page_x0" 700 1190 795)" || fail "no copy bar"
if [ -n "${at:-}" ]; then
  read -r qx qy <<<"$at"
  click $((qx + 20)) $((qy + 5))
  poll 50 logged 'AIVEFile copy ' && pass "the text was copied"
fi

# The link tab: the switch's left option.
click $(( mid_x - $(px 110) )) $(( 32 + $(px 88) + $(px 126) / 2 ))
sleep 1
click "$mid_x" $(( tabs_y + $(px 80) ))
LC_ALL=C.UTF-8 xdotool type --delay 10 "看看这个 https://v.douyin.com/iRNBho6/ 复制打开"
sleep 0.3
shot extract-link-typed
click "$mid_x" $(( tabs_y + $(px 20) + $(px 288) + $(px 40) + $(px 108) / 2 ))
poll 100 logged 'AIVELink logic resp.data' || { fail "the link was not analysed"; tail -n 30 "$work/studio.log"; exit 1; }
poll 200 logged 'AIVELink 视频初始化完成' || fail "the preview did not start"
logged 'AIVELink 视频初始化完成 false' && pass "the preview played the clip with its referer"
sleep 1
shot extract-link-preview
at="$(probe extract-link-preview find 1973f9 "$page_x0" $(( tabs_y + $(px 700) )) 1190 790)" || {
  xdotool mousemove $((x + mid_x)) $((y + 500)) click 5 click 5 click 5; sleep 0.5; shot extract-link-preview
  at="$(probe extract-link-preview find 1973f9 "$page_x0" $(( tabs_y + $(px 500) )) 1190 790)"; } || fail "no create button under the preview"
if [ -n "${at:-}" ]; then
  read -r bx by <<<"$at"
  click $((bx + 20)) $((by + 10))
  poll 300 logged 'AIVELink 解析结果 resp.data' || { fail "the link tab's submission brought no text"; tail -n 40 "$work/studio.log"; }
  logged 'AIVELink 解析结果 resp.data' && pass "the link tab downloaded, cut and transcribed the clip"
  shot extract-link-result
fi
grep -q 'GET /extract/clip.mp4 403' "$work/backend.log" && echo "note: a request without the referer was refused"

stop_studio
[ "$failures" -eq 0 ] || exit 1
echo "all extraction steps passed"
