// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "base/midi_messages.h"
#include "midi/system_midi_out.h"
#include "support/audio_measure.h"

namespace quellwyn::midi {
namespace {

// The synth is rendered by hand here, as fast as the test runs: no note of it may count as late.
constexpr audio::EmbeddedSynth::Pace kOffline = audio::EmbeddedSynth::Pace::kOffline;

// Takes the MIDI output through open, message and close on a mixer that merely remembers which
// source is attached. Open hands out the handle that later ShortMsg and Close calls must present,
// and a failed open leaves it at 0. The pedal test instead renders the synth by hand and compares
// how loud released notes remain; it needs a SoundFont on disk and is skipped without one. The
// last two tests cover free functions for device names and error texts.
class FakeMixer final : public audio::AudioMixer {
 public:
  bool canOpen = true;
  audio::AudioSource* attached = nullptr;
  bool attach(audio::AudioSource* s) override {
    if (!canOpen) return false;
    attached = s;
    return true;
  }
  void detach(audio::AudioSource* s) override {
    if (attached == s) attached = nullptr;
  }
};

struct Fixture {
  FakeMixer mixer;
  SystemMidiOut out{mixer, std::make_unique<audio::EmbeddedSynth>("", kOffline),
                    std::make_unique<AlsaPorts>()};
};

TEST(SystemMidiOut, MapperAttachesTheSynthToTheStream) {
  Fixture f;
  MidiHandle handle = 0;
  ASSERT_EQ(f.out.Open(handle, kMidiMapper), MMSYSERR_NOERROR);
  EXPECT_NE(handle, 0);
  EXPECT_EQ(f.mixer.attached, &f.out.synth());
  EXPECT_EQ(f.out.ShortMsg(handle, NoteOnMessage(21, 39, 127, 0)), MMSYSERR_NOERROR);
  EXPECT_EQ(f.out.Close(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(f.mixer.attached, nullptr);
}

// A piece in the practice window is played by the built-in synth, whatever the output: while it
// is kept, closing the synth's device leaves it on the stream.
TEST(SystemMidiOut, AKeptSynthStaysOnTheStreamWhateverTheOutput) {
  Fixture f;
  ASSERT_TRUE(f.out.KeepSynthAttached(true));
  EXPECT_EQ(f.mixer.attached, &f.out.synth());
  MidiHandle handle = 0;
  ASSERT_EQ(f.out.Open(handle, kMidiMapper), MMSYSERR_NOERROR);
  ASSERT_EQ(f.out.Close(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(f.mixer.attached, &f.out.synth()) << "closed while kept";
  f.out.KeepSynthAttached(false);
  EXPECT_EQ(f.mixer.attached, nullptr) << "no longer kept, and no device open";

  ASSERT_EQ(f.out.Open(handle, kMidiMapper), MMSYSERR_NOERROR);
  f.out.KeepSynthAttached(true);
  f.out.KeepSynthAttached(false);
  EXPECT_EQ(f.mixer.attached, &f.out.synth()) << "its own device still open";
  ASSERT_EQ(f.out.Close(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(f.mixer.attached, nullptr);
}

TEST(SystemMidiOut, NoAudioStreamFailsTheOpenWithACode) {
  Fixture f;
  f.mixer.canOpen = false;
  // Starts at a value other than 0, so the check below proves that the failed Open cleared it.
  MidiHandle handle = 7;
  EXPECT_EQ(f.out.Open(handle, kMidiMapper), MMSYSERR_NODRIVER);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(f.out.ShortMsg(handle, NoteOnMessage(21, 39, 127, 0)), MMSYSERR_INVALHANDLE)
      << "notes after a failed open are lost, and a program change can report why";
}

TEST(SystemMidiOut, HandlesAndDeviceIdsAreChecked) {
  Fixture f;
  MidiHandle handle = 0;
  EXPECT_EQ(f.out.Close(0), MMSYSERR_INVALHANDLE) << "closing nothing is harmless";
  // The device count used as an id is one past the last device.
  EXPECT_EQ(f.out.Open(handle, f.out.GetNumDevs()), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(f.out.Open(handle, -2), MMSYSERR_BADDEVICEID);
  ASSERT_EQ(f.out.Open(handle, kMidiMapper), MMSYSERR_NOERROR);
  MidiHandle second = 0;
  EXPECT_EQ(f.out.Open(second, kMidiMapper), MMSYSERR_ALLOCATED) << "one output at a time";
  EXPECT_EQ(f.out.ShortMsg(handle + 1, 0x90), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(f.out.GetDevCapsName(-1), "");
}

// The level of middle C from half a second to one second after its key is let go, on a synth
// that went through `before` first.
template <typename Before>
double TailAfterRelease(Before before) {
  constexpr const char* kFont = "/usr/share/sounds/sf2/default-GM.sf2";
  FakeMixer mixer;
  SystemMidiOut out{mixer, std::make_unique<audio::EmbeddedSynth>(kFont, kOffline),
                    std::make_unique<AlsaPorts>()};
  MidiHandle handle = 0;
  EXPECT_EQ(out.Open(handle, kMidiMapper), MMSYSERR_NOERROR);
  before(out, handle);
  constexpr int kRate = audio::AudioMixer::kSampleRate;
  std::vector<float> left(kRate * 3 / 2), right(left.size());
  out.ShortMsg(handle, NoteOnMessage(21, 39, 100, 0));
  out.synth().render(left.data(), right.data(), kRate / 2);
  out.ShortMsg(handle, NoteOffMessage(21, 39, 0));
  out.synth().render(left.data() + kRate / 2, right.data() + kRate / 2, kRate);
  return testing::Rms(left, kRate, kRate * 3 / 2);
}

TEST(SystemMidiOut, ClosingLiftsThePedalSoTheNextOpenDoesNotSustain) {
  if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2"))
    GTEST_SKIP() << "no General MIDI SoundFont";
  const std::uint32_t pedalDown = ControlChangeMessage(kSustainController, 127, 0);
  const double released = TailAfterRelease([](SystemMidiOut&, MidiHandle&) {});
  const double sustained = TailAfterRelease(
      [&](SystemMidiOut& out, MidiHandle& handle) { out.ShortMsg(handle, pedalDown); });
  // The gap between the two levels gives the last check its meaning. With released at 1, sustained
  // must be above 4 while reopened must stay below 2, so a pedal still held after reopening cannot
  // pass.
  ASSERT_GT(sustained, 4 * released) << "the pedal must be heard for this test to tell";

  // The pedal held, the output changed and changed back, as a user does from the menu.
  const double reopened = TailAfterRelease([&](SystemMidiOut& out, MidiHandle& handle) {
    out.ShortMsg(handle, pedalDown);
    EXPECT_EQ(out.Close(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(out.Open(handle, kMidiMapper), MMSYSERR_NOERROR);
  });
  EXPECT_LT(reopened, 2 * released) << "sustained " << sustained << ", released " << released;
}

TEST(SystemMidiOut, DeviceNamesAreCutWhereACharacterEnds) {
  struct Case {
    std::string name;
    std::string field;
  };
  // A field keeps at most 31 bytes, so this name just fits and the longer one below loses its
  // "bc".
  const std::string thirtyOne(31, 'a');
  for (const Case& c : {
           Case{"FLUID Synth (Quellwyn)", "FLUID Synth (Quellwyn)"},
           Case{thirtyOne, thirtyOne},
           Case{thirtyOne + "bc", thirtyOne},
           // Ten characters of three bytes each fill 30 bytes; the eleventh would end at 33.
           Case{"电子琴电子琴电子琴电子琴", "电子琴电子琴电子琴电"},
           // One byte then three-byte characters: the tenth ends exactly at 31.
           Case{"X电子琴电子琴电子琴电子琴", "X电子琴电子琴电子琴电"},
       }) {
    EXPECT_EQ(DeviceNameField(c.name), c.field) << c.name;
  }
}

TEST(MmErrorText, EveryCodeHasItsOwnText) {
  const std::uint32_t codes[] = {
      MMSYSERR_NOERROR,     MMSYSERR_ERROR,    MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
      MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER, MMSYSERR_NOMEM,       99};
  // A set drops duplicates, so two codes sharing a text would leave fewer than eight entries. The
  // unnamed code 99 also needs a text of its own.
  std::set<std::string> texts;
  for (auto code : codes) texts.insert(MmErrorText(code));
  EXPECT_EQ(texts.size(), std::size(codes));
}

}  // namespace
}  // namespace quellwyn::midi
