# SPDX-License-Identifier: GPL-3.0-or-later
# A private JACK server and a MIDI keyboard on it, for the scripts that play one or play through
# one: sourced after lib.sh. The server is jackd with its dummy driver; the keyboard is
# jack_keyboard.py, played through file descriptor 5 (play). A machine without them skips the
# script.
for tool in jackd jack_lsp /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c 'import jack' 2>/dev/null || { echo "SKIP: python3-jack-client is not installed" >&2; exit 77; }

KEYBOARD="$E2E_DIR/midi/jack_keyboard.py"
# A server of our own name: nothing else on the machine talks to it, or is disturbed by it. The
# name is the same for every run of one build, since a jackd that died without cleaning up keeps
# its slot in the machine's registry of eight servers until a server of its name starts.
JACK_DEFAULT_SERVER="quellwyn-e2e-$(printf %s "$QUELLWYN_BIN" | md5sum | cut -c1-8)"
export JACK_DEFAULT_SERVER
export JACK_NO_AUDIO_RESERVATION=1

# start_jack [PERIOD]: starts the server, with periods of PERIOD frames (256 by default), and
# waits until it answers.
start_jack() {
  # Realtime, as a desktop's jackd runs: a client that misses its cycle loses the MIDI of that
  # cycle, which on a busy machine happened to one note in a few runs without it. Where
  # realtime is not allowed, jackd says so and runs without it.
  jackd --realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "${1:-256}" >>"$E2E_WORK/jackd.log" 2>&1 &
  JACKD_PID=$!
  E2E_PIDS+=("$JACKD_PID")
  local deadline=$((SECONDS + 20))
  until jack_lsp >/dev/null 2>&1; do
    [ "$SECONDS" -le "$deadline" ] || fail "jackd did not start"
    kill -0 "$JACKD_PID" 2>/dev/null || fail "jackd ended at start"
    sleep 0.1
  done
}

# jack_reclaim: after the clean-up, when semaphores of our server are left (a jackd that did not
# end cleanly: it dies of SIGPIPE when it is stopped just after a client's process was killed, as
# the clean-up of a failed run kills the piano), a server of its name is started and stopped once
# more, which frees the shared memory and the registry slot it left, and the semaphores go.
jack_reclaim() {
  compgen -G "/dev/shm/jack_sem.*_${JACK_DEFAULT_SERVER}_*" >/dev/null || return 0
  jackd --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 >/dev/null 2>&1 &
  local pid=$! deadline=$((SECONDS + 20))
  until jack_lsp >/dev/null 2>&1 || [ "$SECONDS" -gt "$deadline" ]; do sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f /dev/shm/jack_sem.*_"${JACK_DEFAULT_SERVER}"_*
}
trap 'e2e_cleanup; jack_reclaim' EXIT

# wait_log LINE [TIMES] [SECONDS]: waits until the piano's log holds LINE, a whole line, at least
# TIMES times (once by default).
wait_log() {
  local deadline=$((SECONDS + ${3:-10}))
  until [ "$(grep -cxF -- "$1" "$E2E_WORK/piano.log" || true)" -ge "${2:-1}" ]; do
    [ "$SECONDS" -le "$deadline" ] || fail "the piano did not log \"$1\" ${2:-1} time(s) within ${3:-10}s"
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended while \"$1\" was awaited"
    sleep 0.1
  done
}

# plug_in: starts the keyboard (fd 5 plays it) and waits until the piano listens to it.
plug_in() {
  local fifo="$E2E_WORK/keys.fifo" log="$E2E_WORK/keyboard.log" deadline=$((SECONDS + 20)) seen
  # Counted before the keyboard exists: the piano may find it before it says it is ready.
  seen=$(grep -c '^midi in: e2e-keyboard:keys$' "$E2E_WORK/piano.log" || true)
  rm -f "$fifo"
  mkfifo "$fifo"
  /usr/bin/python3 "$KEYBOARD" e2e-keyboard <"$fifo" >"$log" 2>&1 &
  KEYBOARD_PID=$!
  E2E_PIDS+=("$KEYBOARD_PID")
  exec 5>"$fifo"
  until grep -qx ready "$log"; do
    [ "$SECONDS" -le "$deadline" ] || fail "the JACK keyboard did not start"
    sleep 0.1
  done
  # Hot-plug is looked for every two seconds; joining the JACK graph takes a moment more.
  deadline=$((SECONDS + 30))
  until [ "$(grep -c '^midi in: e2e-keyboard:keys$' "$E2E_WORK/piano.log" || true)" -gt "$seen" ]; do
    [ "$SECONDS" -le "$deadline" ] || fail "the piano did not connect to the keyboard within 30s"
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended while the keyboard was plugged in"
    sleep 0.1
  done
  wait_jack_connection
}

# wait_jack_connection: waits until JACK shows the keyboard connected to the piano. The piano
# writes "midi in: NAME" once it has asked for the connection; its client joins the graph in the
# background, so a note played at once could come before it.
wait_jack_connection() {
  local deadline=$((SECONDS + 10))
  until jack_lsp -c e2e-keyboard:keys | grep -q Quellwyn; do
    [ "$SECONDS" -le "$deadline" ] || fail "JACK shows no connection to the piano"
    sleep 0.1
  done
}

# play BYTES...: one MIDI message from the keyboard, its bytes in hexadecimal ("90 3c 64").
play() { echo "$*" >&5; }
