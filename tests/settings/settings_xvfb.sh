#!/usr/bin/env bash
# The settings pages end to end: the studio under Xvfb with openbox, against the standalone
# local back end. From the mine tab's gear to the settings page, then the dark-mode, watermark
# and account pages, light and dark. Screenshots are probed for the cards' 128-unit rows, the
# chosen mode's and the switch's #1973F9 and the deletion row's #E34F47.
# Usage: settings_xvfb.sh <dist folder> <bin folder> <source folder> <shots folder>
set -u  # no pipefail: "| grep -q" may end its writer early

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/studio_e2e.sh"
studio_e2e_begin settings "$@"
probe() { python3 "$here/settings_probe.py" "$work/$1.ppm" "$x" "$y" "${@:2}"; }
start_backend backend "$data"

side_x=$(( $(px 126) / 2 ))
# The mine item stands alone at the bottom of the side bar.
mine_y=$(( 800 - $(px 40) - $(px 126) / 2 ))
bar_y=$(( 32 + $(px 88) / 2 ))
back_x=$(( $(px 126) + 28 ))
row=$(( $(px 128) ))
first_row_y=$(( 32 + $(px 88) + $(px 24) ))
middle_x=$(( ($(px 126) + 1200) / 2 ))

# run_pages <theme: light|dark> <divider rrggbb> <page background rrggbb>
run_pages() {
  local theme="$1" divider="$2" background="$3" before
  click "$side_x" "$mine_y"
  sleep 0.8
  shot "settings-mine-$theme"
  # The mine page's gear, at the end of its bar.
  before=$(count 'ChatSetting cache size')
  click $((1200 - $(px 15) - $(px 45))) "$bar_y"
  if ! poll 50 sh -c "[ \$(grep -c 'ChatSetting cache size' '$work/studio.log') -gt $before ]"; then
    fail "$theme: the gear opened no settings page"
    return 1
  fi
  shot "settings-$theme"
  # The first card's rows (account, watermark, dark mode, share, feedback) each end in a
  # divider: the dividers stand one 128-unit row apart.
  local tops gaps="" prev="" t
  tops="$(probe "settings-$theme" runs "$middle_x" "$divider" "$first_row_y" 780)"
  for t in $tops; do
    t="${t%%:*}"
    [ -n "$prev" ] && gaps="$gaps $((t - prev))"
    prev="$t"
  done
  read -r g1 g2 g3 g4 _ <<<"$gaps"
  if [ "${g1:-0}" = "$row" ] && [ "${g2:-0}" = "$row" ] && [ "${g3:-0}" = "$row" ] && [ "${g4:-0}" = "$row" ]; then
    pass "$theme: the settings rows are 128 units ($row px) apart"
  else
    fail "$theme: divider gaps$gaps are not $row px"
  fi

  local under
  under="$(probe "settings-$theme" at "$middle_x" 760)"
  if [ "$under" = "$background" ]; then pass "$theme: the page background is #$background"; else fail "$theme: the page background is #$under"; fi

  click "$middle_x" $((first_row_y + 2 * row + row / 2))
  sleep 0.8
  shot "settings-dark-mode-$theme"
  if probe "settings-dark-mode-$theme" find 1973f9 "$middle_x" $((first_row_y)) 1200 $((first_row_y + 3 * row + 60)) >/dev/null; then
    pass "$theme: the dark-mode page marks the stored mode"
  else
    fail "$theme: no marked mode on the dark-mode page"
  fi
  click "$back_x" "$bar_y"
  sleep 0.8

  click "$middle_x" $((first_row_y + row + row / 2))
  sleep 0.8
  shot "settings-watermark-$theme"
  if probe "settings-watermark-$theme" find 1973f9 "$middle_x" "$first_row_y" 1200 $((first_row_y + 2 * row)) >/dev/null; then
    pass "$theme: the watermark switch shows the profile's on"
  else
    fail "$theme: the watermark switch is not on"
  fi
  click "$back_x" "$bar_y"
  sleep 0.8

  click "$middle_x" $((first_row_y + row / 2))
  sleep 0.8
  shot "settings-account-$theme"
  if probe "settings-account-$theme" find e34f47 "$(px 126)" "$first_row_y" 1200 780 >/dev/null; then
    pass "$theme: the deletion row is #E34F47"
  else
    fail "$theme: no #E34F47 deletion row"
  fi
  click "$back_x" "$bar_y"
  sleep 0.8
}

xdotool mousemove 5 5
start_studio false
run_pages light eeeeee f5f6f8
stop_studio
start_studio true
run_pages dark 2c2c2c 121212
stop_studio

echo "screenshots in $shots"
if [ "$failures" != 0 ]; then
  tail -n 60 "$work/studio.log"
  exit 1
fi
echo "settings end-to-end: all checks passed"
