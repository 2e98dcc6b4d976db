#!/usr/bin/env bash
# The chat's share poster and settings sheet on a real X display: Xvfb with openbox and the xcb
# platform. Usage: chat_sheets_e2e.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/chat_sheets_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb E2E_SHOT_DIR="$shots" "$exe" --gtest_filter='ChatSheetsE2e.*' || exit 1
for shot in chat_sheets_1_page chat_sheets_2_poster chat_sheets_3_settings chat_sheets_4_settings_clear; do
  [ -s "$shots/$shot.png" ] || { echo "FAIL: no screenshot $shot.png"; exit 1; }
done
echo "screenshots in $shots"
