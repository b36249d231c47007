#!/usr/bin/env bash
# Builds the program and runs it against the built-in simulated slave: the window by default,
# the headless logger with "headless" as first argument (or when there is no display).
# Further arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=window
if [ "${1:-}" = headless ]; then
  mode=headless
  shift
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: running the headless logger instead of the window."
  mode=headless
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-demo" -DTESSARIN_TESTS=OFF -DTESSARIN_BENCH=OFF -DTESSARIN_UI=ON
home=${TESSARIN_HOME:-$root/build-demo/home}
echo "Program folder: $home (log files under $home/Log)"
if [ "$mode" = headless ]; then
  exec "$root/build-demo/tessarin-headless" --demo --home "$home" "$@"
fi
exec "$root/build-demo/tessarin" --demo --home "$home" "$@"
