// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/take_audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "audio/soundfont_locator.h"
#include "recording/take_export.h"

namespace quellwyn::audio {
namespace {

using recording::NotesOfTake;

// A decoded file held in memory. The defaults stand for a file that could not be opened: rate 0,
// no frames and a length of 0.
struct Sound {
  int rate = 0, channels = 0, format = 0;
  std::vector<float> frames;  // interleaved
  // Counted in frames, not samples: 96000 floats in stereo are 48000 frames. The lower bound of 1
  // keeps a failed read, with 0 channels, from dividing by zero.
  qint64 length() const { return static_cast<qint64>(frames.size()) / std::max(channels, 1); }
  // The first frame at or after `from` whose level reaches `level`, or -1.
  qint64 onset(qint64 from, float level) const {
    // One channel reaching the level is enough, so a note heard on one side only still counts.
    for (qint64 f = from; f < length(); ++f)
      for (int c = 0; c < channels; ++c)
        if (std::fabs(frames[static_cast<size_t>(f * channels + c)]) >= level) return f;
    return -1;
  }
  // Covers the half-open range [from, to), clipped to the file. A stretch with no frames in it
  // gives 0.
  float peak(qint64 from, qint64 to) const {
    float p = 0;
    for (qint64 f = std::max<qint64>(from, 0); f < std::min(to, length()); ++f)
      for (int c = 0; c < channels; ++c)
        p = std::max(p, std::fabs(frames[static_cast<size_t>(f * channels + c)]));
    return p;
  }
};

Sound ReadSound(const QString& path) {
  Sound s;
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (file == nullptr) return s;
  s.rate = info.samplerate;
  s.channels = info.channels;
  s.format = info.format;
  // Sized from the header first so the decoder has room, then cut to the frames it really
  // delivered, so length() reflects decoded sound and not the header's claim.
  s.frames.resize(static_cast<size_t>(info.frames * info.channels));
  s.frames.resize(static_cast<size_t>(sf_readf_float(file, s.frames.data(), info.frames)) *
                  static_cast<size_t>(info.channels));
  sf_close(file);
  return s;
}

// Holds only at 48000 Hz, which the format test checks before it converts times: 250 ms is frame
// 12000.
constexpr qint64 kFramesPerMs = 48;

// GoogleTest builds a new fixture for each test, so each starts with its own empty directory.
class TakeAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = FindSoundFont();
    // A fatal failure in SetUp keeps the test body from running, so no test renders with an empty
    // font path.
    ASSERT_FALSE(font_.empty()) << "the General MIDI SoundFont is installed by the test set-up";
  }
  std::string font_;
  QTemporaryDir dir_;
};

TEST_F(TakeAudio, EachFormatHoldsTheNotesWhereTheyWerePlayed) {
  // Middle C at 250 ms, a chord 1 ms apart at 1250 ms.
  const auto notes = NotesOfTake(QStringLiteral("250-39-1000-39-1-43-1-46-END")).notes;
  // The extensions differ in case on purpose: the format must be chosen whatever the case.
  const struct {
    const char* name;
    int format;
  } files[] = {{"take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
               {"take.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
               {"take.Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const QString path = dir_.filePath(QString::fromLatin1(f.name));
    // An empty string means success; otherwise the text tells the problem.
    ASSERT_EQ(RenderTake(path, notes, 0, font_), QString());
    const Sound s = ReadSound(path);
    EXPECT_EQ(s.rate, 48000);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.format, f.format);
    // Vorbis smears a little sound ahead of an attack; the PCM formats are silent until the note.
    const float before = (f.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG ? 2e-3f : 1e-4f;
    // Stops 5 ms short of the note, the same tolerance the onset gets below.
    EXPECT_LT(s.peak(0, 245 * kFramesPerMs), before);
    const qint64 first = s.onset(0, 0.01f);
    ASSERT_GE(first, 0);
    EXPECT_NEAR(static_cast<double>(first) / kFramesPerMs, 250.0, 5.0);
    EXPECT_GT(s.peak(250 * kFramesPerMs, 400 * kFramesPerMs), 0.05f);
    // The repeated C is struck again at 1250 ms: louder at once than the fading one before it.
    const float fading = s.peak(1150 * kFramesPerMs, 1245 * kFramesPerMs);
    // Starts at the strike itself, while the fading level was read up to 5 ms before it, so the
    // two stretches never overlap.
    const float struck = s.peak(1250 * kFramesPerMs, 1350 * kFramesPerMs);
    EXPECT_GT(struck, 2 * fading);
    // The chord's last note rings out, and the file ends once it has died away.
    EXPECT_GT(s.peak(2200 * kFramesPerMs, 2300 * kFramesPerMs), 1e-3f);
    // The last note starts at 250 + 1000 + 1 + 1 = 1252 ms. Ending over a second before the tail
    // limit shows that the decay ended the file, not the cut.
    EXPECT_LT(s.length(), (1252 + kTakeTailLimitMs - 1000) * kFramesPerMs) << "a piano dies away";
    EXPECT_LT(s.peak(s.length() - 10 * kFramesPerMs, s.length()), 1e-3f);
  }
}

TEST_F(TakeAudio, AnInstrumentThatNeverFadesIsCutAtTheLimitWithoutAClick) {
  const auto notes = NotesOfTake(QStringLiteral("100-39-END")).notes;
  const QString path = dir_.filePath(QStringLiteral("organ.wav"));
  ASSERT_EQ(RenderTake(path, notes, 19, font_), QString());  // Church Organ
  const Sound s = ReadSound(path);
  // The tail is counted from the start of the last note, here 100 ms, and the length must match to
  // the frame.
  EXPECT_EQ(s.length(), (100 + kTakeTailLimitMs) * kFramesPerMs);
  // The reference level comes from half a second that ends 500 ms before the end, well away from
  // the last 5 ms where the fade is judged.
  const float held = s.peak(s.length() - 1000 * kFramesPerMs, s.length() - 500 * kFramesPerMs);
  EXPECT_GT(held, 0.01f);
  // The fade: a twentieth of the level 5 ms before the end, next to nothing in the last frame.
  EXPECT_LT(s.peak(s.length() - 5 * kFramesPerMs, s.length()), held / 20);
  EXPECT_LT(s.peak(s.length() - 1, s.length()), held / 1000);
}

TEST_F(TakeAudio, UnknownExtensionsAreRefusedAndTheOldFileStays) {
  const auto notes = NotesOfTake(QStringLiteral("100-39-END")).notes;
  // Only the last extension counts, so a .wav in the middle of the name does not help.
  for (const char* name : {"take.mp3", "take", "take.wav.txt"}) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closed before rendering so that the text is on disk, and so that the same object can be
    // reopened for reading.
    old.close();
    const QString problem = RenderTake(path, notes, 0, font_);
    EXPECT_TRUE(problem.contains(QStringLiteral(".wav, .flac and .ogg"))) << problem.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    old.close();
  }
}

TEST_F(TakeAudio, AFailedRenderLeavesTheOldFileAndNoTemporary) {
  const auto notes = NotesOfTake(QStringLiteral("100-39-END")).notes;
  const QString path = dir_.filePath(QStringLiteral("take.flac"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old");
  old.close();
  // The extension is a valid one, so the render gets past that check and fails on the font.
  const QString problem = RenderTake(path, notes, 0, "/no/such/font.sf2");
  EXPECT_TRUE(problem.contains(QStringLiteral("SoundFont"))) << problem.toStdString();
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  // Hidden files are listed too, or a leftover whose name starts with a dot would be missed. The
  // one entry is take.flac.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

}  // namespace
}  // namespace quellwyn::audio
