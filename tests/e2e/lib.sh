# Shared steps of the end-to-end scripts: a private X display, private data folders, the piano
# started with its sound going to a WAV file, and clean-up whatever happens.
set -euo pipefail
: "${QUELLWYN_BIN:?path of the quellwyn program}"
: "${WAV_PROBE:?path of wav_probe}"

E2E_WORK=$(mktemp -d /tmp/quellwyn-e2e.XXXXXX)
export XDG_DATA_HOME="$E2E_WORK/data" XDG_CONFIG_HOME="$E2E_WORK/config" XDG_RUNTIME_DIR="$E2E_WORK/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${E2E_KEEP:-}" ]; then echo "kept $E2E_WORK"; else rm -rf "$E2E_WORK"; fi
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$E2E_WORK"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

start_display() {
  # Xvfb picks a free display number itself and tells it: no race with other servers starting.
  # Without -noreset it resets whenever its last client leaves, and a program connecting in that
  # moment is refused (seen between two starts of the piano).
  local fifo="$E2E_WORK/display" n
  Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$fifo" >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  for _ in $(seq 100); do
    n=$(cat "$fifo" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.1
  done
  [ -n "$n" ] || fail "Xvfb did not start"
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "Xvfb on :$n does not answer"
}

# wait_for_window NAME [SECONDS]: prints the window id once a window of that exact title shows.
wait_for_window() {
  local name=$1 limit=${2:-20} id
  for _ in $(seq $((limit * 10))); do
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# start_piano WAV: starts the piano writing its sound to WAV; sets PIANO_PID and PIANO_WIN.
start_piano() {
  QUELLWYN_AUDIO_FILE="$1" "$QUELLWYN_BIN" >"$E2E_WORK/piano.log" 2>&1 &
  PIANO_PID=$!
  E2E_PIDS+=("$PIANO_PID")
  PIANO_WIN=$(wait_for_window Quellwyn 30) || fail "the piano window did not show"
}

# The position of a control's centre on the screen, from its place in the window.
click_at() {
  local x=$1 y=$2 geometry wx wy
  geometry=$(xdotool getwindowgeometry --shell "$PIANO_WIN")
  wx=$(echo "$geometry" | sed -n 's/^X=//p')
  wy=$(echo "$geometry" | sed -n 's/^Y=//p')
  xdotool mousemove $((wx + x)) $((wy + y)) click 1
}

screenshot() {
  import -window root "$1"
}

# Seconds of sound written so far into a WAV being recorded (44-byte header, 48 kHz stereo).
wav_seconds() {
  local bytes
  bytes=$(stat -c %s "$1")
  awk -v b="$bytes" 'BEGIN { printf "%.3f", (b - 44) / (48000 * 4) }'
}

screenshot_window() {
  import -window "$PIANO_WIN" "$1"
}
