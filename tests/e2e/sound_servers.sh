# SPDX-License-Identifier: GPL-3.0-or-later
# Private sound servers for the end-to-end scripts, sourced after lib.sh (or fault_lib.sh): a
# PulseAudio or a PipeWire with pipewire-pulse, each with a null sink at 48 kHz as its default,
# started, killed, frozen and started again on the same socket; a PipeWire with no sink beside a
# PulseAudio; a recorder of the null sink's monitor; the latency each server grants the piano's
# stream; and the steps the sound scripts share. Everything lives under $E2E_WORK: a user's own
# server, its sockets and its settings are never touched.
: "${E2E_WORK:?source lib.sh first}"
source "$E2E_DIR/menu_lib.sh"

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
  sinkless_pipewire_stop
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
    pulseaudio) tools="pulseaudio pactl parecord ss" ;;
    pipewire) tools="pipewire wireplumber pipewire-pulse pw-dump pw-profiler pw-record dbus-daemon pactl parecord ss" ;;
    sinkless-pipewire) tools="pipewire wireplumber pw-cli dbus-daemon" ;;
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
    pipewire) pipewire_settings "$SOUND_DIR/config" ;;
  esac
}

# pipewire_settings CONFIG [sinkless]: PipeWire's, WirePlumber's and pipewire-pulse's settings
# in the folder CONFIG: a null sink at 48 kHz, the graph's only device; with "sinkless", no
# device at all (and no settings for a pipewire-pulse, which is then not started).
pipewire_settings() {
  local config=$1 sinkless=${2:-}
  mkdir -p "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
    "$config/wireplumber/bluetooth.lua.d"
  # The machines these tests run on are often virtual, where PipeWire raises its smallest
  # quantum to 1024 frames (vm.overrides). A desktop's limits are kept instead.
  cat >"$config/pipewire/pipewire.conf.d/quellwyn.conf" <<EOF
context.properties = {
    default.clock.rate = $SOUND_RATE
    default.clock.allowed-rates = [ $SOUND_RATE ]
    vm.overrides = { default.clock.min-quantum = 16 }
}
EOF
  if [ -z "$sinkless" ]; then
    cat >>"$config/pipewire/pipewire.conf.d/quellwyn.conf" <<EOF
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
    mkdir -p "$config/pipewire/pipewire-pulse.conf.d"
    cat >"$config/pipewire/pipewire-pulse.conf.d/quellwyn.conf" <<EOF
pulse.properties = {
    server.address = [ "unix:$SOUND_DIR/run/pulse/native" ]
    vm.overrides = { pulse.min.quantum = 256/$SOUND_RATE }
}
EOF
  fi
  # No sound card, camera or Bluetooth device is opened.
  printf 'alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n' \
    >"$config/wireplumber/main.lua.d/60-quellwyn.lua"
  printf 'bluez_monitor.enabled = false\n' >"$config/wireplumber/bluetooth.lua.d/60-quellwyn.lua"
}

# server_env DIR RUNTIME [BUS_PID]: the environment a server's own processes run in: their
# settings, state and home in DIR, their sockets in RUNTIME, and the session bus started for
# them in DIR (a bus address that goes nowhere without one).
server_env() {
  local bus="unix:path=$1/no-bus"
  # PipeWire's own bus outlives its server, and a PulseAudio set up after it has none.
  [ -n "${3:-}" ] && [ -s "$1/bus.address" ] && bus=$(head -n 1 "$1/bus.address")
  echo -u DISPLAY XDG_RUNTIME_DIR="$2" XDG_CONFIG_HOME="$1/config" XDG_STATE_HOME="$1/state" \
    HOME="$1" PIPEWIRE_RUNTIME_DIR="$2" DBUS_SESSION_BUS_ADDRESS="$bus"
}

sound_server_env() {
  server_env "$SOUND_DIR" "$SOUND_DIR/run" "$SOUND_BUS_PID"
}

# private_bus_start DIR: a session bus of its own for a PipeWire, whose WirePlumber talks to it
# over it (and nothing else does); its address goes to DIR/bus.address. Sets BUS_PID.
private_bus_start() {
  dbus-daemon --session --nofork --print-address=3 3>"$1/bus.address" \
    >"$E2E_WORK/$(basename "$1")-bus.log" 2>&1 &
  BUS_PID=$!
  for _ in $(seq 100); do
    [ -s "$1/bus.address" ] && return 0
    sleep 0.1
  done
  fail "the session bus for the PipeWire in $1 did not start"
}

# pipewire_daemons SUFFIX ENV...: starts pipewire in that environment, and WirePlumber once its
# core answers; sets PIPEWIRE_PIDS to both. Their logs are pipewireSUFFIX.log and
# wireplumberSUFFIX.log.
pipewire_daemons() {
  local suffix=$1
  shift
  env "$@" pipewire >"$E2E_WORK/pipewire$suffix.log" 2>&1 &
  PIPEWIRE_PIDS=($!)
  for _ in $(seq 300); do
    env "$@" pw-cli info 0 >/dev/null 2>&1 && break
    kill -0 "${PIPEWIRE_PIDS[0]}" 2>/dev/null || fail "pipewire$suffix ended at start"
    sleep 0.1
  done
  env "$@" wireplumber >"$E2E_WORK/wireplumber$suffix.log" 2>&1 &
  PIPEWIRE_PIDS+=($!)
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
        private_bus_start "$SOUND_DIR"
        SOUND_BUS_PID=$BUS_PID
      fi
      read -ra env <<<"$(sound_server_env)"
      pipewire_daemons "$n" "${env[@]}"
      SOUND_PIDS=("${PIPEWIRE_PIDS[@]}")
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
  [ "${#SOUND_PIDS[@]}" -gt 0 ] || return 0
  sound_server_thaw
  sound_keeper_stop
  stop_processes "${SOUND_PIDS[@]}"
  SOUND_PIDS=()
}

# stop_processes PID...: asks each to end, and kills it after 5 s.
stop_processes() {
  local pid
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# --- A PipeWire that cannot play, beside the PulseAudio set up last ---
# Several LTS desktops run PipeWire and WirePlumber only for screen sharing, beside PulseAudio:
# its core answers a client, but it has no sink to play to, and no pipewire-pulse stands in
# PulseAudio's place. Both servers keep their sockets in the one runtime folder there, so this
# one's lies where the piano looks for PipeWire (the PulseAudio's run folder); its settings,
# state and session bus are its own.
SINKLESS_DIR=""
SINKLESS_PIDS=()
SINKLESS_BUS_PID=""

# sinkless_pipewire_start: starts it, after sound_server_setup pulseaudio; returns once
# WirePlumber has joined its graph, which then holds no sink.
sinkless_pipewire_start() {
  local env sinks clients=""
  [ "$SOUND_KIND" = pulseaudio ] || fail "a sinkless PipeWire stands beside a PulseAudio set up first"
  SINKLESS_DIR="$E2E_WORK/sinkless-pipewire"
  mkdir -p "$SINKLESS_DIR/config" "$SINKLESS_DIR/state"
  pipewire_settings "$SINKLESS_DIR/config" sinkless
  private_bus_start "$SINKLESS_DIR"
  SINKLESS_BUS_PID=$BUS_PID
  read -ra env <<<"$(server_env "$SINKLESS_DIR" "$SOUND_DIR/run" "$SINKLESS_BUS_PID")"
  pipewire_daemons -sinkless "${env[@]}"
  SINKLESS_PIDS=("${PIPEWIRE_PIDS[@]}")
  # The list is read whole before it is searched: a grep that stops at the first match would end
  # pw-cli with SIGPIPE, which pipefail takes for a failure.
  for _ in $(seq 300); do
    clients=$(pw-cli ls Client 2>/dev/null || true)
    grep -q 'application.name = "WirePlumber"' <<<"$clients" && break
    kill -0 "${SINKLESS_PIDS[1]}" 2>/dev/null || fail "WirePlumber of the sinkless PipeWire ended at start"
    sleep 0.1
  done
  grep -q 'application.name = "WirePlumber"' <<<"$clients" ||
    fail "WirePlumber did not join the sinkless PipeWire within 30 s; its clients:" \
      "$(grep -E 'application.name' <<<"$clients" | tr -s ' \t' ' ')"
  sinks=$(pw-cli ls Node 2>/dev/null | grep -c 'media.class = "Audio/Sink"' || true)
  [ "$sinks" = 0 ] || fail "the PipeWire meant to have no sink has $sinks"
}

sinkless_pipewire_stop() {
  [ "${#SINKLESS_PIDS[@]}" -gt 0 ] || return 0
  stop_processes "${SINKLESS_PIDS[@]}"
  SINKLESS_PIDS=()
  if [ -n "$SINKLESS_BUS_PID" ]; then
    kill "$SINKLESS_BUS_PID" 2>/dev/null || true
    wait "$SINKLESS_BUS_PID" 2>/dev/null || true
    SINKLESS_BUS_PID=""
  fi
}

# record_monitor WAV [native]: records the null sink's monitor, 16-bit stereo at 48 kHz, into WAV
# in the background until record_stop. Returns once the file has its header; the monitor carries
# what the sink mixes from then on. The recorder is a PulseAudio client (through pipewire-pulse
# on PipeWire), or with "native" on PipeWire, PipeWire's own pw-record. Across a freeze of the
# server pipewire-pulse's recording filled the frozen time with silence in some runs and not in
# others, and once held what the sink mixed just after the thaw 4 dB softer than pw-record's did;
# pw-record's holds every cycle the graph runs, and nothing for the time it stood still.
record_monitor() {
  record_stop
  RECORD_WAV=$1
  rm -f "$RECORD_WAV"
  if [ "${2:-}" = native ] && [ "$SOUND_KIND" = pipewire ]; then
    pw-record --target="$SOUND_SINK" -P stream.capture.sink=true --rate=$SOUND_RATE --channels=2 \
      --format=s16 --latency="${RECORD_LATENCY_MS}ms" "$RECORD_WAV" >>"$E2E_WORK/record.log" 2>&1 &
  else
    parecord --device="$SOUND_SINK.monitor" --file-format=wav --format=s16le --rate=$SOUND_RATE \
      --channels=2 --latency-msec="$RECORD_LATENCY_MS" "$RECORD_WAV" >>"$E2E_WORK/record.log" 2>&1 &
  fi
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

# start_listening WAV [native]: the piano started with the monitor recorded into WAV (by
# PipeWire's own recorder with "native"), its greeting chime over.
start_listening() {
  record_monitor "$1" "${2:-}"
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

# launch_with_server_frozen: freezes the server, starts the piano and waits for its window; sets
# SHOWN to the seconds that took, and says so.
launch_with_server_frozen() {
  local start
  sound_server_freeze
  start=$(date +%s.%N)
  sound_launch
  wait_main_window 30
  SHOWN=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - s }')
  echo "with the server frozen the window showed after ${SHOWN}s"
}

# A server frozen before the piano starts does not hold up the window; once it runs again, the
# piano plays through it at a low latency.
step_frozen_at_start() {
  local shown line latency
  launch_with_server_frozen
  shown=$SHOWN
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

# --- A stalled server ---

# dbfs PEAK: the level of a peak in dBFS, "-inf" for silence.
dbfs() {
  awk -v p="$1" 'BEGIN { if (p > 0) printf "%.1f", 20 * log(p) / log(10); else print "-inf" }'
}

# A server stalls (frozen for 2.5 s) while the piano plays through it, and eight keys are struck
# meanwhile: a note is heard at its time or not at all, so none of them sounds when the server
# runs again, the program says it dropped them, and the next V sounds at once at its pitch.
# The monitor is recorded across the freeze, and everything the recording holds from the moment
# of the freeze to V is listened to. What it holds differs (measured on PulseAudio 16.1 and
# PipeWire 0.3.65): PulseAudio's null sink mixes the frozen time at once at the thaw, silence
# where a stream had nothing ready, so its recorder gets the frozen 2.5 s and then what plays
# after. PipeWire's graph stands still while frozen; after the thaw its driver sometimes runs up
# to some two seconds of the missed cycles at once, sometimes just goes on, and its own recorder
# holds every cycle it runs and nothing for the time it stood still. (pipewire-pulse's recorder
# is not used here: across a freeze it filled the frozen time with silence in some runs and not
# in others, and once held the notes struck while frozen 4 dB softer than PipeWire's own did.)
# V is struck once 1.5 s have passed since the thaw and the recording holds 1.5 s of the server
# running again.
step_stalled_server() {
  local keys="a s d z x c b n" key at_freeze frozen_at thawed_at frozen_for want gained
  local late_before line peak onset deadline
  start_listening "$E2E_WORK/stall.wav" native
  late_before=$(grep -cE '^audio: [0-9]+ notes came' "$PIANO_LOG" || true)
  at_freeze=$(wav_seconds "$RECORD_WAV")
  sound_server_freeze
  frozen_at=$(date +%s.%N)
  for key in $keys; do
    xdotool key "$key"
    sleep 0.2
  done
  while awk -v f="$frozen_at" -v n="$(date +%s.%N)" 'BEGIN { exit !(n - f < 2.5) }'; do sleep 0.02; done
  sound_server_thaw
  thawed_at=$(date +%s.%N)
  frozen_for=$(awk -v f="$frozen_at" -v t="$thawed_at" 'BEGIN { printf "%.2f", t - f }')
  echo "server frozen for ${frozen_for}s, keys struck meanwhile: $keys"
  case "$SOUND_KIND" in
    pulseaudio) want=$(awk -v f="$frozen_for" 'BEGIN { print f + 1.5 }') ;;
    pipewire) want=1.5 ;;
  esac
  deadline=$((SECONDS + 10))
  while :; do
    gained=$(awk -v a="$at_freeze" -v n="$(wav_seconds "$RECORD_WAV")" 'BEGIN { printf "%.2f", n - a }')
    awk -v g="$gained" -v w="$want" -v t="$thawed_at" -v n="$(date +%s.%N)" \
      'BEGIN { exit !(g >= w && n - t >= 1.5) }' && break
    [ "$SECONDS" -le "$deadline" ] ||
      fail "10 s after the thaw the recording holds ${gained}s from the freeze on, not the ${want}s awaited"
    sleep 0.02
  done
  piano_alive "after its server stalled"
  press_v
  echo "the recording went from ${at_freeze}s at the freeze to ${HOLD_DOWN}s at V, struck" \
    "$(awk -v t="$thawed_at" -v n="$(date +%s.%N)" 'BEGIN { printf "%.2f", n - t }')s after the thaw"
  sleep 0.5
  release_v
  sleep 0.3
  record_stop

  peak=$(monitor_peak "$at_freeze" "$HOLD_DOWN")
  echo "peak from the freeze to V: $peak ($(dbfs "$peak") dBFS)"
  # -45 dBFS: far below a struck note (a V peaks near 0.3), above the last of the chime's tail.
  louder_than "$peak" 0.005623 &&
    problem "the monitor reaches $peak ($(dbfs "$peak") dBFS) between the freeze and V: notes struck while the server was stalled were heard"

  onset=$(held_onset)
  echo "V pressed at ${HOLD_DOWN}s of the monitor, heard from ${onset}s"
  awk -v o="$onset" -v d="$HOLD_DOWN" 'BEGIN { exit !(o > d + 0.1) }' &&
    problem "after the stall V came $(awk -v o="$onset" -v d="$HOLD_DOWN" 'BEGIN { print o - d }')s late"
  check_first_strike "$onset" "V after the stall"
  check_not_clipped "$onset" "$(wav_seconds "$RECORD_WAV")" "V after the stall"

  # The program says so when the next note is sent, that is with V.
  line=""
  for _ in $(seq 50); do
    line=$(grep -E '^audio: [0-9]+ notes came' "$PIANO_LOG" | sed -n "$((late_before + 1))p" || true)
    [ -n "$line" ] && break
    sleep 0.1
  done
  if [ -z "$line" ]; then
    problem "stderr has no \"audio: <N> notes came <T> s late and were not played\" line after the stall"
  else
    echo "stderr: $line"
    [[ "$line" =~ ^audio:\ ([0-9]+)\ notes\ came\ ([0-9.]+)\ s\ late ]] && [ "${BASH_REMATCH[1]}" = 8 ] ||
      problem "stderr says \"$line\"; 8 keys were struck while the server was stalled"
  fi
  grep -E '^audio: ' "$PIANO_LOG" | grep -vE 'notes came|real-time priority' | sed 's/^/stderr: /' || true
  no_problems
  power_off
}

# --- The window while its server is frozen ---

ANSWERS=(again_if_killed 20 /usr/bin/python3 "$E2E_DIR/window_answers.py")

# window_point X Y: where that place of the piano window lies on the screen, "X Y".
window_point() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$PIANO_WIN")
  echo "$(($(sed -n 's/^X=//p' <<<"$geometry") + $1)) $(($(sed -n 's/^Y=//p' <<<"$geometry") + $2))"
}

# server_socket: the socket the piano asks first on the server set up: PipeWire's own, or
# PulseAudio's.
server_socket() {
  case "$SOUND_KIND" in
    pulseaudio) echo "$SOUND_DIR/run/pulse/native" ;;
    pipewire) echo "$SOUND_DIR/run/pipewire-0" ;;
  esac
}

# waiting_at SOCKET: how many connections wait at that listening socket, not yet taken.
waiting_at() {
  ss -xlH 2>/dev/null | awk -v p="$1" '$5 == p { n = $3 } END { print n + 0 }'
}

# answer_after WHAT [--menu] COMMAND...: once the piano begins another try to reach the frozen
# server (a new connection waits at its socket; after 6 s without one, anyway; at once when
# ACT_WHEN_ASKED is set empty, for a server that runs), does COMMAND to the window and reads the
# window through the accessibility bus for a second after (window_answers.py). Sets ANSWER_MS
# (the longest it kept a read waiting, or from COMMAND to the first answer or to the menu seen,
# whichever is longer), ANSWER_FIGURES (what the reader measured) and ANSWER_LIST_BEFORE and
# ANSWER_LIST (the instrument list's text before and after). Fails when the window gave no
# answer at all.
answer_after() {
  local what=$1 options=() out status=0 lines
  shift
  [ "$1" = --menu ] && { options+=(--menu); shift; }
  [ -n "${ACT_WHEN_ASKED-1}" ] && options+=(--when-asked "$(server_socket)")
  out=$("${ANSWERS[@]}" "${options[@]}" "$PIANO_PID" 1 -- "$@" 2>"$E2E_WORK/answers.err") ||
    status=$?
  [ "$status" -eq 0 ] ||
    fail "$what: the window did not answer (reader status $status): $(cat "$E2E_WORK/answers.err")$(stack_of "$PIANO_PID")"
  mapfile -t lines <<<"$out"
  ANSWER_FIGURES=${lines[0]}
  ANSWER_LIST_BEFORE=${lines[1]:-}
  ANSWER_LIST=${lines[2]:-}
  ANSWER_MS=$(tr ' ' '\n' <<<"$ANSWER_FIGURES" | awk -F= '$1 == "menu" || $1 == "first" || $1 == "longest" {
    if ($2 > m) m = $2 } END { print m + 0 }')
}

# frozen_window_actions: with the piano's window shown and its server frozen, clicks 开始 (the
# rhythm), opens the device menu with a right click on a loudspeaker and closes it with Escape,
# turns the instrument list one entry on with the mouse wheel, and presses the power button, each
# as the piano begins another try to reach the server, when a program that waits for it would
# hold its window up longest. Sets ANSWERS_MS to the five answer times in ms ("start menu close
# instrument" and the power button's time to the end of the process), ANSWER_DETAILS to what was
# measured, and INSTRUMENT_BEFORE and INSTRUMENT_AFTER to the list's text.
frozen_window_actions() {
  local start took before asked="none" socket
  socket=$(server_socket)
  ANSWERS_MS="" ANSWER_DETAILS=()
  # shellcheck disable=SC2046
  answer_after "开始 clicked" xdotool mousemove $(window_point 266 92) click 1
  ANSWERS_MS+="$ANSWER_MS " ANSWER_DETAILS+=("开始 clicked: $ANSWER_FIGURES")
  # shellcheck disable=SC2046
  answer_after "the device menu opened" --menu xdotool mousemove $(window_point 108 120) click 3
  ANSWERS_MS+="$ANSWER_MS " ANSWER_DETAILS+=("device menu opened: $ANSWER_FIGURES")
  answer_after "the device menu closed" xdotool key Escape
  ANSWERS_MS+="$ANSWER_MS " ANSWER_DETAILS+=("device menu closed: $ANSWER_FIGURES")
  menu_closes "Escape"
  # The instrument list lies under the picture, 219..666 x 254..274; one turn of the wheel
  # down chooses the next instrument, as a pick from the list does.
  # shellcheck disable=SC2046
  answer_after "the instrument changed" xdotool mousemove $(window_point 440 264) click 5
  ANSWERS_MS+="$ANSWER_MS " ANSWER_DETAILS+=("instrument changed: $ANSWER_FIGURES")
  INSTRUMENT_BEFORE=$ANSWER_LIST_BEFORE INSTRUMENT_AFTER=$ANSWER_LIST
  before=$(waiting_at "$socket")
  start=$(date +%s.%N)
  for _ in $(seq 300); do
    [ -n "${ACT_WHEN_ASKED-1}" ] || break
    if [ "$(waiting_at "$socket")" -gt "$before" ]; then
      asked=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.0f", 1000 * (n - s) }')
      break
    fi
    sleep 0.02
  done
  start=$(date +%s.%N)
  click_at 619 232
  process_ends "$PIANO_PID" 10 || true
  took=$(awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN { printf "%.0f", 1000 * (n - s) }')
  ANSWERS_MS+="$took" ANSWER_DETAILS+=("power button: ended=$took asked=$asked")
}

# With the server frozen before the piano starts, the window still answers whatever is done in
# it while the piano tries again and again to reach the server: the rhythm started, the device
# menu opened and closed, the instrument changed; and the power button ends the program within
# 2 s. Each answer is read through the accessibility bus, a call only the interface thread can
# answer; the bound of 2 s catches a window held up by the server, the time it should take is
# measured in bench/frozen_server_window.sh.
step_frozen_window() {
  local shown names ms name i=0 status
  launch_with_server_frozen
  shown=$SHOWN
  focus_window
  frozen_window_actions
  names=("开始 clicked" "device menu opened" "device menu closed" "instrument changed")
  for ms in $ANSWERS_MS; do
    if [ "$i" -lt 4 ]; then
      name=${names[i]}
      echo "${ANSWER_DETAILS[i]} (ms)"
      awk -v m="$ms" 'BEGIN { exit !(m > 2000) }' &&
        problem "$name with the server frozen: the window took $ms ms to answer, more than 2 s"
    else
      echo "${ANSWER_DETAILS[i]} (ms)"
      kill -0 "$PIANO_PID" 2>/dev/null && problem "the power button did not end the piano within 10 s$(stack_of "$PIANO_PID")"
      awk -v m="$ms" 'BEGIN { exit !(m > 2000) }' &&
        problem "the power button took $ms ms to end the piano with its server frozen, more than 2 s"
    fi
    i=$((i + 1))
  done
  echo "instrument list: \"$INSTRUMENT_BEFORE\", then \"$INSTRUMENT_AFTER\""
  [ -n "$INSTRUMENT_AFTER" ] && [ "$INSTRUMENT_AFTER" != "$INSTRUMENT_BEFORE" ] ||
    problem "the instrument list still reads \"$INSTRUMENT_AFTER\" after a turn of the wheel over it"
  sound_server_thaw
  # Ended, or killed when it hung: its status is judged only when it ended by itself.
  if kill -0 "$PIANO_PID" 2>/dev/null; then
    e2e_stop "$PIANO_PID"
  else
    status=0
    wait "$PIANO_PID" 2>/dev/null || status=$?
    [ "$status" -eq 0 ] || problem "the piano ended with status $status after the power button"
  fi
  sound_server_wait 10
  no_problems
}

# --- Beside a PipeWire that cannot play ---

# pulse_sink_inputs PID: the indices of process PID's sink inputs on PulseAudio, on one line.
pulse_sink_inputs() {
  pactl list sink-inputs 2>/dev/null | awk -v pid="$1" '
    /^Sink Input #/ { idx = substr($3, 2) }
    /application.process.id = / { gsub(/"/, "", $3); if ($3 == pid) { printf "%s%s", sep, idx; sep = " " } }
    END { print "" }'
}

# With a PipeWire beside PulseAudio that answers but has no sink, the piano plays through
# PulseAudio with one stream all along: it never takes the PipeWire for a server it could play
# to, nor leaves PulseAudio to try it again. Its sink inputs are sampled every second from its
# start, and PulseAudio's own events count every one it makes; over 30 s keys are struck now
# and then and V is held for 2 s, which sounds without a break.
step_beside_sinkless_pipewire() {
  local events="$E2E_WORK/pulse-events.txt" samples="$E2E_WORK/sink-input-samples.txt"
  local subscriber sampler i made removed summary opened onset gaps
  pactl subscribe >"$events" 2>&1 &
  subscriber=$!
  E2E_PIDS+=("$subscriber")
  # The subscription is in place once it hears the sink muted and unmuted (nothing plays yet).
  for _ in $(seq 50); do
    pactl set-sink-mute "$SOUND_SINK" toggle && pactl set-sink-mute "$SOUND_SINK" toggle
    sleep 0.2
    grep -q "'change' on sink #" "$events" && break
  done
  grep -q "'change' on sink #" "$events" || fail "pactl subscribe heard nothing within 10 s"
  [ "$(pactl get-sink-mute "$SOUND_SINK")" = "Mute: no" ] || fail "the null sink was left muted"
  record_monitor "$E2E_WORK/beside-sinkless.wav"
  : >"$events"
  sound_launch
  (
    while kill -0 "$PIANO_PID" 2>/dev/null; do
      echo "$(pulse_sink_inputs "$PIANO_PID")" >>"$samples"
      sleep 1
    done
  ) &
  sampler=$!
  E2E_PIDS+=("$sampler")
  wait_main_window 30
  wait_chime_over
  focus_window
  for i in $(seq 0 29); do
    case "$i" in
      3) xdotool key a ;;
      8) xdotool key d ;;
      13) xdotool key x ;;
      18) press_v ;;
      20) release_v ;;
      25) xdotool key n ;;
    esac
    sleep 1
  done
  kill "$sampler" "$subscriber" 2>/dev/null || true
  wait "$sampler" "$subscriber" 2>/dev/null || true
  record_stop

  # The samples from the first that shows a stream on: each the one same sink input. In runs, as
  # "#index x seconds" ("none" for a sample without any).
  awk 'NF || seen { seen = 1; print }' "$samples" >"$samples.kept"
  summary=$(awk '{ v = NF ? "#" $0 : "none" } v != last && NR > 1 { printf "%s x%d, ", last, n; n = 0 }
    { last = v; n++ } END { if (NR) printf "%s x%d", last, n }' "$samples.kept")
  echo "the piano's sink inputs, sampled each second from its first: ${summary:-none}"
  if [ ! -s "$samples.kept" ]; then
    problem "PulseAudio never listed a sink input of the piano"
  elif grep -qv '^[0-9]\+$' "$samples.kept"; then
    problem "at times the piano had no sink input, or more than one: $summary"
  elif [ "$(sort -u "$samples.kept" | grep -c .)" -ne 1 ]; then
    problem "the piano's sink input changed during the run: $summary"
  fi
  made=$(grep -c "'new' on sink-input" "$events" || true)
  removed=$(grep -c "'remove' on sink-input" "$events" || true)
  echo "PulseAudio's events while the piano ran: $made sink input(s) made, $removed removed"
  [ "$made" -eq 1 ] && [ "$removed" -eq 0 ] ||
    problem "PulseAudio made $made sink inputs and removed $removed while the piano ran, not one and none"

  opened=$(grep -E '^audio: .*, [0-9]+ frames, [0-9]+\.[0-9] ms$' "$PIANO_LOG" || true)
  echo "stderr, the streams opened:"$'\n'"${opened:-none}"
  if [ "$(grep -c . <<<"$opened")" -ne 1 ] || ! grep -qiE '^audio: pulseaudio ' <<<"$opened"; then
    problem "the piano opened other streams than one on PulseAudio: ${opened:-none}"
  fi
  grep -qE '^audio: (moved )?back, ' "$PIANO_LOG" &&
    problem "stderr has \"$(grep -m 1 -E '^audio: (moved )?back, ' "$PIANO_LOG")\": the piano left its stream"

  onset=$(held_onset)
  check_first_strike "$onset" "V held beside the sinkless PipeWire"
  # A stream closed and opened again, or moved, leaves tens of milliseconds of nothing at least;
  # a server that falls behind for a moment (the machine's load) leaves a few.
  gaps=$("$WAV_PROBE" zero-runs "$RECORD_WAV" "$(awk -v o="$onset" 'BEGIN { print o + 0.005 }')" "$HOLD_UP" 2400)
  report_dropouts "$(awk -v o="$onset" 'BEGIN { print o + 0.005 }')" "$HOLD_UP" "held V"
  echo "held V: $gaps silences of 50 ms or more from ${onset}s to ${HOLD_UP}s"
  [ "$gaps" -eq 0 ] || problem "the held V broke off $gaps times for 50 ms or more"
  louder_than "$(monitor_peak "$(awk -v u="$HOLD_UP" 'BEGIN { print u - 0.3 }')" "$HOLD_UP")" 0.02 ||
    problem "the held V was no longer heard in the 0.3 s before it was let go"
  no_problems
  power_off
}
