#!/usr/bin/env bash
# The tools tab under Xvfb with openbox, against the standalone local back end: the studio is
# switched to the tools tab from the side bar, shot once the card pictures have arrived and
# probed for the selected tab's underline and a card's corner; then a search from the entry
# shows its result grid, and a result opens "/toolEntry" with its tool.
# Usage: tools_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin tools "$@"
start_backend backend "$data"

xdotool mousemove 5 5
start_studio false
scale="$(awk 'BEGIN{a=1200/750; b=800/1624; print (a<b)?a:b}')"
shot_window_only=1

# The side bar's fourth item: the tools tab.
read -r tx ty <<<"$(awk -v s="$scale" -v x="$x" -v y="$y" 'BEGIN{printf "%d %d", x + 63*s, y + 32 + (100 + 3*166 + 63)*s}')"
click_screen "$tx" "$ty"
wait_for 30 served 'POST /toolCollection/list' 1 || fail "the tools tab asked for no tools"
wait_for 30 served 'GET /drawn/tool-' 6 || fail "the card pictures were not asked for"
shot tools-tab
if python3 "$here/tools_probe.py" "$work/tools-tab.ppm" "$x" "$y" underline; then
  pass "the first category is selected, its underline under it alone"
else
  fail "the selected tab's underline (see above)"
fi
if python3 "$here/tools_probe.py" "$work/tools-tab.ppm" "$x" "$y" corner; then
  pass "the first card has its border and a round corner"
else
  fail "the first card's corner (see above)"
fi

# The search entry, a search, its result grid.
read -r sx sy <<<"$(page_at 300 $((88 + 55)))"
click_screen "$sx" "$sy"
wait_for 20 served 'POST /toolCollection/hotSearch' 1 || fail "the search page asked for no hot words"
sleep 0.3
xdotool type --delay 40 "AI"
xdotool key Return
wait_for 20 served 'POST /toolCollection/search' 1 || fail "no search was posted"
shot tools-search
if logged 'AiWriterSearch logic search 0'; then pass "the search ran"; else fail "the search did not run"; fi

# The first result opens the tool form page with its tool.
read -r cx cy <<<"$(page_at 120 $((112 + 42 + 30 + 120)))"
click_screen "$cx" "$cy"
wait_for 20 logged 'ToolsList open /toolEntry ' || fail "the result opened nothing"
shot tools-entry
if logged 'ToolsList open /toolEntry 101 '; then
  pass "the first result opened /toolEntry with its tool"
else
  fail "the first result did not open /toolEntry with tool 101"
fi

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "tools end-to-end: all checks passed"
