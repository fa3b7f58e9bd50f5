// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument list: one program change to the open output.
#include "app/main_form.h"
#include "base/midi_messages.h"
#include "midi/instrument_names.h"

namespace quellwyn::app {

void MainForm::ApplyInstrument() {
  if (!state_.active) return;
  pictureArea_->setFocus(Qt::OtherFocusReason);
  const std::uint32_t result = deps_.midiOut.ShortMsg(
      state_.output, midi::ProgramChangeMessage(instrumentList_->currentIndex()));
  if (result != midi::MMSYSERR_NOERROR) {
    deps_.dialogs.message(Dialogs::Icon::None, QStringLiteral("Quellwyn"),
                          QString::fromStdString(deps_.midiOut.GetErrorText(result)));
  }
}

}  // namespace quellwyn::app
