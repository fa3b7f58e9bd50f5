#!/usr/bin/env bash
# Soak: the drum accompaniment plays for DURATION seconds while a short recorded tune is played
# back every PLAY_EVERY seconds, all sound going to the paced WAV sink. Reports the growth of
# resident memory after the warm-up, and drum drift: the drum onsets of the last minute against
# the 120 bpm sixteenth-note grid, beside those of the first minute.
#   bench/soak.sh [duration_s=3600] [play_every_s=15] [warmup_s=120]   (build first: scripts/build.sh)
# Not part of the test run. Keep the work folder with SOAK_KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
duration=${1:-3600}
play_every=${2:-15}
warmup=${3:-120}
export QUELLWYN_BIN=${QUELLWYN_BIN:-$root/build/src/app/quellwyn}
export WAV_PROBE=${WAV_PROBE:-$root/build/tests/e2e/wav_probe}
for tool in "$QUELLWYN_BIN" "$WAV_PROBE"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 2; }
done
command -v sox >/dev/null || { echo "sox is needed (scripts/debian-packages.txt)" >&2; exit 2; }
[ "$duration" -ge 180 ] || { echo "the duration must be at least 180 s (two minutes compared)" >&2; exit 2; }
[ -n "${SOAK_KEEP:-}" ] && export E2E_KEEP=1
source "$root/tests/e2e/lib.sh"
start_display

wav="$E2E_WORK/soak.wav"
start_piano "$wav"
sleep 6  # past the chime
xdotool windowfocus --sync "$PIANO_WIN"

# The tune: four notes a quarter second apart, recorded once.
click_at 266 174
sleep 0.5
for key in v b n m; do
  xdotool key "$key"
  sleep 0.25
done
click_at 266 174
[ -s "$XDG_DATA_HOME/Quellwyn/Music.Dat" ] || fail "the tune was not saved"
tune_len=1.2  # seconds from the Play click until the last note has begun, with margin
sleep 1

rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$PIANO_PID/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PIANO_PID/stat"; }

t_acc=$(wav_seconds "$wav")
wall0=$(date +%s.%N)
cpu0=$(cpu_ticks)
click_at 266 92  # PlayX: the accompaniment at 120 bpm
echo "accompaniment from ${t_acc}s of the WAV; playback every ${play_every}s for ${duration}s"

: >"$E2E_WORK/plays.txt"
: >"$E2E_WORK/rss.txt"
start=$SECONDS
next_play=$((start + play_every))
next_rss=$start
while [ $((SECONDS - start)) -lt "$duration" ]; do
  kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended after $((SECONDS - start))s"
  if [ "$SECONDS" -ge "$next_rss" ]; then
    echo "$((SECONDS - start)) $(rss_kb)" | tee -a "$E2E_WORK/rss.txt" | awk '{ printf "  %5d s  RSS %d kB\n", $1, $2 }'
    next_rss=$((next_rss + 60))
  fi
  if [ "$SECONDS" -ge "$next_play" ]; then
    wav_seconds "$wav" >>"$E2E_WORK/plays.txt"
    echo >>"$E2E_WORK/plays.txt"
    click_at 619 174  # Play
    next_play=$((next_play + play_every))
  fi
  sleep 0.2
done
echo "$((SECONDS - start)) $(rss_kb)" >>"$E2E_WORK/rss.txt"
t_end=$(wav_seconds "$wav")
wall1=$(date +%s.%N)
cpu1=$(cpu_ticks)
click_at 619 92  # StopX
click_at 619 232  # power
for _ in $(seq 100); do kill -0 "$PIANO_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PIANO_PID" 2>/dev/null && fail "the piano did not end on the power button"

echo
echo "== Soak: ${duration}s of accompaniment, $(grep -c . "$E2E_WORK/plays.txt") playbacks (every ${play_every}s)"
awk -v w0="$wall0" -v w1="$wall1" -v a="$t_acc" -v b="$t_end" -v c0="$cpu0" -v c1="$cpu1" \
  -v hz="$(getconf CLK_TCK)" 'BEGIN {
  printf "WAV written %.3f s in %.3f s of wall time (sink pace error %+.3f s)\n", b - a, w1 - w0, (b - a) - (w1 - w0)
  printf "CPU of the piano: %.2f %% of one core on average\n", 100 * (c1 - c0) / hz / (w1 - w0) }'

# Memory: the first sample after the warm-up against the last, the spread after the warm-up, and
# the least-squares slope.
awk -v warm="$warmup" '
  $1 >= warm { n++; t[n] = $1; r[n] = $2; if (n == 1 || $2 < lo) lo = $2; if ($2 > hi) hi = $2 }
  END {
    if (n < 2) { print "RSS: too few samples after the warm-up"; exit }
    st = sr = stt = str = 0
    for (i = 1; i <= n; i++) { st += t[i]; sr += r[i]; stt += t[i] * t[i]; str += t[i] * r[i] }
    slope = (n * str - st * sr) / (n * stt - st * st)
    printf "RSS at %d s (after the %d s warm-up) %.1f MB, at the end %.1f MB: growth %+.0f kB (target <= 1024 kB)\n",
      t[1], warm, r[1] / 1024, r[n] / 1024, r[n] - r[1]
    printf "RSS after the warm-up: min %.1f MB, max %.1f MB, slope %+.1f kB per hour over %d samples\n",
      lo / 1024, hi / 1024, slope * 3600, n
  }' "$E2E_WORK/rss.txt"

# Drum drift. The piano plays in the windows after each Play click; drum onsets are taken only
# outside them. Every hit of the pattern lies on the sixteenth-note grid (0.125 s at 120 bpm),
# anchored at the first drum onset; an onset's error is its distance to the nearest grid line.
minute() {  # minute NAME FROM_SECONDS: onsets of that minute of the WAV, in WAV seconds
  sox "$wav" "$E2E_WORK/$1.wav" trim "$2" 60
  "$WAV_PROBE" onsets "$E2E_WORK/$1.wav" | awk -v off="$2" '{ printf "%.4f\n", $1 + off }'
}
minute first "$t_acc" >"$E2E_WORK/first.txt"
last_from=$(awk -v e="$t_end" 'BEGIN { printf "%.3f", e - 61 }')
minute last "$last_from" >"$E2E_WORK/last.txt"
t0=$(head -n 1 "$E2E_WORK/first.txt")
[ -n "$t0" ] || fail "no drum onsets in the first minute"
grid() {  # grid FILE: per onset outside the playback windows, its error to the grid in ms
  awk -v t0="$t0" -v len="$tune_len" 'FILENAME == ARGV[1] { if ($1 != "") play[++n] = $1; next }
    {
      for (i = 1; i <= n; i++) if ($1 >= play[i] - 0.05 && $1 <= play[i] + len + 0.3) next
      k = ($1 - t0) / 0.125; k = int(k + (k >= 0 ? 0.5 : -0.5))
      printf "%.3f\n", 1000 * ($1 - t0 - k * 0.125)
    }' "$E2E_WORK/plays.txt" "$1"
}
grid "$E2E_WORK/first.txt" | sort -n >"$E2E_WORK/first.err"
grid "$E2E_WORK/last.txt" | sort -n >"$E2E_WORK/last.err"
# The onset finder works in 1 ms steps: the median moves only in whole milliseconds, the mean of
# some hundred onsets finer.
stats() {  # stats FILE (sorted): count, mean, median, and the 5th and 95th percentiles
  awk '{ v[NR] = $1; sum += $1 } END {
    if (NR == 0) { print "0 nan nan nan nan"; exit }
    printf "%d %.3f %.3f %.3f %.3f\n", NR, sum / NR, v[int((NR + 1) / 2)], v[int(0.05 * (NR - 1)) + 1], v[int(0.95 * (NR - 1)) + 1] }' "$1"
}
read -r n1 mean1 m1 lo1 hi1 < <(stats "$E2E_WORK/first.err")
read -r n2 mean2 m2 lo2 hi2 < <(stats "$E2E_WORK/last.err")
[ "$n1" -ge 100 ] && [ "$n2" -ge 100 ] || fail "too few drum onsets to judge: $n1 in the first minute, $n2 in the last"
echo "Drum onsets vs the grid, first minute: $n1 onsets, mean ${mean1} ms, median ${m1} ms, 5..95 % ${lo1}..${hi1} ms"
echo "Drum onsets vs the grid, last minute:  $n2 onsets, mean ${mean2} ms, median ${m2} ms, 5..95 % ${lo2}..${hi2} ms"
awk -v a="$mean1" -v b="$mean2" -v ma="$m1" -v mb="$m2" -v d="$duration" 'BEGIN {
  drift = b - a
  printf "Drum drift over %d s: mean %+.3f ms (%+.1f samples at 48 kHz), median %+.3f ms; target within 64 samples\n", d, drift, drift * 48, mb - ma }'
[ -n "${SOAK_KEEP:-}" ] && echo "work folder kept: $E2E_WORK"
exit 0
