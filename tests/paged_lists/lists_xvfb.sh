#!/usr/bin/env bash
# A paged list in a maximised studio under Xvfb with openbox, against the standalone local
# back end: a tool search whose first page leaves the window mostly empty asks for its next
# pages by itself, without a scroll, and shows them; shot in the light and the dark theme.
# Usage: lists_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin lists "$@"
start_backend backend "$data"

for dark in false true; do
  theme=light
  [ "$dark" = true ] && theme=dark
  before="$(grep -c -- 'POST /toolCollection/search' "$work/backend.log")"
  lists="$(grep -c -- 'POST /toolCollection/list' "$work/backend.log")"
  hot="$(grep -c -- 'POST /toolCollection/hotSearch' "$work/backend.log")"
  xdotool mousemove 5 5
  start_studio "$dark"
  # The side bar's fourth item (the tools tab), then the search entry, at 1200 x 800.
  scale="$(awk 'BEGIN{a=1200/750; b=800/1624; print (a<b)?a:b}')"
  read -r tx ty <<<"$(awk -v s="$scale" -v x="$x" -v y="$y" 'BEGIN{printf "%d %d", x + 63*s, y + 32 + (100 + 3*166 + 63)*s}')"
  click_screen "$tx" "$ty"
  wait_for 30 served 'POST /toolCollection/list' $((lists + 1)) || fail "the tools tab asked for no tools"
  read -r sx sy <<<"$(page_at 300 $((88 + 55)))"
  click_screen "$sx" "$sy"
  wait_for 20 served 'POST /toolCollection/hotSearch' $((hot + 1)) || fail "the search page asked for no hot words"
  sleep 0.3
  # Maximised before the search: its first page fills a small part of the window.
  wmctrl -ir "$(window)" -b add,maximized_vert,maximized_horz
  sleep 1
  xdotool type --delay 40 "AI"
  xdotool key Return
  wait_for 20 served 'POST /toolCollection/search' $((before + 1)) || fail "no search was posted ($theme)"
  if wait_for 20 served 'POST /toolCollection/search' $((before + 2)); then
    pass "page 2 of the search was asked for without a scroll ($theme)"
  else
    fail "the search never asked for page 2 ($theme)"
  fi
  wait_for 20 logged 'RefreshList loads the next page to fill its view' || fail "the list did not say it filled its view"
  sleep 1
  shot "search-maximised-$theme"
  stop_studio
done

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "paged lists end-to-end: all checks passed"
