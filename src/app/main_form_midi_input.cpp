// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI keyboard plays as the computer keyboard and the mouse do: each note sounds, lights its
// key, answers the quiz and goes into a recording. Unlike them it holds chords, and passes on
// its velocity and its sustain pedal, which sound from the keyboard's own thread.
#include "app/main_form.h"

namespace quellwyn::app {

void MainForm::MidiNoteOn(int key, int velocity, std::int64_t playedNs, bool sounded) {
  notePath_->Strike({NoteSource::kMidiKeyboard, key, velocity, playedNs}, sounded);
}

void MainForm::MidiNoteOff(int key) {
  notePath_->Release(NoteSource::kMidiKeyboard, key);
}

void MainForm::ListMidiInputs() {
  for (QAction* item : midiInputItems_) {
    deviceMenu_->removeAction(item);
    item->deleteLater();
  }
  midiInputItems_.clear();
  if (!midiInputHeading_) {
    deviceMenu_->addSeparator();
    midiInputHeading_ = deviceMenu_->addAction(QStringLiteral("MIDI 键盘（输入）"));
    midiInputHeading_->setObjectName(QStringLiteral("midiInputHeading"));
    midiInputHeading_->setEnabled(false);
  }
  std::vector<midi::MidiKeyboard::Port> ports;
  if (midiKeyboard_) ports = midiKeyboard_->ports();
  if (ports.empty()) {
    QAction* none = deviceMenu_->addAction(QStringLiteral("没有找到 MIDI 键盘"));
    none->setEnabled(false);
    none->setObjectName(QStringLiteral("midiInputItem"));
    midiInputItems_.push_back(none);
    return;
  }
  for (const midi::MidiKeyboard::Port& port : ports) {
    QAction* item = deviceMenu_->addAction(QString::fromStdString(port.port.name));
    item->setCheckable(true);
    item->setChecked(port.connected);
    const std::string id = port.port.id;
    const bool connected = port.connected;
    // The menu is rebuilt from within this call; the item is deleted only afterwards.
    connect(item, &QAction::triggered, this,
            [this, id, connected] { midiKeyboard_->SetConnected(id, !connected); });
    item->setObjectName(QStringLiteral("midiInputItem"));
    midiInputItems_.push_back(item);
  }
}

}  // namespace quellwyn::app
