#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The songbook check finds each kind of fault: songbook_check_test.py <songbook folder>.

Each case copies the songbook, damages one file the way an editor slip would, and expects the
check to name the fault; the untouched copy must pass, so every fault found is the damage's.
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # the test runs from the source tree: leave no __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import songbook_check  # noqa: E402

SONGBOOK = None

# (what is damaged, file, text to find, its replacement, which occurrence, expected fault)
# "first" or "last" occurrence; None as the replacement text deletes the file's tail. A tuple
# of texts makes several edits in one file.
CASES = [
    ("F# of G major written as F", "minuet-in-g.musicxml",
     "<step>F</step>\n          <alter>1</alter>", "<step>F</step>", "first",
     "F5 with alter 0 needs an accidental"),
    ("D after D# in the same bar without its natural", "fur-elise.musicxml",
     "<accidental>natural</accidental>", "", "first",
     "D5 with alter 0 needs an accidental (the key or bar gives 1)"),
    ("an accidental that contradicts the pitch", "fur-elise.musicxml",
     "<accidental>sharp</accidental>", "<accidental>flat</accidental>", "first",
     "D5 with alter 1 is marked flat"),
    ("a quarter one sixteenth short", "twinkle.musicxml",
     "<duration>4</duration>", "<duration>3</duration>", "first",
     "a note of type quarter with 0 dots lasts 1 quarters, the file says 3/4"),
    ("a quarter written as a half: the bar overflows", "two-tigers.musicxml",
     "<duration>4</duration>\n        <voice>1</voice>\n        <type>quarter</type>",
     "<duration>8</duration>\n        <voice>1</voice>\n        <type>half</type>", "first",
     "bar 1: 5 quarters in a bar of 4"),
    ("a last bar, both hands, that does not complete the upbeat", "happy-birthday.musicxml",
     ("<duration>8</duration>\n        <voice>1</voice>\n        <type>half</type>",
      "<backup>\n        <duration>8</duration>",
      "<duration>8</duration>\n        <voice>5</voice>\n        <type>half</type>"),
     ("<duration>4</duration>\n        <voice>1</voice>\n        <type>quarter</type>",
      "<backup>\n        <duration>4</duration>",
      "<duration>4</duration>\n        <voice>5</voice>\n        <type>quarter</type>"),
     "last", "last bar of 1 quarters does not complete the pickup of 1 to 3"),
    ("a backup that stops short: the left hand starts late", "twinkle.musicxml",
     "<backup>\n        <duration>16</duration>", "<backup>\n        <duration>12</duration>",
     "first", "the voices differ in length"),
    ("a backup past the start of the bar", "twinkle.musicxml",
     "<backup>\n        <duration>16</duration>", "<backup>\n        <duration>20</duration>",
     "first", "a backup goes before the start of the bar"),
    ("a tie stop written in the notations only", "mary-lamb.musicxml",
     '<tie type="stop"/>', "", "first", "<tie> [] and <tied> ['stop'] disagree"),
    ("a tie that never stops", "mary-lamb.musicxml",
     '        <tie type="stop"/>\n', "", "first", "never stops"),
    ("a tie that stops without a start", "jasmine.musicxml",
     '<tie type="start"/>', "", "first", "a tie stops that never started"),
    ("a beam that never ends", "jingle-bells.musicxml",
     '<beam number="1">end</beam>', '<beam number="1">continue</beam>', "first",
     "beam 1 of voice 1 begins and never ends"),
    ("a beam that continues without a begin", "minuet-in-g.musicxml",
     '<beam number="1">begin</beam>', '<beam number="1">continue</beam>', "first",
     "beam 1 continues without a begin"),
    ("a sixteenth beam on an eighth", "minuet-in-g.musicxml",
     '<beam number="1">begin</beam>', '<beam number="1">begin</beam>\n'
     '        <beam number="2">forward hook</beam>', "first",
     "beam 2 on a note of type eighth"),
    ("a key held by both hands", "twinkle.musicxml",
     "<step>G</step>\n          <octave>3</octave>", "<step>G</step>\n          <octave>4</octave>",
     "first", "bar 1: key 67 is held by both hands at once"),
    ("a note without its staff", "happy-new-year.musicxml",
     "        <staff>2</staff>\n", "", "first", "a note without its staff or voice"),
    ("a note without its stem", "happy-new-year.musicxml",
     "        <stem>up</stem>\n", "", "first", "a note of type eighth without a stem"),
    ("a sixth finger", "twinkle.musicxml",
     "<fingering>1</fingering>", "<fingering>6</fingering>", "first",
     "finger '6', not 1 to 5"),
    ("a note below the piano", "twinkle.musicxml",
     "<octave>4</octave>", "<octave>0</octave>", "first", "C0 is not on the piano"),
    ("a note written octaves too high", "mary-lamb.musicxml",
     "<octave>4</octave>", "<octave>7</octave>", "last", "C7 is out of the range"),
    ("a left hand an octave too low", "jasmine.musicxml",
     "<step>F</step>\n          <octave>3</octave>", "<step>F</step>\n          <octave>1</octave>",
     "first", "F1 is out of the range of staff 2's hand"),
    ("a first note without a finger", "ode-to-joy.musicxml",
     "<fingering>3</fingering>", "", "first",
     "the first note of staff 1 has no finger number"),
    ("a title that differs from the list", "songbook.txt",
     "twinkle\t小星星", "twinkle\t小星", "first",
     "work-title '小星星', the list says '小星'"),
    ("a wrong origin", "ode-to-joy.musicxml",
     "<creator type=\"composer\">贝多芬", "<creator type=\"composer\">莫扎特", "first",
     "composer '莫扎特', should be '贝多芬'"),
    ("a list line without its tab", "songbook.txt",
     "mary-lamb\t", "mary-lamb ", "first", "not 'id<TAB>title'"),
    ("a file the list leaves out", "songbook.txt",
     "farewell\t送别\n", "", "first", "farewell.musicxml: not in songbook.txt"),
    ("a cut-off file", "auld-lang-syne.musicxml", "</measure>", None, "first",
     "auld-lang-syne.musicxml: cannot be read"),
    ("one staff only", "jingle-bells.musicxml",
     "<staves>2</staves>", "<staves>1</staves>", "first", "two staves"),
    ("the left hand in a treble clef", "jingle-bells.musicxml",
     "<sign>F</sign>", "<sign>G</sign>", "first", "clef of staff 2"),
    ("an older MusicXML version", "farewell.musicxml",
     '<score-partwise version="4.0">', '<score-partwise version="3.1">', "first",
     "MusicXML version '3.1'"),
    ("divisions that are not a number", "mary-lamb.musicxml",
     "<divisions>4</divisions>", "<divisions>four</divisions>", "first", "malformed"),
]


def damage(path, old, new, which):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if isinstance(old, str):
        old, new = (old,), (new,)
    for old_text, new_text in zip(old, new):
        at = text.find(old_text) if which == "first" else text.rfind(old_text)
        if at < 0:
            raise AssertionError(f"{os.path.basename(path)} has no {old_text!r} to damage")
        text = text[:at] if new_text is None else \
            text[:at] + new_text + text[at + len(old_text):]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class SongbookCheckTest(unittest.TestCase):
    def copy_songbook(self):
        folder = tempfile.mkdtemp(prefix="songbook-")
        self.addCleanup(shutil.rmtree, folder)
        for name in os.listdir(SONGBOOK):
            shutil.copy(os.path.join(SONGBOOK, name), folder)
        return folder

    def test_untouched_songbook_passes(self):
        entries, faults = songbook_check.check_songbook(self.copy_songbook())
        self.assertEqual(faults, [])
        self.assertTrue(entries)

    def test_each_damage_is_named(self):
        for what, name, old, new, which, expected in CASES:
            with self.subTest(what):
                folder = self.copy_songbook()
                damage(os.path.join(folder, name), old, new, which)
                _, faults = songbook_check.check_songbook(folder)
                self.assertTrue(any(expected in fault for fault in faults),
                                f"{what}: no fault says {expected!r}; found {faults}")

    def test_exit_status_tells_a_fault(self):
        folder = self.copy_songbook()
        self.assertEqual(songbook_check.main(["songbook_check.py", folder]), 0)
        damage(os.path.join(folder, "twinkle.musicxml"), "<fingering>1</fingering>",
               "<fingering>0</fingering>", "first")
        self.assertEqual(songbook_check.main(["songbook_check.py", folder]), 1)


if __name__ == "__main__":
    SONGBOOK = sys.argv.pop(1)
    unittest.main()
