#!/usr/bin/env bash
# A tool work end to end on a real X display: Xvfb with openbox and the xcb platform.
# Usage: tool_works_e2e.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/tool_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb E2E_SHOT_DIR="$shots" "$exe" --gtest_filter='ToolWorksE2e.*' || exit 1
for shot in tool_01_old_photo tool_02_detail_counting tool_03_detail_done tool_04_saved \
            tool_05_tools_list; do
  [ -s "$shots/$shot.png" ] || { echo "FAIL: no screenshot $shot.png"; exit 1; }
done
echo "screenshots in $shots"
