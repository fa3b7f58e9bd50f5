// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/note_path.h"

#include "keyboard/key_colors.h"
#include "keyboard/piano_keyboard.h"
#include "recording/recorder.h"

namespace quellwyn::app {
namespace {

// How a source's key shows that it sounds.
enum class Lighting {
  kHeld,        // lit while held down, then back to its colour
  kPainted,     // lit until the source's next note paints it back
  kByKeyboard,  // the keyboard on screen lit it under the mouse itself
};

struct SourceRules {
  Lighting lighting;
  // The learner's own playing answers the quiz and goes into the take; the player's notes are
  // the take itself.
  bool learner;
  // Hand study shows the staff picture of each key played, unless a take is being recorded.
  // The sixteen keys never did: a learner typing watches the keys, not the staff.
  bool handStudy;
};

constexpr SourceRules RulesOf(NoteSource source) {
  switch (source) {
    case NoteSource::kComputerKeys:
      return {Lighting::kPainted, true, false};
    case NoteSource::kFullKeyboard:
    case NoteSource::kMidiKeyboard:
      return {Lighting::kHeld, true, true};
    case NoteSource::kMouse:
      return {Lighting::kByKeyboard, true, true};
    case NoteSource::kPlayer:
      return {Lighting::kPainted, false, false};
  }
  return {Lighting::kPainted, false, false};
}

}  // namespace

NotePath::NotePath(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

int NotePath::HolderOf(NoteSource source) {
  return source == NoteSource::kFullKeyboard ? kHeldByFullKeyboard : kHeldByMidiKeyboard;
}

bool NotePath::AnyHeld() const {
  for (const auto& keys : held_) {
    if (keys.any()) return true;
  }
  return false;
}

void NotePath::Strike(const PlayedNote& note, bool sounded) {
  if (!base::IsKey(note.key)) return;
  const SourceRules rules = RulesOf(note.source);
  const auto k = static_cast<std::size_t>(note.key);
  // A key struck while others are held down joins their chord.
  const bool joinsChord = rules.lighting == Lighting::kHeld && AnyHeld();
  if (rules.learner) parts_.recorder.holdClock();
  if (!sounded) parts_.sound(note.key, note.velocity);
  switch (rules.lighting) {
    case Lighting::kHeld:
      held_[static_cast<std::size_t>(HolderOf(note.source))].set(k);
      if (!sounded) soundedHere_.set(k);
      parts_.keys.holdLit(note.key);
      break;
    case Lighting::kPainted:
      parts_.keys.paint(note.key, keyboard::kLitKey);
      break;
    case Lighting::kByKeyboard:
      break;
  }
  emit notePlayed(note);
  if (!rules.learner) return;
  // While the verdict shows, the quiz waits for nobody: the note sounds and answers nothing, so
  // the verdict's keys are painted back as they were judged.
  if (parts_.answers.VerdictShown()) return;
  // A chord answers with its first note; a note that ends the one before corrects it.
  if (!(joinsChord && parts_.answers.AnswerGiven())) parts_.answers.TakeAnswer(note.key);
  if (parts_.recorder.isRecording()) {
    parts_.recorder.addNote(QString::number(note.key));
    return;
  }
  if (rules.handStudy) parts_.showHandStudy(note.key);
}

void NotePath::Release(NoteSource source, int key) {
  if (!base::IsKey(key) || RulesOf(source).lighting != Lighting::kHeld) return;
  const auto k = static_cast<std::size_t>(key);
  auto& held = held_[static_cast<std::size_t>(HolderOf(source))];
  if (!held.test(k)) return;
  held.reset(k);
  // The same key held on the other source keeps sounding and lit.
  for (const auto& keys : held_) {
    if (keys.test(k)) return;
  }
  if (soundedHere_.test(k)) parts_.silence(key);
  soundedHere_.reset(k);
  parts_.keys.releaseLit(key);
  emit noteReleased(source, key);
}

}  // namespace quellwyn::app
