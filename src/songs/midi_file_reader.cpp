// SPDX-License-Identifier: GPL-3.0-or-later
// Standard MIDI Files, type 0 and 1, read by our own bounds-checked code: every length read from
// the file is checked against the bytes really there before it is used, and nothing is reserved
// by what a header claims, so a damaged file can only be refused with a message.

#include "songs/midi_file_reader.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/midi_messages.h"
#include "base/piano_keys.h"
#include "log/log.h"
#include "songs/midi_file_format.h"
#include "songs/track_hands.h"

namespace quellwyn::songs {
namespace {

// Thrown inside the reader, caught at its door: `why` is what the learner reads.
struct Fault {
  std::string why;
};

[[noreturn]] void Fail(std::string why) {
  throw Fault{std::move(why)};
}

// Tracks are counted from 1 where the learner reads them.
std::string TrackText(int track) {
  return "第 " + std::to_string(track + 1) + " 音轨";
}

std::uint32_t BigEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t b : bytes) value = value << 8 | b;
  return value;
}

// A name as UTF-8. Files carry no encoding: UTF-8 where it is well-formed, else GB18030 (the
// encoding of most Chinese MIDI files, a superset of GBK), else Latin-1.
std::string TextOf(std::span<const std::uint8_t> bytes) {
  const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  // Stateless: a sequence cut off at the end is a fault, not the start of more to come.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(raw);
  if (utf8.hasError()) {
    QStringDecoder chinese("GB18030", QStringDecoder::Flag::Stateless);
    text = chinese.isValid() ? QString(chinese.decode(raw)) : QString();
    if (!chinese.isValid() || chinese.hasError()) text = QString::fromLatin1(raw);
  }
  text.remove(QChar(0));
  return text.trimmed().toStdString();
}

// Sequential reads in one track chunk.
class TrackCursor {
 public:
  TrackCursor(std::span<const std::uint8_t> bytes, int track) : bytes_(bytes), track_(track) {}

  bool AtEnd() const { return pos_ == bytes_.size(); }
  std::uint8_t U8() {
    Need(1);
    return bytes_[pos_++];
  }
  std::span<const std::uint8_t> Bytes(std::size_t size) {
    Need(size);
    const std::span<const std::uint8_t> part = bytes_.subspan(pos_, size);
    pos_ += size;
    return part;
  }
  std::uint32_t VariableLength() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = U8();
      value = value << 7 | (b & 0x7Fu);
      if ((b & 0x80) == 0) return value;
    }
    Fail(TrackText(track_) + "损坏：变长数值超过 4 个字节");
  }

 private:
  void Need(std::size_t size) const {
    if (bytes_.size() - pos_ < size) Fail(TrackText(track_) + "在一个事件中途结束");
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  int track_;
};

// What the tracks give, before it is a piece.
struct Reading {
  Piece piece;
  bool smpte = false;
  std::vector<std::string> trackNames;  // the first name of each track
  std::string karaokeTitle;             // the first "@T" text of a .kar
  std::array<std::int64_t, 16> programTicks;
  int offKeyboard = 0;
  Reading() { programTicks.fill(std::numeric_limits<std::int64_t>::max()); }
};

class TrackReader {
 public:
  TrackReader(Reading& reading, int track)
      : r_(reading), notes_(reading.piece.notes), track_(track) {
    sounding_.fill(-1);
  }

  void Read(std::span<const std::uint8_t> chunk) {
    TrackCursor in(chunk, track_);
    std::string name;
    bool named = false;
    // Running status: an event that starts with a data byte reuses the last channel status. It
    // is kept across meta and sysex events, which the format says cancel it: files that rely on
    // it are about, and a well-formed file never notices.
    int status = 0;
    while (!in.AtEnd()) {
      tick_ += in.VariableLength();
      const std::uint8_t first = in.U8();
      if (first == smf::kMeta) {
        const std::uint8_t type = in.U8();
        const std::span<const std::uint8_t> data = in.Bytes(in.VariableLength());
        if (type == smf::meta::kEndOfTrack) break;
        if (type == smf::meta::kTrackName && !named) {
          name = TextOf(data);
          named = true;
        }
        Meta(type, data);
      } else if (first == smf::kSysEx || first == smf::kSysExContinued) {
        in.Bytes(in.VariableLength());
      } else if (first >= 0xF0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", first);
        Fail(TrackText(track_) + "损坏：未知的事件 " + hex);
      } else {
        if (first & 0x80) {
          status = first;
        } else if (status == 0) {
          Fail(TrackText(track_) + "损坏：数据之前没有状态字节");
        }
        const std::uint8_t data1 = first & 0x80 ? in.U8() : first;
        const int kind = status & 0xF0;
        const bool oneByte =
            kind == midi::status::kProgramChange || kind == midi::status::kChannelPressure;
        const std::uint8_t data2 = oneByte ? 0 : in.U8();
        if ((data1 | data2) & 0x80) Fail(TrackText(track_) + "损坏：事件的数据超出 0 到 127");
        Channel(kind, status & 0x0F, data1, data2);
      }
    }
    // A note never ended sounds to the end of its track.
    for (const int index : sounding_) {
      if (index >= 0) End(notes_[index]);
    }
    r_.trackNames.push_back(std::move(name));
  }

 private:
  void Meta(std::uint8_t type, std::span<const std::uint8_t> data) {
    Piece& piece = r_.piece;
    if (type == smf::meta::kText && r_.karaokeTitle.empty() && data.size() > 2 && data[0] == '@' &&
        data[1] == 'T') {
      r_.karaokeTitle = TextOf(data.subspan(2));
    } else if (type == smf::meta::kTempo && data.size() >= 3 && !r_.smpte) {
      const std::uint32_t micros = BigEndian(data.first(3));
      if (micros == 0) Fail(TrackText(track_) + "中的速度为 0");
      piece.tempos.push_back({tick_, double(micros)});
    } else if (type == smf::meta::kTimeSignature && data.size() >= 2 && data[0] > 0 &&
               data[1] <= 5) {
      piece.times.push_back({tick_, data[0], 1 << data[1]});
    } else if (type == smf::meta::kKeySignature && data.size() >= 2) {
      const int fifths = static_cast<std::int8_t>(data[0]);
      if (fifths >= -7 && fifths <= 7 && data[1] <= 1)
        piece.keys.push_back({tick_, fifths, data[1] == 1});
    }
  }

  void Channel(int kind, int channel, int data1, int data2) {
    if (kind == midi::status::kNoteOn && data2 > 0) {
      NoteOn(channel, data1, data2);
    } else if (kind == midi::status::kNoteOn || kind == midi::status::kNoteOff) {
      int& index = sounding_[channel * 128 + data1];
      if (index >= 0) End(notes_[index]);
      index = -1;
    } else if (kind == midi::status::kProgramChange && tick_ < r_.programTicks[channel]) {
      r_.programTicks[channel] = tick_;
      r_.piece.programs[channel] = data1;
    }
  }

  void NoteOn(int channel, int note, int velocity) {
    const int key = base::KeyOfMidiNote(note);
    if (!base::IsKey(key)) {
      ++r_.offKeyboard;
      return;
    }
    int& index = sounding_[channel * 128 + note];
    if (index >= 0) {
      // The same key struck twice at one tick is one note; struck again while it sounds, the
      // first note ends where the second begins.
      if (notes_[index].startTick == tick_) return;
      End(notes_[index]);
    }
    if (notes_.size() >= std::size_t(kMaxPieceNotes)) {
      Fail("音符太多（超过 " + std::to_string(kMaxPieceNotes) + " 个）");
    }
    index = static_cast<int>(notes_.size());
    PieceNote& n = notes_.emplace_back();
    n.key = key;
    n.velocity = velocity;
    n.startTick = tick_;
    n.track = track_;
    n.channel = channel;
  }

  // A note ended at the tick it starts on still sounds for a tick: a drum hit is often written so.
  void End(PieceNote& note) const {
    note.lengthTicks = std::max<std::int64_t>(1, tick_ - note.startTick);
  }

  Reading& r_;
  std::vector<PieceNote>& notes_;
  int track_;
  std::int64_t tick_ = 0;
  // The note each channel's key sounds (an index into notes_), -1 for none.
  std::array<int, 16 * 128> sounding_;
};

// Sorted by tick; of several at one tick the last in the file counts; the default at tick 0
// where the file says nothing before its first.
template <typename Event>
void SortFromTickZero(std::vector<Event>& events, const Event& initial) {
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.tick < b.tick; });
  std::vector<Event> kept;
  for (const Event& e : events) {
    if (!kept.empty() && kept.back().tick == e.tick) {
      kept.back() = e;
    } else {
      kept.push_back(e);
    }
  }
  if (kept.empty() || kept.front().tick > 0) kept.insert(kept.begin(), initial);
  events = std::move(kept);
}

// The hands, by the tracks of a type 1 file. A type 0 file has one track, often holding what
// were the tracks of a type 1 file on channels of their own: its channels stand for tracks.
void AssignHands(Reading& r, bool byChannel) {
  std::vector<PieceNote>& notes = r.piece.notes;
  const std::size_t units = byChannel ? 16 : r.trackNames.size();
  std::vector<TrackSummary> summaries(units);
  if (!byChannel) {
    for (std::size_t i = 0; i < units; ++i) summaries[i].name = r.trackNames[i];
  }
  auto unitOf = [&](const PieceNote& n) { return std::size_t(byChannel ? n.channel : n.track); };
  for (const PieceNote& n : notes) {
    if (n.channel == midi::kDrumChannel) continue;
    TrackSummary& s = summaries[unitOf(n)];
    s.averageKey += n.key;
    ++s.notes;
  }
  for (TrackSummary& s : summaries) s.averageKey = s.notes > 0 ? s.averageKey / s.notes : 0.0;
  const std::vector<TrackHand> hands = AssignTrackHands(summaries);
  for (PieceNote& n : notes) {
    n.hand = n.channel == midi::kDrumChannel ? Hand::kOther : HandOfNote(hands[unitOf(n)], n.key);
  }
}

void Finish(Reading& r, int format) {
  Piece& piece = r.piece;
  if (piece.notes.empty()) Fail("乐曲中没有音符");
  piece.title =
      !r.trackNames.empty() && !r.trackNames[0].empty() ? r.trackNames[0] : r.karaokeTitle;
  AssignHands(r, format == 0);
  std::stable_sort(piece.notes.begin(), piece.notes.end(),
                   [](const PieceNote& a, const PieceNote& b) {
                     return a.startTick != b.startTick ? a.startTick < b.startTick : a.key < b.key;
                   });
  SortFromTickZero(piece.tempos, TempoChange{});
  SortFromTickZero(piece.times, TimeSignature{});
  SortFromTickZero(piece.keys, KeySignature{.implied = true});

  std::int64_t lastEnd = 0;
  for (const PieceNote& n : piece.notes) lastEnd = std::max(lastEnd, n.startTick + n.lengthTicks);
  if (lastEnd / piece.ticksPerQuarter > kMaxPieceQuarters) {
    Fail("乐曲太长（超过 " + std::to_string(kMaxPieceQuarters) + " 拍）");
  }
  if (TempoMap(piece).SecondsAt(lastEnd) > kMaxPieceSeconds) Fail("乐曲太长（超过 2 小时）");

  // The end of the last note's bar: bars laid out to a bar's length past that note.
  std::int64_t longestBar = 1;
  for (const TimeSignature& t : piece.times) {
    longestBar =
        std::max<std::int64_t>(longestBar, piece.ticksPerQuarter * 4LL * t.beats / t.beatType);
  }
  piece.endTick = lastEnd + longestBar;
  const std::vector<std::int64_t> bars = BarStarts(piece);
  piece.endTick = *std::lower_bound(bars.begin(), bars.end(), lastEnd);
}

// The division of the header: ticks a quarter, or SMPTE frames a second and ticks a frame. SMPTE
// time is absolute, so it becomes a quarter a second: ticks a quarter the ticks of a second at
// whole frames, and 29.97 frames (written 29) a quarter slightly longer than a second. The
// file's tempo events are then left aside.
void ReadDivision(std::uint16_t division, Reading& r) {
  if ((division & 0x8000) == 0) {
    if (division == 0) Fail("文件头中的时间单位为 0");
    r.piece.ticksPerQuarter = division;
    return;
  }
  const int frames = -static_cast<std::int8_t>(division >> 8);
  const int ticksPerFrame = division & 0xFF;
  if ((frames != 24 && frames != 25 && frames != 29 && frames != 30) || ticksPerFrame == 0) {
    Fail("文件头中的 SMPTE 时间单位不对");
  }
  const double realFrames = frames == 29 ? 30000.0 / 1001.0 : frames;
  const int wholeFrames = frames == 29 ? 30 : frames;
  r.smpte = true;
  r.piece.ticksPerQuarter = wholeFrames * ticksPerFrame;
  r.piece.tempos.push_back({0, 1e6 * wholeFrames / realFrames});
}

PieceOrError Read(std::span<const std::uint8_t> bytes, int& offKeyboard) {
  if (bytes.size() > std::size_t(kMaxPieceFileBytes)) Fail("文件太大（超过 16 MB）");
  if (bytes.size() < 4 || std::memcmp(bytes.data(), smf::kHeaderId, 4) != 0) Fail("不是 MIDI 文件");
  if (bytes.size() < 8 + smf::kHeaderLength) Fail("文件在文件头中途结束");
  const std::uint32_t headerLength = BigEndian(bytes.subspan(4, 4));
  if (headerLength < smf::kHeaderLength) Fail("不是 MIDI 文件");
  if (headerLength > bytes.size() - 8) Fail("文件在文件头中途结束");
  const std::uint32_t format = BigEndian(bytes.subspan(8, 2));
  const std::uint32_t tracks = BigEndian(bytes.subspan(10, 2));
  if (format == 2) Fail("不支持类型 2 的 MIDI 文件（其中每个音轨是一首独立的乐曲）");
  if (format > 2) Fail("未知的 MIDI 文件类型 " + std::to_string(format));
  if (tracks == 0) Fail("文件中没有音轨");
  if (tracks > std::uint32_t(kMaxMidiTracks)) {
    Fail("音轨太多（文件有 " + std::to_string(tracks) + " 条，最多 " +
         std::to_string(kMaxMidiTracks) + " 条）");
  }
  Reading r;
  ReadDivision(static_cast<std::uint16_t>(BigEndian(bytes.subspan(12, 2))), r);

  // Chunks of other kinds may stand between the tracks; they are skipped, as the format asks.
  std::size_t at = 8 + headerLength;
  for (int track = 0; track < int(tracks);) {
    if (at == bytes.size()) Fail("文件在" + TrackText(track) + "之前结束");
    if (bytes.size() - at < 8) Fail("文件在" + TrackText(track) + "中途结束");
    const std::span<const std::uint8_t> id = bytes.subspan(at, 4);
    const std::uint32_t length = BigEndian(bytes.subspan(at + 4, 4));
    at += 8;
    if (length > bytes.size() - at) Fail("文件在" + TrackText(track) + "中途结束");
    if (std::memcmp(id.data(), smf::kTrackId, 4) == 0) {
      TrackReader(r, track).Read(bytes.subspan(at, length));
      ++track;
    }
    at += length;
  }
  offKeyboard = r.offKeyboard;
  Finish(r, int(format));
  return std::move(r.piece);
}

}  // namespace

MidiFileReading ReadMidiFileCounted(std::span<const std::uint8_t> bytes) {
  MidiFileReading reading{ReadError{}, 0};
  try {
    reading.piece = Read(bytes, reading.notesOffKeyboard);
  } catch (const Fault& fault) {
    reading.piece = ReadError{fault.why};
  }
  return reading;
}

PieceOrError ReadMidiFile(std::span<const std::uint8_t> bytes) {
  MidiFileReading reading = ReadMidiFileCounted(bytes);
  if (reading.notesOffKeyboard > 0) {
    log::Line("songs", "%d notes outside the piano's 88 keys left out", reading.notesOffKeyboard);
  }
  return std::move(reading.piece);
}

}  // namespace quellwyn::songs
