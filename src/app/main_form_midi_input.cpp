// SPDX-License-Identifier: GPL-3.0-or-later
// A MIDI keyboard plays as the computer keyboard and the mouse do: each note sounds, lights its
// key, answers the quiz and goes into a recording. Unlike them it holds chords, and passes on
// its velocity and its sustain pedal.
#include "app/main_form.h"
#include "base/midi_messages.h"

namespace quellwyn::app {

void MainForm::MidiNoteOn(int key, int velocity) {
  if (key < 0 || key >= kKeyCount) return;
  recorder_->holdClock();
  StartNote(key, velocity);
  keys_->holdLit(key);
  // While the verdict window shows, the quiz waits for nobody: the note sounds and answers
  // nothing, so the verdict's keys are painted back as they were judged.
  if (verdictWindow_) return;
  TakeAnswer(QString::number(key));
  if (recorder_->isRecording()) {
    recorder_->addNote(answerText_);
    return;
  }
  ShowHandStudyPicture(key);
}

void MainForm::MidiNoteOff(int key) {
  if (key < 0 || key >= kKeyCount) return;
  StopNote(key);
  keys_->releaseLit(key);
}

void MainForm::MidiSustain(int value) {
  deps_.midiOut.ShortMsg(
      state_.output, midi::ControlChangeMessage(midi::kSustainController, value, state_.channel));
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
