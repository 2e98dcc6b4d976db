#!/usr/bin/env bash
# AI music end to end: the studio under Xvfb with openbox, against the standalone local back
# end. From the create tab's music card to the lyrics tab; a title and lyrics typed, a style
# picked, one added through the custom-style sheet, created: the back end logs the form and
# the mine page's music sub-tab shows. There the new song's card counts down and turns into
# the cover with its play badge; the canned finished song's detail plays its WAV through the
# real audio plugin into a private sound server's null sink (the panel's bar moves), and its
# deletion returns to the list without it. Screenshots of both tabs, light and dark, are
# probed for the switch's knob and a chosen chip's #1973F9 border.
# Usage: music_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin music "$@"
quick_shot() {  # quick_shot <name>: the screen now, for what keeps moving
  grab_root
  convert "xwd:$work/root.xwd" "$shots/$1.png"
  convert "xwd:$work/root.xwd" -strip "$work/$1.ppm"
}
probe() { python3 "$here/music_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }

# Songs play in real time into a private sound server's null sink (no sound card here).
start_null_sink() {
  command -v pulseaudio >/dev/null 2>&1 || { echo "note: no pulseaudio; songs end at once"; return 0; }
  mkdir -p "$work/pulse"
  HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=null" >"$work/pulse.log" 2>&1 &
  pids+=("$!")
  poll 50 test -S "$work/pulse/native" || { echo "note: the sound server did not start"; return 0; }
  export PULSE_SERVER="unix:$work/pulse/native"
}
start_null_sink
start_backend backend "$data"

xdotool mousemove 5 5
start_studio false
# The side bar's create item (the second from the top).
side_x=$(( $(px 126) / 2 ))
create_y=$(( 32 + $(px 100) + $(px 126) + $(px 40) + $(px 126) / 2 ))
click "$side_x" "$create_y"
poll 100 logged 'DioApi /tweet/module\|/tweet/displayed' || true
shot music-create-home

# The music card: the create home's first row holds the wide painting card, then the music
# card in its own colour.
open_music_card() {
  local at
  at="$(probe music-create-home find 8c5cf5 640 150 1200 450)" || { fail "no music card on the create tab"; return 1; }
  read -r cx cy <<<"$at"
  click $((cx + 40)) $((cy + 40))
  poll 100 logged 'AI 音乐: ' || { fail "the music card opened no music page"; return 1; }
  poll 100 logged 'DevInterceptor /music/style' || { fail "the lyrics tab asked for no styles"; return 1; }
}
open_music_card || exit 1
logged '"type":"music_lyrics"' && pass "the create tab's music card opened the music page with its lyrics module"
shot music-lyrics-light

# knob_side <shot> <dark: true|false>: the half of the switch's pill its knob stands on.
knob_side() {
  local pill=f3f3f3 knob=ffffff
  [ "$2" = true ] && pill=2c2c2c knob=121212
  # The switch is the bar's title, in the middle of the window.
  probe "$1" knob $((32 + $(px 26))) "$pill" "$knob" 400 800
}
# check_knob <shot> <expected half> <dark: true|false>
check_knob() {
  local side
  side="$(knob_side "$1" "$3")"
  if [ "$side" = "$2" ]; then pass "$1: the switch's knob stands on the $2"; else fail "$1: the knob stands $side, not $2"; fi
}
# knob_now <name> <half> <dark>: the screen now has the knob on that half.
knob_now() { quick_shot "$1"; [ "$(knob_side "$1" "$3" 2>/dev/null)" = "$2" ]; }
check_knob music-lyrics-light right false
# The switch sits in the middle of the page area, right of the side bar, in the top bar.
switch_x=$(( ($(px 126) + 1200) / 2 ))
switch_y=$(( 32 + $(px 88) / 2 ))
click $((switch_x - $(px 80))) "$switch_y"
poll 50 logged 'DevInterceptor /music/prompt' || fail "the prompt tab asked for no ready prompts"
shot music-prompt-light
check_knob music-prompt-light left false
click $((switch_x + $(px 80))) "$switch_y"
# Back on the lyrics tab, at rest, before its fields are tapped.
wait_for 20 knob_now music-lyrics-back right false || fail "the switch did not go back to the lyrics tab"
shot music-lyrics-back

# The form: the two fields are the first two runs of the field fill down the page.
read -r title_y lyrics_y _ <<<"$(probe music-lyrics-light runs 500 f5f6f8)"
# page_open <name>: the screen now shows the title field's fill, no sheet's barrier over it.
page_open() { quick_shot "$1"; probe "$1" runs 500 f5f6f8 "$title_y" $((title_y + 30)) >/dev/null 2>&1; }
page_covered() { ! page_open "$@"; }
click 500 $((title_y + 15))
xdotool type --delay 40 "Summer"
click 500 $((lyrics_y + 40))
xdotool type --delay 40 "la la la"
xdotool key Return
xdotool type --delay 40 "second line"
# The chips' left borders (the selected voice is blue): the custom-style button, then the
# first style of the list.
edge_x=$(( $(px 126) + $(px 40) ))
runs="$(probe music-lyrics-light edges $((edge_x - 2)) $((edge_x + 2)) 8e8e8e $(px 30) $((lyrics_y + 100)) 800)"
custom_y="${runs%% *}"
style_y="${runs##* }"
chip_x=$(( $(px 126) + $(px 40) + 14 ))
# The custom style first: a chosen chip would move the button.
click "$chip_x" $((custom_y + 10))
wait_for 20 page_covered music-sheet-opening || fail "no barrier over the page"
shot music-sheet
# Under the sheet's barrier only the sheet's own field keeps its border colour.
if field="$(probe music-sheet runs 700 eeeeee $((lyrics_y + 250)) 800)"; then
  fy="${field%% *}"
  click 700 $((fy + 20))
  xdotool type --delay 40 "lofi"
  shot music-sheet-typed
  read -r bx by <<<"$(probe music-sheet-typed find 1973f9 0 $((fy + 40)) 1200 800)"
  click $((bx + 60)) $((by + 15))
else
  fail "the custom-style sheet did not open"
fi
# The sheet gone and the page at rest before its chip is tapped.
wait_for 20 page_open music-sheet-closing || fail "the sheet's barrier stayed over the page"
shot music-sheet-closed
click "$chip_x" $((style_y + 8))
shot music-lyrics-filled
if probe music-lyrics-filled find 1973f9 "$((chip_x - 10))" "$((custom_y - 4))" "$((chip_x + 4))" "$((custom_y + 30))" >/dev/null; then
  pass "the chosen style chip has its #1973F9 border"
else
  fail "no #1973F9 border on the chosen style chip"
fi

# Create.
# The create button: the accent blue in the strip at the bottom (the style list ends above it).
read -r cx cy <<<"$(probe music-lyrics-filled find 1973f9 0 $((800 - $(px 150))) 1200 800)"
click $((cx + 80)) $((cy + 15))
poll 100 grep -q 'POST /music/submit 200 code 10000' "$work/backend.log" || fail "the back end took no music submission"
form="$(grep 'POST /music/submit' "$work/backend.log" | tail -n1)"
echo "back end: $form"
case "$form" in
  *'"title":"Summer"'*'lyrics'*) pass "the back end logged the form with the typed title" ;;
  *) fail "the logged form lacks the title" ;;
esac
case "$form" in
  *'"music_style":"lofi,流行"'*) pass "the form carries the picked and the added style" ;;
  *) fail "the logged form's styles" ;;
esac
case "$form" in
  *'"lyrics":"la la la\nsecond line"'*) pass "the lyrics went out with their line break" ;;
  *) fail "the logged form's lyrics" ;;
esac
poll 50 logged '跳转到我的页面 2' || fail "no jump to the mine page's music works"
poll 100 logged 'AI音乐列表: m401, 1' || fail "the new song's card did not come into view"
shot music-mine
if poll 30 logged 'DexLogic jumpPage mine, data: {"index":2}'; then
  pass "the frame switched to the mine tab's music works"
else
  fail "no switch to the mine tab's music works"
fi

# The music works: the submitted song counts down on its card and turns into the cover with
# the play badge; the finished canned song's detail plays its WAV through the real plugin
# with a moving bar in the open panel; deleting it returns to the list without it.
plain=f2f3f5
rgb_sum() { local c="$1"; echo $(( 0x${c:0:2} + 0x${c:2:2} + 0x${c:4:2} )); }
# Right of the side bar, which has the same grey.
page_x=$(( $(px 126) + 4 ))
if tops="$(probe music-mine edges "$page_x" $((page_x + $(px 200))) $plain $(px 200) 200 700)"; then
  sy="${tops%% *}"
  read -r sx _ <<<"$(probe music-mine find $plain "$page_x" $((sy + $(px 40))) 1200 $((sy + $(px 40) + 1)))"
  sw=$(( $(probe music-mine rowend "$sx" $((sy + $(px 40))) $plain) - sx + 1 ))
  card_crop() { convert "$work/$1.ppm" -crop "${sw}x${sw}+$((x + sx))+$((y + sy))" +repage -strip "$work/$1-card.ppm"; }
  card_crop music-mine
  # Still generating (the plain face) with another remaining time on it than first seen. The
  # page is at rest since that shot; a capture that waited for rest would wait past the end of
  # the count, which changes the card every second.
  counted_down() {
    quick_shot music-mine-counting
    card_crop music-mine-counting
    [ "$(probe music-mine-counting at $((sx + sw / 2)) $((sy + sw - 3)))" = "$plain" ] &&
      ! cmp -s "$work/music-mine-card.ppm" "$work/music-mine-counting-card.ppm"
  }
  if wait_for 30 counted_down; then
    pass "the generating card counts down"
  else
    fail "the generating card did not count down"
  fi
  became_cover() {
    shot music-mine-done
    [ "$(probe music-mine-done at $((sx + sw / 2)) $((sy + sw - 3)))" != "$plain" ]
  }
  if poll 60 became_cover; then
    d=$(px 56)
    badge="$(probe music-mine-done at $((sx + sw - $(px 16) - d / 2)) $((sy + $(px 16) + d / 2 + d * 2 / 5)))"
    cover="$(probe music-mine-done at $((sx + sw - $(px 16) - d - 4)) $((sy + $(px 16) + d / 2)))"
    if [ "$(rgb_sum "$badge")" -lt "$(rgb_sum "$cover")" ]; then
      pass "the finished card shows the cover with its play badge ($badge over $cover)"
    else
      fail "no play badge on the finished card ($badge, $cover)"
    fi
  else
    fail "the generating card never became the cover"
  fi

  # The second card is the canned finished song with its WAV.
  history_before="$(grep -c 'POST /music/history' "$work/backend.log")"
  click $((sx + sw + $(px 22) + sw / 2)) $((sy + sw / 2))
  poll 100 logged 'AVDL\|PC initState 晚风' || fail "the song's detail did not open"
  if poll 100 logged 'PC payState: playing 晚风'; then
    pass "the detail plays the song through the audio plugin"
  else
    fail "the detail's song did not play"
  fi
  bar_top=$(( 32 + $(px 88) + $(px 20) + $(px 24) + $(px 142) ))
  bar_bottom=$(( bar_top + $(px 110) ))
  bar_end() { probe "$1" lastx 1973f9 0 "$bar_top" 1200 "$bar_bottom" 2>/dev/null; }
  bar_shown() { quick_shot music-detail-playing-1; p1="$(bar_end music-detail-playing-1)"; }
  # Later pictures until the bar's end has moved on (the song plays in real time).
  bar_moved() { quick_shot music-detail-playing-2; p2="$(bar_end music-detail-playing-2)" && [ "$p2" -gt "$p1" ]; }
  p1="" p2=""
  if wait_for 20 bar_shown; then
    wait_for 20 bar_moved
    if [ -n "$p2" ] && [ "$p2" -gt "$p1" ]; then
      pass "the open panel's bar moves ($p1 -> $p2)"
    else
      fail "the bar did not move ($p1 -> $p2)"
    fi
  else
    fail "no progress bar in an open panel under the cover"
  fi

  # Delete from the top bar; the dialog's leading button deletes.
  click $((1200 - $(px 60))) $((32 + $(px 88) / 2))
  # The dialog's card: its top at the window's middle column, its left edge in that row;
  # the divider under the message starts the buttons' row; the leading button is the left one.
  dialog=f4f4f6
  dialog_shown() { quick_shot music-detail-dialog; probe music-detail-dialog runs 600 $dialog 150 800 >/dev/null 2>&1; }
  wait_for 20 dialog_shown || echo "note: no dialog seen yet"
  shot music-detail-delete
  if tops="$(probe music-detail-delete runs 600 $dialog 150 800)"; then
    dtop="${tops%% *}"
    read -r dleft _ <<<"$(probe music-detail-delete find $dialog 0 $((dtop + 30)) 1200 $((dtop + 31)))"
    read -r _ buttons_top <<<"$(probe music-detail-delete runs $((dleft + 5)) $dialog "$dtop" 800)"
    click $(( dleft + (600 - dleft) / 2 )) $((buttons_top + $(px 30)))
    if poll 100 grep -q 'POST /music/delete 200 code 10000' "$work/backend.log"; then
      pass "the dialog's leading button deleted the song"
    else
      fail "no deletion reached the back end"
    fi
    poll 50 logged 'AiMusicListPage page back of md301' || fail "the detail did not return to the list"
    if poll 50 logged 'AiMusicListLogic removeItem m301'; then
      shot music-mine-deleted
      if [ "$(grep -c 'POST /music/history' "$work/backend.log")" = "$history_before" ]; then
        pass "the list dropped the deleted song without asking again"
      else
        fail "the list asked the back end again after the deletion"
      fi
    else
      fail "the list kept the deleted song"
    fi
  else
    fail "no delete dialog"
  fi
else
  fail "no plain square on the music works"
fi
# Kept beside the pictures for a look after a failure.
cp "$work/studio.log" "$shots/studio-light.log"
cp "$work/backend.log" "$shots/backend-light.log"
stop_studio

# Dark: both tabs again.
start_studio true
click "$side_x" "$create_y"
poll 100 logged '/tweet/displayed' || fail "the dark create tab asked for no cards"
# The music card keeps its own colour in the dark theme.
music_card_dark() { shot music-create-home-dark; at="$(probe music-create-home-dark find 8c5cf5 640 150 1200 450 2>/dev/null)"; }
if wait_for 20 music_card_dark; then
  read -r cx cy <<<"$at"
  click $((cx + 40)) $((cy + 40))
  poll 100 logged 'DevInterceptor /music/style' || fail "the dark lyrics tab asked for no styles"
  shot music-lyrics-dark
  check_knob music-lyrics-dark right true
  click $((switch_x - $(px 80))) "$switch_y"
  poll 50 logged 'DevInterceptor /music/prompt' || fail "the dark prompt tab asked for no ready prompts"
  shot music-prompt-dark
  check_knob music-prompt-dark left true
else
  fail "no music card on the dark create tab"
fi
stop_studio

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "music end-to-end: all checks passed"
