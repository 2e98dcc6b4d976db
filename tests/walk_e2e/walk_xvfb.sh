#!/usr/bin/env bash
# A walk through the flows that once left the studio stuck or showed the wrong thing, in the
# whole studio under Xvfb with openbox, against the standalone local back end, each by clicks
# and each ending on a page that answers the next click:
#  1. hires fix: a picture picked in the file dialog, cropped, submitted; the work page opens
#     and a side-bar tab answers (no loading overlay left over it);
#  2. inspiration: the pager turned to an image tool's item, make-same opens that tool above the
#     pager, and its back arrow leads onto the pager;
#  3. paintings: a finished one deleted on its detail leaves the list; a running one deleted
#     elsewhere ends its open detail as failed, which asks no more;
#  4. a custom lip-sync work whose module comes without its type, made again: its page is titled
#     by the module and asks the cost of its own kind;
#  5. tools: the title tool's picture answer is shown.
# Usage: walk_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder> [flows]
# flows: the numbers of the flows to walk, in one studio (default "1 2 3 4 5"); CTest walks them
# in two parts side by side.
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
flows="${5:-1 2 3 4 5}"
for n in $flows; do
  case "$n" in [1-5]) ;; *) echo "FAIL: no flow '$n'"; exit 2 ;; esac
done
studio_e2e_begin walk "${@:1:4}"
probe() { python3 "$here/walk_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }
# Lines the studio logged since the mark (`mark` sets it).
mark() { since=$(wc -l <"$work/studio.log"); }
logged_since() { tail -n +"$((since + 1))" "$work/studio.log" | grep -q -- "$1"; }
# The side bar's items, top to bottom: chat, create, inspiration, tools; mine at the bottom.
side_x=$(( $(px 126) / 2 ))
item_y() { echo $(( 32 + $(px 100) + $(px 126) * $1 + $(px 40) * $1 + $(px 126) / 2 )); }
mine_y=$(( 800 - $(px 104) ))
back_x=$(( $(px 126) + 28 ))
back_y=$(( 32 + 22 ))
blue=1973f9

picture="$work/picked.png"
convert -size 1200x1200 gradient:orange-purple "$picture"
start_backend backend "$data"
xdotool mousemove 5 5
start_studio false

# 1. Hires fix through the crop sheet. The tool cards lie six wheel notches down the create tab.
flow1() {
  click "$side_x" "$(item_y 1)"
  poll 100 logged 'DevInterceptor /tweet/displayed' || { fail "the create tab asked for no modules"; exit 1; }
  for _ in 1 2 3 4 5 6; do xdotool mousemove $((x + 700)) $((y + 500)) click 5; sleep 0.1; done
  sleep 0.5
  click 768 402
  poll 100 logged '高清修复 跳转' || { fail "the hires-fix card opened nothing"; exit 1; }
  poll 100 logged 'AI高清修复 credits' || fail "the hires-fix page asked no cost"
  shot walk-hires
  if at="$(probe walk-hires box "$blue" 300 700 1200 800)"; then
    read -r bx by <<<"$at"
    mark
    click "$bx" "$by"
    poll 100 logged_since 'engine plugin file_selector\|AppLifecycle inactive' || fail "the upload button opened no file dialog"
    sleep 1
    # Qt's own file dialog takes a path typed into its name field.
    xdotool type --delay 20 "$picture"
    xdotool key Return
    if poll 200 logged_since 'ImageCropper ratio'; then
      shot walk-crop
      # The confirm button: the accent blue in the right half of the sheet's bottom row.
      if at="$(probe walk-crop box "$blue" 640 700 1200 800)"; then
        read -r bx by <<<"$at"
        click "$bx" "$by"
        poll 200 logged_since '通用提交成功' || fail "the cropped picture was not submitted"
        if poll 100 logged_since '工具详情 artInfo'; then
          shot walk-hires-work
          mark
          click "$side_x" "$(item_y 2)"
          if poll 50 logged_since 'DexLogic changePage inspire'; then
            pass "after the crop sheet's submission the work page showed and a side-bar tab answered"
          else
            fail "the side bar did not answer over the work page (an overlay left behind?)"
          fi
        else
          fail "no work page after the submission"
        fi
      else
        fail "no confirm button on the crop sheet"
      fi
    else
      fail "the picked picture reached no crop sheet"
    fi
  else
    fail "no upload button on the hires-fix page"
  fi
}

# 2. Make-same of an image tool's item, from the inspiration pager.
flow2() {
  click "$side_x" "$(item_y 2)"
  poll 300 logged '灵感 first cards painted' || fail "no inspiration cards"
  sleep 0.5
  mark
  click 210 300
  if poll 100 logged_since '灵感PageView index'; then
    # Turned item by item until one of the image tools' (the feed's c1-16 and c1-17).
    for _ in $(seq 1 60); do
      grep '灵感PageView index' "$work/studio.log" | tail -n1 | grep -q 'c1-1[67]$' && break
      xdotool mousemove $((x + 600)) $((y + 300)) click 5
      sleep 0.6
    done
    if grep '灵感PageView index' "$work/studio.log" | tail -n1 | grep -q 'c1-1[67]$'; then
      sleep 0.5
      shot walk-pager
      if at="$(probe walk-pager box "$blue" 380 700 820 800)"; then
        read -r bx by <<<"$at"
        mark
        click "$bx" "$by"
        if poll 100 logged_since 'AI高清修复 setRenewData\|AI抠图 setRenewData'; then
          shot walk-make-same
          # The pager's black backdrop beside the item is covered by the tool's page.
          if [ "$(probe walk-make-same at 200 400)" != 000000 ]; then
            pass "make-same opened the tool's page above the pager"
          else
            fail "the tool's page does not show above the pager"
          fi
          click "$back_x" "$back_y"
          sleep 0.5
          shot walk-pager-again
          if [ "$(probe walk-pager-again at 200 400)" = 000000 ]; then
            pass "the tool page's back arrow led onto the pager"
          else
            fail "the back arrow did not lead onto the pager"
          fi
        else
          fail "make-same opened no tool page"
        fi
      else
        fail "no make-same button on the pager"
      fi
    else
      fail "the pager never turned to an image tool's item"
    fi
    click "$back_x" $((32 + 27))
  else
    fail "the first card opened no pager"
  fi
}

# 3. Paintings: one deleted elsewhere while its detail is open, and one deleted on its detail.
flow3() {
  click "$side_x" "$mine_y"
  sleep 1
  mark
  click $(( $(px 126) + 77 )) $(( 32 + $(px 280) ))
  poll 100 logged_since 'AI绘画列表' || fail "the mine page's paintings showed nothing"
  sleep 1
  shot walk-paintings
  # The second card is a painting still being made (the canned p102 and p103 stand second and
  # third): the plain face. It is deleted through the back end once its detail is open.
  if [ "$(probe walk-paintings at 350 250)" = f2f3f5 ]; then
    mark
    click 350 250
    if poll 100 logged_since 'AiPaintDetail page artInfo'; then
      id="$(tail -n +"$((since + 1))" "$work/studio.log" | sed -n 's/.*AiPaintDetail page artInfo: .*"works_id":"\([a-z0-9]*\)".*/\1/p' | head -n1)"
      echo "/draw/delWorks {\"works_ids\":\"$id\"}" | "$bin/tavrin-backend-post" --port "${backend_base##*:}" \
        --config "$src/data/config.json" | sed 's/^/post client: /'
      if poll 200 logged_since 'AiPaintDetailLogic _fetchData gone'; then
        shot walk-painting-gone
        pass "the open detail of a painting deleted elsewhere ($id) ended as failed"
        logged_since "AiPaintListLogic removeItem $id" && pass "and it left the list below" ||
          fail "the list below kept the painting deleted elsewhere"
      else
        fail "the detail of a deleted painting kept waiting"
      fi
      click "$back_x" "$back_y"
      sleep 1
    else
      fail "the running painting opened no detail"
    fi
  else
    fail "no painting still being made in the list's second place"
  fi
  shot walk-paintings-left
  first_cover="$(probe walk-paintings-left at 165 300)"
  mark
  click 165 300
  if poll 100 logged_since 'AiPaintDetail page artInfo'; then
    sleep 1
    click $((1200 - 30)) "$back_y"
    sleep 0.8
    shot walk-painting-delete
    # The dialog's trailing button deletes.
    if probe walk-painting-delete box f4f4f6 600 300 900 500 4 >/dev/null; then
      click 688 451
      if poll 100 logged_since 'AiPaintListLogic removeItem p101'; then
        sleep 0.8
        shot walk-painting-deleted
        if [ "$(probe walk-painting-deleted at 165 300)" != "$first_cover" ]; then
          pass "the painting deleted on its detail left the list"
        else
          fail "the list still shows the deleted painting"
        fi
      else
        fail "the deleted painting stayed in the list"
      fi
    else
      fail "no delete dialog"
    fi
  else
    fail "the first painting opened no detail"
  fi
}

# 4. The custom lip-sync work (v220, flat magenta) at the end of the video works, made again.
flow4() {
  click $(( $(px 126) + 28 )) $(( 32 + $(px 280) ))
  sleep 1
  for _ in $(seq 1 12); do xdotool mousemove $((x + 700)) $((y + 500)) click 5; sleep 0.1; done
  sleep 1
  # A running work above that finishes between the shot and the click grows its card and moves
  # the ones below, so the tap is tried again on a new shot (after the back arrow, when it
  # opened another work).
  local tries=0 found=false opened=false at vx vy
  while [ "$tries" -lt 3 ]; do
    tries=$((tries + 1))
    shot walk-videos
    at="$(probe walk-videos box d81b8c 64 200 1200 800 20)" || break
    found=true
    read -r vx vy <<<"$at"
    mark
    click "$vx" "$vy"
    if poll 100 logged_since 'AiVideoDetail page artInfo: v220'; then
      opened=true
      break
    fi
    logged_since 'AiVideoDetail page artInfo' && { click "$back_x" "$back_y"; sleep 1; }
  done
  if $opened; then
    sleep 1
    shot walk-v220
    # Made again: the green button left of the blue one at the bottom.
    if at="$(probe walk-v220 box 28c76f 64 700 640 800 30)"; then
      read -r rx ry <<<"$at"
      mark
      click "$rx" "$ry"
      if poll 100 logged_since '自定义口型 init [^ ]*"title":"对口型"[^ ]*"type":"lips_sync"'; then
        pass "made again, the custom lip-sync page has its module's title and kind"
      else
        fail "the custom lip-sync page lost its module"
      fi
      if poll 100 grep -q 'POST /credits/check 200 code 10000 form .*"type":"lips_sync"' "$work/backend.log"; then
        pass "its cost was asked for its own kind"
      else
        fail "the cost check did not name the lip-sync kind"
      fi
      sleep 0.5
      shot walk-v220-again
      mark
      click "$back_x" "$back_y"
      poll 50 logged_since 'AiVideoDetail page renew back' && pass "its back arrow led to the work's detail" ||
        fail "the remade page's back arrow went nowhere"
      click "$back_x" "$back_y"
    else
      fail "no make-again button on the work's detail"
    fi
  elif $found; then
    fail "the magenta card opened no v220 detail ($tries taps)"
  else
    fail "no v220 card at the end of the video works"
  fi
}

# 5. The title tool's picture answer.
flow5() {
  click "$side_x" "$(item_y 3)"
  poll 100 logged 'DevInterceptor /toolCollection/list' || fail "the tools tab asked for no tools"
  sleep 0.8
  mark
  click 408 410
  if poll 100 logged_since 'AiWriterEntry logic fetchData'; then
    sleep 0.5
    shot walk-title-form
    if at="$(probe walk-title-form box "$blue" 300 560 1200 700)"; then
      read -r gx gy <<<"$at"
      mark
      click "$gx" "$gy"
      if poll 200 logged_since 'streamEndCallback d: {"answer_type":"image"}'; then
        sleep 1
        shot walk-title-picture
        # The answer's picture is a drawn landscape: its pale sun stands in the answer column.
        if [ "$(probe walk-title-picture share ffeaa8 80 200 1170 740 16)" -gt 20 ]; then
          pass "the picture answer is shown"
        else
          fail "the picture answer is blank"
        fi
      else
        fail "the title tool brought no picture answer"
      fi
    else
      fail "no generate button on the title tool's form"
    fi
  else
    fail "the title tool's card opened nothing"
  fi
}

# The flows of this part, in order: those of the fourth start on the mine page that the third
# leaves open, so the two stay in one part.
for n in $flows; do "flow$n"; done

cp "$work/studio.log" "$shots/studio.log"
cp "$work/backend.log" "$shots/backend.log"
stop_studio
echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "walk end-to-end: all checks passed"
