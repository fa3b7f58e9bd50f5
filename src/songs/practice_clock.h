// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "audio/note_schedule.h"
#include "songs/piece.h"

namespace quellwyn::songs {

// 欣赏: the program plays everything; 等待: it stops before each chord of the learner's hand
// until its keys are down; 跟弹: it runs at its tempo and the learner's notes are judged.
enum class PracticeMode { kListen, kWait, kFollow };
// What the learner plays.
enum class Hands { kBoth, kRight, kLeft };

bool LearnerPlays(Hands hands, Hand hand);

// A piece as the clock plays it: every time in the piece's own seconds (at 100 %).
struct TimedNote {
  int key = 0;
  int velocity = 80;
  double startSec = 0;
  double endSec = 0;
  Hand hand = Hand::kRight;
  int channel = 0;
  int bar = 1;    // the bar it starts in, from 1
  int index = 0;  // into Piece::notes
};

struct PracticeTimeline {
  std::vector<TimedNote> notes;     // by start, then key
  std::vector<double> barStartSec;  // bar b starts at barStartSec[b - 1]; the last is the end
  std::vector<int> programs;        // 16 entries, -1 where the file sets none
  int barCount() const { return static_cast<int>(barStartSec.size()) - 1; }
  double endSec() const { return barStartSec.empty() ? 0.0 : barStartSec.back(); }
  double firstNoteSec() const { return notes.empty() ? 0.0 : notes.front().startSec; }

  static PracticeTimeline Of(const Piece& piece);
};

// A chord of the learner's hand: its notes start within kChordSpreadSec of the first.
struct WaitChord {
  double sec = 0;
  std::vector<int> keys;         // distinct, ascending
  std::vector<int> noteIndexes;  // into PracticeTimeline::notes
};
inline constexpr double kChordSpreadSec = 0.030;
std::vector<WaitChord> WaitChords(const PracticeTimeline& timeline, Hands hands);

// The lead-in: after 播放 from the start, the first note reaches its key this long after, in
// real time, whatever the tempo.
inline constexpr double kLeadInSec = 2.0;

// Plays a piece against the audio clock: the audio thread advances it block by block and plays
// the program's own notes on their samples. The interface thread commands it and reads its
// place for each frame it draws and each key it judges; none of its calls block. A command
// takes effect at the audio thread's next block: until then Now() tells the place before it.
// The clock never changes a program (that may load samples): whoever sets it on the synth also
// hands the synth the timeline's programs. It must outlive its use there.
class PracticeClock final : public audio::NoteSchedule {
 public:
  explicit PracticeClock(int sampleRate = 48000);
  ~PracticeClock();

  // Interface thread. A new piece: stopped, at the lead-in before its first note.
  void Load(std::shared_ptr<const PracticeTimeline> timeline);
  // Which notes the program plays (all in 欣赏; in the other modes never the learner's), and
  // whether it waits before the learner's chords (等待).
  void SetMode(PracticeMode mode, Hands hands);
  // 0.25 to 2.0 of the piece's own tempo; the place is kept.
  void SetTempo(double factor);
  // Bars `from` to `to` (from 1, inclusive) repeat; none: the piece plays to its end.
  void SetLoop(std::optional<std::pair<int, int>> bars);
  // After the end, from the start again.
  void Play();
  void Pause();
  // To the lead-in before the first note, or before the loop's first bar.
  void StartOver();
  // To the start of a bar, with the lead-in; playing or not as before.
  void SeekToBar(int bar);
  // 等待: the learner's chord `chord` (an index into WaitChords for the hands of the last
  // SetMode) is down; the clock goes on past it (at once when it waits there, or without
  // stopping when it has not got there yet).
  void ReleaseWait(int chord);

  struct Position {
    double sec = 0;      // the piece's own seconds; negative in the lead-in
    double factor = 1;   // the tempo factor it moves at
    bool running = false;  // playing, and not waiting
    bool playing = false;  // 播放 pressed and not finished
    int waitingFor = -1;   // the chord it waits before, or -1
    int pass = 0;          // loop passes completed since the last Load, StartOver or seek
    bool finished = false;  // reached the end (no loop)
  };
  // The place at `nowNs` (monotonic clock): the audio thread's last block carried forward.
  Position Now(std::int64_t nowNs) const;
  // The piece's time of a key played at `playedNs`, to judge it by.
  double PieceSecondsAt(std::int64_t playedNs) const;

  // Audio thread.
  void Advance(int frames, std::int64_t blockNs, Sink& sink) noexcept override;
  bool Active() const noexcept override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quellwyn::songs
