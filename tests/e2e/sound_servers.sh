# SPDX-License-Identifier: GPL-3.0-or-later
# Private sound servers for the end-to-end scripts, sourced after lib.sh (or fault_lib.sh): a
# PulseAudio or a PipeWire with pipewire-pulse, each with a null sink at 48 kHz as its default,
# started, killed, frozen and started again on the same socket; a recorder of the null sink's
# monitor; the latency each server grants the piano's stream; and the steps the sound scripts
# share. Everything lives under $E2E_WORK: a user's own server, its sockets and its settings
# are never touched.
: "${E2E_WORK:?source lib.sh first}"

SOUND_RATE=48000
SOUND_SINK=quellwyn_null
SOUND_KIND=""
SOUND_DIR=""
SOUND_PIDS=()      # the server's processes while it runs
SOUND_BUS_PID=""   # PipeWire's own session bus, kept across restarts
SOUND_KEEPER_PID="" # PulseAudio: a stream of silence that keeps the null sink in the present
RECORD_PID=""
# The recorder asks for more latency than the piano may be granted, so on PipeWire the graph's
# quantum is the piano's and not the recorder's.
RECORD_LATENCY_MS=${RECORD_LATENCY_MS:-50}
unset QUELLWYN_AUDIO_FILE PIPEWIRE_REMOTE

sound_cleanup() {
  record_stop
  sound_server_stop
  if [ -n "$SOUND_BUS_PID" ]; then
    kill "$SOUND_BUS_PID" 2>/dev/null || true
    wait "$SOUND_BUS_PID" 2>/dev/null || true
    SOUND_BUS_PID=""
  fi
}
# A frozen server would keep the clean-up's wait from returning: the servers go first.
trap 'sound_cleanup; e2e_cleanup' EXIT

# sound_require KIND: exits as skipped when this machine has no such server installed.
sound_require() {
  local tools
  case "$1" in
    pulseaudio) tools="pulseaudio pactl parecord" ;;
    pipewire) tools="pipewire wireplumber pipewire-pulse pw-dump pw-profiler dbus-daemon pactl parecord" ;;
    *) fail "no sound server called $1" ;;
  esac
  for tool in $tools; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
  done
}

# sound_server_setup KIND: writes the server's private folders and settings, and points the
# piano and the tools at it. Nothing runs yet.
sound_server_setup() {
  SOUND_KIND=$1
  SOUND_DIR="$E2E_WORK/$1"
  mkdir -p "$SOUND_DIR/run/pulse" "$SOUND_DIR/config" "$SOUND_DIR/state"
  chmod 700 "$SOUND_DIR/run"
  export PULSE_SERVER="unix:$SOUND_DIR/run/pulse/native"
  # A client that finds no server must not start one of its own (libpulse would, as a user).
  printf 'autospawn = no\n' >"$SOUND_DIR/client.conf"
  export PULSE_CLIENTCONFIG="$SOUND_DIR/client.conf"
  # PipeWire's clients look here; under PulseAudio it holds no PipeWire socket, so the piano
  # cannot reach a PipeWire of the user's either.
  export PIPEWIRE_RUNTIME_DIR="$SOUND_DIR/run"
  # No sound card is used even on a machine that has one: the sound must go through the server.
  : >"$SOUND_DIR/asound.conf"
  case "$1" in
    pulseaudio)
      cat >"$SOUND_DIR/server.pa" <<EOF
load-module module-native-protocol-unix socket=$SOUND_DIR/run/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=$SOUND_SINK rate=$SOUND_RATE channels=2 format=s16le sink_properties=device.description=Quellwyn-null
set-default-sink $SOUND_SINK
EOF
      mkdir -p "$SOUND_DIR/config/pulse"
      printf 'default-sample-rate = %s\nalternate-sample-rate = %s\n' $SOUND_RATE $SOUND_RATE \
        >"$SOUND_DIR/config/pulse/daemon.conf"
      ;;
    pipewire)
      mkdir -p "$SOUND_DIR/config/pipewire/pipewire.conf.d" \
        "$SOUND_DIR/config/pipewire/pipewire-pulse.conf.d" \
        "$SOUND_DIR/config/wireplumber/main.lua.d" "$SOUND_DIR/config/wireplumber/bluetooth.lua.d"
      # The machines these tests run on are often virtual, where PipeWire raises its smallest
      # quantum to 1024 frames (vm.overrides). A desktop's limits are kept instead.
      cat >"$SOUND_DIR/config/pipewire/pipewire.conf.d/quellwyn.conf" <<EOF
context.properties = {
    default.clock.rate = $SOUND_RATE
    default.clock.allowed-rates = [ $SOUND_RATE ]
    vm.overrides = { default.clock.min-quantum = 16 }
}
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = $SOUND_SINK
            node.description = "Quellwyn null sink"
            media.class      = Audio/Sink
            audio.rate       = $SOUND_RATE
            audio.position   = [ FL FR ]
            object.linger    = true
            priority.session = 2000
            priority.driver  = 2000
        }
    }
]
EOF
      cat >"$SOUND_DIR/config/pipewire/pipewire-pulse.conf.d/quellwyn.conf" <<EOF
pulse.properties = {
    server.address = [ "unix:$SOUND_DIR/run/pulse/native" ]
    vm.overrides = { pulse.min.quantum = 256/$SOUND_RATE }
}
EOF
      # Only the null sink: no sound card, camera or Bluetooth device is opened.
      printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
        >"$SOUND_DIR/config/wireplumber/main.lua.d/60-quellwyn.lua"
      printf 'bluez_monitor.enabled = false\n' >"$SOUND_DIR/config/wireplumber/bluetooth.lua.d/60-quellwyn.lua"
      ;;
  esac
}

# The environment the server's own processes run in.
sound_server_env() {
  local bus="unix:path=$SOUND_DIR/no-bus"
  # PipeWire's own bus outlives its server, and a PulseAudio set up after it has none.
  [ -n "$SOUND_BUS_PID" ] && [ -s "$SOUND_DIR/bus.address" ] && bus=$(head -n 1 "$SOUND_DIR/bus.address")
  echo -u DISPLAY XDG_RUNTIME_DIR="$SOUND_DIR/run" XDG_CONFIG_HOME="$SOUND_DIR/config" \
    XDG_STATE_HOME="$SOUND_DIR/state" HOME="$SOUND_DIR" PIPEWIRE_RUNTIME_DIR="$SOUND_DIR/run" \
    DBUS_SESSION_BUS_ADDRESS="$bus"
}

# sound_server_start: starts the server set up last (again, after a kill, on the same socket)
# and returns once it answers with the null sink as its default.
sound_server_start() {
  local env n
  SOUND_STARTS=$((${SOUND_STARTS:-0} + 1))
  n=$SOUND_STARTS
  case "$SOUND_KIND" in
    pulseaudio)
      # As root PulseAudio warns that it is not meant for root and runs on: the tests are run
      # as root in containers. No D-Bus (a bus address that goes nowhere, no X display to
      # autolaunch one from), no pid file, and it never exits when idle. A desktop's server
      # gets realtime scheduling through RTKit; this one asks for it itself and runs on without
      # it where that is refused.
      read -ra env <<<"$(sound_server_env)"
      env "${env[@]}" pulseaudio -n -F "$SOUND_DIR/server.pa" --daemonize=no --system=no \
        --exit-idle-time=-1 --disallow-exit --use-pid-file=no --realtime=yes --high-priority=yes \
        --log-target=stderr >"$E2E_WORK/pulseaudio$n.log" 2>&1 &
      SOUND_PIDS=($!)
      ;;
    pipewire)
      if [ -z "$SOUND_BUS_PID" ]; then
        # Its own session bus: WirePlumber and PipeWire talk over it and nothing else does.
        dbus-daemon --session --nofork --print-address=3 3>"$SOUND_DIR/bus.address" \
          >"$E2E_WORK/pipewire-bus.log" 2>&1 &
        SOUND_BUS_PID=$!
        for _ in $(seq 100); do
          [ -s "$SOUND_DIR/bus.address" ] && break
          sleep 0.1
        done
        [ -s "$SOUND_DIR/bus.address" ] || fail "the session bus for PipeWire did not start"
      fi
      read -ra env <<<"$(sound_server_env)"
      env "${env[@]}" pipewire >"$E2E_WORK/pipewire$n.log" 2>&1 &
      SOUND_PIDS=($!)
      for _ in $(seq 300); do
        env "${env[@]}" pw-cli info 0 >/dev/null 2>&1 && break
        kill -0 "${SOUND_PIDS[0]}" 2>/dev/null || fail "pipewire ended at start"
        sleep 0.1
      done
      env "${env[@]}" wireplumber >"$E2E_WORK/wireplumber$n.log" 2>&1 &
      SOUND_PIDS+=($!)
      env "${env[@]}" pipewire-pulse >"$E2E_WORK/pipewire-pulse$n.log" 2>&1 &
      SOUND_PIDS+=($!)
      ;;
    *) fail "sound_server_setup was not called" ;;
  esac
  sound_server_wait 30
  if [ "$SOUND_KIND" = pulseaudio ]; then
    # With nothing playing, PulseAudio's null sink mixes up to 2 s ahead, and a recorder that
    # joins its monitor then hears nothing for up to 2 s. A stream of exact zeros at 20 ms
    # keeps it mixing just ahead of the clock; it adds nothing to what the monitor carries and
    # asks for more latency than the piano, so the piano's stream sets the sink's latency.
    pacat --playback --raw --format=s16le --rate=$SOUND_RATE --channels=2 --latency-msec=20 \
      --client-name=quellwyn-test-keeper /dev/zero >>"$E2E_WORK/keeper.log" 2>&1 &
    SOUND_KEEPER_PID=$!
    # What the sink mixed ahead before the keeper came plays out in real time (up to 2 s): a
    # stream that joins meanwhile is heard that late, and the piano drops such late notes.
    sound_sink_settled 5 || fail "the null sink still mixes far ahead 5 s after the start"
  fi
}

# sound_sink_settled SECONDS: waits until the null sink mixes no more than 50 ms ahead.
sound_sink_settled() {
  local latency
  for _ in $(seq $(($1 * 20))); do
    latency=$(pactl list sinks 2>/dev/null | awk '/Name: '"$SOUND_SINK"'$/ { found = 1 }
      found && /Latency:/ { print $2; exit }')
    [ -n "$latency" ] && [ "$latency" -lt 50000 ] && return 0
    sleep 0.05
  done
  return 1
}

# The stream of silence goes with its server.
sound_keeper_stop() {
  [ -n "$SOUND_KEEPER_PID" ] || return 0
  kill "$SOUND_KEEPER_PID" 2>/dev/null || true
  wait "$SOUND_KEEPER_PID" 2>/dev/null || true
  SOUND_KEEPER_PID=""
}

# sound_server_wait SECONDS: waits until the server answers with the null sink as its default;
# sets SOUND_BACK_AT to the moment it did (seconds since the epoch).
sound_server_wait() {
  local pid
  for _ in $(seq $(($1 * 20))); do
    if [ "$(pactl get-default-sink 2>/dev/null)" = "$SOUND_SINK" ] &&
      pactl list short sources 2>/dev/null | cut -f 2 | grep -qx "$SOUND_SINK.monitor"; then
      SOUND_BACK_AT=$(date +%s.%N)
      return 0
    fi
    for pid in "${SOUND_PIDS[@]}"; do
      kill -0 "$pid" 2>/dev/null || fail "the $SOUND_KIND server (pid $pid) ended at start"
    done
    sleep 0.05
  done
  fail "the $SOUND_KIND server did not answer with $SOUND_SINK as its default within $1 s"
}

# sound_server_kill: kills the server outright, as a crash would; its sockets stay behind.
sound_server_kill() {
  local pid
  sound_keeper_stop
  for pid in "${SOUND_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  for pid in "${SOUND_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  SOUND_PIDS=()
}

# sound_server_freeze / sound_server_thaw: stops the server's processes (SIGSTOP) as a hung
# server would be, and lets them go on.
sound_server_freeze() {
  local pid
  for pid in "${SOUND_PIDS[@]}"; do kill -STOP "$pid"; done
}

sound_server_thaw() {
  local pid
  for pid in "${SOUND_PIDS[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
}

# sound_server_stop: ends the server cleanly (it removes its sockets), killing it after 5 s.
sound_server_stop() {
  local pid
  [ "${#SOUND_PIDS[@]}" -gt 0 ] || return 0
  sound_server_thaw
  sound_keeper_stop
  for pid in "${SOUND_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${SOUND_PIDS[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  SOUND_PIDS=()
}

# record_monitor WAV: records the null sink's monitor, 16-bit stereo at 48 kHz, into WAV in the
# background until record_stop. Returns once the file has its header; the monitor carries what
# the sink mixes from then on.
record_monitor() {
  record_stop
  RECORD_WAV=$1
  rm -f "$RECORD_WAV"
  parecord --device="$SOUND_SINK.monitor" --file-format=wav --format=s16le --rate=$SOUND_RATE \
    --channels=2 --latency-msec="$RECORD_LATENCY_MS" "$RECORD_WAV" >>"$E2E_WORK/record.log" 2>&1 &
  RECORD_PID=$!
  for _ in $(seq 100); do
    [ "$(stat -c %s "$RECORD_WAV" 2>/dev/null || echo 0)" -ge 44 ] && return 0
    kill -0 "$RECORD_PID" 2>/dev/null || fail "the recorder of $SOUND_SINK.monitor ended at start"
    sleep 0.1
  done
  fail "the recorder of $SOUND_SINK.monitor wrote nothing in 10 s"
}

# record_stop: ends the recorder with SIGINT, on which it writes the WAV's sizes and closes it.
# It has already ended if its server went away.
record_stop() {
  [ -n "$RECORD_PID" ] || return 0
  kill -INT "$RECORD_PID" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$RECORD_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$RECORD_PID" 2>/dev/null || true
  wait "$RECORD_PID" 2>/dev/null || true
  RECORD_PID=""
}

# wait_recorded SECONDS: waits until that much of the monitor has been recorded.
wait_recorded() {
  for _ in $(seq 100); do
    awk -v s="$(wav_seconds "$RECORD_WAV")" -v w="$1" 'BEGIN { exit !(s >= w) }' && return 0
    sleep 0.05
  done
  fail "the monitor's recording did not reach ${1}s in 5 s"
}

# monitor_peak FROM [TO]: the loudest sample of the recording in that stretch (to its end).
monitor_peak() {
  "$WAV_PROBE" peak "$RECORD_WAV" "$1" "${2:-100000}"
}

# pulse_stream_latency PID: the latency PulseAudio grants the stream of process PID, in ms: what
# its buffer holds and what the sink adds, as `pactl list sink-inputs` reports them.
pulse_stream_latency() {
  pactl list sink-inputs 2>/dev/null | awk -v pid="$1" '
    /^Sink Input #/ { if (mine && seen) exit; mine = 0; seen = 0; buffer = 0; sink = 0 }
    /Buffer Latency:/ { buffer = $3 }
    /Sink Latency:/ { sink = $3; seen = 1 }
    /application.process.id = / { gsub(/"/, "", $3); if ($3 == pid) mine = 1 }
    END { if (mine && seen) printf "%.2f\n", (buffer + sink) / 1000; else exit 1 }'
}

# stream_state PID: whether process PID's stream is playing: "running" or "corked" on
# PulseAudio, the node's state on PipeWire, "none" when no stream of it is seen.
stream_state() {
  local node latency api state
  case "$SOUND_KIND" in
    pulseaudio)
      pactl list sink-inputs 2>/dev/null | awk -v pid="$1" '
        /^Sink Input #/ { if (mine) exit; mine = 0; corked = "" }
        /Corked:/ { corked = $2 }
        /application.process.id = / { gsub(/"/, "", $3); if ($3 == pid) mine = 1 }
        END { if (mine) print (corked == "no" ? "running" : "corked"); else print "none" }'
      ;;
    pipewire)
      if read -r node latency api state < <(pipewire_stream_node "$1"); then
        echo "$state"
      else
        echo none
      fi
      ;;
  esac
}

# pipewire_stream_node PID: the id of the PipeWire node of process PID's playback stream, the
# latency it asked for, the client API that made it ("native" for a pw_stream of its own,
# "pipewire-pulse" for a PulseAudio client) and its state ("running", "idle", "suspended").
pipewire_stream_node() {
  # pw-dump may print more than one array when the graph changes while it dumps.
  pw-dump 2>/dev/null | python3 -c '
import json, sys
text, at, objects = sys.stdin.read(), 0, []
decoder = json.JSONDecoder()
while text[at:].strip():
    value, end = decoder.raw_decode(text, at)
    objects += value if isinstance(value, list) else [value]
    at = end
    while at < len(text) and text[at].isspace():
        at += 1
for o in objects:
    p = (o.get("info") or {}).get("props") or {}
    if o.get("type", "").endswith(":Node") and str(p.get("application.process.id")) == sys.argv[1] \
            and p.get("media.class") == "Stream/Output/Audio":
        print(o["id"], p.get("node.latency", "-"), p.get("client.api", "native"),
              o["info"].get("state", "-"))
        break
else:
    sys.exit(1)' "$1"
}

# pipewire_quantum PID: prints "QUANTUM NODE_LATENCY": the quantum in frames the graph runs
# at while the stream of process PID plays in it, as PipeWire's profiler logs it (the driver's
# cycle time), and the latency that stream asked for. Fails when the stream is not a follower
# of the driver the profiler watched.
pipewire_quantum() {
  local node="" latency dir="$E2E_WORK/profiler.$RANDOM" pid quantum
  for _ in $(seq 30); do
    read -r node latency _ < <(pipewire_stream_node "$1") && break
    sleep 0.1
  done
  [ -n "$node" ] || return 1
  mkdir -p "$dir"
  # pw-profiler writes its plotting scripts into the current folder.
  (cd "$dir" && exec pw-profiler -o profiler.log >profiler.out 2>&1) &
  pid=$!
  for _ in $(seq 50); do
    [ "$(wc -l 2>/dev/null <"$dir/profiler.log" || echo 0)" -ge 40 ] && break
    sleep 0.1
  done
  kill -INT "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  grep -q "logging follower $node " "$dir/profiler.out" || return 1
  # The fourth column is the driver's cycle in microseconds (its "estimated" period).
  quantum=$(awk -v rate=$SOUND_RATE '$4 > 0 { q = int($4 * rate / 1e6 + 0.5); if (q > max) max = q }
    END { if (max) print max; else exit 1 }' "$dir/profiler.log") || return 1
  echo "$quantum $latency"
}

# --- The piano on the private server ---

# sound_launch: starts the piano with its sound going to the private server.
sound_launch() {
  launch ALSA_CONFIG_PATH="$SOUND_DIR/asound.conf" SDL_AUDIODRIVER=quellwyn-none
  PIANO_LOG="$E2E_WORK/piano$LAUNCHES.log"
}

# wait_log LINE_PATTERN SECONDS: prints the first line of the piano's stderr matching the
# extended pattern once it shows; fails when it does not within that time.
wait_log() {
  local line
  for _ in $(seq $(($2 * 10))); do
    line=$(grep -E -m 1 "$1" "$PIANO_LOG" || true)
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The word a stream's description names each server by.
sound_server_word() {
  case "$SOUND_KIND" in
    pulseaudio) echo PulseAudio ;;
    pipewire) echo PipeWire ;;
  esac
}

# Problems found within a step are gathered, so one run reports every measurement; the step
# fails on them before it goes on.
PROBLEMS=()
problem() {
  PROBLEMS+=("$*")
  echo "problem: $*" >&2
}
no_problems() {
  local all
  [ "${#PROBLEMS[@]}" -eq 0 ] && return 0
  all=$(printf '%s; ' "${PROBLEMS[@]}")
  PROBLEMS=()
  fail "${all%; }"
}

# check_audio_line: the piano said on stderr which server it opened, its period and latency;
# sets AUDIO_DESCRIPTION.
check_audio_line() {
  local line
  AUDIO_DESCRIPTION=""
  if ! line=$(wait_log '^audio: ' 5); then
    problem "the piano wrote no \"audio: <server>, <N> frames, <X.Y> ms\" line"
    return 0
  fi
  echo "stderr: $line"
  if ! [[ "$line" =~ ^audio:\ (.+),\ ([0-9]+)\ frames,\ ([0-9]+\.[0-9])\ ms$ ]]; then
    problem "the piano's audio line \"$line\" is not \"audio: <server>, <N> frames, <X.Y> ms\""
    return 0
  fi
  AUDIO_DESCRIPTION=${BASH_REMATCH[1]}
  # The server's own name, in whatever case it reports it ("pulseaudio" for PulseAudio 16).
  local word
  word=$(sound_server_word)
  [[ "${AUDIO_DESCRIPTION,,}" == *"${word,,}"* ]] ||
    problem "the piano's audio line \"$line\" does not name $(sound_server_word)"
}

# piano_alive: fails, with its exit status, when the piano has ended.
piano_alive() {
  local status=0
  kill -0 "$PIANO_PID" 2>/dev/null && return 0
  wait "$PIANO_PID" 2>/dev/null || status=$?
  fail "the piano ended (status $status)${1:+ $1}"
}

# wait_heard SECONDS: waits until the monitor has carried a sound.
wait_heard() {
  for _ in $(seq $(($1 * 10))); do
    louder_than "$(monitor_peak 0)" 0.02 && return 0
    piano_alive
    sleep 0.1
  done
  return 1
}

# wait_chime_keys_done: waits until the greeting chime has finished on the keys, when no sound can
# tell: middle C, lit by its first and last notes, stays white for 2 s only once it is over (the
# notes between light it off for 1.5 s).
wait_chime_keys_done() {
  local white=0 pixel
  for _ in $(seq 200); do
    import -window "$PIANO_WIN" "$E2E_WORK/chime-keys.png" 2>/dev/null || true
    pixel=$(convert "$E2E_WORK/chime-keys.png" -format '%[pixel:p{400,410}]' info: 2>/dev/null || true)
    case "$pixel" in
      "srgb(255,0,0)" | red) white=0 ;;
      *) white=$((white + 1)) ;;
    esac
    [ "$white" -ge 20 ] && return 0
    sleep 0.1
  done
  fail "the chime's keys were still changing after 20 s"
}

# wait_chime_over: waits until the greeting chime has sounded in the monitor and died away, so
# the next note heard is a new one.
wait_chime_over() {
  local heard=""
  for _ in $(seq 300); do
    if [ -z "$heard" ]; then
      louder_than "$(monitor_peak 0)" 0.02 && heard=1
    else
      local end
      end=$(wav_seconds "$RECORD_WAV")
      if awk -v e="$end" 'BEGIN { exit !(e > 1) }' &&
        ! louder_than "$(monitor_peak "$(awk -v e="$end" 'BEGIN { print e - 0.6 }')")" 0.001; then
        return 0
      fi
    fi
    piano_alive "while the chime played"
    sleep 0.1
  done
  [ -n "$heard" ] || fail "the chime was not heard in the $SOUND_KIND monitor within 30 s"
  fail "the monitor did not fall silent after the chime within 30 s"
}

# cents HZ REF: how far HZ lies from REF, in cents.
cents() {
  awk -v f="$1" -v r="$2" 'BEGIN { printf "%.2f", 1200 * log(f / r) / log(2) }'
}

# check_middle_c FROM TO WHAT: the note heard in that stretch of the recording is middle C
# within 10 cents.
check_middle_c() {
  local hz off dropouts
  if ! hz=$("$WAV_PROBE" pitch "$RECORD_WAV" "$1" "$2"); then
    problem "$3: nothing sounded between ${1}s and ${2}s"
    return 0
  fi
  off=$(cents "$hz" 261.63)
  # The probe reads the longest part between dropouts, which would otherwise move the pitch.
  dropouts=$("$WAV_PROBE" zero-runs "$RECORD_WAV" "$1" "$2")
  echo "$3: $hz Hz, $off cents from middle C ($dropouts dropouts from ${1}s to ${2}s)"
  awk -v c="$off" 'BEGIN { exit !(c < -10 || c > 10) }' &&
    problem "$3: the note heard is $hz Hz, $off cents from middle C (261.63 Hz)"
  return 0
}

# check_first_strike START WHAT: the note that began at START is middle C, read from just after
# its attack until the next strike (the X server repeats a held key after 660 ms, and a piano
# late to its first strike, as after a server restart, hears that repeat sooner) or 0.55 s.
# V is never struck twice within 0.3 s, so an onset sooner than 0.16 s is a break in the
# recording on a starved machine, not a strike.
check_first_strike() {
  local to next
  to=$(awk -v o="$1" 'BEGIN { print o + 0.55 }')
  next=$(first_onset_after "$(awk -v o="$1" 'BEGIN { print o + 0.16 }')")
  [ -n "$next" ] && to=$(awk -v t="$to" -v n="$next" 'BEGIN { n -= 0.03; print (n < t ? n : t) }')
  check_middle_c "$(awk -v o="$1" 'BEGIN { print o + 0.08 }')" "$to" "$2"
}

# report_dropouts FROM TO WHAT: counts the runs of 4 frames of exact silence in that stretch.
# A count, not a verdict: whether a server keeps up depends on what else the machine runs, so the
# target (none) is measured in bench/sound_servers.sh, and a test run only says what it heard.
report_dropouts() {
  local runs
  runs=$("$WAV_PROBE" zero-runs "$RECORD_WAV" "$1" "$2" 4)
  echo "$3: runs of 4 or more frames of exact silence from ${1}s to ${2}s: $runs (load average $(cut -d' ' -f1 /proc/loadavg))"
}

# check_not_clipped FROM TO WHAT: one piano note stays well below full scale (a held V peaks
# near 0.3); a sound at full scale there means more is sounding than the key pressed.
check_not_clipped() {
  local peak
  peak=$(monitor_peak "$1" "$2")
  louder_than "$peak" 0.99 &&
    problem "$3: the monitor reaches full scale ($peak) from ${1}s to ${2}s: more sounds than one V"
  return 0
}

# first_onset_after SECONDS: the first note onset in the recording at or after that time.
first_onset_after() {
  awk -v from="$1" '$1 >= from' <("$WAV_PROBE" onsets "$RECORD_WAV") | head -n 1
}

# --- Measurements the sound scripts and the benchmark share ---

# start_listening WAV: the piano started with the monitor recorded into WAV, its greeting chime
# over.
start_listening() {
  record_monitor "$1"
  sound_launch
  wait_main_window 30
  wait_chime_over
  focus_window
}

# press_v / release_v: V held down and let go; HOLD_DOWN and HOLD_UP are how much of the
# recording had arrived at each, so all the recording up to HOLD_UP was mixed with V down.
press_v() {
  HOLD_DOWN=$(wav_seconds "$RECORD_WAV")
  xdotool keydown v
}
release_v() {
  HOLD_UP=$(wav_seconds "$RECORD_WAV")
  xdotool keyup v
}

# held_onset: the start of the note V sounded while held; fails when none began soon after.
held_onset() {
  local onset
  onset=$(first_onset_after "$(awk -v t="$HOLD_DOWN" 'BEGIN { print t - 0.05 }')")
  [ -n "$onset" ] || fail "holding V from ${HOLD_DOWN}s of the monitor sounded nothing"
  awk -v o="$onset" -v d="$HOLD_DOWN" 'BEGIN { exit !(o > d + 0.5) }' &&
    fail "V was pressed at ${HOLD_DOWN}s of the monitor but the note began at ${onset}s"
  echo "$onset"
}

# granted_latency: while the piano's stream plays, on PulseAudio the middle of five readings of
# its latency in ms, on PipeWire "QUANTUM NODE_LATENCY"; "none" when no stream of it is seen.
# The first PulseAudio reading may still show the sink settling on a stream just resumed.
granted_latency() {
  local samples=()
  case "$SOUND_KIND" in
    pulseaudio)
      for _ in 1 2 3 4 5; do
        samples+=("$(pulse_stream_latency "$PIANO_PID" || echo none)")
        sleep 0.2
      done
      echo "PulseAudio latency readings (ms): ${samples[*]}" >&2
      printf '%s\n' "${samples[@]}" | grep -v none | sort -n |
        awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "none" }'
      ;;
    pipewire) pipewire_quantum "$PIANO_PID" || echo none ;;
  esac
}

# restart_and_listen WAV [KEYS]: kills the server, leaves it down for longer than one 2 s retry
# of the piano (striking KEYS meanwhile, if given), starts it again and strikes V every 0.3 s,
# listening in between; BACK_TO_SOUND is how many seconds after the server answered again V was
# first heard, empty when not within 4 s.
restart_and_listen() {
  local back_at waited i=0 key
  record_stop
  sound_server_kill
  if [ -n "${2:-}" ]; then
    focus_window
    for key in $2; do
      xdotool key "$key"
      sleep 0.2
    done
  fi
  keeps_running 3
  sound_server_start
  back_at=$SOUND_BACK_AT
  record_monitor "$1"
  focus_window
  BACK_TO_SOUND=""
  while [ -z "$BACK_TO_SOUND" ]; do
    waited=$(awk -v b="$back_at" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - b }')
    awk -v w="$waited" 'BEGIN { exit !(w > 4) }' && break
    [ $((i % 3)) = 0 ] && xdotool key v
    i=$((i + 1))
    sleep 0.1
    louder_than "$(monitor_peak 0)" 0.02 &&
      BACK_TO_SOUND=$(awk -v b="$back_at" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - b }')
  done
  piano_alive "after its server was killed"
  sleep 0.5
  record_stop
}

# --- Steps shared by the sound scripts. Each begins and ends with the server running and no
# piano. QUELLWYN_SOUND_STEPS="a b" runs only those steps. ---

sound_steps() {
  local step
  for step in "$@"; do
    if [ -n "${QUELLWYN_SOUND_STEPS:-}" ] && ! [[ " $QUELLWYN_SOUND_STEPS " == *" $step "* ]]; then
      continue
    fi
    echo "--- $SOUND_KIND: $step"
    "step_$step"
  done
}

# Holding V for 2 s sounds middle C through the server at a low latency; its dropouts are counted.
step_held_note() {
  local onset latency
  start_listening "$E2E_WORK/held.wav"
  press_v
  sleep 0.5
  latency=$(granted_latency)
  sleep 0.3
  release_v
  sleep 0.5
  record_stop

  onset=$(held_onset)
  # The X server repeats a held key after 660 ms and the piano strikes the note again at each
  # repeat, as the keyboard's KeyDown always did; the pitch is read on the first strike.
  check_first_strike "$onset" "held V"
  report_dropouts "$(awk -v o="$onset" 'BEGIN { print o + 0.005 }')" "$HOLD_UP" "held V"
  check_not_clipped "$onset" "$HOLD_UP" "held V"
  case "$SOUND_KIND" in
    pulseaudio)
      if [ "$latency" = none ]; then
        problem "PulseAudio listed no stream of the piano (pid $PIANO_PID)"
      else
        echo "PulseAudio grants the piano's stream $latency ms"
        awk -v l="$latency" 'BEGIN { exit !(l > 12) }' &&
          problem "PulseAudio grants the piano's stream $latency ms, more than 12 ms"
      fi
      ;;
    pipewire)
      if [ "$latency" = none ]; then
        problem "no PipeWire stream of the piano (pid $PIANO_PID) was seen in the profiler"
      else
        echo "PipeWire quantum while V was held: ${latency% *} frames (the stream asked for ${latency#* })"
        [ "${latency% *}" -le 128 ] ||
          problem "PipeWire runs the piano's stream at ${latency% *} frames, more than 128"
        check_native_node
      fi
      ;;
  esac
  check_audio_line
  no_problems
  power_off
}

# The server is killed and started again: the piano finds it again by itself and V sounds
# within 3 s of its return; the eight keys played while it was away are never heard; stderr
# tells of the loss and the return.
step_server_restart() {
  local lost back start first
  start_listening "$E2E_WORK/before-kill.wav"
  restart_and_listen "$E2E_WORK/after-restart.wav" "a s d z x c b n"
  if [ -z "$BACK_TO_SOUND" ]; then
    problem "V was silent for 4 s after the $SOUND_KIND server came back"
  else
    echo "V heard ${BACK_TO_SOUND}s after the server came back"
    # Notes played while no stream ran would all start in its first block, before any V.
    first=$("$WAV_PROBE" first-sound "$RECORD_WAV")
    check_first_strike "$first" "the first sound after the restart (a stale note would not be middle C)"
    awk -v h="$BACK_TO_SOUND" 'BEGIN { exit !(h > 3) }' &&
      problem "V was first heard ${BACK_TO_SOUND}s after the server came back, more than 3 s"
    check_not_clipped 0 "$(wav_seconds "$RECORD_WAV")" "V after the restart"
    # V was struck every 0.3 s until heard; one more V, alone, shows the note it plays.
    record_monitor "$E2E_WORK/after-restart-note.wav"
    wait_recorded 0.3
    press_v
    sleep 0.8
    release_v
    sleep 0.2
    record_stop
    start=$(held_onset)
    check_first_strike "$start" "V after the restart"
  fi
  check_audio_line
  if lost=$(grep -E -m 1 '^audio: lost' "$PIANO_LOG"); then
    echo "stderr: $lost"
  else
    problem "stderr has no \"audio: lost\" line after the server was killed"
  fi
  if back=$(grep -E -m 1 '^audio: back, ' "$PIANO_LOG"); then
    echo "stderr: $back"
    [[ -n "$AUDIO_DESCRIPTION" && "$back" == "audio: back, $AUDIO_DESCRIPTION"* ]] ||
      problem "stderr says \"$back\", expected \"audio: back, $AUDIO_DESCRIPTION\""
  else
    problem "stderr has no \"audio: back, <server>\" line after the server came back"
  fi
  no_problems
  power_off
}

# A hung server does not hang the piano: with the server frozen the power button still ends it
# within 2 s, and the next start shows its window, so the single-instance lock was let go.
step_frozen_server() {
  local start took
  record_monitor "$E2E_WORK/frozen.wav"
  sound_launch
  wait_main_window 30
  wait_heard 30 || fail "the chime was not heard in the $SOUND_KIND monitor within 30 s"
  # Frozen while the chime still plays.
  sound_server_freeze
  echo "server frozen"
  # A note while frozen: whatever the piano asks of the server now gets no answer.
  focus_window
  xdotool key v
  sleep 0.5
  start=$(date +%s.%N)
  click_at 619 232
  for _ in $(seq 30); do
    kill -0 "$PIANO_PID" 2>/dev/null || break
    sleep 0.1
  done
  took=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }')
  if kill -0 "$PIANO_PID" 2>/dev/null; then
    sound_server_thaw
    fail "the power button did not end the piano within 3 s while its server was frozen"
  fi
  PIANO_STATUS=0
  wait "$PIANO_PID" 2>/dev/null || PIANO_STATUS=$?
  sound_server_thaw
  record_stop
  echo "the power button ended the piano in ${took}s with status $PIANO_STATUS"
  awk -v t="$took" 'BEGIN { exit !(t > 2) }' && fail "the power button took ${took}s to end the piano, more than 2 s"
  [ "$PIANO_STATUS" -eq 0 ] || fail "the piano ended with status $PIANO_STATUS after the power button"

  sound_launch
  for _ in $(seq 300); do
    [ -n "$(windows_named Quellwyn | awk -v s="$MAIN_SIZE" '$2 == s')" ] && break
    no_message "提示"
    kill -0 "$PIANO_PID" 2>/dev/null || fail "the next start ended before its window showed"
    sleep 0.1
  done
  wait_main_window 1
  no_message "提示"
  echo "the next start shows its window"
  power_off
}

# No server at start: the device message shows; once the server is up, V opens the stream
# again and sounds.
step_no_server_at_start() {
  local box text start second
  sound_server_stop
  sound_launch
  box=$(wait_message "提示" 30) || fail "no message while no $SOUND_KIND server runs"
  text=$(message_text "提示")
  [ "$text" = "MIDI出错6，请检查您的声卡以及设置！" ] ||
    fail "with no server the message reads \"$text\", expected MIDI出错6 and the advice"
  echo "message: $text"
  answer_message "$box" "提示"
  wait_main_window 30
  # The chime's notes would open the stream themselves once the server is up and sound with V.
  wait_chime_keys_done
  sound_server_start
  record_monitor "$E2E_WORK/late-server.wav"
  focus_window
  # The key is let go at once: the note rings on, and X's key repeat would strike it again and
  # again.
  xdotool key v
  if ! wait_heard 5; then
    # Tell a stream that opens one note late from one that never opens.
    xdotool key v
    second=silent
    wait_heard 3 && second="sounded"
    fail "the first V after the server started was not heard within 5 s (a second V $second)"
  fi
  sleep 0.7
  record_stop
  # The monitor carries nothing before the stream opens, so the note may begin the recording,
  # where no onset can be told: it begins at the first sound.
  start=$("$WAV_PROBE" first-sound "$RECORD_WAV")
  check_first_strike "$start" "V once the server is up"
  check_not_clipped "$start" "$(wav_seconds "$RECORD_WAV")" "V once the server is up"
  check_audio_line
  no_problems
  power_off
}

# check_native_node: the piano's PipeWire node is its own pw_stream, not pipewire-pulse's.
check_native_node() {
  local node latency api state
  if ! read -r node latency api state < <(pipewire_stream_node "$PIANO_PID"); then
    problem "no PipeWire node of the piano (pid $PIANO_PID)"
    return 0
  fi
  echo "PipeWire node $node: made by the $api client API, asked $latency, $state"
  [ "$api" = native ] || problem "the piano's node was made by $api, not by a native client"
  return 0
}

# After 20 s of silence the stream still runs, so no device falls asleep under the player, and
# the next V sounds at once.
step_idle_stream() {
  local state onset
  start_listening "$E2E_WORK/idle.wav"
  keeps_running 20
  state=$(stream_state "$PIANO_PID")
  echo "the piano's stream after 20 s of silence: $state"
  [ "$state" = running ] || problem "after 20 s of silence the piano's stream is $state, not running"
  press_v
  sleep 0.5
  release_v
  sleep 0.2
  record_stop
  onset=$(held_onset)
  echo "V pressed at ${HOLD_DOWN}s of the monitor, heard from ${onset}s"
  awk -v o="$onset" -v d="$HOLD_DOWN" 'BEGIN { exit !(o > d + 0.1) }' &&
    problem "after the silence V came $(awk -v o="$onset" -v d="$HOLD_DOWN" 'BEGIN { print o - d }')s late"
  no_problems
  power_off
}

# A server frozen before the piano starts does not hold up the window; once it runs again, the
# piano plays through it at a low latency.
step_frozen_at_start() {
  local start shown line latency
  sound_server_freeze
  start=$(date +%s.%N)
  sound_launch
  wait_main_window 30
  shown=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }')
  echo "with the server frozen the window showed after ${shown}s"
  awk -v t="$shown" 'BEGIN { exit !(t > 4) }' && problem "the window took ${shown}s to show, more than 4 s"
  sleep 1
  sound_server_thaw
  sound_server_wait 10
  record_monitor "$E2E_WORK/after-thaw.wav"
  wait_chime_keys_done
  focus_window
  # PulseAudio 16 names itself in lower case.
  if ! line=$(wait_log "^audio: ($(sound_server_word)|$(sound_server_word | tr A-Z a-z))" 10); then
    problem "no \"audio: $(sound_server_word) ...\" line within 10 s of the server's return"
  else
    echo "stderr: $line"
  fi
  press_v
  sleep 0.5
  latency=$(granted_latency)
  release_v
  sleep 0.3
  record_stop
  held_onset >/dev/null
  case "$SOUND_KIND" in
    pulseaudio)
      echo "PulseAudio grants the piano's stream $latency ms"
      [ "$latency" != none ] && awk -v l="$latency" 'BEGIN { exit !(l <= 12) }' ||
        problem "after the thaw PulseAudio grants the piano's stream $latency ms, not 12 ms or less"
      ;;
    pipewire)
      echo "PipeWire quantum after the thaw: $latency"
      [ "$latency" != none ] && [ "${latency% *}" -le 128 ] ||
        problem "after the thaw PipeWire runs the piano at $latency, not 128 frames or less"
      ;;
  esac
  no_problems
  power_off
}
