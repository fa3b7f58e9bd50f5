#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the end-to-end tests N times in a row and reports every failure with its output, so that a
# test which fails only now and then shows itself before CI meets it.
#
#   scripts/e2e-repeat.sh [--all] [--hog] [--build DIR] [-R REGEX] N
#
#   --all        also the e2e.sound.* and e2e.package.* tests (left out by default: they start
#                sound servers or build a package, and take far longer)
#   --hog        keeps both cores busy with stress-ng --cpu 2 for the whole time
#   --build DIR  the configured build folder (default: build/ beside this script's folder)
#   -R REGEX     only the e2e tests whose names match
#
# Exits 0 when every run passed. Logs go to a folder it names at the end.
set -euo pipefail

usage() { sed -n '4,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
all=""
hog=""
regex=""
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=1 ;;
    --hog) hog=1 ;;
    --build) build=$2; shift ;;
    -R) regex=$2; shift ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) break ;;
  esac
  shift
done
[ $# -eq 1 ] && [[ "$1" =~ ^[1-9][0-9]*$ ]] || usage
runs=$1
[ -f "$build/CTestTestfile.cmake" ] || { echo "no configured build in $build" >&2; exit 2; }

logs=$(mktemp -d /tmp/e2e-repeat.XXXXXX)
hog_pid=""
stop_hog() { [ -z "$hog_pid" ] || { kill "$hog_pid" 2>/dev/null || true; wait "$hog_pid" 2>/dev/null || true; }; }
trap stop_hog EXIT
if [ -n "$hog" ]; then
  command -v stress-ng >/dev/null || { echo "stress-ng is missing (scripts/debian-test-packages.txt lists it)" >&2; exit 2; }
  stress-ng --cpu 2 --timeout 0 >"$logs/stress-ng.log" 2>&1 &
  hog_pid=$!
  echo "CPU hog: stress-ng --cpu 2 (process $hog_pid)"
fi

cmake --build "$build" --target quellwyn wav_probe >"$logs/build.log" 2>&1 ||
  { echo "the build failed: $logs/build.log" >&2; tail -n 20 "$logs/build.log" >&2; exit 1; }

ctest_args=(-L e2e --output-on-failure)
[ -n "$all" ] || ctest_args+=(-E '^e2e\.(sound|package)\.')
[ -z "$regex" ] || ctest_args+=(-R "$regex")

failed_runs=0
declare -A failures=()
start=$SECONDS
for ((run = 1; run <= runs; run++)); do
  log="$logs/run$run.log"
  t0=$SECONDS
  status=0
  (cd "$build" && ctest "${ctest_args[@]}") >"$log" 2>&1 || status=$?
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" || true)
  mapfile -t bad < <(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" | grep -vE ' Passed | Not Run .*Skipped|\*\*\*Skipped' |
    sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/')
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*Skipped' "$log" || true)
  echo "run $run/$runs: $passed passed, ${#bad[@]} failed, $skipped skipped in $((SECONDS - t0))s (ctest status $status)"
  if [ "${#bad[@]}" -gt 0 ] || [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    for name in "${bad[@]}"; do
      failures[$name]=$((${failures[$name]:-0} + 1))
      echo "---- $name failed in run $run; its output:"
      # ctest prints a failed test's output after its result line, up to the next test's start.
      awk -v n="$name" '
        $0 ~ "Test +#[0-9]+: " n " " { on = 1; next }
        on && /^ *Start +[0-9]+: / { on = 0 }
        on && /^[0-9]+% tests passed/ { on = 0 }
        on { print "    " $0 }' "$log" | grep -v 'dbus-daemon\[' || true
    done
    [ "${#bad[@]}" -gt 0 ] || { echo "---- ctest itself failed:"; tail -n 20 "$log" | sed 's/^/    /'; }
  fi
done

echo "== $runs run(s) in $((SECONDS - start))s$([ -n "$hog" ] && echo ", with stress-ng --cpu 2"): $((runs - failed_runs)) without a failure, $failed_runs with"
for name in "${!failures[@]}"; do echo "   $name failed ${failures[$name]} time(s)"; done
echo "logs: $logs"
[ "$failed_runs" -eq 0 ]
