#!/usr/bin/env bash
# The chat answer views in a harness window under Xvfb with openbox and the xcb platform,
# against the standalone local back end (the picture and a model icon come from static/).
# Usage: chat_answers_xvfb.sh <test executable> <bin folder> <source folder> <screenshot folder>
# Exit 77 (skipped) when Xvfb, openbox or xdotool (the real wheel and drags) is missing.
set -u
exe="$1"
backend="$2/tavrin-local-backend"
data="$3/tests/backend/data"
shots="$4"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xprop xdotool
mkdir -p "$shots"
rm -f "$shots"/chat_answers_*.png
begin_work
open_display || exit 1
start_backend backend "$data"

QT_QPA_PLATFORM=xcb CHAT_ANSWERS_BACKEND="$backend_base" CHAT_ANSWERS_XSHOT_DIR="$shots" \
  "$exe" --gtest_filter='ChatAnswersXvfb.*' || { tail -n 20 "$work/backend.log"; exit 1; }
for shot in chat_answers_top.png chat_answers_bottom.png chat_answers_top_dark.png chat_answers_bottom_dark.png \
  chat_answers_selection.png chat_answers_wide.png chat_answers_wide_scrolled.png; do
  [ -s "$shots/$shot" ] || { echo "FAIL: no screenshot $shot"; exit 1; }
done
echo "screenshots in $shots"
