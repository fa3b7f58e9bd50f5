// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "songs/musicxml_marks.h"

namespace quellwyn::songs::musicxml {
namespace {

constexpr int kPercussionChannel = 9;
constexpr int kMiddleC = 39;

std::int64_t BarLength(const TimeSignature& time, int ticksPerQuarter) {
  return std::max<std::int64_t>(1, std::int64_t(ticksPerQuarter) * 4 * time.beats / time.beatType);
}

// A signature for a bar of `length` ticks, in the written beat if it divides, else in smaller
// notes; none when no beat of 1/32 or longer divides it.
std::optional<TimeSignature> SignatureOfLength(std::int64_t length, int beatType,
                                               int ticksPerQuarter) {
  for (const int type : {beatType, 8, 16, 32}) {
    if (type < beatType) continue;
    const std::int64_t whole = 4LL * ticksPerQuarter;
    if ((length * type) % whole != 0) continue;
    const std::int64_t beats = length * type / whole;
    if (beats <= 0 || beats > 1024) break;
    return TimeSignature{0, int(beats), type};
  }
  return std::nullopt;
}

// Percussion sounds on MIDI channel 10; a part without a channel of its own in the file takes its
// place in the part list, passing by channel 10.
int ChannelOfPart(const PartMarks& marks, std::size_t part) {
  if (marks.percussion) return kPercussionChannel;
  if (marks.channel >= 0) return marks.channel;
  const int channel = int(part % 15);
  return channel < kPercussionChannel ? channel : channel + 1;
}

struct Layout {
  std::vector<std::int64_t> starts;  // of each measure
  std::vector<TimeSignature> times;
  std::int64_t endTick = 0;
};

// Each measure is as long as the most any part reaches in it (an empty one as its signature
// says). Bars come from the time signatures, so a measure of another length than its signature
// (a pickup, a short closing bar) is followed by its signature again, where BarStarts ends the
// bar; a longer one is written as a signature of its own length.
Layout LayOutMeasures(const ScoreMarks& marks, std::int64_t lastNoteEnd) {
  std::size_t count = marks.measureLengths.size();
  const auto countMeasuresOf = [&count](const auto& list) {
    for (const auto& mark : list) count = std::max(count, mark.at.measure + 1);
  };
  countMeasuresOf(marks.notes);
  countMeasuresOf(marks.tempos);
  countMeasuresOf(marks.dynamics);
  countMeasuresOf(marks.keys);
  countMeasuresOf(marks.times);
  std::vector<const TimeMark*> written(count, nullptr);
  for (const TimeMark& mark : marks.times) {
    const TimeMark*& first = written[mark.at.measure];
    if (first == nullptr || mark.at.part < first->at.part) first = &mark;
  }

  Layout layout;
  TimeSignature current;
  bool previousIrregular = false;
  // The length of the measure before when it was short and not the first: a bar it began that
  // the next short measure may complete.
  std::int64_t openBar = 0;
  std::int64_t tick = 0;
  for (std::size_t k = 0; k < count; ++k) {
    bool changed = k == 0;
    if (written[k] != nullptr) {
      changed = changed || written[k]->beats != current.beats ||
                written[k]->beatType != current.beatType;
      current = {0, written[k]->beats, written[k]->beatType};
    }
    const std::int64_t nominal = BarLength(current, marks.ticksPerQuarter);
    std::int64_t length = k < marks.measureLengths.size() ? marks.measureLengths[k] : 0;
    if (length == 0) length = nominal;
    layout.starts.push_back(tick);
    const std::optional<TimeSignature> own =
        length > nominal ? SignatureOfLength(length, current.beatType, marks.ticksPerQuarter)
                         : std::nullopt;
    // A short closing bar before a repeat and the pickup played after it make one bar.
    const bool completes = !changed && openBar > 0 && openBar + length == nominal;
    if (own) {
      layout.times.push_back({tick, own->beats, own->beatType});
    } else if (!completes && (changed || written[k] != nullptr || previousIrregular)) {
      layout.times.push_back({tick, current.beats, current.beatType});
    }
    previousIrregular = !completes && length != nominal;
    openBar = !completes && k > 0 && length < nominal ? length : 0;
    tick += length;
  }
  // A note held past the last measure ends the piece in whole bars of the last signature.
  if (lastNoteEnd > tick) {
    if (previousIrregular) layout.times.push_back({tick, current.beats, current.beatType});
    const std::int64_t bar = BarLength(current, marks.ticksPerQuarter);
    tick += (lastNoteEnd - tick + bar - 1) / bar * bar;
  }
  if (layout.times.empty()) layout.times.push_back(TimeSignature{});
  layout.endTick = tick;
  return layout;
}

std::int64_t TickOf(const Layout& layout, const Place& at) {
  return layout.starts[at.measure] + at.offset;
}

// Marks of several parts at one tick: the first part in the list says.
template <typename Mark, typename Out, typename Convert>
std::vector<Out> OnePerTick(const std::vector<Mark>& marks, const Layout& layout, Convert convert) {
  std::vector<std::pair<std::int64_t, const Mark*>> placed;
  placed.reserve(marks.size());
  for (const Mark& mark : marks) placed.emplace_back(TickOf(layout, mark.at), &mark);
  std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->at.part < b.second->at.part;
  });
  std::vector<Out> out;
  for (const auto& [tick, mark] : placed) {
    if (out.empty() || out.back().tick != tick) out.push_back(convert(tick, *mark));
  }
  return out;
}

enum class HandRule { kByStaff, kSplitAtMiddleC, kRight, kLeft, kOther };

// Staff 1 and 2 of the first two-staff part are the hands; without one, a lone part is split at
// middle C, and of two parts the higher is the right hand. Any other part is played for the
// learner.
std::vector<HandRule> HandRules(const ScoreMarks& marks) {
  const std::size_t parts = marks.parts.size();
  std::vector<HandRule> rules(parts, HandRule::kOther);
  std::vector<double> keySum(parts, 0);
  std::vector<std::int64_t> noteCount(parts, 0);
  for (const NoteMark& note : marks.notes) {
    keySum[note.at.part] += note.key;
    ++noteCount[note.at.part];
  }
  std::vector<std::size_t> pitched;
  for (std::size_t p = 0; p < parts; ++p) {
    if (noteCount[p] > 0 && !marks.parts[p].percussion) pitched.push_back(p);
  }
  for (const std::size_t p : pitched) {
    if (marks.parts[p].staves >= 2) {
      rules[p] = HandRule::kByStaff;
      return rules;
    }
  }
  if (pitched.size() == 1) {
    rules[pitched[0]] = HandRule::kSplitAtMiddleC;
  } else if (pitched.size() >= 2) {
    const std::size_t a = pitched[0], b = pitched[1];
    const bool aHigher = keySum[a] / double(noteCount[a]) >= keySum[b] / double(noteCount[b]);
    rules[a] = aHigher ? HandRule::kRight : HandRule::kLeft;
    rules[b] = aHigher ? HandRule::kLeft : HandRule::kRight;
  }
  return rules;
}

Hand HandOf(HandRule rule, const NoteMark& note) {
  switch (rule) {
    case HandRule::kByStaff:
      return note.staff <= 1 ? Hand::kRight : Hand::kLeft;
    case HandRule::kSplitAtMiddleC:
      return note.key >= kMiddleC ? Hand::kRight : Hand::kLeft;
    case HandRule::kRight:
      return Hand::kRight;
    case HandRule::kLeft:
      return Hand::kLeft;
    case HandRule::kOther:
      break;
  }
  return Hand::kOther;
}

// Each part's dynamics, by tick, for the notes that do not give their own velocity.
class PartDynamics {
 public:
  PartDynamics(const ScoreMarks& marks, const Layout& layout) : byPart_(marks.parts.size()) {
    for (const DynamicsMark& mark : marks.dynamics) {
      if (mark.velocity > 0) byPart_[mark.at.part].emplace_back(TickOf(layout, mark.at), mark.velocity);
    }
    for (auto& list : byPart_) {
      std::stable_sort(list.begin(), list.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
  }

  int VelocityAt(std::size_t part, std::int64_t tick) const {
    const auto& list = byPart_[part];
    auto it = std::upper_bound(list.begin(), list.end(), tick,
                               [](std::int64_t t, const auto& mark) { return t < mark.first; });
    return it == list.begin() ? PieceNote{}.velocity : std::prev(it)->second;
  }

 private:
  std::vector<std::vector<std::pair<std::int64_t, int>>> byPart_;
};

// Notes in time order; a note that ends a tie lengthens the one of its part and key that ends
// where it starts, so a tied pair sounds once.
std::vector<PieceNote> JoinTies(const ScoreMarks& marks, const Layout& layout,
                                const std::vector<HandRule>& rules) {
  const PartDynamics dynamics(marks, layout);
  std::vector<std::pair<std::int64_t, const NoteMark*>> placed;
  placed.reserve(marks.notes.size());
  for (const NoteMark& note : marks.notes) placed.emplace_back(TickOf(layout, note.at), &note);
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<PieceNote> notes;
  notes.reserve(placed.size());
  std::map<std::pair<std::size_t, int>, std::size_t> openTies;  // (part, key) → note
  for (const auto& [start, mark] : placed) {
    const std::pair<std::size_t, int> tieKey{mark->at.part, mark->key};
    auto open = openTies.find(tieKey);
    if (mark->tieStop && open != openTies.end() &&
        notes[open->second].startTick + notes[open->second].lengthTicks == start) {
      PieceNote& joined = notes[open->second];
      joined.lengthTicks += mark->lengthTicks;
      if (joined.finger == 0) joined.finger = mark->finger;
      if (!mark->tieStart) openTies.erase(open);
      continue;
    }
    const PartMarks& part = marks.parts[mark->at.part];
    PieceNote note;
    note.key = mark->key;
    note.velocity = mark->velocity > 0 ? mark->velocity : dynamics.VelocityAt(mark->at.part, start);
    note.startTick = start;
    note.lengthTicks = mark->lengthTicks;
    note.hand = part.percussion ? Hand::kOther : HandOf(rules[mark->at.part], *mark);
    note.track = int(mark->at.part);
    note.channel = ChannelOfPart(part, mark->at.part);
    note.spelling = mark->spelling;
    note.voice = mark->voice;
    note.staff = mark->staff;
    note.finger = mark->finger;
    note.articulations = mark->articulations;
    if (mark->tieStart) {
      openTies[tieKey] = notes.size();
    } else if (open != openTies.end()) {
      openTies.erase(open);
    }
    notes.push_back(note);
  }
  std::stable_sort(notes.begin(), notes.end(), [](const PieceNote& a, const PieceNote& b) {
    return a.startTick != b.startTick ? a.startTick < b.startTick : a.key < b.key;
  });
  return notes;
}

// The staff a part's mark is shown under: its own where the part's staves are the hands, else
// the one of the part's hand; 0 for a part no hand plays.
int StaffOfMark(HandRule rule, int staff) {
  switch (rule) {
    case HandRule::kByStaff:
    case HandRule::kSplitAtMiddleC:
      return staff == 2 ? 2 : 1;
    case HandRule::kRight:
      return 1;
    case HandRule::kLeft:
      return 2;
    case HandRule::kOther:
      break;
  }
  return 0;
}

// Dynamics as written, and hairpins from each start to its stop of the same part and number.
std::vector<WrittenDynamic> WrittenDynamics(const ScoreMarks& marks, const Layout& layout,
                                            const std::vector<HandRule>& rules) {
  std::vector<WrittenDynamic> out;
  for (const DynamicsMark& mark : marks.dynamics) {
    const int staff = StaffOfMark(rules[mark.at.part], mark.staff);
    if (mark.name.empty() || staff == 0) continue;
    const std::int64_t tick = TickOf(layout, mark.at);
    out.push_back({tick, tick, staff, mark.name, false});
  }
  std::vector<const WedgeMark*> wedges;
  for (const WedgeMark& mark : marks.wedges) wedges.push_back(&mark);
  std::stable_sort(wedges.begin(), wedges.end(), [&](const WedgeMark* a, const WedgeMark* b) {
    return TickOf(layout, a->at) < TickOf(layout, b->at);
  });
  std::map<std::pair<std::size_t, int>, const WedgeMark*> open;  // (part, number) → start
  for (const WedgeMark* mark : wedges) {
    const std::pair<std::size_t, int> id{mark->at.part, mark->number};
    if (mark->type != WedgeMark::Type::kStop) {
      open[id] = mark;
      continue;
    }
    const auto start = open.find(id);
    if (start == open.end()) continue;
    const WedgeMark& from = *start->second;
    open.erase(start);
    const int staff = StaffOfMark(rules[from.at.part], from.staff);
    const std::int64_t a = TickOf(layout, from.at), b = TickOf(layout, mark->at);
    if (staff == 0 || b <= a) continue;
    out.push_back({a, b, staff, {}, from.type == WedgeMark::Type::kCrescendo});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const WrittenDynamic& a, const WrittenDynamic& b) { return a.tick < b.tick; });
  return out;
}

// The note of a part and key at a tick: the one that starts there, or the tied note that
// sounds through it; -1 none.
int NoteIndexAt(const std::vector<PieceNote>& notes, std::int64_t tick, int key, std::size_t part) {
  auto it = std::lower_bound(notes.begin(), notes.end(), tick,
                             [](const PieceNote& n, std::int64_t t) { return n.startTick < t; });
  for (auto at = it; at != notes.end() && at->startTick == tick; ++at) {
    if (at->key == key && std::size_t(at->track) == part) return int(at - notes.begin());
  }
  while (it != notes.begin()) {
    --it;
    if (it->key == key && std::size_t(it->track) == part && it->startTick + it->lengthTicks > tick)
      return int(it - notes.begin());
  }
  return -1;
}

// Each note's syllables, by the note that sounds them.
std::vector<Lyric> LyricsOf(const ScoreMarks& marks, const Layout& layout,
                            const std::vector<PieceNote>& notes) {
  std::vector<Lyric> lyrics;
  for (const NoteMark& mark : marks.notes) {
    if (mark.lyrics.empty()) continue;
    const int note = NoteIndexAt(notes, TickOf(layout, mark.at), mark.key, mark.at.part);
    if (note < 0) continue;
    for (const LyricMark& lyric : mark.lyrics)
      lyrics.push_back({note, lyric.verse, lyric.text, lyric.hyphenAfter});
  }
  std::stable_sort(lyrics.begin(), lyrics.end(), [](const Lyric& a, const Lyric& b) {
    return a.note != b.note ? a.note < b.note : a.verse < b.verse;
  });
  // One syllable a verse on a note: a chord's other notes repeat none.
  lyrics.erase(std::unique(lyrics.begin(), lyrics.end(),
                           [](const Lyric& a, const Lyric& b) {
                             return a.note == b.note && a.verse == b.verse;
                           }),
               lyrics.end());
  return lyrics;
}

// Slurs from each start to the next stop of the same part and number, by the notes they join:
// the note that starts there, or the tied note that sounds through it.
std::vector<Slur> SlursOf(const ScoreMarks& marks, const Layout& layout,
                          const std::vector<PieceNote>& notes) {
  std::vector<std::pair<std::int64_t, const NoteMark*>> slurred;
  for (const NoteMark& mark : marks.notes) {
    if (mark.slurStarts != 0 || mark.slurStops != 0)
      slurred.emplace_back(TickOf(layout, mark.at), &mark);
  }
  std::stable_sort(slurred.begin(), slurred.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  struct Open {
    int note;
    int placement;
  };
  std::map<std::pair<std::size_t, int>, Open> open;  // (part, number) → where it starts
  std::vector<Slur> slurs;
  for (const auto& [tick, mark] : slurred) {
    const std::size_t part = mark->at.part;
    for (int number = 1; number <= 16; ++number) {
      const auto bit = static_cast<std::uint16_t>(1u << (number - 1));
      if ((mark->slurStops & bit) == 0) continue;
      const auto start = open.find({part, number});
      if (start == open.end()) continue;
      const int to = NoteIndexAt(notes, tick, mark->key, part);
      if (to > start->second.note && notes[std::size_t(to)].startTick >
                                         notes[std::size_t(start->second.note)].startTick)
        slurs.push_back({start->second.note, to, start->second.placement});
      open.erase(start);
    }
    for (int number = 1; number <= 16; ++number) {
      const auto bit = static_cast<std::uint16_t>(1u << (number - 1));
      if ((mark->slurStarts & bit) == 0) continue;
      const int from = NoteIndexAt(notes, tick, mark->key, part);
      if (from >= 0) open[{part, number}] = {from, mark->slurPlacement};
    }
  }
  return slurs;
}

}  // namespace

Piece LayOutScore(const ScoreMarks& marks) {
  Piece piece;
  piece.title = marks.title;
  piece.origin = marks.origin;
  piece.ticksPerQuarter = marks.ticksPerQuarter;

  // Measure starts first with no note past them, then again if a note is held past the end.
  Layout layout = LayOutMeasures(marks, 0);
  std::int64_t lastNoteEnd = 0;
  for (const NoteMark& note : marks.notes) {
    lastNoteEnd = std::max(lastNoteEnd, TickOf(layout, note.at) + note.lengthTicks);
  }
  if (lastNoteEnd > layout.endTick) layout = LayOutMeasures(marks, lastNoteEnd);

  const std::vector<HandRule> rules = HandRules(marks);
  piece.notes = JoinTies(marks, layout, rules);
  piece.slurs = SlursOf(marks, layout, piece.notes);
  piece.lyrics = LyricsOf(marks, layout, piece.notes);
  piece.dynamics = WrittenDynamics(marks, layout, rules);
  piece.times = layout.times;
  piece.endTick = layout.endTick;
  piece.tempos = OnePerTick<TempoMark, TempoChange>(
      marks.tempos, layout, [](std::int64_t tick, const TempoMark& mark) {
        return TempoChange{tick, 60e6 / mark.quartersPerMinute};
      });
  if (piece.tempos.empty() || piece.tempos.front().tick != 0)
    piece.tempos.insert(piece.tempos.begin(), TempoChange{});
  piece.keys = OnePerTick<KeyMark, KeySignature>(
      marks.keys, layout, [](std::int64_t tick, const KeyMark& mark) {
        return KeySignature{tick, mark.fifths, mark.minor};
      });
  if (piece.keys.empty() || piece.keys.front().tick != 0)
    piece.keys.insert(piece.keys.begin(), KeySignature{.implied = true});

  for (std::size_t p = 0; p < marks.parts.size(); ++p) {
    const PartMarks& part = marks.parts[p];
    if (part.program < 0) continue;
    const int channel = ChannelOfPart(part, p);
    if (piece.programs[channel] < 0) piece.programs[channel] = part.program;
  }
  return piece;
}

}  // namespace quellwyn::songs::musicxml
