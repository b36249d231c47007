#!/usr/bin/env bash
# The tray test on a real X server with a system tray: Xvfb, and trayer as the tray.
# scripts/tray-test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
if ! command -v xvfb-run >/dev/null || ! command -v trayer >/dev/null; then
  echo "xvfb-run or trayer missing: the tray test is skipped"
  exit 0
fi
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 &
  tray=$!
  sleep 1
  QT_QPA_PLATFORM=xcb "$1/ui_tests" --gtest_filter="Tray.*"
  status=$?
  kill $tray
  exit $status' _ "$build"
