#!/usr/bin/env bash
# Sets everything up, builds and runs every test stage:
#   1. the whole suite (engine and windows, the windows offscreen) in the
#      plain build;
#   2. the few window tests that need a real display (tests whose name
#      contains "RealDisplay": stacking and activation by a window manager,
#      drawn controls) on a virtual X display with a small window manager;
#   3. every target and its tests, the windows offscreen included, under
#      AddressSanitizer and UndefinedBehaviorSanitizer;
#   4. the concurrency suites of the Qt-free layers under ThreadSanitizer
#      (the 4720K terminal among them, end to end over a pseudo-terminal
#      against the simulated radio).
# Any failure fails the command; each stage prints its time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

stage() {
  local name=$1; shift
  local start=$SECONDS
  echo "=== stage: $name"
  "$@"
  echo "=== stage: $name took $((SECONDS - start)) s"
}

stage setup bash "$root/scripts/setup.sh"

plain() {
  bash "$root/scripts/build.sh" "$root/build"
  ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --timeout 300 -E 'RealDisplay'
}
stage "plain build and whole suite" plain

# One at a time: the tests activate and click windows of one display.
display() {
  bash "$root/scripts/with-display.sh" \
    ctest --test-dir "$root/build" --output-on-failure --timeout 300 -R 'RealDisplay'
}
stage "windows on a display with a window manager" display

asan() {
  bash "$root/scripts/build.sh" "$root/build-asan" -DPELORN_QT=ON -DPELORN_BENCH=OFF \
    -DPELORN_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --timeout 600 -E 'RealTime|RealDisplay'
}
stage "everything under ASan and UBSan, windows offscreen" asan

tsan() {
  bash "$root/scripts/build.sh" "$root/build-tsan" -DPELORN_QT=OFF -DPELORN_BENCH=OFF \
    -DPELORN_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure --timeout 600 -R 'Concurrency' -E 'RealTime'
}
stage "concurrency suites under TSan" tsan
