// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/midi_file_writer.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "base/midi_messages.h"
#include "base/piano_keys.h"
#include "songs/midi_file_format.h"

namespace quellwyn::songs {
namespace {

// One event of a track before it is written: the events of a tick go out in `order`.
struct Event {
  std::int64_t tick = 0;
  // Equal values are allowed: the sort in PutTrack is stable, so such events keep the order they
  // were added in.
  int order = 0;
  std::vector<std::uint8_t> bytes;  // the event without its delta time
};

// Of the notes at one tick, the ending ones first: a key struck again right after it was let go
// must not read as struck while it sounds.
constexpr int kOrderMeta = 0;
constexpr int kOrderNoteOff = 1;
constexpr int kOrderNoteOn = 2;

// Most significant byte first, keeping only the low `bytes` bytes: 480 in 2 bytes is 01 E0.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The 7-bit groups come off lowest first and are written back to front, each but the last with its
// top bit set: 480 gives groups 60, 03 and goes out as 83 60. Zero still takes one byte, hence the
// do loop. A value over kMaxVariableLength would lose its high bits, so PutTrack splits longer
// gaps first.
void PutVariableLength(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[4];
  int count = 0;
  do {
    groups[count++] = value & 0x7F;
    value >>= 7;
  } while (value != 0 && count < 4);
  while (count > 1) out.push_back(groups[--count] | 0x80);
  out.push_back(groups[0]);
}

Event MetaEvent(std::int64_t tick, std::uint8_t type, std::span<const std::uint8_t> data) {
  Event e{tick, kOrderMeta, {smf::kMeta, type}};
  PutVariableLength(e.bytes, static_cast<std::uint32_t>(data.size()));
  e.bytes.insert(e.bytes.end(), data.begin(), data.end());
  return e;
}

Event NameEvent(std::string_view name) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(name.data());
  return MetaEvent(0, smf::meta::kTrackName, {text, name.size()});
}

// A track chunk of `events`, sorted here, ending at `endTick` or its last event. Channel events
// share their status byte where they can (running status), as most files do.
void PutTrack(std::vector<std::uint8_t>& out, std::vector<Event> events, std::int64_t endTick) {
  // Stable, so the track's name stays ahead of other tick 0 events, and of two tempos at one tick
  // the later one stays last, which is the one the reader keeps.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::vector<std::uint8_t> body;
  std::int64_t tick = 0;
  // 0 means no status to share; a channel status has its top bit set, so the first channel event
  // is written whole.
  std::uint8_t status = 0;
  auto putDelta = [&](std::int64_t at) {
    // A gap longer than one delta time can say is bridged by empty text events.
    while (at - tick > smf::kMaxVariableLength) {
      PutVariableLength(body, smf::kMaxVariableLength);
      body.insert(body.end(), {smf::kMeta, smf::meta::kText, 0});
      tick += smf::kMaxVariableLength;
      // A meta event cancels running status, so the next channel event has to repeat its status
      // byte.
      status = 0;
    }
    PutVariableLength(body, static_cast<std::uint32_t>(at - tick));
    tick = at;
  };
  for (const Event& e : events) {
    putDelta(e.tick);
    const bool channel = e.bytes[0] < smf::kSysEx;
    const bool shared = channel && e.bytes[0] == status;
    // In a chord on one channel the first note-on takes three bytes after its delta time, the
    // others two.
    body.insert(body.end(), e.bytes.begin() + (shared ? 1 : 0), e.bytes.end());
    status = channel ? e.bytes[0] : 0;
  }
  // With an `endTick` before the last event the difference would be negative and wrap to a huge
  // delta time.
  putDelta(std::max(tick, endTick));
  body.insert(body.end(), {smf::kMeta, smf::meta::kEndOfTrack, 0});

  out.insert(out.end(), smf::kTrackId, smf::kTrackId + 4);
  // The length precedes the events, so they are gathered in `body` until their size is known.
  PutBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
}

// A data byte with its top bit set would be read as a status byte.
std::uint8_t DataByte(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 127));
}

}  // namespace

std::vector<std::uint8_t> WriteMidiFile(const Piece& piece) {
  // At least 1, as `scaled` divides by it.
  const std::int64_t ticksPerQuarter = std::max(1, piece.ticksPerQuarter);
  const std::int64_t written = std::min<std::int64_t>(ticksPerQuarter, smf::kMaxTicksPerQuarter);
  // Rounds to the nearest tick: from 65534 ticks a quarter to 32767, tick 3 becomes (98301 +
  // 32767) / 65534 = 2.
  auto scaled = [&](std::int64_t tick) {
    return written == ticksPerQuarter ? tick
                                      : (tick * written + ticksPerQuarter / 2) / ticksPerQuarter;
  };
  const std::int64_t endTick = scaled(piece.endTick);

  std::vector<Event> conductor;
  if (!piece.title.empty()) conductor.push_back(NameEvent(piece.title));
  for (const TempoChange& t : piece.tempos) {
    // The value must fit 3 bytes, and our reader refuses a tempo of 0. 500000 goes out as 07 A1
    // 20.
    const auto micros = static_cast<std::uint32_t>(
        std::clamp(std::llround(t.microsPerQuarter), 1LL, static_cast<long long>(smf::kMaxTempo)));
    const std::uint8_t data[] = {static_cast<std::uint8_t>(micros >> 16),
                                 static_cast<std::uint8_t>(micros >> 8),
                                 static_cast<std::uint8_t>(micros)};
    conductor.push_back(MetaEvent(scaled(t.tick), smf::meta::kTempo, data));
  }
  for (const TimeSignature& t : piece.times) {
    // The smallest power of two not below the beat type, up to 32: 8 gives 3, 6 gives 3 too. The
    // reader ignores exponents over 5.
    std::uint8_t log2 = 0;
    while (log2 < 5 && (1 << log2) < t.beatType) ++log2;
    // The last two bytes: MIDI clocks a metronome click, and 32nds a quarter (the usual 24, 8).
    const std::uint8_t data[] = {static_cast<std::uint8_t>(std::clamp(t.beats, 1, 255)), log2, 24,
                                 8};
    conductor.push_back(MetaEvent(scaled(t.tick), smf::meta::kTimeSignature, data));
  }
  for (const KeySignature& k : piece.keys) {
    // The reader adds an implied key where the file names none at its start; written out, it would
    // come back as a stated one.
    if (k.implied) continue;
    // Flats are negative and go out in two's complement: -3 is FD, which the reader casts back to
    // signed.
    const std::uint8_t data[] = {static_cast<std::uint8_t>(std::clamp(k.fifths, -7, 7)),
                                 std::uint8_t{k.minor}};
    conductor.push_back(MetaEvent(scaled(k.tick), smf::meta::kKeySignature, data));
  }
  for (int channel = 0; channel < 16; ++channel) {
    if (piece.programs[channel] < 0) continue;
    conductor.push_back({0,
                         kOrderMeta,
                         {static_cast<std::uint8_t>(midi::status::kProgramChange | channel),
                          DataByte(piece.programs[channel])}});
  }

  struct HandTrack {
    Hand hand;
    std::string_view name;
  };
  constexpr HandTrack kHandTracks[] = {
      {Hand::kRight, "Right Hand"}, {Hand::kLeft, "Left Hand"}, {Hand::kOther, "Accompaniment"}};
  std::vector<std::vector<Event>> tracks;
  for (const HandTrack& h : kHandTracks) {
    std::vector<Event> events;
    for (const PieceNote& n : piece.notes) {
      if (n.hand != h.hand || !base::IsKey(n.key)) continue;
      // Masked so that a channel over 15 cannot spill into the bits that give the event's kind.
      const auto channel = static_cast<std::uint8_t>(n.channel & 0x0F);
      const std::uint8_t note = DataByte(base::MidiNoteOfKey(n.key));
      const std::int64_t start = scaled(n.startTick);
      // Scaling down can bring both ends onto one tick, where note-offs sort before note-ons: the
      // note would be ended before it starts and then sound on. One tick of length prevents that.
      const std::int64_t end = std::max(start + 1, scaled(n.startTick + n.lengthTicks));
      // A note-on with velocity 0 means note-off, hence at least 1.
      events.push_back({start,
                        kOrderNoteOn,
                        {static_cast<std::uint8_t>(midi::status::kNoteOn | channel), note,
                         DataByte(std::max(1, n.velocity))}});
      events.push_back({end,
                        kOrderNoteOff,
                        {static_cast<std::uint8_t>(midi::status::kNoteOff | channel), note, 64}});
    }
    // Tested before the name goes in, so a hand without notes gets no track.
    if (events.empty()) continue;
    events.insert(events.begin(), NameEvent(h.name));
    tracks.push_back(std::move(events));
  }

  std::vector<std::uint8_t> out(smf::kHeaderId, smf::kHeaderId + 4);
  PutBigEndian(out, smf::kHeaderLength, 4);
  PutBigEndian(out, 1, 2);
  // The conductor track is written even when it has no events, hence the 1; the count must match
  // the PutTrack calls below.
  PutBigEndian(out, static_cast<std::uint32_t>(1 + tracks.size()), 2);
  PutBigEndian(out, static_cast<std::uint32_t>(written), 2);
  PutTrack(out, std::move(conductor), endTick);
  for (std::vector<Event>& events : tracks) PutTrack(out, std::move(events), endTick);
  return out;
}

}  // namespace quellwyn::songs
