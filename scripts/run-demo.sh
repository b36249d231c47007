#!/usr/bin/env bash
# Builds the logger and runs it headless against the built-in simulated slave.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-demo" -DTESSARIN_TESTS=OFF -DTESSARIN_BENCH=OFF -DTESSARIN_UI=OFF
home=${TESSARIN_HOME:-$root/build-demo/home}
echo "Program folder: $home (log files under $home/Log)"
exec "$root/build-demo/tessarin-headless" --demo --home "$home" "$@"
