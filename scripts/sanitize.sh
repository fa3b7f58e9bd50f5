#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds with sanitizers (clang) and runs the tests under them:
#   - every CTest test under AddressSanitizer with UndefinedBehaviorSanitizer, in build-asan/
#     (the end-to-end scripts only with --e2e: they judge sound timing, which ASan slows);
#   - the engine, audio and practice clock tests (accompaniment_*, midi_tests, audio_tests and
#     practice_clock_*) under ThreadSanitizer, in build-tsan/.
# Any sanitizer report fails the run. Third-party noise is suppressed in scripts/sanitizers/.
#   scripts/sanitize.sh [--e2e] [address] [thread]      (default: both)
# The build folders can be moved with ASAN_BUILD_DIR and TSAN_BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
supp="$root/scripts/sanitizers"
asan_dir=${ASAN_BUILD_DIR:-$root/build-asan}
tsan_dir=${TSAN_BUILD_DIR:-$root/build-tsan}
jobs=$(nproc)

e2e=0
kinds=()
for arg in "$@"; do
  case "$arg" in
    --e2e) e2e=1 ;;
    address | thread) kinds+=("$arg") ;;
    *) echo "usage: $0 [--e2e] [address] [thread]" >&2; exit 2 ;;
  esac
done
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread)

"$root/scripts/install-deps.sh" --tests

configure() {  # configure DIR KIND
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUELLWYN_SANITIZE="$2" -DQUELLWYN_BENCH=OFF >/dev/null
}

export QT_QPA_PLATFORM=offscreen
symbolizer=$(command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer"
fi
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    address)
      echo "== AddressSanitizer + UndefinedBehaviorSanitizer: building in $asan_dir"
      configure "$asan_dir" address
      cmake --build "$asan_dir" -j "$jobs"
      export ASAN_OPTIONS="detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_leaks=1"
      export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
      filter=(-LE e2e)
      [ "$e2e" = 1 ] && filter=()
      (cd "$asan_dir" && ctest --output-on-failure --timeout 600 -j "$jobs" "${filter[@]}") || status=1
      unset ASAN_OPTIONS LSAN_OPTIONS
      ;;
    thread)
      echo "== ThreadSanitizer: building in $tsan_dir"
      configure "$tsan_dir" thread
      tests=(accompaniment_tests accompaniment_realtime_tests accompaniment_thread_tests midi_tests audio_tests
        practice_clock_realtime_tests practice_clock_thread_tests practice_tests)
      # Of the practice tests, the falling notes and the thread that draws them: the others read
      # large pictures back, which Qt converts on its own thread pool, whose hand-overs inside the
      # uninstrumented Qt libraries ThreadSanitizer cannot see.
      declare -A only=([practice_tests]="FallingNotesView.*:FrameThread.*:ChangedPixels.*")
      cmake --build "$tsan_dir" -j "$jobs" --target "${tests[@]}"
      export TSAN_OPTIONS="suppressions=$supp/tsan.supp:second_deadlock_stack=1"
      for t in "${tests[@]}"; do
        exe=$(find "$tsan_dir/tests" -type f -name "$t" -perm -u+x | head -n 1)
        echo "-- $t"
        "$exe" --gtest_brief=1 --gtest_filter="${only[$t]:-*}" ||
          { echo "FAILED under ThreadSanitizer: $t"; status=1; }
      done
      unset TSAN_OPTIONS
      ;;
  esac
done
[ "$status" = 0 ] && echo "sanitizers: all passed" || echo "sanitizers: FAILED"
exit "$status"
