#!/usr/bin/env bash
# Pictures of the program's windows under Xvfb at 100 % and 150 % scale:
# scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$build/screenshots}
for scale in 1 1.5; do
  TESSARIN_SCREENSHOTS="$out/scale-$scale" QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$build/ui_tests" --gtest_filter='Screenshots.*'
done
echo "Pictures in $out"
