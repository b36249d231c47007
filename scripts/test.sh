#!/usr/bin/env bash
# Everything CI checks: dependencies, the normal build with all tests (end-to-end included),
# the core tests under AddressSanitizer+UBSan and under ThreadSanitizer, and short fuzz runs.
# The windows (Qt) are built and their offscreen tests run in the normal build only; the
# Debian packages are built from it and checked last. The fuzz targets and the address
# sanitizer tests share one clang tree, and the benchmarks are built only when asked
# (TESSARIN_BENCH=1), so that the whole stays within 30 minutes on two cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)
# How long each part took, to see what a small machine spends its time on.
phase() {
  [ -n "${phase_start:-}" ] && echo "-- took $((SECONDS - phase_start)) s"
  phase_start=$SECONDS
  [ -n "${1:-}" ] && echo "== $1"
  return 0
}

phase "core tests under address+undefined sanitizers, and fuzz the reply checks"
"$root/scripts/build.sh" "$root/build-asan" -DTESSARIN_SANITIZE=address -DTESSARIN_FUZZ=ON \
  -DTESSARIN_BENCH=OFF -DTESSARIN_UI=OFF -DTESSARIN_E2E=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
ctest --test-dir "$root/build-asan" -L core --output-on-failure -j "$jobs"
# Each fuzz run takes one core; as many run at once as there are.
ls "$root"/build-asan/*_fuzz | xargs -P "$jobs" -I{} sh -c \
  '"$1" -max_total_time=20 -max_len=4200 -print_final_stats=0 >"$1.log" 2>&1; rc=$?;
   echo "-- $(basename "$1"): $(tail -n 1 "$1.log")"
   [ $rc -eq 0 ] || tail -n 40 "$1.log"; exit $rc' _ {}

phase "core tests under thread sanitizer"
"$root/scripts/build.sh" "$root/build-tsan" -DTESSARIN_SANITIZE=thread -DTESSARIN_BENCH=OFF -DTESSARIN_UI=OFF \
  -DTESSARIN_E2E=OFF -DCMAKE_BUILD_TYPE=Debug
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$root/build-tsan" -L core --output-on-failure -j "$jobs"

phase "build and all tests (window tests offscreen)"
"$root/scripts/build.sh" "$root/build" -DTESSARIN_TESTS=ON -DTESSARIN_BENCH="$([ "${TESSARIN_BENCH:-0}" = 1 ] && echo ON || echo OFF)"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

phase "Debian packages and their checks"
cmake --build "$root/build" --target package
"$root/scripts/check-packages.sh" "$root/build"
phase
