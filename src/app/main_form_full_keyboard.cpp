// SPDX-License-Identifier: GPL-3.0-or-later
// The full-keyboard mode: the whole computer keyboard as a piano of two rows per octave. Each key
// sounds until it is let go, so chords sound and stay lit, as from a MIDI keyboard.
#include <QKeyEvent>
#include <QSettings>
#include <algorithm>

#include "app/main_form.h"
#include "keyboard/full_key_map.h"
#include "keyboard/virtual_key.h"

namespace quellwyn::app {
namespace {

const QString kFullKeyboardSetting = QStringLiteral("fullKeyboard");

}  // namespace

QString MainForm::SettingsFile() const {
  return state_.dataFolder + QStringLiteral("/settings.ini");
}

void MainForm::LoadFullKeyboardSetting() {
  const QSettings settings(SettingsFile(), QSettings::IniFormat);
  SetFullKeyboard(settings.value(kFullKeyboardSetting, false).toBool());
}

void MainForm::SetFullKeyboard(bool on) {
  ReleaseFullKeyboardKeys();
  fullKeyboard_ = on;
  fullKeyboardItem_->setChecked(on);
  MarkFullKeyboardReach();
}

void MainForm::ChooseFullKeyboard(bool on) {
  SetFullKeyboard(on);
  QSettings settings(SettingsFile(), QSettings::IniFormat);
  settings.setValue(kFullKeyboardSetting, on);
}

void MainForm::MarkFullKeyboardReach() {
  if (!fullKeyboard_) {
    keys_->clearMark();
    return;
  }
  const keyboard::KeyRange reach = keyboard::FullKeyboardRange(octaveShift_);
  keys_->markRange(reach.low, reach.high);
}

void MainForm::FullKeyboardKeyDown(const QKeyEvent& event) {
  // The system's key repeat never strikes a held key again.
  if (event.isAutoRepeat()) return;
  const int keyCode = keyboard::VirtualKeyFromEvent(event);
  if (keyCode == keyboard::vk::kSpace) {
    ReleaseFullKeyboardKeys();
    StopNote(state_.mouseNote);
    StopNote(state_.playerKey);
    return;
  }
  if (keyCode == keyboard::vk::kLeft || keyCode == keyboard::vk::kRight) {
    const int step = keyCode == keyboard::vk::kLeft ? -1 : 1;
    octaveShift_ =
        std::clamp(octaveShift_ + step, keyboard::kMinOctaveShift, keyboard::kMaxOctaveShift);
    MarkFullKeyboardReach();
    return;
  }
  const int note = keyboard::FullKeyboardNote(keyCode, octaveShift_);
  if (note < 0 || heldKeys_.contains(keyCode)) return;
  heldKeys_[keyCode] = note;
  notePath_->Strike({NoteSource::kFullKeyboard, note, state_.velocity, NowNs()});
}

void MainForm::FullKeyboardKeyUp(const QKeyEvent& event) {
  if (event.isAutoRepeat()) return;
  const auto held = heldKeys_.find(keyboard::VirtualKeyFromEvent(event));
  if (held == heldKeys_.end()) return;
  const int note = held->second;
  heldKeys_.erase(held);
  // "," and Q play the same note: it sounds until both are let go.
  for (const auto& [keyCode, other] : heldKeys_) {
    if (other == note) return;
  }
  notePath_->Release(NoteSource::kFullKeyboard, note);
}

void MainForm::ReleaseFullKeyboardKeys() {
  for (const auto& [keyCode, note] : heldKeys_) notePath_->Release(NoteSource::kFullKeyboard, note);
  heldKeys_.clear();
}

}  // namespace quellwyn::app
