#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The saved take is exported from the command line, with no display, as MIDI and as WAV, FLAC
# and Ogg: the files hold the take's notes at their times. Each bad input ends with exit code 1
# and one line that says what is wrong, and leaves an existing file as it was. An export works
# while the piano runs, and takes nothing from it.
source "$(dirname "$0")/lib.sh"
: "${TAKE_WRITER:?path of take_writer}"
take="$XDG_DATA_HOME/Quellwyn/Music.Dat"
out="$E2E_WORK/out"
mkdir -p "$out"

# export ARGS...: runs the command line with no display at all, so that anything of the window
# starting would end it; its stderr goes to $E2E_WORK/export.err.
export_take() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$QUELLWYN_BIN" "$@" 2>"$E2E_WORK/export.err"
}

# refused WHAT PATTERN ARGS...: the export ends with 1 and one line on stderr matching PATTERN.
refused() {
  local what=$1 pattern=$2 rc=0
  shift 2
  export_take "$@" || rc=$?
  [ "$rc" -eq 1 ] || fail "[$what] exit code $rc, expected 1"
  [ "$(wc -l <"$E2E_WORK/export.err")" -eq 1 ] || fail "[$what] stderr is not one line: $(cat "$E2E_WORK/export.err")"
  grep -q -- "$pattern" "$E2E_WORK/export.err" || fail "[$what] stderr says: $(cat "$E2E_WORK/export.err")"
  echo "[$what] refused: $(cat "$E2E_WORK/export.err")"
}

# Bad inputs before any take is saved.
refused "no take" "^export: no take is saved in \"$XDG_DATA_HOME/Quellwyn\"$" --export-midi "$out/a.mid"
[ ! -e "$out/a.mid" ] || fail "a failed export left a file"
mkdir -p "$take"
refused "take unreadable" "^export: the saved take \"$take\" cannot be read$" --export-midi "$out/a.mid"
rmdir "$take"
"$TAKE_WRITER" "$take" "0-39-END"
refused "damaged take" "is damaged: it has no note before its end$" --export-audio "$out/a.wav"
"$TAKE_WRITER" "$take" "5-99-END"
echo "old" >"$out/keep.mid"
refused "damaged note" "is damaged: it has no note before its end$" --export-midi "$out/keep.mid"
[ "$(cat "$out/keep.mid")" = old ] || fail "a failed export changed the existing file"

# Middle C, E and G, half a second apart.
"$TAKE_WRITER" "$take" "250-39-500-43-500-46-END"
refused "unknown extension" "only .wav, .flac and .ogg files are written$" --export-audio "$out/a.mp3"
refused "instrument too high" "^export: the instrument must be a number from 0 to 127, not \"128\"$" \
  --export-midi "$out/keep.mid" --instrument 128
refused "instrument not a number" "not \"piano\"$" --export-midi "$out/keep.mid" --instrument piano
refused "instrument alone" "goes with --export-midi or --export-audio" --instrument 3
refused "unknown option" "export: Unknown option" --export-midi "$out/keep.mid" --bogus
touch "$out/file"
refused "folder is a file" "^export: cannot write in the folder \"$out/file\"" --export-midi "$out/file/a.mid"
refused "missing folder" "^export: cannot write in the folder \"$out/none\"" --export-audio "$out/none/a.flac"
refused "no file name" "^export: no file name given$" --export-midi ""
QUELLWYN_SOUNDFONT=/no/such/font.sf2 refused "no SoundFont" "^export: no SoundFont could be loaded" \
  --export-audio "$out/a.wav"
[ "$(cat "$out/keep.mid")" = old ] || fail "a refused export changed the existing file"
[ ! -e "$out/a.wav" ] || fail "an export without a SoundFont left a file"

export_take --help >"$E2E_WORK/help.txt" || fail "--help ended with $?"
for option in --export-midi --export-audio --instrument; do
  grep -q -- "$option" "$E2E_WORK/help.txt" || fail "--help does not list $option"
done

# MIDI: one tick a millisecond, the instrument at tick 0, the notes at their times.
export_take --export-midi "$out/keep.mid" --instrument 19 || fail "MIDI export ended with $?: $(cat "$E2E_WORK/export.err")"
[ ! -s "$E2E_WORK/export.err" ] || fail "a good export wrote on stderr: $(cat "$E2E_WORK/export.err")"
python3 - "$out/keep.mid" <<'PY' || fail "the MIDI file is not the take"
import struct, sys
b = open(sys.argv[1], "rb").read()
assert b[:4] == b"MThd", "no header"
fmt, tracks, division = struct.unpack(">HHH", b[8:14])
assert (fmt, tracks, division) == (0, 1, 1000), (fmt, tracks, division)
assert b[14:18] == b"MTrk"
end = 22 + struct.unpack(">I", b[18:22])[0]
assert end == len(b), "track length"
at, tick, events = 22, 0, []
while at < end:
    delta = 0
    while True:
        c = b[at]; at += 1
        delta = delta << 7 | c & 0x7F
        if not c & 0x80: break
    tick += delta
    status = b[at]
    if status == 0xFF:
        length = b[at + 2]
        events.append((tick, tuple(b[at:at + 3 + length]))); at += 3 + length
    else:
        n = 2 if status & 0xF0 in (0xC0, 0xD0) else 3
        events.append((tick, tuple(b[at:at + n]))); at += n
want = [(0, (0xFF, 0x51, 3, 0x0F, 0x42, 0x40)), (0, (0xC0, 19)),
        (250, (0x90, 60, 127)), (750, (0x80, 60, 64)), (750, (0x90, 64, 127)),
        (1250, (0x80, 64, 64)), (1250, (0x90, 67, 127)), (3250, (0x80, 67, 64)),
        (3250, (0xFF, 0x2F, 0))]
assert events == want, events
PY
echo "MIDI: header, tempo, instrument and the three notes at 250, 750 and 1250 ms"

# Audio: each format, named in any case; what it holds is listened to as WAV.
for name in take.wav take.FLAC take.ogg; do
  export_take --export-audio "$out/$name" || fail "$name: export ended with $?: $(cat "$E2E_WORK/export.err")"
  [ ! -s "$E2E_WORK/export.err" ] || fail "$name: a good export wrote on stderr: $(cat "$E2E_WORK/export.err")"
  [ "$(soxi -r "$out/$name")" = 48000 ] || fail "$name: rate $(soxi -r "$out/$name")"
  [ "$(soxi -c "$out/$name")" = 2 ] || fail "$name: $(soxi -c "$out/$name") channels"
  [ "$(stat -c %a "$out/$name")" = "$(printf '%o' $((0666 & ~0$(umask))))" ] ||
    fail "$name: mode $(stat -c %a "$out/$name"), not what the umask gives"
  sox "$out/$name" -b 16 "$out/$name.probe.wav"
  mapfile -t onsets < <("$WAV_PROBE" onsets "$out/$name.probe.wav")
  [ "${#onsets[@]}" -eq 3 ] || fail "$name: heard ${#onsets[@]} notes: ${onsets[*]}"
  i=0
  for t in 0.250 0.750 1.250; do
    awk -v a="${onsets[$i]}" -v b="$t" 'BEGIN { d = a - b; exit !(d > 0.010 || d < -0.010) }' &&
      fail "$name: note $i heard at ${onsets[$i]}s, played at ${t}s"
    i=$((i + 1))
  done
  for i in 0 1 2; do
    note=$("$WAV_PROBE" new-note "$out/$name.probe.wav" "${onsets[$i]}")
    want=$(echo 60 64 67 | cut -d' ' -f$((i + 1)))
    [ "$note" = "$want" ] || fail "$name: note $i is MIDI $note, expected $want"
  done
  echo "$name: 48 kHz stereo, notes $(echo "${onsets[*]}") s, $(soxi -D "$out/$name") s long"
done
ls -A "$out" | grep -q '^\.' && fail "a temporary file was left: $(ls -A "$out")"
[ ! -e "$XDG_RUNTIME_DIR/quellwyn.lock" ] || fail "an export took the single-instance lock"

# Beside a running piano: the export works and the piano keeps running, with its lock.
start_display
start_piano "$E2E_WORK/piano.wav"
export_take --export-midi "$out/beside.mid" || fail "an export beside the running piano ended with $?: $(cat "$E2E_WORK/export.err")"
cmp -s "$out/beside.mid" "$out/keep.mid" && fail "the instrument was not taken from the command line"
kill -0 "$PIANO_PID" 2>/dev/null || fail "the piano ended during the export"
[ "$(head -n 1 "$XDG_RUNTIME_DIR/quellwyn.lock")" = "$PIANO_PID" ] || fail "the lock no longer names the piano"
echo "exported beside the running piano"
echo PASS
