#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `quellwyn FILE` opens the piece in the practice window; a second start with another piece (a
# compressed MusicXML file) hands it to the running piano and ends quietly, without the "已经启动" message, and the practice
# window is still the one window of that name.
source "$(dirname "$0")/lib.sh"
start_display

# A MusicXML score of one bar: C D E F in the right hand.
score() {
  cat <<XML
<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <work><work-title>$1</work-title></work>
  <part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
  <part id="P1"><measure number="1">
    <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>
      <clef><sign>G</sign><line>2</line></clef></attributes>
    <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
    <note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
    <note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
    <note><pitch><step>F</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
  </measure></part>
</score-partwise>
XML
}
mkdir -p "$E2E_WORK/乐曲"
first="$E2E_WORK/乐曲/first.musicxml"
second="$E2E_WORK/乐曲/second.mxl"
score "第一首" >"$first"
# Packed as MusicXML writers pack it: the container names the score.
mkdir -p "$E2E_WORK/packing/META-INF"
score "第二首" >"$E2E_WORK/packing/score.musicxml"
cat >"$E2E_WORK/packing/META-INF/container.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<container><rootfiles><rootfile full-path="score.musicxml"/></rootfiles></container>
XML
command -v zip >/dev/null || fail "zip is missing"
(cd "$E2E_WORK/packing" && zip -q -X "$second" META-INF/container.xml score.musicxml) ||
  fail "zip could not pack the second piece"

# Started from its own folder with a relative path, as a file manager or a shell would.
(cd "$E2E_WORK/乐曲" && QUELLWYN_AUDIO_FILE="$E2E_WORK/practice.wav" exec "$QUELLWYN_BIN" first.musicxml) \
  >"$E2E_WORK/piano.log" 2>&1 &
PIANO_PID=$!
E2E_PIDS+=("$PIANO_PID")
PIANO_WIN=$(wait_for_window Quellwyn 30) || fail "the piano window did not show"
wait_for_window "乐曲练习" 30 >/dev/null || fail "the practice window did not open with the file"
grep -q "first.musicxml" "$XDG_DATA_HOME/Quellwyn/settings.ini" ||
  fail "the file is not among the pieces opened before"
echo "the piece opened in the practice window"

"$QUELLWYN_BIN" "$second" >"$E2E_WORK/second.log" 2>&1 &
copy=$!
E2E_PIDS+=("$copy")
process_ends "$copy" 20 || fail "the second copy did not end"
wait "$copy" || fail "the second copy ended with $?"
xdotool search --onlyvisible --name "^提示\$" >/dev/null 2>&1 && fail "the second copy showed a message"
kill -0 "$PIANO_PID" 2>/dev/null || fail "the first copy ended too"
for _ in $(seq 100); do
  grep -q "second.mxl" "$XDG_DATA_HOME/Quellwyn/settings.ini" && break
  sleep 0.1
done
grep -q "second.mxl" "$XDG_DATA_HOME/Quellwyn/settings.ini" || fail "the running piano did not open the second piece"
windows=$(xdotool search --onlyvisible --name "^乐曲练习\$" | wc -l)
[ "$windows" -eq 1 ] || fail "$windows practice windows"
echo "the second start handed its piece over and ended quietly"
echo "PASS"
