// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/take_audio.h"

#include <sndfile.h>

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "audio/audio_source.h"
#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "base/midi_messages.h"

namespace quellwyn::audio {
namespace {

// Renders a take's notes to a stereo sound file without playing them. RenderTake turns the notes
// into MIDI messages stamped with frame numbers, then alternates between sending the messages that
// are due and rendering a block up to the next one. Each block is faded if it lies near the limit,
// checked for audible sound and handed to Writer, which encodes it through libsndfile into the
// descriptor that WriteFileWhole supplies. The loop ends after enough silence or at the limit, and
// the file must then be closed explicitly.
constexpr int kRate = AudioMixer::kSampleRate;
// Exact only while the rate is a whole number of kHz: at 48 kHz a millisecond is 48 frames.
constexpr qint64 kFramesPerMs = kRate / 1000;
constexpr int kBlockFrames = 1024;
// Half a step of 16-bit sound, about -96 dBFS: quieter rounds to nothing in the file.
constexpr float kInaudible = 1.0f / 65536;

struct Event {
  qint64 frame;
  std::uint32_t message;
};

// The messages playback sends, in order: a note's off before the next note's on.
std::vector<Event> PlaybackEvents(const std::vector<recording::TakeNote>& notes) {
  std::vector<Event> events;
  for (size_t i = 0; i < notes.size(); ++i) {
    // Notes at 0 and 500 ms give an on at frame 0, then the first note's off and the second's on,
    // both at 24000. The notes must come in order of start, since RenderTake sends the events in
    // sequence.
    const qint64 frame = notes[i].startMs * kFramesPerMs;
    if (i > 0)
      events.push_back(
          {frame, midi::NoteOffMessage(recording::kLowestMidiNote, notes[i - 1].note, 0)});
    events.push_back({frame, midi::NoteOnMessage(recording::kLowestMidiNote, notes[i].note,
                                                 recording::kExportVelocity, 0)});
  }
  return events;
}

// Owns the libsndfile handle. Call write() and close() only once open() holds; the destructor
// covers the returns that skip close().
class Writer {
 public:
  Writer(int fd, int format) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = format;
    // SF_FALSE leaves the descriptor open after sf_close, so it stays with the caller.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    // Loud chords would wrap around in 16 bits; clipped they only distort.
    if (file_ != nullptr) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  }
  ~Writer() {
    if (file_ != nullptr) sf_close(file_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // With a null handle libsndfile reports why the last open failed.
  QString error() const { return QString::fromUtf8(sf_strerror(file_)); }
  bool open() const { return file_ != nullptr; }
  bool write(const float* left, const float* right, int frames) {
    interleaved_.resize(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      interleaved_[2 * static_cast<size_t>(i)] = left[i];
      interleaved_[2 * static_cast<size_t>(i) + 1] = right[i];
    }
    return sf_writef_float(file_, interleaved_.data(), frames) == frames;
  }
  // Flushes what the encoder holds back; the file is complete only after this.
  QString close() {
    // The handle is gone after this even on failure, so the message comes from the returned code,
    // and the null keeps the destructor from closing twice.
    const int result = sf_close(file_);
    file_ = nullptr;
    return result == 0 ? QString() : QString::fromUtf8(sf_error_number(result));
  }

 private:
  SNDFILE* file_ = nullptr;
  std::vector<float> interleaved_;
};

}  // namespace

std::optional<int> SoundFileFormat(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == u"wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (suffix == u"flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  if (suffix == u"ogg") return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  return std::nullopt;
}

QString RenderTake(const QString& path, const std::vector<recording::TakeNote>& notes, int program,
                   const std::string& soundFontPath) {
  const std::optional<int> format = SoundFileFormat(path);
  // The checks run before the file is begun, and events.back() below relies on there being a note.
  if (!format) return QStringLiteral("%1: only .wav, .flac and .ogg files are written").arg(path);
  if (notes.empty()) return QStringLiteral("the take has no note");
  EmbeddedSynth synth(soundFontPath, EmbeddedSynth::Pace::kOffline);
  if (!synth.hasSoundFont()) {
    return QStringLiteral("no SoundFont could be loaded (install the Debian package %1)")
        .arg(QString::fromLatin1(kSoundFontPackage));
  }
  synth.send(midi::ProgramChangeMessage(program));
  const std::vector<Event> events = PlaybackEvents(notes);
  const qint64 lastStart = events.back().frame;
  // For a last note at 2000 ms, at 48 kHz: lastStart is 96000, the limit 816000 and the fade
  // starts at 806400.
  const qint64 limit = lastStart + kTakeTailLimitMs * kFramesPerMs;
  const qint64 fadeFrom = limit - kTakeFadeMs * kFramesPerMs;
  const qint64 silenceFrames = kTakeSilenceMs * kFramesPerMs;

  return recording::WriteFileWhole(path, [&](int fd) {
    Writer writer(fd, *format);
    if (!writer.open()) return writer.error();
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    size_t next = 0;
    qint64 frame = 0;
    qint64 quietSince = 0;
    while (frame < limit) {
      while (next < events.size() && events[next].frame <= frame)
        synth.send(events[next++].message);
      // A block never runs past the next message, so each one is sent at its millisecond.
      qint64 n = kBlockFrames;
      // With the next event at 24000, 23 full blocks reach 23552 and the next is cut to 448
      // frames. The loop above has sent all that was due, so n is at least 1.
      if (next < events.size()) n = std::min(n, events[next].frame - frame);
      n = std::min(n, limit - frame);
      const int frames = static_cast<int>(n);
      std::fill_n(left.data(), frames, 0.0f);
      std::fill_n(right.data(), frames, 0.0f);
      synth.render(left.data(), right.data(), frames);
      for (int i = 0; i < frames; ++i) {
        const qint64 at = frame + i;
        if (at >= fadeFrom) {
          // Falls linearly from 1 at fadeFrom, through 0.5 halfway, to just above 0 on the last
          // frame.
          const float gain = static_cast<float>(limit - at) / static_cast<float>(limit - fadeFrom);
          left[static_cast<size_t>(i)] *= gain;
          right[static_cast<size_t>(i)] *= gain;
        }
        if (std::fabs(left[static_cast<size_t>(i)]) >= kInaudible ||
            std::fabs(right[static_cast<size_t>(i)]) >= kInaudible)
          quietSince = at + 1;
      }
      if (!writer.write(left.data(), right.data(), frames)) return writer.error();
      frame += n;
      // Rests inside the take cannot end it, as every message must be sent first. Counting from
      // lastStart at the earliest gives the last note time to sound.
      if (next == events.size() && frame - std::max(quietSince, lastStart) >= silenceFrames) break;
    }
    return writer.close();
  });
}

}  // namespace quellwyn::audio
