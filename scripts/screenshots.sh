#!/usr/bin/env bash
# Pictures of the program's windows under Xvfb at 100 % and 150 % scale, on a light desktop
# and on a dark one (Fusion with a dark palette), each into OUT_DIR/THEME-scale-S/; the
# pictures of the Quick Guide (docs/guide/images/) are those in light-scale-1/guide/.
# scripts/screenshots.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$build/screenshots}
for theme in light dark; do
  for scale in 1 1.5; do
    TESSARIN_SCREENSHOTS="$out/$theme-scale-$scale" TESSARIN_SCREENSHOT_THEME=$theme \
      QT_SCALE_FACTOR=$scale QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1600x1000x24" \
      "$build/ui_tests" --gtest_filter='Screenshots.*'
  done
done
echo "Pictures in $out"
