#!/usr/bin/env bash
# Runs a studio-harness test executable on a real X display (Xvfb with openbox, the xcb
# platform), then checks that each named screenshot was written.
# Usage: harness_xvfb.sh <test executable> <screenshot folder> <gtest filter> <shot name>...
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
filter="$3"
shift 3
source "$(dirname "${BASH_SOURCE[0]}")/e2e_display.sh"
require_tools Xvfb openbox xprop
mkdir -p "$shots"
for shot in "$@"; do rm -f "$shots/$shot.png"; done
begin_work
open_display || exit 1

QT_QPA_PLATFORM=xcb E2E_SHOT_DIR="$shots" "$exe" --gtest_filter="$filter" || exit 1
for shot in "$@"; do
  [ -s "$shots/$shot.png" ] || { echo "FAIL: no screenshot $shot.png"; exit 1; }
done
echo "screenshots in $shots"
