#!/usr/bin/env bash
# The start-up as a user meets it, under Xvfb with openbox, against the standalone local back
# end serving both popups and a forced upgrade: the compliance notice, the system popup, the
# image popup and the upgrade dialog one at a time, each closed by the user before the next;
# over the forced upgrade the title bar stays light and its minimise button still minimises.
# A second start without IS_SHOWED_GUIDE meets the first-run guide and presses through two
# of its pages. A third start, against a back end whose server time is no whole number of
# seconds, still logs in, and its whole output holds neither the token nor cipher text.
# Steps wait for the studio's log lines; screenshots go to the shots folder,
# each with a pixel check beside it.
# Usage: startup_e2e.sh <dist folder> <bin folder> <source folder> <shots folder>
# Exit 77 (skipped) when a tool is missing.
set -u  # no pipefail: "| grep -q" may end its writer early

dist="$1"
bin="$2"
src="$3"
shots="$4"
program="$dist/Tavrin"
backend="$bin/tavrin-local-backend"
class='^TAVRIN_RUNNER_WINDOW$'

source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xdotool xwininfo xprop import convert
for file in "$program" "$backend" "$dist/data/app.so"; do
  [ -f "$file" ] || { echo "FAIL: $file is not built"; exit 1; }
done
mkdir -p "$shots"
rm -f "$shots"/*.png

begin_work

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # check <description> <command...>
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

open_display || exit 1

# A data folder of its own whose version check answers with the forced upgrade.
cp -r "$src/tests/backend/data" "$work/data"
cp "$src/tests/backend/data/client/checkAppVersion/forced.json" "$work/data/client/checkAppVersion.json"
start_backend backend "$work/data"
base="$backend_base"
echo "back end $base"

window() { xdotool search --onlyvisible --class "$class" 2>/dev/null | head -n1; }
geometry() {  # x y width height of the window's client area
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /^  Width/{w=$2} /^  Height/{h=$2} END{print x, y, w, h}'
}
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6 | tr 'a-f' 'A-F'; }
shoot() { import -window root "$shots/$1.png" 2>/dev/null; echo "$shots/$1.png"; }
# Channel distance between two RRGGBB colours.
far() {
  local a="$1" b="$2" i d max=0
  for i in 0 2 4; do
    d=$(( 16#${a:i:2} - 16#${b:i:2} )); d=${d#-}
    [ "$d" -gt "$max" ] && max=$d
  done
  echo "$max"
}
near() { [ "$(far "$1" "$2")" -le "${3:-6}" ]; }
grey() { echo $(( 16#${1:0:2} )); }  # the red channel of a grey
# Scans one column or row of a screenshot: prints the rows (columns) whose colour is within
# `distance` of `colour` (mode near) or at least `distance` away from it (mode far).
scan() {  # scan <near|far> <shot> <geometry WxH+X+Y> <offset> <colour> <distance>
  convert "$2" -crop "$3" +repage txt:- 2>/dev/null | awk -v mode="$1" -v off="$4" -v c="$5" -v d="$6" '
    function ch(h, i) { return 16 * (index(X, substr(h, i, 1)) - 1) + index(X, substr(h, i + 1, 1)) - 1 }
    BEGIN { X = "0123456789ABCDEF"; c = toupper(c) }
    function dist(a, b,  i, m, x) { m = 0; for (i = 1; i <= 5; i += 2) { x = ch(a, i) - ch(b, i); if (x < 0) x = -x; if (x > m) m = x }; return m }
    /^[0-9]/ { split($1, xy, /[,:]/); n = (xy[1] == 0) ? xy[2] : xy[1]
      for (f = 2; f <= NF; f++) if (substr($f, 1, 1) == "#") { h = toupper(substr($f, 2, 6)); k = dist(h, c)
        if ((mode == "near" && k <= d) || (mode == "far" && k >= d)) print off + n; break } }'
}
rows_near() { scan near "$1" "1x$(($4 - $3))+$2+$3" "$3" "$5" "${6:-12}"; }  # <shot> <x> <y0> <y1> <colour> [tol]
cols_near() { scan near "$1" "$(($4 - $3))x1+$3+$2" "$3" "$5" "${6:-12}"; }  # <shot> <y> <x0> <x1> <colour> [tol]
rows_far() { scan far "$1" "1x$(($4 - $3))+$2+$3" "$3" "$5" "$6"; }
cols_far() { scan far "$1" "$(($4 - $3))x1+$3+$2" "$3" "$5" "$6"; }
isnt() { ! "$@"; }
click() { xdotool mousemove --sync "$1" "$2" click 1; }

studio_pid=""
start_studio() {  # start_studio <tag> <prefs lines> [address-space limit, KiB]
  local tag="$1" home="$work/home-$1" limit="${3:-unlimited}"
  mkdir -p "$home"
  printf '[General]\nSETTING_DARK=false\n%s' "$2" >"$home/prefs.ini"
  env TAVRIN_PREFS_FILE="$home/prefs.ini" TAVRIN_SECURE_STORAGE_FILE="$home/secure_storage.json" \
      TAVRIN_API_BASE="$base" TAVRIN_LOG=1 QT_QPA_PLATFORM=xcb \
      XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
      bash -c 'ulimit -v "$1" && exec "$2"' limit "$limit" "$program" >"$work/$tag.log" 2>&1 &
  studio_pid=$!
  pids+=("$studio_pid")
}
stop_studio() {
  kill "$studio_pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$studio_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$studio_pid" 2>/dev/null
  wait "$studio_pid" 2>/dev/null
  poll 50 sh -c "! xdotool search --class '$class' >/dev/null 2>&1" || true
}
logged() { grep -qF -- "$2" "$work/$1.log"; }
count_logged() { grep -cF -- "$2" "$work/$1.log"; }
wait_log() {  # wait_log <tag> <text> <seconds>
  poll "$(($3 * 10))" logged "$1" "$2"
}

# Takes the screenshot `name` until `ready` holds, for at most `seconds` (fades and slides
# take longer on a loaded machine); the checks then read the last one.
shot=""
shoot_until() {  # shoot_until <name> <seconds> <ready>
  last_sig=""
  grab_ready() { shot="$(shoot "$1")"; "$2"; }
  wait_for "$2" grab_ready "$1" "$3"
}
# True when `signature` (where something was found) is the one the previous screenshot gave:
# what is clicked next has stopped sliding or growing.
last_sig=""
steady() {  # steady <signature>
  local previous="$last_sig"
  last_sig="$1"
  [ "$1" = "$previous" ]
}

# ---- Run 1: the start-up popups, then the forced upgrade.
# No ALREADY_SHOWEN_COMPLIANT: a first start, which shows the compliance notice.
start_studio popups $'IS_SHOWED_GUIDE=true\n'
poll 200 sh -c "xdotool search --onlyvisible --class '$class' >/dev/null 2>&1" || { fail "no window"; cat "$work/popups.log"; exit 1; }
wait_log popups 'NavLogic fetchStartupPopups system true image true' 20 &&
  pass "the frame fetched both popups" || { fail "no popups fetched"; cat "$work/popups.log"; exit 1; }

w="$(window)"
xdotool windowactivate --sync "$w" 2>/dev/null || true
read -r x y cw ch <<<"$(geometry "$w")"
echo "window at $x,$y size ${cw}x$ch"
cx=$((x + cw / 2))
# A point of the page area, right of the side bar and above the bottom sheet: white unmasked.
px=$((x + cw * 3 / 4))
py=$((y + 32 + 60))
scale="$(awk -v w="$cw" -v h="$ch" 'BEGIN{a=w/750; b=h/1624; print (a<b)?a:b}')"
blue_rows() { rows_near "$shot" "$cx" $((y + ch / 2)) $((y + ch)) 1973F9 16; }
# A blue button in the bottom half: the lowest run of blue rows down the middle (gaps under
# 10 px joined, for its text), in `button`, and blue across at least 160 px of its middle row
# (the splash's logo, still fading out under a loaded machine, is narrower), in `across`.
# True when both are found and equal the previous screenshot's: it has stopped moving.
find_button() {
  local r prev="" st=1
  button=()
  for r in $(blue_rows); do
    [ -n "$prev" ] && [ $((r - prev)) -gt 10 ] && button=()
    button+=("$r")
    prev=$r
  done
  across=()
  [ "${#button[@]}" -gt 0 ] &&
    mapfile -t across < <(cols_near "$shot" $(( (button[0] + button[${#button[@]} - 1]) / 2 )) "$x" $((x + cw)) 1973F9 16)
  steady "${button[*]} / ${across[*]}" && st=0
  [ "${#button[@]}" -gt 4 ] && [ "${#across[@]}" -gt 0 ] &&
    [ $((across[${#across[@]} - 1] - across[0])) -ge 160 ] && [ "$st" = 0 ]
}

# 1. The compliance notice: the page area dimmed by its mask, the sheet's blue button at the
# bottom; no other popup yet.
compliance_ready() {
  p="$(pixel "$shot" $px $py)"
  c="$(pixel "$shot" "$cx" $((y + ch / 2)))"
  local found=1
  find_button && found=0  # the sheet has slid up
  blue=("${button[@]}")
  [ "$found" = 0 ] && [ "$(grey "$p")" -lt 200 ]
}
shoot_until 1-compliance 20 compliance_ready
check "compliance notice: the page area is masked (#$p darker than white)" [ "$(grey "$p")" -lt 200 ]
check "compliance notice: alone, no system popup card in the middle (#$c)" isnt near "$c" F5F5F7 4
if [ "${#blue[@]}" -gt 4 ]; then
  by=$(( (blue[0] + blue[${#blue[@]} - 1]) / 2 ))
  pass "compliance notice: its blue button at row $((by - y)) (${#blue[@]} rows)"
  click "$cx" "$by"
else
  fail "compliance notice: no blue button in the bottom half (${#blue[@]} rows)"
  xdotool key Escape
fi
wait_log popups 'MiSheetCompliant status: true' 5 && pass "compliance notice: closed by its button" ||
  fail "compliance notice: no 'MiSheetCompliant status: true'"

# 2. The system popup: a light card in the middle over a 60 % mask, the compliance sheet
# gone; its button along the card's bottom.
system_ready() {
  p="$(pixel "$shot" $px $((y + 40)))"
  c="$(pixel "$shot" "$cx" $((y + ch / 2)))"
  # The card's colour along the middle row: its text may cover the very centre.
  ncard="$(cols_near "$shot" $((y + ch / 2)) $((cx - 100)) $((cx + 100)) F5F5F7 4 | wc -l)"
  nblue="$(blue_rows | wc -l)"
  local st=1
  steady "$(rows_near "$shot" "$cx" $((y + 40)) $((y + ch - 1)) F5F5F7 3 | tr '\n' ' ')" && st=0  # the card has grown
  [ "$(grey "$p")" -lt 130 ] && [ "$ncard" -ge 40 ] && [ "$nblue" -le 4 ] && [ "$st" = 0 ]
}
shoot_until 2-system-popup 20 system_ready
check "system popup: card in the middle ($ncard of 200 pixels #F5F5F7) over the mask (#$p)" sh -c "[ $(grey "$p") -lt 130 ] && [ $ncard -ge 40 ]"
check "system popup: the compliance sheet has gone ($nblue blue rows)" [ "$nblue" -le 4 ]
mapfile -t card < <(rows_near "$shot" "$cx" $((y + 40)) $((y + ch - 1)) F5F5F7 3)
if [ "${#card[@]}" -gt 20 ]; then
  click "$cx" $((card[${#card[@]} - 1] - 12))
else
  fail "system popup: no card found"
  xdotool key Escape
fi

# 3. The image popup, once the system popup's step has ended (300 ms after its button): a
# dark mask, the picture, no system popup card.
image_ready() {
  p="$(pixel "$shot" $((x + 10)) $((y + ch / 2)))"
  c="$(pixel "$shot" "$cx" $((y + ch / 2)))"
  mapfile -t across < <(cols_far "$shot" $((y + ch / 2)) "$x" $((x + cw)) "$p" 40)
  mapfile -t down < <(rows_far "$shot" "$cx" $((y + 40)) $((y + ch - 1)) "$p" 40)
  local st=1
  steady "${across[*]} / ${down[*]}" && st=0  # the picture has grown
  [ "$st" = 0 ] && [ "$(grey "$p")" -lt 70 ] && ! near "$c" F5F5F7 4 && [ "${#across[@]}" -gt 20 ] && [ "${#down[@]}" -gt 20 ]
}
shoot_until 3-image-popup 20 image_ready
check "image popup: a dark mask (#$p, alpha 210 / 255) and no system popup card (#$c)" \
  sh -c "[ $(grey "$p") -lt 70 ] && [ $(far "$c" F5F5F7) -gt 4 ]"
check "image popup: the upgrade waits for it" isnt logged popups 'checkVersion dialog'
# Its round close button sits at the top right of the view, which is centred in the window,
# min(window, 500) less 2 x 22 units wide, and 60 units above the picture (the picture shows
# whole inside its box, so its own edges need not be the box's); the button is 60 units square.
if [ "${#across[@]}" -gt 20 ] && [ "${#down[@]}" -gt 20 ]; then
  top="${down[0]}"
  read -r bx by <<<"$(awk -v s="$scale" -v c="$cx" -v w="$cw" -v t="$top" \
    'BEGIN{v=((w<500)?w:500) - 2*int(22*s+0.5); printf "%d %d", c + int(v/2) - int(30*s+0.5), t - int(60*s+0.5) + int(30*s+0.5)}')"
  pass "image popup: picture's top at $((top - y)); close button at $((bx - x)),$((by - y))"
  click "$bx" "$by"
  wait_log popups 'NavLogic showImagePopup closed' 5 && pass "image popup: closed by its close button" ||
    fail "image popup: no 'NavLogic showImagePopup closed'"
else
  fail "image popup: no picture found (${#across[@]} x ${#down[@]})"
fi

# 4. The forced upgrade, after the image popup: the title bar keeps its light colour above
# the mask; the card is as wide as the window's width gives (500 less two 85-unit margins).
wait_log popups 'checkVersion dialog 2 3.5.0' 8 && pass "forced upgrade: opened after the image popup" ||
  fail "forced upgrade: no 'checkVersion dialog 2 3.5.0'"
expect="$(awk -v s="$scale" -v w="$cw" 'BEGIN{b=(w<500)?w:500; printf "%d", b - 2*85*s + 0.5}')"
upgrade_ready() {
  t="$(pixel "$shot" $((x + cw / 2)) $((y + 16)))"
  p="$(pixel "$shot" $px $py)"
  # The widest white span over a few rows around the middle (text crosses some of them).
  got=0
  local dy
  for dy in -40 -20 0 20 40 60; do
    mapfile -t white < <(cols_near "$shot" $((y + ch / 2 + dy)) "$x" $((x + cw)) FFFFFF 3)
    [ "${#white[@]}" -gt 0 ] && [ $((white[${#white[@]} - 1] - white[0] + 1)) -gt "$got" ] &&
      got=$((white[${#white[@]} - 1] - white[0] + 1))
  done
  d=$((got - expect))
  near "$t" FFFFFF 4 && [ "$(grey "$p")" -lt 110 ] && [ "${d#-}" -le 3 ]
}
shoot_until 4-forced-upgrade 20 upgrade_ready
check "forced upgrade: the title bar is not dimmed (#$t)" near "$t" FFFFFF 4
check "forced upgrade: the page area is masked (#$p)" [ "$(grey "$p")" -lt 110 ]
check "forced upgrade: card $got px wide (expected $expect)" [ "${d#-}" -le 3 ]

# 5. Its title bar's minimise button (third from the right, 46 px each) still minimises.
state() { xprop -id "$w" _NET_WM_STATE 2>/dev/null; }
hidden() { state | grep -q _NET_WM_STATE_HIDDEN; }
check "forced upgrade: the window is not hidden yet" isnt hidden
click $((x + cw - 46 * 2 - 23)) $((y + 16))
if poll 50 hidden; then pass "forced upgrade: the minimise button minimised the window ($(state))"; else
  fail "forced upgrade: not minimised ($(state))"; fi
stop_studio

# ---- Run 2: the first-run guide, pressed through two pages.
# Seen the compliance notice before: this run is about the guide alone.
# Under a 2 GB address-space limit: the guide holds at most two players.
start_studio guide $'ALREADY_SHOWEN_COMPLIANT=true\n' 2000000
poll 200 sh -c "xdotool search --onlyvisible --class '$class' >/dev/null 2>&1" || { fail "guide: no window"; cat "$work/guide.log"; exit 1; }
wait_log guide '事件统计: p: guide, e: show_guide1_page' 20 && pass "guide: shown (show_guide1_page)" ||
  fail "guide: no show_guide1_page event"
w="$(window)"
xdotool windowactivate --sync "$w" 2>/dev/null || true
read -r x y cw ch <<<"$(geometry "$w")"
cx=$((x + cw / 2))
xdotool mousemove "$cx" $((y + ch / 3))  # off the title bar's buttons, which the first run pressed
guide_ready() {  # its columns steady too: the pages slide sideways
  local found=1
  find_button && found=0
  blue=("${button[@]}")
  [ "$found" = 0 ]
}
for page in 1 2; do
  shoot_until "5-guide-page-$page" 20 guide_ready
  if [ "${#blue[@]}" -gt 4 ]; then
    by=$(( (blue[0] + blue[${#blue[@]} - 1]) / 2 ))
    pass "guide page $page: its blue button at row $((by - y))"
    click "$cx" "$by"
    xdotool mousemove "$cx" $((y + ch / 3))  # off the next page's button: no hover colour on it
  else
    fail "guide page $page: no blue button"
    break
  fi
  wait_log guide "事件统计: p: guide, e: click_guide${page}_btn" 5 &&
    pass "guide page $page: the press logged click_guide${page}_btn" || fail "guide page $page: no click_guide${page}_btn"
  wait_log guide "当前页数: $page" 5 && pass "guide: page index $page after $page press(es)" ||
    fail "guide: no '当前页数: $page'"
  # A press while the pages slide is ignored: the next one waits for the slide's end.
  [ "$page" = 2 ] || wait_log guide "nextView shown: $page" 20 || fail "guide: the slide to page $((page + 1)) never ended"
done
check "guide: show_guide3_page reported once" [ "$(count_logged guide 'e: show_guide3_page')" = 1 ]
check "guide: no third press logged" isnt logged guide 'click_guide3_btn'
stop_studio

# ---- Run 3: a back end whose every reply carries a server time that is no whole number of
# seconds. The studio still logs in and opens the frame, and nothing in the whole session's
# output is the token or a run of cipher text (32 or more hex digits).
cp -r "$src/tests/backend/data" "$work/data-odd-time"
start_backend odd-time "$work/data-odd-time" --server-time 1798390000.5
base="$backend_base"
start_studio odd-time $'IS_SHOWED_GUIDE=true\nALREADY_SHOWEN_COMPLIANT=true\n'
wait_log odd-time 'SplashLogic offNamed /nav' 30 && pass "odd server time: logged in, the frame opened" ||
  fail "odd server time: no 'SplashLogic offNamed /nav'"
wait_log odd-time 'NavLogic fetchStartupPopups' 20 || fail "odd server time: the frame's first requests never answered"
stop_studio
token="$(grep -o 'access_token[^,}]*' "$work/home-odd-time/secure_storage.json" 2>/dev/null | head -n1 |
  sed 's/.*access_token[\\":]*//; s/[\\"]*$//')"
check "odd server time: the token was stored (${#token} characters)" [ "${#token}" -ge 16 ]
check "odd server time: the token is in no output line" isnt grep -qF -- "${token:-no token}" "$work/odd-time.log"
hex_lines="$(grep -cE '[0-9A-Fa-f]{32,}' "$work/odd-time.log")"
check "odd server time: no run of 32+ hex digits in the output ($hex_lines lines)" [ "$hex_lines" = 0 ]
check "odd server time: each odd value logged" logged odd-time 'SignInterceptor onResponse error server-time'

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  for log in "$work"/popups.log "$work"/guide.log "$work"/odd-time.log; do echo "--- $log"; tail -n 80 "$log" 2>/dev/null; done
  exit 1
fi
echo "start-up end-to-end: all checks passed"
