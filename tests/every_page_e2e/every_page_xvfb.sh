#!/usr/bin/env bash
# Every create card and every kind of work in the whole studio, against the standalone local
# back end, as a user of scripts/run meets them (Xvfb with openbox):
# 1. each card of the create tab opens its page (the jump's log line names its module), and
#    the page goes back to the create tab (or, for a tab of its own, the create tab is shown
#    again);
# 2. one work of every creation path is submitted to the same back end with the studio's
#    signed protocol (the storyboard's from a cut of a 2,000-character text), and the mine
#    tab's lists poll each of them to done: the back end's lists show them finished, which
#    only the studio's polls can make them;
# 3. a 6,000-character chat question is answered in full;
# 4. with --logged-out the account page offers the phone login and opens the login sheet.
# Usage: every_page_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder> [part]
# part: "cards FROM-TO" (those lines of the card table; "FROM-" to its end), "works" (2 and 3),
# "visitor" (4), or "all" (the default); CTest runs the parts side by side, each with its own
# studio and back end.
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
part="${5:-all}"
case "$part" in
  all | works | visitor | "cards "[0-9]*-*) ;;
  *) echo "FAIL: unknown part '$part'"; exit 2 ;;
esac
studio_e2e_begin every_page "${@:1:4}"
poster="$bin/tavrin-backend-post"
[ -x "$poster" ] || { echo "FAIL: $poster is not built"; exit 1; }
# Both sides read the settings the program ships.
config="$dist/data/config.json"
[ -f "$config" ] || config="$src/data/config.json"
probe() { python3 "$here/every_page_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }
# post_lines <file>: each "<path> <JSON>" line posted by the signed client; its answers.
post_lines() { "$poster" --port "$port" --config "$config" <"$1"; }

side_x=$(( $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
chat_y=$(( 32 + $(px 100) + $(px 126) / 2 ))
mine_y=$(( 800 - $(px 40) - $(px 126) / 2 ))
left=$(( $(px 126) + 4 ))
shot_window_only=1
xdotool mousemove 5 5
# The logged-in account's back end and studio, for the cards and the works.
if [ "$part" != visitor ]; then
  start_backend backend "$data" --config "$config"
  port="${backend_base##*:}"
  port="${port%/}"
  start_studio false
fi

# --- 1. every card --------------------------------------------------------------------
# id, first colour, module, the jump's log text, how it leaves ("page" or "tab").
cards="d1 ff7ab6 text2image AI绘画 page
d2 8c5cf5 music_lyrics AI音乐 page
d3 f2994a lips_image 口播视频 page
d4 1e9bf0 sora 图片/文字生成视频 page
m1 ff8a3d sora_daihuo 图片/文字生成视频 page
m2 00897b sora_mendian 图片/文字生成视频 page
m3 6a5cff sora_dongmanduanju AI短剧 page
m4 1565c0 sora_text2video 图片/文字生成视频 page
m5 5e35b1 sora_image2effect 图片/文字生成视频 page
m6 0fa3b1 sora_image2frame 图片/文字生成视频 page
t1 12b5cb play_inpaint AI消除/AI去路人/AI去水印 page
t2 blue play_remove_bg AI抠图 page
t3 27ae9f play_photo_enhance 高清修复 page
t4 e67e22 play_photo_repair 老照片修复 page
t5 4f66f5 play_outpaint AI扩图 page
t6 e56ba0 play_common_1 通用样式1 page
t7 2f80ed play_image_add AI增加替换 page
t8 1db9a5 play_common_5 通用样式5 page
v1 3d7bff audio2text_shipin 视频提取 page
v2 f5575e sora_zhenrenduanju AI短剧 page
v3 d35400 lips_video 口播视频 page
w1 7a5cfa videomix 一键成片·文字 page
w2 eb5757 lips_sync 对口型 page
w3 blue video_dance 视频舞蹈秀 page
w4 3f51b5 text2video 一键成片·文字 page
w5 8e2de2 video_dance_pro 视频舞蹈秀 page
e1 b8860b image2image AI绘画 page
e2 8b4513 music_inspiration AI音乐 page
e3 708090 audio2text_lianjie 视频提取 page
e4 556b2f play_remove_people AI消除/AI去路人/AI去水印 page
e5 a0522d play_remove_watermark AI消除/AI去路人/AI去水印 page
e6 6b8e23 play_image_replace AI增加替换 page
e7 c71585 play_common_4 通用样式4 page
e8 4b0082 chat_bot AI聊天 tab
e9 d2691e chat AI聊天 tab
e10 2f4f4f chat_tool 写作工具 tab"

wheel_down() { xdotool mousemove $((x + 700)) $((y + 500)) click --repeat "$1" --delay 60 5; sleep 0.4; }
to_top() { xdotool mousemove $((x + 700)) $((y + 500)) click --repeat 40 --delay 20 4; sleep 0.4; }
# jumps <text> <module>: how many jump lines name the module.
jumps() { grep -F -- "$1 跳转 " "$work/studio.log" | grep -c -F -- "$2"; }

# find_card <rrggbb> <top>: sets cx cy to the left edge of the card of that colour nearest
# the top of the current snap "home", at or below <top>.
find_card() {
  local found
  found="$(probe home "$1" "$left" "$2" 1196 796 2>/dev/null)" || return 1
  read -r cx cy <<<"$found"
}

# back_home <rrggbb>: the create tab shows the card again; the page's back button (or Escape,
# for a dialog the page opened on its own) is pressed until it does.
back_x=$(( $(px 126) + 28 ))
bar_y=$(( 32 + $(px 88) / 2 ))
back_home() {
  local i
  for i in 1 2 3 4 5 6; do
    sleep 0.6
    snap home
    probe home "$1" "$left" 60 1196 796 >/dev/null 2>&1 && return 0
    if [ $((i % 2)) = 1 ]; then click "$back_x" "$bar_y"; else xdotool key Escape; fi
  done
  return 1
}

# every_card <from>-[to]: those cards of the table open their pages and go back.
every_card() {
  local range="$1" last picked
  last="${range#*-}"
  # Only those lines of the table; a range starts on a card of its own colour, never on "blue".
  picked="$(sed -n "${range%-*},${last:-\$}p" <<<"$cards")"
  case "$(head -n1 <<<"$picked" | awk '{print $2}')" in
    "" | blue) fail "cards $range: no card, or one found by the card before it"; return ;;
  esac
  click "$side_x" "$create_y"
  poll 100 logged 'DevInterceptor /tweet/displayed' || { fail "the create tab asked for no modules"; exit 1; }
  sleep 1

  opened=0
  prev=""
  while read -r id hex module text leaves; do
    colour="$hex"
    [ "$hex" = blue ] && colour=1973f9
    # The cards come in list order: look further down from here, then once more from the top.
    found=""
    for step in $(seq 28); do
      [ "$step" = 15 ] && to_top
      snap home
      if [ "$hex" = blue ]; then
        # The theme's own blue: the first of it at or below the card before.
        find_card "$prev" 60 && find_card "$colour" $((cy - 4)) && found=1 && break
      else
        find_card "$colour" 60 && found=1 && break
      fi
      wheel_down 2
    done
    if [ -z "$found" ]; then
      fail "$id ($module): no card on the create tab"
      shot "every_page-missing-$id"
      continue
    fi
    [ "$hex" = blue ] || prev="$colour"
    [ "$id" = e1 ] && shot every_page-create-more
    before=$(jumps "$text" "$module")
    click $((cx + 24)) $((cy + 24))
    if wait_for 20 sh -c "[ \$(grep -F -- '$text 跳转 ' '$work/studio.log' | grep -c -F -- '$module') -gt $before ]"; then
      pass "$id: the card opened $module"
      opened=$((opened + 1))
    else
      fail "$id: the card opened no $module page"
      shot "every_page-nopage-$id"
    fi
    sleep 1.2
    [ "$id" = e7 ] && shot every_page-style4
    [ "$id" = w4 ] && shot every_page-text2video
    if [ "$leaves" = tab ]; then
      click "$side_x" "$create_y"
      sleep 0.6
    else
      click "$back_x" "$bar_y"
    fi
    back_home "$colour" || { fail "$id: the create tab did not come back"; shot "every_page-stuck-$id"; click "$side_x" "$create_y"; }
  done <<<"$picked"
  [ "$opened" = "$(wc -l <<<"$picked")" ] && pass "all $opened create cards open their pages"
}

# --- 2. one work of every creation path, finished by the mine tab's polls ----------------
every_work() {
  text2000="$(python3 -c 'print("春风拂面花自开。" * 250, end="")')"
  cut="$(printf '/tweetText2Video/textCutting {"title":"春天","text":"%s","type":"text2video"}\n' "$text2000" >"$work/cut.txt"; post_lines "$work/cut.txt")"
  cut_code="$(awk '{print $2}' <<<"$cut")"
  segments="$(python3 -c '
import json, sys
line = sys.stdin.read()
data = json.loads(line.split(" ", 2)[2])
seg = data["segments"]
assert "".join(p["text"] for p in seg["text"]) == sys.argv[1]
print(json.dumps(json.dumps(seg, ensure_ascii=False, separators=(",", ":")), ensure_ascii=False))' "$text2000" <<<"$cut" 2>/dev/null)"
  if [ "$cut_code" = 10000 ] && [ -n "$segments" ]; then
    pass "a 2,000-character text is cut whole"
  else
    fail "the 2,000-character text was not cut: ${cut:0:200}"
  fi

  base="$backend_base"
  picture="${base}drawn/input.png"
  clip="${base}made/work.mp4"
  cat >"$work/works.txt" <<EOF
/draw/text2imageSubmit {"prompt":"湖边的小木屋"}
/draw/image2imageSubmit {"prompt":"变成油画","image_url":"$picture"}
/music/submit {"type":"music_lyrics","title":"春天","lyrics":"春风吹过山岗"}
/play/submit {"type":"play_photo_repair","image_url":"$picture"}
/playSpecial/outpaintSubmit {"type":"play_outpaint","image_url":"$picture","image_width":"512","image_height":"512","outpaint_ratio":"150"}
/playSpecial/inpaintSubmit {"type":"play_remove_people","image_url":"$picture","mask_url":"${base}cos/mask.png"}
/tweetImage2Video/submit {"images":"[{\"works_id\":\"p101\",\"works_url\":\"u\"}]","bgm_id":"ib1","switch_time":"5"}
/tweetSora/commonSubmit {"type":"sora_daihuo","prompt":"新品上市","image_url":"$picture"}
/tweetSora/image2effectSubmit {"type":"sora_image2effect","image_url":"$picture","gen_method":"effect"}
/tweetSora/text2videoSubmit {"type":"sora_text2video","prompt":"海边日落"}
/tweetSora/image2videoSubmit {"type":"sora","image_url":"$picture","prompt":"动起来"}
/tweetSora/image2frameSubmit {"type":"sora_image2frame","image_url":"$picture","image_num":"2"}
/tweetLipsSync/submit {"template_id":"ls1","image_url":"$picture"}
/tweetText2Video/submitRepaintText2video {"works_id":"v201"}
/tweetVideoDance/submitVideoDance {"type":"video_dance","template_id":"d00","image_url":"$picture","image_size":"540*960"}
/tweetText2Video/submitText2Video {"type":"text2video","title":"春天","text":$segments}
/tweetText2Video/submitVideoMix {"type":"videomix","title":"春天","text":$segments}
/tweetVideoDance/submitVideoDancePro {"type":"video_dance_pro","video_url":"$clip","video_size":"360*640","image_url":"$picture","image_size":"540*960"}
/tweetLipsVideo/submitImageTranslation {"type":"lips_image","image_url":"$picture","audio_id":"au1"}
/tweetLipsVideo/submitVideoTranslation {"type":"lips_video","video_url":"$clip","audio_id":"au1"}
EOF
  post_lines "$work/works.txt" >"$work/submitted.txt"
  made=0
  while read -r path code rest; do
    if [ "$code" = 10000 ]; then made=$((made + 1)); else fail "$path answered $code"; fi
  done <"$work/submitted.txt"
  [ "$made" = "$(wc -l <"$work/works.txt")" ] && pass "one work of each of the $made creation paths submitted"
  # "<list path> <works_id>" of each.
  python3 - "$work/submitted.txt" >"$work/ids.txt" <<'EOF'
import json, sys
kinds = {"/draw/": "/draw/works", "/music/": "/music/history", "/play": "/play/history"}
for line in open(sys.argv[1], encoding="utf-8"):
    path, code, data = line.rstrip("\n").split(" ", 2)
    if code != "10000":
        continue
    listed = next((v for k, v in kinds.items() if path.startswith(k)), "/tweet/works")
    print(listed, json.loads(data)["works_id"])
EOF

  # The mine tab: it opens on its videos; their cards poll.
  click "$side_x" "$mine_y"
  poll 100 served '/tweet/works' 1 || fail "the mine tab listed no videos"
  shot every_page-mine
  # unfinished: the submitted works not yet done.
  unfinished() {
    : >"$work/lists.txt"
    for list in /draw/works /tweet/works /music/history /play/history; do
      echo "$list {\"page\":\"1\"}" >>"$work/lists.txt"
    done
    post_lines "$work/lists.txt" >"$work/listed.txt"
    python3 - "$work/ids.txt" "$work/listed.txt" <<'EOF'
import json, sys
status = {}
for line in open(sys.argv[2], encoding="utf-8"):
    path, code, data = line.rstrip("\n").split(" ", 2)
    for w in json.loads(data).get("list", []):
        status[(path, w.get("works_id"))] = w.get("status")
left = [i for i in (l.split() for l in open(sys.argv[1])) if status.get((i[0], i[1])) != "2"]
for l in left:
    print(l[0], l[1], status.get((l[0], l[1])))
sys.exit(1 if left else 0)
EOF
  }
  # starts <list>: the starts its kind of unfinished card has logged (a painting logs its
  # visibility, by id, instead). built <list> <starts before>: the cards of the list's new works
  # are built. A list builds its cards once its page is in while it shows; one left sooner polls
  # only when shown again.
  starts() {
    case "$1" in
      /music/history) count 'MusicCardLogic init' ;;
      /play/history) count '工具列表 init' ;;
      *) echo 0 ;;
    esac
  }
  built() {
    local id n
    if [ "$1" = /draw/works ]; then
      for id in $(awk -v l="$1" '$1 == l {print $2}' "$work/ids.txt"); do
        logged "AI绘画列表: $id, " || return 1
      done
      return 0
    fi
    n=$(awk -v l="$1" '$1 == l' "$work/ids.txt" | wc -l)
    [ "$(starts "$1")" -ge $(($2 + n)) ]
  }
  # The sub-tab titles (绘画, 音乐, AI工具, then 视频 again) in a row under the account card, as
  # a 1200 x 800 window lays them out; each stays until its cards poll.
  for tab in "139 /draw/works" "191 /music/history" "250 /play/history"; do
    read -r sub_x list <<<"$tab"
    before=$(starts "$list")
    click "$sub_x" 172
    wait_for 60 built "$list" "$before" || fail "$list: its sub-tab built no cards for its new works"
  done
  click 88 172
  if wait_for 150 unfinished >/dev/null; then
    pass "the mine tab polled all $made works to done"
  else
    fail "works the mine tab did not finish: $(unfinished | tr '\n' ';')"
  fi
  shot every_page-mine-done
}

# --- 3. a 6,000-character chat question ---------------------------------------------------
chat_question() {
  question="$(python3 -c 'print("问" * 6000, end="")')"
  printf '/chatV2/send {"bot_id":"21","model_sort":1,"question":"%s","stream":1}\n' "$question" >"$work/chat.txt"
  chat="$(post_lines "$work/chat.txt")"
  if [ "$(awk '{print $2}' <<<"$chat")" = 10000 ] && grep -q '"answer":"[^"]' <<<"$chat"; then
    pass "a 6,000-character chat question is answered"
  else
    fail "the 6,000-character question: ${chat:0:200}"
  fi
}

# --- 4. logged out: the login sheet ------------------------------------------------------
visitor() {
  start_backend visitor "$data" --config "$config" --logged-out
  rm -rf "$work/home-false"  # a fresh device: the first back end's session means nothing here
  start_studio false
  click "$side_x" "$mine_y"
  sleep 1
  first_row_y=$(( 32 + $(px 88) + $(px 24) ))
  middle_x=$(( ($(px 126) + 1200) / 2 ))
  click $((1200 - $(px 15) - $(px 45))) "$bar_y"
  sleep 1
  # Settings' first row: the account; its page's first row: the phone login.
  click "$middle_x" $((first_row_y + $(px 128) / 2))
  sleep 1
  shot every_page-account-visitor
  click "$middle_x" $((first_row_y + $(px 128) / 2))
  if wait_for 20 logged 'LoginSheet show'; then
    pass "a visitor's account page opens the login sheet"
  else
    fail "no login sheet for the visitor"
  fi
  sleep 1
  shot every_page-login-sheet
  # The phone login, as the sheet lays it out in a 1200 x 800 window: the number, a code asked
  # for, the code the back end sent, then log in.
  click 630 177
  xdotool type --delay 30 13812345678
  click 1125 243
  poll 100 grep -q 'POST /account/sendSms 200' "$work/visitor.log" || fail "no SMS code asked for"
  click 400 243
  xdotool type --delay 30 246810
  click 630 372
  if wait_for 20 logged 'LoginSheet closed .* logged in 1' || wait_for 1 logged 'LoginSheet closed .* logged in true'; then
    pass "the phone login logs the visitor in"
  else
    fail "the phone login did not log in"
  fi
  sleep 1
  shot every_page-account-phone
}

case "$part" in
  all) every_card 1-; every_work; chat_question; stop_studio; visitor ;;
  cards*) every_card "${part#cards }"; stop_studio ;;
  works) every_work; chat_question; stop_studio ;;
  visitor) visitor ;;
esac

cp "$work/studio.log" "$shots/every_page-studio.log"
echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  echo "$failures failure(s)"
  tail -n 40 "$work/studio.log"
  exit 1
fi
echo "every page end-to-end: all checks passed"
