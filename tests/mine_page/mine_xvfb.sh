#!/usr/bin/env bash
# The mine tab's on-screen test under Xvfb with openbox and the xcb platform.
# Usage: mine_xvfb.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
rm -f "$shots"/mine_*.png
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb MINE_XSHOT_DIR="$shots" "$exe" --gtest_filter='MineXvfb.*' || exit 1
for shot in mine_before.png mine_after.png; do
  [ -s "$shots/$shot" ] || { echo "FAIL: no screenshot $shot"; exit 1; }
done
echo "screenshots in $shots"
