#!/usr/bin/env bash
# The writer under Xvfb with openbox, against the standalone local back end: from the tools
# tab's search a tool's form opens; its submit streams an answer on the generation page (shot
# mid-stream with the stop button, and at the end without it); the tools history then lists
# answers, and one reopened shows without a stream; back from a record opened after the second
# page came in, the history keeps both pages and its place, and the wheel still pages on.
# Usage: writer_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
# WRITER_DARK=true starts the studio in the dark theme; WRITER_STOP_AT_FORM=1 ends at the form.
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin writer "$@"
start_backend backend "$data"

xdotool mousemove 5 5
start_studio "${WRITER_DARK:-false}"
scale="$(awk 'BEGIN{a=1200/750; b=800/1624; print (a<b)?a:b}')"
shot_window_only=1

# Tools tab, search "AI", first result: the form of tool 101.
read -r tx ty <<<"$(awk -v s="$scale" -v x="$x" -v y="$y" 'BEGIN{printf "%d %d", x + 63*s, y + 32 + (100 + 3*166 + 63)*s}')"
click_screen "$tx" "$ty"
wait_for 30 served 'POST /toolCollection/list' 1 || fail "the tools tab asked for no tools"
read -r sx sy <<<"$(page_at 300 $((88 + 55)))"
click_screen "$sx" "$sy"
wait_for 20 served 'POST /toolCollection/hotSearch' 1 || fail "the search page asked for no hot words"
sleep 0.3
xdotool type --delay 40 "AI"
xdotool key Return
wait_for 20 served 'POST /toolCollection/search' 1 || fail "no search was posted"
sleep 0.5
read -r cx cy <<<"$(page_at 120 $((112 + 42 + 30 + 120)))"
click_screen "$cx" "$cy"
wait_for 20 served 'POST /toolCollection/info' 1 || fail "the form page asked for no form"
shot form
if logged 'AiWriterEntry logic fetchData style'; then pass "the form arrived"; else fail "no form fields"; fi

if [ "${WRITER_STOP_AT_FORM:-0}" = 1 ]; then echo "screenshots in $shots"; exit 0; fi

# Submit: the answer streams with the stop button, then ends without it.
read -r bx by <<<"$(page_at 1150 1214)"
click_screen "$bx" "$by"
wait_for 20 served 'POST /toolCollection/send' 1 || fail "submit sent nothing"
wait_for 20 logged 'WriterGenerateWidget _buildResult false' || true
# At once, not at rest: the answer is still arriving, and a busy machine must not let it end
# before the picture is taken.
grab_root
convert "xwd:$work/root.xwd" -crop "1200x800+$x+$y" +repage "$shots/streaming.png"
convert "xwd:$work/root.xwd" -strip "$work/streaming.ppm"
if python3 "$here/writer_probe.py" "$work/streaming.ppm" "$x" "$y" stop; then pass "the stop button shows while streaming"; else fail "no stop button mid-stream"; fi
wait_for 30 logged 'ToolsGenerate logic genrateComplate' || fail "the answer did not end"
sleep 0.5
shot answered
if python3 "$here/writer_probe.py" "$work/answered.ppm" "$x" "$y" nostop; then pass "the stop button is gone at the end"; else fail "the stop button stayed"; fi

# Back to the tools tab (the page, the form, the search's results, the search: window pixels of
# their back arrows),
# then its history: the answers are listed; the first, reopened, shows its stored text without
# a new stream.
# A click, then the screen at rest again (the route's slide over).
click_window() {
  click_screen $((x + $1)) $((y + $2))
  sleep 0.3
  rm -f "$work/previous.xwd"
  wait_for 20 settled || echo "note: the screen did not come to rest"
}
click_window 90 54
click_window 90 54
click_window 81 59  # the results close first
click_window 81 59
click_window 1147 54
wait_for 20 served 'POST /toolCollection/history' 1 || fail "the history asked for no answers"
sleep 0.5
shot history
click_window 400 140
wait_for 20 served 'POST /toolCollection/historyInfo' 1 || fail "a tapped answer asked for no record"
wait_for 20 logged 'ToolsGenerate logic history' || fail "no stored answer was opened"
sleep 0.5
shot reopened
if [ "$(grep -c 'POST /toolCollection/send' "$work/backend.log")" = 1 ]; then pass "the stored answer came without a stream"; else fail "reopening streamed again"; fi
if python3 "$here/writer_probe.py" "$work/reopened.ppm" "$x" "$y" nostop; then pass "no stop button on a stored answer"; else fail "a stop button on a stored answer"; fi
if python3 "$here/writer_probe.py" "$work/reopened.ppm" "$x" "$y" text; then pass "the stored answer is shown"; else fail "no stored answer shown"; fi

# Back in the history, the wheel brings in its second page; a record opened from the middle
# and closed again leaves both pages and the place in the list as they were, and the wheel at
# the end still asks for the next page.
click_window 90 54
wait_for 20 served 'POST /toolCollection/history ' 2 || fail "back from a record asked nothing"
# wheel_until <history pages asked>: notches down over the list until that many were asked
# ("history " with its space: not the record's "historyInfo").
wheel_until() {
  local i
  xdotool mousemove $((x + 660)) $((y + 420))
  for i in $(seq 80); do
    served 'POST /toolCollection/history ' "$1" && break
    xdotool click 5
    sleep 0.05
  done
  xdotool mousemove 5 5
  served 'POST /toolCollection/history ' "$1"
}
if wheel_until 3; then pass "the wheel at the end asks for page 2"; else fail "the wheel asked for no second page"; fi
# A little into the second page, short of its end.
wait_for 20 settled || true
xdotool mousemove $((x + 660)) $((y + 420)) click --repeat 5 --delay 80 5 mousemove 5 5
shot history_scrolled
click_window 400 400
wait_for 20 served 'POST /toolCollection/historyInfo' 2 || fail "the second record asked for no record"
shot reopened_again
click_window 90 54
if wait_for 20 served 'POST /toolCollection/history ' 5; then pass "back, both pages were asked again"; else fail "back, the history did not ask its two pages again"; fi
shot history_back
changed="$(compare -metric AE -fuzz 3% "$shots/history_scrolled.png" "$shots/history_back.png" null: 2>&1 || true)"
echo "pixels changed between the history before and after the record: $changed"
if [ "${changed%%.*}" -lt 2000 ] 2>/dev/null; then pass "the history stands where it stood"; else fail "the history moved ($changed pixels changed)"; fi
if wheel_until 6; then pass "the wheel at the end still asks for the next page"; else fail "the wheel at the end asked for nothing more"; fi

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "writer end-to-end: all checks passed"
