#!/usr/bin/env bash
# AI painting end to end on a real X display: Xvfb with openbox and the xcb platform.
# Usage: painting_e2e.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/t2i_*.png "$shots"/i2i_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb E2E_SHOT_DIR="$shots" "$exe" --gtest_filter='PaintingE2e.*' || exit 1
for shot in t2i_01_create_tab t2i_03_prompt_typed t2i_04_form_filled t2i_05_detail_counting \
            t2i_06_paint_list t2i_07_detail_done t2i_08_saved i2i_02_crop_sheet i2i_03_crop_square \
            i2i_04_picture_picked i2i_05_detail; do
  [ -s "$shots/$shot.png" ] || { echo "FAIL: no screenshot $shot.png"; exit 1; }
done
echo "screenshots in $shots"
