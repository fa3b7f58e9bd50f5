#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets of fuzz/ (clang, with ASan and UBSan) into build-fuzz/ and runs
# each for N executions (default 1000000), starting from the seed corpus in fuzz/corpus/. New
# corpus entries and any crashing input stay in the build folder; the seeds in the repository are
# only read. Not part of the test run.
#   scripts/fuzz.sh [N] [target...]      targets: music_data_fuzzer recording_file_fuzzer
#                                         midi_input_fuzzer study_record_fuzzer song_log_fuzzer
#                                         musicxml_fuzzer musicxml_score_fuzzer midi_file_fuzzer
#                                         midi_notation_fuzzer mxl_archive_fuzzer
# FUZZ_BUILD_DIR moves the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
runs=1000000
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  runs=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(music_data_fuzzer recording_file_fuzzer midi_input_fuzzer study_record_fuzzer
  song_log_fuzzer musicxml_fuzzer musicxml_score_fuzzer midi_file_fuzzer midi_notation_fuzzer
  mxl_archive_fuzzer)

"$root/scripts/install-deps.sh" --tests
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUELLWYN_FUZZ=ON -DQUELLWYN_TESTS=OFF -DQUELLWYN_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
symbolizer=$(command -v llvm-symbolizer || true)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

status=0
summary=()
for t in "${targets[@]}"; do
  work="$dir/fuzz-corpus/$t"
  mkdir -p "$work" "$dir/fuzz-artifacts"
  options=(-runs="$runs" -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/fuzz-artifacts/$t-")
  [ -f "$root/fuzz/$t.dict" ] && options+=(-dict="$root/fuzz/$t.dict")
  log="$dir/$t.log"
  echo "== $t: $runs runs (log: $log)"
  start=$(date +%s.%N)
  if "$dir/fuzz/$t" "${options[@]}" "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
    status=1
    tail -n 40 "$log"
  fi
  seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }')
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$log")
  summary+=("$t: $result, ${execs:-?} executions in ${seconds} s (${rate:-?}/s)")
done
printf '%s\n' "${summary[@]}"
exit "$status"
