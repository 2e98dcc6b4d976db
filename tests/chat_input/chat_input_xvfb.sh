#!/usr/bin/env bash
# The chat input's on-screen test under Xvfb with openbox and the xcb platform.
# Usage: chat_input_xvfb.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/chat_input_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb CHAT_INPUT_XSHOT_DIR="$shots" "$exe" --gtest_filter='ChatInputXvfb.*' || exit 1
for shot in chat_input_bar.png chat_input_recording.png chat_input_canceling.png; do
  [ -s "$shots/$shot" ] || { echo "FAIL: no screenshot $shot"; exit 1; }
done
echo "screenshots in $shots"
