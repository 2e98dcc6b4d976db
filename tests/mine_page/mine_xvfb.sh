#!/usr/bin/env bash
# The mine tab's on-screen test under Xvfb with openbox and the xcb platform.
# Usage: mine_xvfb.sh <test executable> <screenshot folder>
# Exit 77 (skipped) when Xvfb or openbox is missing.
set -u
exe="$1"
shots="$2"
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done
mkdir -p "$shots"
rm -f "$shots"/mine_*.png
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_display.sh"
open_display || exit 1

QT_QPA_PLATFORM=xcb MINE_XSHOT_DIR="$shots" "$exe" --gtest_filter='MineXvfb.*' || exit 1
for shot in mine_before.png mine_after.png; do
  [ -s "$shots/$shot" ] || { echo "FAIL: no screenshot $shot"; exit 1; }
done
echo "screenshots in $shots"
