// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>

#include "base/piano_keys.h"

namespace quellwyn::keyboard {
class PianoKeyboard;
}
namespace quellwyn::recording {
class Recorder;
}

namespace quellwyn::app {

// Where a played note comes from.
enum class NoteSource {
  kComputerKeys,  // the sixteen keys: one note at a time, each ends the one before
  kFullKeyboard,  // the whole computer keyboard: keys held, chords
  kMouse,         // pressed or dragged over the keys on screen
  kMidiKeyboard,  // keys held, chords, velocity; sounded on the input's thread
  kPlayer,        // the saved take played back
};

struct PlayedNote {
  NoteSource source = NoteSource::kMouse;
  int key = 0;  // 0..87
  int velocity = 127;
  std::int64_t playedNs = 0;  // monotonic clock: the input's own time where it has one
};

// The quiz as a played note meets it.
class NoteAnswers {
 public:
  // A verdict is on screen: notes played meanwhile answer nothing.
  virtual bool VerdictShown() const = 0;
  // A key answered the question shown, and the verdict is still to come.
  virtual bool AnswerGiven() const = 0;
  virtual void TakeAnswer(int key) = 0;

 protected:
  ~NoteAnswers() = default;
};

// What a played note does, whichever source played it: it sounds, lights its key, answers the
// quiz, goes into the take, shows the hand-study picture, and tells whoever listens. The rules
// that differ by source are in one table in the source file.
class NotePath final : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    std::function<void(int key, int velocity)> sound;
    std::function<void(int key)> silence;
    keyboard::PianoKeyboard& keys;
    recording::Recorder& recorder;
    NoteAnswers& answers;
    // The staff picture of a key while hand study is on.
    std::function<void(int key)> showHandStudy;
  };

  explicit NotePath(Parts parts, QObject* parent = nullptr);

  // A key goes down. `sounded`: the input has already sounded it on its own thread.
  void Strike(const PlayedNote& note, bool sounded = false);
  // A key of a source that holds its keys goes up, once that source holds it no more.
  void Release(NoteSource source, int key);

 signals:
  void notePlayed(const quellwyn::app::PlayedNote& note);
  void noteReleased(quellwyn::app::NoteSource source, int key);

 private:
  // The keys held down by the sources that hold keys, one set per source.
  enum HeldBy { kHeldByFullKeyboard, kHeldByMidiKeyboard, kHolders };
  static int HolderOf(NoteSource source);
  bool AnyHeld() const;

  Parts parts_;
  std::array<std::bitset<base::kKeyCount>, kHolders> held_;
  // Held keys whose note the window sounded, and must silence when they go up.
  std::bitset<base::kKeyCount> soundedHere_;
};

}  // namespace quellwyn::app
