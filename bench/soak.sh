#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Soak: the drum accompaniment plays for DURATION seconds while a short recorded tune is played
# back every PLAY_EVERY seconds, all sound going to the paced WAV sink. Reports the growth of
# resident memory after the warm-up, and drum drift: minute by minute, the drum onsets against
# the 120 bpm sixteenth-note grid of their run.
#   bench/soak.sh [duration_s=3600] [play_every_s=15] [warmup_s=120]   (build first: scripts/build.sh)
#   SOAK_ANALYSE=<kept work folder> bench/soak.sh   analyses a kept run again
# The rhythm segment is 999 bars (1998 s at 120 bpm) and then ends, as a player would hear it;
# the soak starts it again then (every SOAK_RESTART_S seconds, default 2000), and each run is
# measured against its own grid. Not part of the test run. Keep the work folder with SOAK_KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
duration=${1:-3600}
play_every=${2:-15}
warmup=${3:-120}
restart_every=${SOAK_RESTART_S:-2000}
segment_s=1998   # 999 bars of 4/4 at 120 bpm
tune_len=1.2     # seconds from a Play click until the tune's last note has begun, with margin
step=0.125       # a sixteenth note at 120 bpm: every hit of the pattern lies on this grid
export QUELLWYN_BIN=${QUELLWYN_BIN:-$root/build/src/app/quellwyn}
export WAV_PROBE=${WAV_PROBE:-$root/build/tests/e2e/wav_probe}
for tool in "$QUELLWYN_BIN" "$WAV_PROBE"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 2; }
done
command -v sox >/dev/null || { echo "sox is needed (scripts/debian-test-packages.txt)" >&2; exit 2; }

# --- Analysis of a work folder: soak.wav, runs.txt (WAV second of each rhythm start),
# plays.txt (WAV second of each Play click), rss.txt ("elapsed_s rss_kB"), summary.txt.
analyse() {
  local dir=$1 t_end
  t_end=$(sed -n 's/^wav_end //p' "$dir/summary.txt")
  grep -v '^wav_end ' "$dir/summary.txt" || true

  # Memory: the first sample after the warm-up against the last, the spread, the slope.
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
    }' "$dir/rss.txt"

  # Drums: each minute of each run is cut out and its onsets found; onsets within a playback
  # window are the piano's and left out. An onset's error is its distance to the nearest grid
  # line of the run (see below for its anchor). The onset finder works in 1 ms steps, so a
  # minute's median moves in whole milliseconds, its mean (some hundred onsets) finer.
  mapfile -t starts <"$dir/runs.txt"
  local i a e m from t0 worst_drift=0 worst_run="" total_minutes=0
  echo "Drum onsets vs the grid (ms), per minute of each rhythm run:"
  for i in "${!starts[@]}"; do
    a=${starts[$i]}
    e=$(awk -v a="$a" -v n="${starts[$((i + 1))]:-}" -v t="$t_end" -v s="$segment_s" \
      'BEGIN { e = a + s; if (n != "" && n < e) e = n; if (t < e) e = t; printf "%.3f", e }')
    t0=""
    : >"$dir/run$i.minutes"
    for ((m = 0; ; m++)); do
      from=$(awk -v a="$a" -v m="$m" 'BEGIN { printf "%.3f", a + 60 * m }')
      awk -v f="$from" -v e="$e" 'BEGIN { exit !(f + 60 <= e) }' || break
      sox "$dir/soak.wav" "$dir/minute.wav" trim "$from" 60
      "$WAV_PROBE" onsets "$dir/minute.wav" | awk -v off="$from" '{ printf "%.4f\n", $1 + off }' >"$dir/minute.txt"
      if [ -z "$t0" ]; then
        # The grid goes through the run's first onset, moved by the first minute's median error,
        # so that one early or late detection does not shift the whole run.
        t0=$(head -n 1 "$dir/minute.txt")
        [ -n "$t0" ] || { echo "  run $((i + 1)): no drum onset in its first minute"; break; }
        grid_errors "$dir" "$t0"
        t0=$(awk -v t="$t0" '{ v[NR] = $1 } END { printf "%.6f", t + (NR ? v[int((NR + 1) / 2)] : 0) / 1000 }' "$dir/minute.err")
      fi
      grid_errors "$dir" "$t0"
      awk -v m="$m" '{ v[NR] = $1; s += $1 } END {
        if (NR == 0) { printf "%d 0 nan nan nan nan\n", m; exit }
        printf "%d %d %.3f %.3f %.3f %.3f\n", m, NR, s / NR, v[int((NR + 1) / 2)],
          v[int(0.05 * (NR - 1)) + 1], v[int(0.95 * (NR - 1)) + 1] }' "$dir/minute.err" >>"$dir/run$i.minutes"
    done
    rm -f "$dir/minute.wav"
    [ -s "$dir/run$i.minutes" ] || continue
    total_minutes=$((total_minutes + $(grep -c . "$dir/run$i.minutes")))
    awk -v r="$((i + 1))" -v a="$a" -v e="$e" 'BEGIN { printf "  run %d, from %.1f s to %.1f s of the WAV:\n", r, a, e }
      { printf "    minute %2d: %3d onsets, mean %+7.3f, median %+7.3f, 5..95 %% %+.0f..%+.0f\n", $1 + 1, $2, $3, $4, $5, $6 }' \
      "$dir/run$i.minutes"
    read -r drift span < <(awk 'NR == 1 { first = $3 } { last = $3; n = NR } END { printf "%.3f %d\n", last - first, n }' "$dir/run$i.minutes")
    awk -v r="$((i + 1))" -v d="$drift" -v s="$span" 'BEGIN {
      printf "  run %d drift, last minute against the first (%d minutes apart): %+.3f ms = %+.1f samples at 48 kHz\n", r, s - 1, d, d * 48 }'
    if awk -v d="$drift" -v w="$worst_drift" 'BEGIN { exit !((d < 0 ? -d : d) >= (w < 0 ? -w : w)) }'; then
      worst_drift=$drift
      worst_run=$((i + 1))
    fi
  done
  awk -v d="$worst_drift" -v r="$worst_run" -v n="$total_minutes" 'BEGIN {
    printf "Drum drift, largest of the runs: %+.3f ms (%+.1f samples; target within 64 samples), run %s; %d minutes measured\n", d, d * 48, r, n }'
}

# grid_errors DIR T0: the error to the grid of each drum onset of DIR/minute.txt, in ms, sorted,
# into DIR/minute.err.
grid_errors() {
  awk -v t0="$2" -v len="$tune_len" -v step="$step" '
    FILENAME == ARGV[1] { if ($1 != "") play[++n] = $1; next }
    {
      for (i = 1; i <= n; i++) if ($1 >= play[i] - 0.05 && $1 <= play[i] + len + 0.3) next
      k = ($1 - t0) / step; k = int(k + (k >= 0 ? 0.5 : -0.5))
      printf "%.3f\n", 1000 * ($1 - t0 - k * step)
    }' "$1/plays.txt" "$1/minute.txt" | sort -n >"$1/minute.err"
}

if [ -n "${SOAK_ANALYSE:-}" ]; then
  analyse "$SOAK_ANALYSE"
  exit 0
fi

[ "$duration" -ge 180 ] || { echo "the duration must be at least 180 s" >&2; exit 2; }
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
sleep 1

rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$PIANO_PID/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$PIANO_PID/stat"; }

: >"$E2E_WORK/plays.txt"
: >"$E2E_WORK/rss.txt"
: >"$E2E_WORK/runs.txt"
t_acc=$(wav_seconds "$wav")
wall0=$(date +%s.%N)
cpu0=$(cpu_ticks)
start=$SECONDS
next_play=$((start + play_every))
next_rss=$start
next_run=$start
echo "accompaniment from ${t_acc}s of the WAV; playback every ${play_every}s for ${duration}s"
while [ $((SECONDS - start)) -lt "$duration" ]; do
  kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended after $((SECONDS - start))s"
  if [ "$SECONDS" -ge "$next_run" ]; then
    echo "$(wav_seconds "$wav")" >>"$E2E_WORK/runs.txt"
    click_at 266 92  # PlayX: the rhythm at 120 bpm
    next_run=$((next_run + restart_every))
  fi
  if [ "$SECONDS" -ge "$next_rss" ]; then
    echo "$((SECONDS - start)) $(rss_kb)" >>"$E2E_WORK/rss.txt"
    awk 'END { printf "  %5d s  RSS %d kB\n", $1, $2; fflush() }' "$E2E_WORK/rss.txt"
    next_rss=$((next_rss + 60))
  fi
  if [ "$SECONDS" -ge "$next_play" ]; then
    echo "$(wav_seconds "$wav")" >>"$E2E_WORK/plays.txt"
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

{
  echo "== Soak: ${duration}s, $(grep -c . "$E2E_WORK/runs.txt") rhythm start(s), $(grep -c . "$E2E_WORK/plays.txt") playbacks (every ${play_every}s)"
  awk -v w0="$wall0" -v w1="$wall1" -v a="$t_acc" -v b="$t_end" -v c0="$cpu0" -v c1="$cpu1" \
    -v hz="$(getconf CLK_TCK)" 'BEGIN {
    printf "WAV written %.3f s in %.3f s of wall time (sink pace error %+.3f s)\n", b - a, w1 - w0, (b - a) - (w1 - w0)
    printf "CPU of the piano: %.2f %% of one core on average\n", 100 * (c1 - c0) / hz / (w1 - w0) }'
  echo "wav_end $t_end"
} >"$E2E_WORK/summary.txt"
echo
analyse "$E2E_WORK"
[ -n "${SOAK_KEEP:-}" ] && echo "work folder kept: $E2E_WORK"
exit 0
