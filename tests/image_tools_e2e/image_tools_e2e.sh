#!/usr/bin/env bash
# The outpaint and style-1 tools end to end on a real X display: Xvfb with openbox and xcb.
# Usage: image_tools_e2e.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/outpaint_*.png "$shots"/style1_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb E2E_SHOT_DIR="$shots" "$exe" --gtest_filter='ImageToolsE2e.*' || exit 1
for shot in outpaint_01_empty outpaint_02_picture outpaint_03_last_ratio style1_01_pager style1_02_crop_sheet; do
  [ -s "$shots/$shot.png" ] || { echo "FAIL: no screenshot $shot.png"; exit 1; }
done
echo "screenshots in $shots"
