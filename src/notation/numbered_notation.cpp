// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/numbered_notation.h"

#include <algorithm>
#include <string_view>

#include "notation/key_spelling.h"

namespace quellwyn::notation {
namespace {

constexpr std::string_view kSteps = "CDEFGAB";

int StepIndex(char step) {
  return static_cast<int>(kSteps.find(step));
}

int FloorDiv(int value, int by) {
  return value >= 0 ? value / by : -((-value + by - 1) / by);
}

std::string Signs(int alter) {
  std::string signs;
  for (int i = 0; i < alter; ++i) signs += "♯";
  for (int i = 0; i > alter; --i) signs += "♭";
  return signs;
}

NumberedPitch PitchInKey(const songs::Spelling& spelling, const songs::KeySignature& key) {
  const int tonicStep = StepIndex(MajorTonic(key.fifths).step);
  const int step = StepIndex(spelling.step);
  // The middle octave runs from the tonic at C4 and up to the step below the next tonic; by steps,
  // so that a B♯ or C♭ keeps the octave of its letter.
  const int fromTonic = spelling.octave * 7 + step - (4 * 7 + tonicStep);
  NumberedPitch pitch;
  pitch.degree = (step - tonicStep + 7) % 7 + 1;
  pitch.accidental = spelling.alter - KeySignatureAlter(spelling.step, key.fifths);
  pitch.octave = FloorDiv(fromTonic, 7);
  return pitch;
}

// Underlines: one for an eighth, two for a sixteenth, three for a 32nd.
int UnderlinesOf(NoteValue value) {
  return std::max(0, static_cast<int>(value) - static_cast<int>(NoteValue::kQuarter));
}

// A rest is a 0 for each quarter it fills (a whole-bar rest as many as the bar holds); a rest
// shorter than a quarter, or what a dotted one leaves, is underlined as a note of that value. A
// whole-bar rest is written kWhole in any bar: in a bar shorter than a quarter (a pickup) it is
// underlined by its length.
void AddRest(NumberedBar& bar, const WrittenEvent& event, int index) {
  NumberedNote rest;
  rest.event = index;
  rest.start = event.start;
  if (event.length < kUnitsPerQuarter && event.duration.value != NoteValue::kWhole) {
    rest.underlines = UnderlinesOf(event.duration.value);
    rest.dotted = event.duration.dotted;
    rest.triplet = event.duration.triplet;
    bar.notes.push_back(rest);
    return;
  }
  for (int i = 0; i < event.length / kUnitsPerQuarter; ++i) {
    bar.notes.push_back(rest);
    rest.start += kUnitsPerQuarter;
  }
  const int left = event.length % kUnitsPerQuarter;
  if (left == 0) return;
  rest.underlines = left > kUnitsPerQuarter / 4 ? 1 : left > kUnitsPerQuarter / 8 ? 2 : 3;
  bar.notes.push_back(rest);
}

}  // namespace

std::string NumberedKeyName(const songs::KeySignature& key) {
  const songs::Spelling tonic = MajorTonic(key.fifths);
  return Signs(tonic.alter) + tonic.step;
}

NumberedStaff ToNumbered(const WrittenStaff& staff) {
  NumberedStaff numbered;
  if (!staff.bars.empty()) {
    numbered.key = NumberedKeyName(staff.bars.front().key);
    numbered.beats = staff.bars.front().beats;
    numbered.beatType = staff.bars.front().beatType;
  }
  std::string keyBefore = numbered.key;
  for (const WrittenBar& bar : staff.bars) {
    NumberedBar out;
    const std::string key = NumberedKeyName(bar.key);
    if (key != keyBefore) out.key = key;
    keyBefore = key;
    for (std::size_t e = 0; e < bar.events.size(); ++e) {
      const WrittenEvent& event = bar.events[e];
      if (event.IsRest()) {
        AddRest(out, event, static_cast<int>(e));
        continue;
      }
      NumberedNote note;
      note.event = static_cast<int>(e);
      note.start = event.start;
      for (const WrittenKey& k : event.keys)
        note.pitches.push_back(PitchInKey(k.spelling, bar.key));
      const WrittenDuration d = event.duration;
      note.triplet = d.triplet;
      note.tieToNext = event.tieToNext;
      switch (d.value) {
        case NoteValue::kWhole:
          note.dashes = 3;
          break;
        case NoteValue::kHalf:
          note.dashes = d.dotted ? 2 : 1;
          break;
        case NoteValue::kQuarter:
        case NoteValue::kEighth:
        case NoteValue::kSixteenth:
        case NoteValue::kThirtySecond:
          note.underlines = UnderlinesOf(d.value);
          note.dotted = d.dotted;
          break;
      }
      out.notes.push_back(std::move(note));
    }
    numbered.bars.push_back(std::move(out));
  }
  return numbered;
}

std::string NumberedText(const NumberedStaff& staff) {
  std::string text = "1=" + staff.key + ' ' + std::to_string(staff.beats) + '/' +
                     std::to_string(staff.beatType) + " |";
  for (const NumberedBar& bar : staff.bars) {
    if (!bar.key.empty()) text += " 1=" + bar.key;
    for (const NumberedNote& note : bar.notes) {
      text += ' ';
      if (note.pitches.empty()) text += '0';
      for (std::size_t i = 0; i < note.pitches.size(); ++i) {
        const NumberedPitch& p = note.pitches[i];
        if (i > 0) text += '+';
        text += Signs(p.accidental) + std::to_string(p.degree);
        text += std::string(static_cast<std::size_t>(p.octave > 0 ? p.octave : -p.octave),
                            p.octave > 0 ? '\'' : ',');
      }
      text += std::string(static_cast<std::size_t>(note.underlines), '_');
      if (note.dotted) text += '.';
      if (note.triplet) text += 't';
      for (int i = 0; i < note.dashes; ++i) text += " -";
      if (note.tieToNext) text += '~';
    }
    text += " |";
  }
  return text;
}

}  // namespace quellwyn::notation
