// SPDX-License-Identifier: GPL-3.0-or-later
#include "midi/midi_input_parser.h"

#include "base/midi_messages.h"

namespace quellwyn::midi {
namespace {

constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kFirstRealTime = 0xF8;
constexpr int kSustainPedal = 64;
constexpr int kAllSoundOff = 120;
constexpr int kResetAllControllers = 121;
constexpr int kAllNotesOff = 123;

// Data bytes that follow a status byte.
int DataLength(std::uint8_t status) {
  switch (status & 0xF0) {
    case status::kProgramChange:
    case status::kChannelPressure:
      return 1;
    case 0xF0:
      break;
    default:
      return 2;
  }
  switch (status) {
    case 0xF1:  // time code quarter frame
    case 0xF3:  // song select
      return 1;
    case 0xF2:  // song position
      return 2;
    default:  // system exclusive, tune request and the undefined 0xF4, 0xF5
      return 0;
  }
}

}  // namespace

std::optional<MidiInputEvent> MidiInputParser::Feed(std::uint8_t byte) {
  // Real-time bytes may come between any two bytes, even inside a system exclusive message,
  // and leave everything else as it was.
  if (byte >= kFirstRealTime) return std::nullopt;
  if (byte & 0x80) {
    inSysEx_ = byte == kSysExStart;
    needed_ = DataLength(byte);
    have_ = 0;
    // System messages end running status. A system common message keeps its status only so
    // that its data bytes are skipped rather than taken for the previous message's.
    status_ = byte < 0xF0 || needed_ > 0 ? byte : 0;
    return std::nullopt;
  }
  if (inSysEx_ || status_ == 0) return std::nullopt;
  data_[have_++] = byte;
  if (have_ < needed_) return std::nullopt;
  have_ = 0;
  std::optional<MidiInputEvent> event = Complete();
  if (status_ >= 0xF0) status_ = 0;  // system common messages have no running status
  return event;
}

std::optional<MidiInputEvent> MidiInputParser::Complete() const {
  const int kind = status_ & 0xF0;
  if (kind == status::kNoteOn || kind == status::kNoteOff) {
    const int note = data_[0];
    if (note < kLowestNote || note > kHighestNote) return std::nullopt;
    const auto key = static_cast<std::uint8_t>(note - kLowestNote);
    // A note-on at velocity 0 is how most keyboards say note-off.
    if (kind == status::kNoteOn && data_[1] > 0)
      return MidiInputEvent{MidiInputEvent::Kind::kNoteOn, key, data_[1]};
    return MidiInputEvent{MidiInputEvent::Kind::kNoteOff, key, 0};
  }
  if (kind == status::kControlChange) {
    if (data_[0] == kSustainPedal)
      return MidiInputEvent{MidiInputEvent::Kind::kSustain, 0, data_[1]};
    if (data_[0] == kAllSoundOff || data_[0] == kAllNotesOff)
      return MidiInputEvent{MidiInputEvent::Kind::kAllNotesOff, 0, 0};
    if (data_[0] == kResetAllControllers)
      return MidiInputEvent{MidiInputEvent::Kind::kResetControllers, 0, 0};
  }
  return std::nullopt;
}

}  // namespace quellwyn::midi
