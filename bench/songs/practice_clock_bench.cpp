// SPDX-License-Identifier: GPL-3.0-or-later
// The practice clock over a long piece: every note it plays through the real synth (rendered
// offline in 120-frame periods, as PulseAudio asks) is found in the sound and compared with its
// exact time (target: within 64 samples, no drift), at full, three-quarter and half tempo; and
// what one 64-frame block of the clock costs the audio thread on a dense piece.
//
//   songs_practice_clock_bench [minutes]   (10 by default, of the piece at its own tempo)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "base/midi_messages.h"
#include "base/piano_keys.h"
#include "songs/practice_clock.h"
#include "support/audio_measure.h"

namespace {

using namespace quellwyn;
using songs::PracticeClock;
using songs::PracticeTimeline;
using songs::TimedNote;

constexpr int kRate = audio::AudioMixer::kSampleRate;
constexpr int kPeriod = 120;
// Used both for the reference attack and for the onsets in the long render, so the two are
// measured from the same level and can be subtracted.
constexpr float kThreshold = 0.01f;
constexpr std::size_t kQuietGap = 2400;
constexpr int kKey = 39;
// Off the grid of blocks and periods, so that every offset within a block comes up.
constexpr double kSpacingSec = 0.6123;

// Builds notes that are identical except for their time, from 1 s up to the given length, so one
// attack figure fits them all. Each index equals the note's place in the list, and the last bar
// line lies beyond the given length.
std::shared_ptr<const PracticeTimeline> OneNoteEvery(double spacing, double minutes) {
  auto t = std::make_shared<PracticeTimeline>();
  for (double at = 1.0; at < minutes * 60; at += spacing) {
    TimedNote n;
    n.key = kKey;
    n.velocity = 100;
    n.startSec = at;
    n.endSec = at + 0.1;
    n.index = static_cast<int>(t->notes.size());
    t->notes.push_back(n);
  }
  for (double bar = 0; bar <= minutes * 60 + 2; bar += 2) t->barStartSec.push_back(bar);
  t->programs.assign(16, -1);
  return t;
}

// Counts the frames from a note-on sent before the first render until the left channel reaches the
// threshold. Key and velocity match the timeline's notes, so subtracting this leaves the clock's
// own error. The 9600 frames are exactly 80 periods, so no render runs past the buffers.
double AttackOfOneNote() {
  audio::EmbeddedSynth synth(audio::FindSoundFont(), audio::EmbeddedSynth::Pace::kOffline);
  synth.send(midi::NoteOnMessage(base::kLowestMidiNote, kKey, 100, 0));
  std::vector<float> left(9600), right(9600);
  for (std::size_t at = 0; at < left.size(); at += kPeriod)
    synth.render(&left[at], &right[at], kPeriod);
  return static_cast<double>(testing::FirstReaching(left, kThreshold));
}

void MeasureOnsets(double factor, double minutes, double attack) {
  const auto timeline = OneNoteEvery(kSpacingSec, minutes);
  audio::EmbeddedSynth synth(audio::FindSoundFont(), audio::EmbeddedSynth::Pace::kOffline);
  if (!synth.hasSoundFont()) return;
  PracticeClock clock(kRate);
  clock.Load(timeline);
  clock.SetTempo(factor);
  clock.Play();
  synth.SetSchedule(&clock);

  const double firstSec = timeline->firstNoteSec();
  // The expected frame of a time in the piece. Only the distance from the first note is stretched
  // by the tempo, not the lead-in: at factor 0.5, a note 0.6123 s after the first is due 1.2246 s
  // after the lead-in.
  const auto frameOf = [&](double sec) {
    return (songs::kLeadInSec + (sec - firstSec) / factor) * kRate;
  };
  const std::size_t total = static_cast<std::size_t>(frameOf(timeline->endSec()));
  std::vector<float> left(kPeriod), right(kPeriod);
  testing::OnsetFinder finder(kThreshold, kQuietGap);
  std::vector<std::size_t> found;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t position = 0; position < total; position += kPeriod) {
    // Cleared every period because the buffers are reused; nothing of the previous period can then
    // be taken for new sound.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    synth.render(left.data(), right.data(), kPeriod);
    finder.Feed(left, found);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The clock is declared after the synth and so is destroyed first; it has to be detached while
  // both still exist.
  synth.SetSchedule(nullptr);

  std::size_t matched = 0, j = 0;
  double worst = 0, first = 0, last = 0;
  int firstCount = 0, lastCount = 0;
  // Counted in played time: 10 minutes at factor 0.5 last 20, so this window opens at minute 19.
  // Pieces that play for under two minutes have overlapping first and last windows.
  const double lastMinuteFrom = (minutes / factor - 1) * 60 * kRate;
  // Notes and onsets both run forward in time, so one pass pairs them. Onsets over 2000 frames
  // early are skipped for good.
  for (const TimedNote& n : timeline->notes) {
    const double e = frameOf(n.startSec);
    while (j < found.size() && double(found[j]) - attack < e - 2000) ++j;
    // An onset too late for this note stays in place for the next one. The note itself counts as
    // not found and enters neither the worst error nor the means.
    if (j == found.size() || std::fabs(double(found[j]) - attack - e) > 2000) continue;
    // Positive means late: an onset at 48500 with an attack of 300, due at 48190, gives +10.
    const double error = double(found[j]) - attack - e;
    ++matched;
    worst = std::max(worst, std::fabs(error));
    if (e < 60 * kRate) {
      first += error;
      ++firstCount;
    }
    if (e > lastMinuteFrom) {
      last += error;
      ++lastCount;
    }
  }
  // With no matched note in a window the mean is printed as 0, so read it together with the number
  // found.
  const double firstMean = firstCount ? first / firstCount : 0.0;
  const double lastMean = lastCount ? last / lastCount : 0.0;
  std::printf(
      "tempo %3.0f %%: %zu notes, %zu found (%zu onsets), worst error %.1f samples, mean first "
      "minute %+.2f, last minute %+.2f (drift %+.2f); rendered %.0fx real time\n",
      factor * 100, timeline->notes.size(), matched, found.size(), worst, firstMean, lastMean,
      lastMean - firstMean, double(total) / kRate / seconds);
}

class NullSink final : public audio::NoteSchedule::Sink {
 public:
  // Does next to nothing, so that the timing shows the clock and not a synth; the count adds one
  // for each nonzero message.
  void Play(std::uint32_t message) noexcept override { messages += message != 0; }
  long messages = 0;
};

// Both hands and drums, 24 notes a second, in 等待 with every chord released when reached.
void MeasureBlockCost() {
  auto t = std::make_shared<PracticeTimeline>();
  for (int i = 0; i < 24 * 120; ++i) {
    TimedNote n;
    // 7 and 88 share no factor, so all 88 keys come up before one repeats: i = 12 gives 84, i = 13
    // gives 3.
    n.key = (i * 7) % 88;
    n.startSec = i / 24.0;
    n.endSec = n.startSec + 0.4;
    n.hand = i % 3 == 0   ? songs::Hand::kRight
             : i % 3 == 1 ? songs::Hand::kLeft
                          : songs::Hand::kOther;
    // Channel 9, counted from zero, is General MIDI's percussion channel.
    n.channel = n.hand == songs::Hand::kOther ? 9 : 0;
    n.index = i;
    t->notes.push_back(n);
  }
  for (int bar = 0; bar <= 121; ++bar) t->barStartSec.push_back(bar);
  t->programs.assign(16, -1);
  PracticeClock clock(kRate);
  clock.SetMode(songs::PracticeMode::kWait, songs::Hands::kRight);
  clock.Load(t);
  clock.Play();
  NullSink sink;
  std::vector<double> ns;
  const int blocks = 120 * kRate / 64;
  ns.reserve(static_cast<std::size_t>(blocks));
  for (int b = 0; b < blocks; ++b) {
    // Worked out from the block number rather than summed, so rounding cannot build up. The
    // product needs 64 bits: already at b = 1 it is 64,000,000,000.
    const std::int64_t blockNs = std::int64_t(b) * 64 * 1'000'000'000 / kRate;
    const int waiting = clock.Now(blockNs).waitingFor;
    // Released before the timer starts, so the figures cover Advance alone. A wait that begins
    // inside one block is answered ahead of the next, which keeps the piece moving.
    if (waiting >= 0) clock.ReleaseWait(waiting);
    const auto t0 = std::chrono::steady_clock::now();
    clock.Advance(64, blockNs, sink);
    ns.push_back(
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  std::printf(
      "one block of the clock (24 notes a second, 等待 right hand): p50 %.0f ns, p99 %.0f ns, max "
      "%.0f ns over %d blocks (%ld messages); a block lasts %.0f ns\n",
      ns[ns.size() / 2], ns[ns.size() * 99 / 100], ns.back(), blocks, sink.messages, 64e9 / kRate);
}

}  // namespace

int main(int argc, char** argv) {
  audio::SilenceFluidSynthLog();
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  // Checked up front because the onset measurements need a synth with sound; without a font the
  // block cost is not measured either.
  if (audio::FindSoundFont().empty()) {
    std::fprintf(stderr, "no General MIDI SoundFont\n");
    return 1;
  }
  // Measured once and shared by all three tempos, since the tempo changes when a note starts and
  // not how it is struck.
  const double attack = AttackOfOneNote();
  std::printf(
      "Practice clock onsets over %.0f minutes of the piece (attack of one note: %.0f samples)\n",
      minutes, attack);
  for (const double factor : {1.0, 0.75, 0.5}) MeasureOnsets(factor, minutes, attack);
  MeasureBlockCost();
  return 0;
}
