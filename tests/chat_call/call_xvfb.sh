#!/usr/bin/env bash
# The call page on a real X display (Xvfb, openbox, the xcb platform) against the standalone
# local back end, driven by the test's scripted speech channel; then the probes.
# Usage: call_xvfb.sh <test executable> <bin folder> <source folder> <screenshot folder>
# Exit 77 (skipped) when a tool is missing.
set -u
exe="$1"
backend="$2/tavrin-local-backend"
src="$3"
shots="$4"
here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/../support/e2e_display.sh"
export PYTHONDONTWRITEBYTECODE=1
require_tools Xvfb openbox xprop convert python3
mkdir -p "$shots"
rm -f "$shots"/call-*.png
begin_work
open_display || exit 1
start_backend backend "$src/tests/backend/data"

QT_QPA_PLATFORM=xcb CALL_XSHOT_DIR="$shots" CALL_BACKEND_BASE="$backend_base" \
  "$exe" --gtest_filter='CallXvfb.*' >"$work/harness.log" 2>&1 || { cat "$work/harness.log"; exit 1; }
grep -q "SKIPPED" "$work/harness.log" && { cat "$work/harness.log"; echo "FAIL: the harness skipped"; exit 1; }
grep "CALL_PROBE" "$work/harness.log" >"$work/probes.txt"
for shot in call-ringing call-talking; do
  [ -s "$shots/$shot.png" ] || { echo "FAIL: no screenshot $shot"; exit 1; }
  convert "$shots/$shot.png" -strip "$work/$shot.ppm"
done
python3 "$here/call_probe.py" "$work" "$work/probes.txt" || exit 1
echo "screenshots in $shots"
