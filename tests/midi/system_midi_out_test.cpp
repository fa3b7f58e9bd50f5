#include <gtest/gtest.h>

#include <set>

#include "midi/note_messages.h"
#include "midi/system_midi_out.h"

namespace quellwyn::midi {
namespace {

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
  SystemMidiOut out{mixer, std::make_unique<audio::EmbeddedSynth>(""), std::make_unique<AlsaPorts>()};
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

TEST(SystemMidiOut, NoAudioStreamFailsTheOpenWithACode) {
  Fixture f;
  f.mixer.canOpen = false;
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
  EXPECT_EQ(f.out.Open(handle, f.out.GetNumDevs()), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(f.out.Open(handle, -2), MMSYSERR_BADDEVICEID);
  ASSERT_EQ(f.out.Open(handle, kMidiMapper), MMSYSERR_NOERROR);
  MidiHandle second = 0;
  EXPECT_EQ(f.out.Open(second, kMidiMapper), MMSYSERR_ALLOCATED) << "one output at a time";
  EXPECT_EQ(f.out.ShortMsg(handle + 1, 0x90), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(f.out.GetDevCapsName(-1), "");
}

TEST(MmErrorText, EveryCodeHasItsOwnText) {
  const std::uint32_t codes[] = {
      MMSYSERR_NOERROR,     MMSYSERR_ERROR,    MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
      MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER, MMSYSERR_NOMEM,       99};
  std::set<std::string> texts;
  for (auto code : codes) texts.insert(MmErrorText(code));
  EXPECT_EQ(texts.size(), std::size(codes));
}

}  // namespace
}  // namespace quellwyn::midi
