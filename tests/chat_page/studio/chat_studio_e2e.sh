#!/usr/bin/env bash
# The chat in the whole studio on a real X display: Xvfb with openbox and the xcb platform.
# Usage: chat_studio_e2e.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/chat_studio_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb E2E_SHOT_DIR="$shots" "$exe" --gtest_filter='ChatStudioE2e.*' || exit 1
for shot in chat_studio_1_home chat_studio_2_typed chat_studio_3_streaming chat_studio_4_stopped \
            chat_studio_5_copied chat_studio_6_bots chat_studio_7_bot_chat chat_studio_8_back; do
  [ -s "$shots/$shot.png" ] || { echo "FAIL: no screenshot $shot.png"; exit 1; }
done
echo "screenshots in $shots"
