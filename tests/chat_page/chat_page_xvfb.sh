#!/usr/bin/env bash
# The chat page's on-screen case under Xvfb with openbox and the xcb platform.
# Usage: chat_page_xvfb.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/chat_page_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb CHAT_PAGE_XSHOT_DIR="$shots" "$exe" --gtest_filter='ChatPageXvfb.*' || exit 1
for shot in chat_page_typed.png chat_page_streaming.png chat_page_stopped.png chat_page_answered.png chat_page_main.png chat_page_scroll_button.png; do
  [ -s "$shots/$shot" ] || { echo "FAIL: no screenshot $shot"; exit 1; }
done
echo "screenshots in $shots"
