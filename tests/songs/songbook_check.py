#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the songbook's MusicXML files: songbook_check.py <folder with songbook.txt>.

The program reads these files with its own MusicXML reader and a learner plays them note by
note, so a bar one sixteenth short, a misspelt F in G major or a tie that never ends is a fault
a learner would meet. Every fault is printed with its file and bar; the exit status is 1 if
there is any.
"""
import os
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

# Who the song list names for each piece; a new piece adds its line here too.
ORIGINS = {
    "twinkle": "法国民谣",
    "two-tigers": "法国民谣",
    "ode-to-joy": "贝多芬",
    "happy-new-year": "英国民歌",
    "mary-lamb": "美国民谣",
    "happy-birthday": "希尔姐妹",
    "jasmine": "中国民歌",
    "farewell": "奥德威",
    "jingle-bells": "皮尔蓬特",
    "auld-lang-syne": "苏格兰民歌",
    "minuet-in-g": "佩措尔德",
    "fur-elise": "贝多芬",
}

TYPE_QUARTERS = {
    "whole": Fraction(4), "half": Fraction(2), "quarter": Fraction(1),
    "eighth": Fraction(1, 2), "16th": Fraction(1, 4), "32nd": Fraction(1, 8),
}
BEAMABLE_LEVELS = {"eighth": 1, "16th": 2, "32nd": 3}
STEP_SEMITONES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
ACCIDENTAL_ALTER = {"sharp": 1, "flat": -1, "natural": 0, "double-sharp": 2, "flat-flat": -2}
PIANO_LOWEST, PIANO_HIGHEST = 21, 108  # MIDI A0, C8
# Where a beginner's hands stay, in MIDI keys: the right hand G3 to C6, the left E2 to C4. A
# note outside is most often one written an octave off.
HAND_RANGES = {1: (55, 84), 2: (40, 60)}


def key_alters(fifths):
    """The alteration the key signature gives each step."""
    alters = {step: 0 for step in STEP_SEMITONES}
    for step in "FCGDAEB"[:max(fifths, 0)]:
        alters[step] = 1
    for step in "BEADGCF"[:max(-fifths, 0)]:
        alters[step] = -1
    return alters


def read_list(folder):
    """songbook.txt as [(id, title)], and the faults of its lines."""
    entries, faults = [], []
    path = os.path.join(folder, "songbook.txt")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        return [], [f"songbook.txt: cannot be read: {e}"]
    seen = set()
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        fields = line.split("\t")
        if len(fields) != 2 or not fields[0] or not fields[1]:
            faults.append(f"songbook.txt line {number}: not 'id<TAB>title': {line!r}")
            continue
        if fields[0] in seen:
            faults.append(f"songbook.txt line {number}: {fields[0]} listed twice")
            continue
        seen.add(fields[0])
        entries.append((fields[0], fields[1]))
    listed = {f"{i}.musicxml" for i, _ in entries}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".musicxml") and name not in listed:
            faults.append(f"{name}: not in songbook.txt, so the song list never shows it")
    return entries, faults


class PieceChecker:
    def __init__(self, name):
        self.name = name
        self.faults = []
        self.sounding = []  # (start, end, midi key, staff, bar) of every note
        self.first_fingered = {}  # staff -> whether its first note has a finger

    def fault(self, where, text):
        self.faults.append(f"{self.name} {where}: {text}" if where else f"{self.name}: {text}")

    def check(self, root, title, origin):
        if root.tag != "score-partwise":
            self.fault("", f"root is <{root.tag}>, not <score-partwise>")
            return
        if root.get("version") != "4.0":
            self.fault("", f"MusicXML version {root.get('version')!r}, not '4.0'")
        work_title = root.findtext("work/work-title")
        if work_title != title:
            self.fault("", f"work-title {work_title!r}, the list says {title!r}")
        composer = root.findtext("identification/creator[@type='composer']")
        if origin is None:
            self.fault("", "no origin known for this id (add it to ORIGINS)")
        elif composer != origin:
            self.fault("", f"composer {composer!r}, should be {origin!r}")
        parts = root.findall("part-list/score-part")
        if len(parts) != 1 or parts[0].findtext("part-name") != "钢琴":
            self.fault("", "the part list must hold exactly one part named 钢琴")
        part = root.find("part")
        if part is None:
            self.fault("", "no <part>")
            return
        self.check_part(part)

    def check_part(self, part):
        measures = part.findall("measure")
        if not measures:
            self.fault("", "no measures")
            return
        divisions = None
        bar_quarters = None
        alters = None
        staves = None
        time_at = Fraction(0)  # quarters from the start, for ties
        open_ties = {}  # (staff, voice, midi key) -> where the tied note ends
        pickup = Fraction(0)
        for index, measure in enumerate(measures):
            where = f"bar {measure.get('number')}"
            attributes = measure.find("attributes")
            if attributes is not None:
                if attributes.findtext("divisions"):
                    divisions = int(attributes.findtext("divisions"))
                key = attributes.find("key")
                if key is not None:
                    alters = key_alters(int(key.findtext("fifths", "0")))
                    if key.findtext("mode") not in ("major", "minor"):
                        self.fault(where, "key mode must be major or minor")
                time = attributes.find("time")
                if time is not None:
                    bar_quarters = Fraction(int(time.findtext("beats")) * 4,
                                            int(time.findtext("beat-type")))
                if attributes.findtext("staves"):
                    staves = int(attributes.findtext("staves"))
                for clef in attributes.findall("clef"):
                    want = {"1": ("G", "2"), "2": ("F", "4")}.get(clef.get("number"))
                    if want != (clef.findtext("sign"), clef.findtext("line")):
                        self.fault(where, f"clef of staff {clef.get('number')} is not "
                                   "treble on staff 1 or bass on staff 2")
            if index == 0:
                if None in (divisions, bar_quarters, alters) or staves != 2:
                    self.fault(where, "the first bar must set divisions, key, time and two "
                               "staves")
                    return
                if not measure.findall("direction/sound[@tempo]") or \
                        not measure.findall("direction/direction-type/metronome"):
                    self.fault(where, "no tempo (<sound tempo> and a metronome mark)")
            length = self.check_measure(measure, where, divisions, alters, time_at,
                                        open_ties)
            implicit = measure.get("implicit") == "yes"
            if index == 0 and implicit:
                if measure.get("number") != "0":
                    self.fault(where, "a pickup bar is numbered 0")
                if not 0 < length < bar_quarters:
                    self.fault(where, f"pickup of {length} quarters in a bar of "
                               f"{bar_quarters}")
                pickup = length
            elif index == len(measures) - 1 and length != bar_quarters:
                if length + pickup != bar_quarters:
                    self.fault(where, f"last bar of {length} quarters does not complete "
                               f"the pickup of {pickup} to {bar_quarters}")
            elif length != bar_quarters:
                self.fault(where, f"{length} quarters in a bar of {bar_quarters}")
            time_at += length
        for (staff, voice, key), _ in open_ties.items():
            self.fault("", f"a tie on key {key} (staff {staff}, voice {voice}) never stops")
        self.check_shared_keys()
        for staff, fingered in sorted(self.first_fingered.items()):
            if not fingered:
                self.fault("", f"the first note of staff {staff} has no finger number")

    def check_shared_keys(self):
        """One key cannot be held by both hands at once: the learner cannot play it, and on
        one MIDI channel the second note-on merges with the first."""
        by_key = {}
        for note in self.sounding:
            by_key.setdefault(note[2], []).append(note)
        for key, notes in sorted(by_key.items()):
            right = [n for n in notes if n[3] == 1]
            left = [n for n in notes if n[3] == 2]
            for r_start, r_end, _, _, bar in right:
                for l_start, l_end, _, _, l_bar in left:
                    if r_start < l_end and l_start < r_end:
                        self.fault(f"bar {max(bar, l_bar, key=int)}",
                                   f"key {key} is held by both hands at once")

    def check_measure(self, measure, where, divisions, alters, start, open_ties):
        """Checks one bar; returns its length in quarters (that of its voices)."""
        position = Fraction(0)
        voice_ends = {}  # voice -> where its last note ends
        voice_sums = {}  # voice -> its notes' and rests' lengths added up
        staves_seen = set()
        bar_alters = {}  # (staff, step, octave) -> alteration in force in this bar
        beams = {}  # (staff, voice, number) -> open
        last_onset = Fraction(0)
        for element in measure:
            if element.tag in ("backup", "forward"):
                amount = Fraction(int(element.findtext("duration")), divisions)
                position += -amount if element.tag == "backup" else amount
                if position < 0:
                    self.fault(where, "a backup goes before the start of the bar")
                    position = Fraction(0)
                continue
            if element.tag != "note":
                continue
            note = element
            if note.findtext("staff") is None or note.findtext("voice") is None:
                # In a two-staff part a note without them lands wherever a reader guesses.
                self.fault(where, "a note without its staff or voice")
            staff = int(note.findtext("staff", "1"))
            voice = note.findtext("voice", "1")
            staves_seen.add(staff)
            if staff not in (1, 2):
                self.fault(where, f"staff {staff}")
                continue
            if int(voice) not in ((1, 2, 3, 4) if staff == 1 else (5, 6, 7, 8)):
                self.fault(where, f"voice {voice} on staff {staff}")
            chord = note.find("chord") is not None
            duration = Fraction(int(note.findtext("duration", "0")), divisions)
            if duration <= 0:
                self.fault(where, "a note without a length")
            onset = last_onset if chord else position
            self.check_type(note, where, duration)
            if note.find("rest") is None:
                self.check_pitch(note, where, staff, voice, alters, bar_alters,
                                 start + onset, duration, open_ties)
            self.check_beams(note, where, staff, voice, beams)
            fingers = note.findall("notations/technical/fingering")
            for finger in fingers:
                if finger.text not in ("1", "2", "3", "4", "5"):
                    self.fault(where, f"finger {finger.text!r}, not 1 to 5")
            if note.find("rest") is None and staff not in self.first_fingered:
                self.first_fingered[staff] = bool(fingers)
            if not chord:
                last_onset = position
                position += duration
                voice_ends[voice] = position
                voice_sums[voice] = voice_sums.get(voice, 0) + duration
        for (staff, voice, number), is_open in beams.items():
            if is_open:
                self.fault(where, f"beam {number} of voice {voice} begins and never ends")
        if staves_seen != {1, 2}:
            self.fault(where, "both hands must have notes or rests in every bar")
        # A voice must fill the bar from its start: one that ends with the others but sums
        # to less starts late, after a backup that went too far.
        lengths = set(voice_ends.values()) | set(voice_sums.values())
        if len(lengths) > 1:
            self.fault(where, "the voices differ in length: " + ", ".join(
                f"voice {v} {voice_sums[v]}" for v in sorted(voice_sums)))
        return max(voice_ends.values(), default=Fraction(0))

    def check_type(self, note, where, duration):
        rest = note.find("rest")
        note_type = note.findtext("type")
        if note_type is None:
            if rest is None or rest.get("measure") != "yes":
                self.fault(where, "a note without a type")
            return
        if note_type not in TYPE_QUARTERS:
            self.fault(where, f"note type {note_type!r}")
            return
        if rest is None and note_type != "whole" and note.findtext("stem") not in ("up", "down"):
            self.fault(where, f"a note of type {note_type} without a stem up or down")
            return
        value = TYPE_QUARTERS[note_type]
        dots = len(note.findall("dot"))
        written = value * (2 - Fraction(1, 2 ** dots))
        modification = note.find("time-modification")
        if modification is not None:
            written = written * int(modification.findtext("normal-notes")) / \
                int(modification.findtext("actual-notes"))
        if written != duration:
            self.fault(where, f"a note of type {note_type} with {dots} dots lasts {written} "
                       f"quarters, the file says {duration}")

    def check_pitch(self, note, where, staff, voice, alters, bar_alters, onset, duration,
                    open_ties):
        step = note.findtext("pitch/step")
        octave = note.findtext("pitch/octave")
        if step not in STEP_SEMITONES or octave is None:
            self.fault(where, "a note without a pitch")
            return
        alter = int(note.findtext("pitch/alter", "0"))
        octave = int(octave)
        key = 12 * (octave + 1) + STEP_SEMITONES[step] + alter
        low, high = HAND_RANGES[staff]
        if not PIANO_LOWEST <= key <= PIANO_HIGHEST:
            self.fault(where, f"{step}{octave} is not on the piano")
        elif not low <= key <= high:
            self.fault(where, f"{step}{octave} is out of the range of staff {staff}'s hand")
        ties = {t.get("type") for t in note.findall("tie")}
        tieds = {t.get("type") for t in note.findall("notations/tied")}
        if ties != tieds:
            self.fault(where, f"{step}{octave}: <tie> {sorted(ties)} and <tied> "
                       f"{sorted(tieds)} disagree")
        tie_key = (staff, voice, key)
        if "stop" in ties:
            end = open_ties.pop(tie_key, None)
            if end is None:
                self.fault(where, f"{step}{octave}: a tie stops that never started")
            elif end != onset:
                self.fault(where, f"{step}{octave}: tied to a note that does not follow it")
        if "start" in ties:
            if tie_key in open_ties:
                self.fault(where, f"{step}{octave}: a tie starts on a tie still open")
            open_ties[tie_key] = onset + duration
        self.sounding.append((onset, onset + duration, key, staff, where.split()[-1]))
        # Spelling: what the key signature (or an earlier accidental in the bar) gives this
        # step must be what is written, or the note carries its own accidental.
        in_force = bar_alters.get((staff, step, octave), alters[step])
        accidental = note.findtext("accidental")
        if accidental is not None:
            if ACCIDENTAL_ALTER.get(accidental) != alter:
                self.fault(where, f"{step}{octave} with alter {alter} is marked {accidental}")
        elif alter != in_force and "stop" not in ties:
            self.fault(where, f"{step}{octave} with alter {alter} needs an accidental "
                       f"(the key or bar gives {in_force})")
        bar_alters[(staff, step, octave)] = alter

    def check_beams(self, note, where, staff, voice, beams):
        note_type = note.findtext("type")
        for beam in note.findall("beam"):
            number = int(beam.get("number", "1"))
            if BEAMABLE_LEVELS.get(note_type, 0) < number:
                self.fault(where, f"beam {number} on a note of type {note_type}")
            slot = (staff, voice, number)
            state = beam.text
            is_open = beams.get(slot, False)
            if state == "begin":
                if is_open:
                    self.fault(where, f"beam {number} begins inside another")
                beams[slot] = True
            elif state in ("continue", "end"):
                if not is_open:
                    self.fault(where, f"beam {number} {state}s without a begin")
                beams[slot] = state == "continue"
            elif state not in ("forward hook", "backward hook"):
                self.fault(where, f"beam value {state!r}")


def check_songbook(folder):
    """All faults of the songbook in folder, as lines."""
    entries, faults = read_list(folder)
    if not entries and not faults:
        faults.append("songbook.txt lists no piece")
    for piece_id, title in entries:
        name = f"{piece_id}.musicxml"
        checker = PieceChecker(name)
        try:
            root = ET.parse(os.path.join(folder, name)).getroot()
        except (OSError, ET.ParseError) as e:
            faults.append(f"{name}: cannot be read: {e}")
            continue
        try:
            checker.check(root, title, ORIGINS.get(piece_id))
        except (TypeError, ValueError) as e:
            # A number that is not one, or an element missing where the format demands it.
            checker.fault("", f"malformed: {e}")
        faults += checker.faults
    return entries, faults


def main(argv):
    if len(argv) != 2:
        print("usage: songbook_check.py <songbook folder>", file=sys.stderr)
        return 2
    entries, faults = check_songbook(argv[1])
    for line in faults:
        print(line)
    if faults:
        print(f"{len(faults)} faults in the songbook")
        return 1
    print(f"{len(entries)} pieces checked")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
