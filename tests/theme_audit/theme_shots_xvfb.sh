#!/usr/bin/env bash
# The screens the theme work is judged by, in the light and the dark theme, as the studio shows
# them against the standalone local back end (Xvfb with openbox): the start-up image popup, a
# chat answer, a toast, the caption style sheet, the erasure tool bar, the add page's tutorial,
# the custom dance tab, the dubbing progress and success sheets, the segment editor (also with
# the theme switched under it) and a list with its scroll bar. Screenshots to look at; the
# pixel checks are the audit's (theme_audit_tests).
# Usage: theme_shots_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder> [light|dark]
set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
only="${5:-}"
studio_e2e_begin theme "$@"
# The start-up popups of the canned data: the audit's popup screen.
cp "$src/tests/backend/data/activity/popup.json" "$data/activity/popup.json"
start_backend backend "$data"
shot_window_only=1
xdotool mousemove 5 5

side_x=$(( $(px 126) / 2 ))
chat_y=$(( 32 + $(px 100) + $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
mine_y=$(( 800 - $(px 40) - $(px 126) / 2 ))
left=$(( $(px 126) + 4 ))
back_x=$(( $(px 126) + 28 ))
bar_y=$(( 32 + $(px 88) / 2 ))

probe() { python3 "$src/tests/every_page_e2e/every_page_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }
wheel_down() { xdotool mousemove $((x + 700)) $((y + 500)) click --repeat "$1" --delay 60 5; sleep 0.5; xdotool mousemove 5 5; }
# open_card <rrggbb> <log text>: the create tab's card of that colour, found as the every-page
# script finds it, opens its page.
open_card() {
  local step found cx cy
  click "$side_x" "$create_y"
  sleep 1
  xdotool mousemove $((x + 700)) $((y + 500)) click --repeat 40 --delay 20 4
  sleep 0.5
  for step in $(seq 20); do
    snap home
    if found="$(probe home "$1" "$left" 60 1196 796 2>/dev/null)"; then
      read -r cx cy <<<"$found"
      click $((cx + 24)) $((cy + 24))
      wait_for 20 logged "$2" && { sleep 1.5; return 0; }
    fi
    wheel_down 2
  done
  fail "no card $1"
  return 1
}
back() { click "$back_x" "$bar_y"; sleep 1; }
# grab_now <name>: the window as it is, for a view that moves or soon goes.
grab_now() { grab_root; convert "xwd:$work/root.xwd" -crop "1200x800+$x+$y" +repage "$shots/$1.png"; }

run_theme() {
  local dark="$1" t=light
  [ "$dark" = true ] && t=dark
  start_studio "$dark"

  # The start-up popups: the system popup's button, then the image popup.
  wait_for 20 logged 'activity/popup' && sleep 2
  shot "theme-$t-01-system-popup"
  click 597 466
  sleep 1.5
  shot "theme-$t-02-image-popup"
  xdotool key Escape
  sleep 1

  # A chat answer: the first example question of the chat tab.
  click "$side_x" "$chat_y"
  sleep 1
  click 300 167
  wait_for 30 logged 'ChatLogic' && sleep 4
  shot "theme-$t-03-chat-answer"

  # A toast: the caption video's next step with nothing written.
  open_card 7a5cfa '一键成片·文字 跳转' && {
    xdotool key Escape
    sleep 1
    click 330 750
    sleep 0.4
    shot "theme-$t-04-toast"
    sleep 2
    wheel_down 10
    shot "theme-$t-12-avtc-scrolled"
    click 600 607
    sleep 1.5
    shot "theme-$t-13-caption-sheet"
    xdotool key Escape
    sleep 1
    back
  }
  # The dance show's custom tab (the switch's right half), at its top and at its end.
  open_card 8e2de2 '视频舞蹈秀 跳转' && {
    shot "theme-$t-40-dance"
    click 675 54
    wait_for 20 logged '自定义跳舞' && sleep 1.5
    shot "theme-$t-42-custom-dance"
    wheel_down 10
    shot "theme-$t-43-custom-dance-end"
    back
  }
  open_card 12b5cb 'AI消除/AI去路人/AI去水印 跳转' && {
    xdotool mousemove $((x + 557)) $((y + 572)) mousedown 1
    sleep 0.8
    shot "theme-$t-20-erasure-bar"
    xdotool mouseup 1
    back
  }
  open_card 2f80ed 'AI增加替换 跳转' && { click 655 52; sleep 1.5; shot "theme-$t-30-add-tutorial"; xdotool key Escape; sleep 1; back; }
  # The segment editor, a text cut from the text-to-video page.
  open_card 3f51b5 '一键成片·文字 跳转' && {
    xdotool key Escape
    sleep 1
    click 600 400
    xdotool type --delay 40 "春天来了，花开了。小鸟在枝头唱歌。孩子们在草地上奔跑。"
    sleep 0.5
    click 330 750
    wait_for 20 logged 'AiVideoCutPage' && sleep 2
    shot "theme-$t-60-segment-editor"
    back
    back
  }
  # The dubbing sheets: the picture talking-head's AI voice, a script, then its progress and
  # its success, which closes itself two seconds after the job is done.
  open_card f2994a '口播视频 跳转' && {
    click 630 760  # past the first visit's guide
    sleep 1.5
    shot "theme-$t-50-oral"
    click 430 480
    sleep 2
    shot "theme-$t-51-oral-system"
    click 600 150
    xdotool type --delay 30 "大家好，欢迎来到我们的门店，今天有新品上市，欢迎选购。"
    sleep 0.5
    click 630 756
    wait_for 20 logged 'OralSystem 开始合成' && sleep 1
    grab_now "theme-$t-52-dubbing-progress"
    wait_for 40 logged '检测状态 checkStatus: 2' && sleep 0.95
    grab_now "theme-$t-53-dubbing-success"
    sleep 3
    shot "theme-$t-54-dubbing-named"
  }
  stop_studio
}

for dark in false true; do
  [ -n "$only" ] && [ "$only" = light ] && [ "$dark" = true ] && continue
  [ -n "$only" ] && [ "$only" = dark ] && [ "$dark" = false ] && continue
  run_theme "$dark"
done
echo "shots in $shots"
[ "$failures" = 0 ]
