#pragma once

#include <memory>

#include "app/main_form.h"
#include "support/fake_dialogs.h"
#include "support/fake_midi_out.h"

namespace quellwyn::testing {

// A main window wired to a recording MIDI output and recording message boxes.
struct MainFormFixture {
  FakeMidiOut midi;
  FakeDialogs dialogs;
  bool anotherRunning = false;
  int endedProcess = 0;
  std::unique_ptr<app::MainForm> form;

  app::MainForm& create() {
    form = std::make_unique<app::MainForm>(
        app::MainFormDeps{.midiOut = midi,
                          .dialogs = dialogs,
                          .anotherInstanceRunning = [this] { return anotherRunning; },
                          .endProcess = [this] { ++endedProcess; },
                          .dataFolder = QStringLiteral("/tmp/quellwyn-test-data")});
    return *form;
  }

  // Creates, loads and activates the window as a start does.
  app::MainForm& start() {
    create();
    form->Form_Load();
    form->Form_Activate();
    return *form;
  }
};

}  // namespace quellwyn::testing
