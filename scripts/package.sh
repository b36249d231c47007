#!/usr/bin/env bash
# Builds the Debian packages tessarin and tessarin-headless into BUILD_DIR/packages/:
# scripts/package.sh [BUILD_DIR] [extra cmake arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
"$root/scripts/build.sh" "$dir" "$@"
cmake --build "$dir" --target package
ls "$dir"/packages/*.deb
