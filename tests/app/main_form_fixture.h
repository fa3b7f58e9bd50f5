// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "accompaniment/data_file_installer.h"
#include "app/main_form.h"
#include "app/startup_artwork.h"
#include "base/midi_messages.h"
#include "keyboard/piano_keyboard.h"
#include "recording/millisecond_ticker.h"
#include "recording/recording_file.h"
#include "recording/text_scrambler.h"
#include "study/staff_picture.h"
#include "support/fake_dialogs.h"
#include "support/fake_midi_out.h"

namespace quellwyn::testing {

// The messages a key sends with the load's settings: note base 21, full velocity, first channel.
constexpr std::uint32_t On(int index) {
  return midi::NoteOnMessage(21, index, 127, 0);
}
constexpr std::uint32_t Off(int index) {
  return midi::NoteOffMessage(21, index, 0);
}

// The window's controls, found by the names they carry as a tool would find them.
struct MainFormControls {
  std::array<QLabel*, 2> speakers{}, speakerCaptions{}, keyboardEnds{};
  std::array<QLabel*, 4> studyCaptions{};
  app::PictureBox* pictureArea = nullptr;
  QWidget* labelPanel = nullptr;
  app::GraphicButton *bassStudyButton = nullptr, *trebleStudyButton = nullptr;
  app::GraphicButton *rhythmStartButton = nullptr, *rhythmStopButton = nullptr;
  QComboBox *rhythmList = nullptr, *bandList = nullptr, *instrumentList = nullptr;
  std::array<app::GraphicButton*, 2> tempoButtons{}, volumeButtons{};
  app::GraphicButton *recordButton = nullptr, *playButton = nullptr, *helpButton = nullptr;
  app::GraphicButton *aboutButton = nullptr, *labelsButton = nullptr, *powerButton = nullptr;
  std::array<app::GraphicButton*, 6> quizButtons{};
  app::GraphicButton* stopQuizButton = nullptr;
  QTimer *chimeTimer = nullptr, *questionTimer = nullptr, *answerTimer = nullptr;
  QMenu* deviceMenu = nullptr;
  std::array<QAction*, app::MainForm::kDeviceItems> outputItems{};
  QAction* midiInputHeading = nullptr;
  std::vector<QAction*> midiInputItems;  // in the menu's order
};

inline MainFormControls Ui(const app::MainForm& form) {
  auto find = [&form]<typename T>(T*& into, const QString& name) {
    into = form.findChild<T*>(name);
    if (into == nullptr) ADD_FAILURE() << "no control named " << name.toStdString();
  };
  auto findAll = [&find](auto& into, const QString& prefix) {
    for (std::size_t i = 0; i < into.size(); ++i) find(into[i], prefix + QString::number(i));
  };
  MainFormControls ui;
  findAll(ui.speakers, QStringLiteral("speaker"));
  findAll(ui.speakerCaptions, QStringLiteral("speakerCaption"));
  findAll(ui.keyboardEnds, QStringLiteral("keyboardEnd"));
  findAll(ui.studyCaptions, QStringLiteral("studyCaption"));
  findAll(ui.tempoButtons, QStringLiteral("tempoButton"));
  findAll(ui.volumeButtons, QStringLiteral("volumeButton"));
  findAll(ui.quizButtons, QStringLiteral("quizButton"));
  findAll(ui.outputItems, QStringLiteral("outputItem"));
  find(ui.pictureArea, QStringLiteral("pictureArea"));
  find(ui.labelPanel, QStringLiteral("labelPanel"));
  find(ui.bassStudyButton, QStringLiteral("bassStudyButton"));
  find(ui.trebleStudyButton, QStringLiteral("trebleStudyButton"));
  find(ui.rhythmStartButton, QStringLiteral("rhythmStartButton"));
  find(ui.rhythmStopButton, QStringLiteral("rhythmStopButton"));
  find(ui.rhythmList, QStringLiteral("rhythmList"));
  find(ui.bandList, QStringLiteral("bandList"));
  find(ui.instrumentList, QStringLiteral("instrumentList"));
  find(ui.recordButton, QStringLiteral("recordButton"));
  find(ui.playButton, QStringLiteral("playButton"));
  find(ui.helpButton, QStringLiteral("helpButton"));
  find(ui.aboutButton, QStringLiteral("aboutButton"));
  find(ui.labelsButton, QStringLiteral("labelsButton"));
  find(ui.powerButton, QStringLiteral("powerButton"));
  find(ui.stopQuizButton, QStringLiteral("stopQuizButton"));
  find(ui.chimeTimer, QStringLiteral("chimeTimer"));
  find(ui.questionTimer, QStringLiteral("questionTimer"));
  find(ui.answerTimer, QStringLiteral("answerTimer"));
  find(ui.deviceMenu, QStringLiteral("deviceMenu"));
  // Only once a MIDI input list was built.
  ui.midiInputHeading = form.findChild<QAction*>(QStringLiteral("midiInputHeading"));
  if (ui.deviceMenu != nullptr) {
    for (QAction* item : ui.deviceMenu->actions()) {
      if (item->objectName() == QStringLiteral("midiInputItem")) ui.midiInputItems.push_back(item);
    }
  }
  return ui;
}

// The keyboard as a user meets it: found in the window, its keys' colours read, a key pressed
// with the mouse.
// The quiz's run, which the window's timers drive; tests drive it without waiting for them.
inline app::QuizController& Quiz(app::MainForm& form) {
  auto* quiz = form.findChild<app::QuizController*>();
  if (quiz == nullptr) ADD_FAILURE() << "the window has no quiz";
  return *quiz;
}

inline keyboard::PianoKeyboard& Keys(app::MainForm& form) {
  return *form.findChild<keyboard::PianoKeyboard*>(QStringLiteral("keys"));
}
inline QRgb KeyColor(app::MainForm& form, int key) {
  return Keys(form).color(key).value();
}
// A key's rectangle in window coordinates.
inline QRect KeyRectInWindow(app::MainForm& form, int key) {
  return Keys(form).keyRect(key).translated(Keys(form).pos());
}
inline void ClickKey(app::MainForm& form, int key) {
  QTest::mouseClick(&Keys(form), Qt::LeftButton, {}, Keys(form).keyRect(key).center());
}

// The picture the picture area shows when nothing is studied, drawn as the window draws it.
inline QImage IdlePicture(const app::MainForm& form) {
  return QPixmap::fromImage(app::DrawStartupArtwork(form.devicePixelRatioF()).idle).toImage();
}

// Whether playing `key` with the mouse shows it on the `clef` staff, as a hand study does.
inline bool ShowsStaffWhenPlayed(app::MainForm& form, study::Clef clef, int key) {
  ClickKey(form, key);
  return Ui(form).pictureArea->picture().toImage() ==
         study::StaffPicture(clef, key, form.devicePixelRatioF()).toImage();
}

// The verdict a verdict window shows.
inline QString VerdictShown(const QDialog& window) {
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text() == QStringLiteral("正 确") || label->text() == QStringLiteral("错 误"))
      return label->text();
  }
  return {};
}

// A main window wired to a recording MIDI output, recording message boxes, a private data
// folder holding the music data files, and modal windows answered by the test.
struct MainFormFixture {
  FakeMidiOut midi;
  FakeDialogs dialogs;
  QTemporaryDir dataDir;
  bool anotherRunning = false;
  int endedProcess = 0;
  audio::AudioMixer* mixer = nullptr;      // null leaves the accompaniment silent
  midi::MidiInputs* midiInputs = nullptr;  // null: no MIDI keyboard
  // The clock the practice window plays on, driven by the test; null: the window's own.
  songs::PracticeClock* practiceClock = nullptr;
  // Runs while a modal window would be open; the window closes when it returns.
  std::function<void(QDialog&)> onModal = [](QDialog&) {};
  int modalsShown = 0;
  // The clock the recorder and the player count on: it stands still until a test lets time pass.
  qint64 clockNs = 0;
  std::unique_ptr<app::MainForm> form;

  MainFormFixture() { accompaniment::InstallDataFiles(dataDir.path()); }

  QString dataFolder() const { return dataDir.path(); }

  app::MainForm& create() {
    form = std::make_unique<app::MainForm>(
        app::MainFormDeps{.midiOut = midi,
                          .dialogs = dialogs,
                          .anotherInstanceRunning = [this] { return anotherRunning; },
                          .endProcess = [this] { ++endedProcess; },
                          .dataFolder = dataDir.path(),
                          .mixer = mixer,
                          .preparedEngine = nullptr,
                          .tickClock = [this] { return clockNs; },
                          .execModal =
                              [this](QDialog& dialog) {
                                ++modalsShown;
                                onModal(dialog);
                              },
                          .midiInputs = midiInputs,
                          .practiceClock = practiceClock});
    return *form;
  }

  // The take saved in the data folder, as the player reads it; "<none>" without one.
  QString savedTake() const {
    const auto file = recording::LoadRecording(recording::RecordingFilePath(dataFolder()));
    return file ? recording::UnscrambleText(*file, recording::kRecordingKey)
                : QStringLiteral("<none>");
  }

  // Lets `ms` milliseconds pass, one at a time, and has every running millisecond count catch
  // up with each, as its timer's wake-ups would.
  void advance(qint64 ms) {
    const auto tickers = form->findChildren<recording::MillisecondTicker*>();
    for (qint64 i = 0; i < ms; ++i) {
      clockNs += recording::MillisecondTicker::kNanosecondsPerTick;
      for (recording::MillisecondTicker* ticker : tickers) {
        if (ticker->isActive()) ticker->catchUp();
      }
    }
  }

  // Creates, loads and activates the window as a start does.
  app::MainForm& start() {
    create();
    form->Load();
    form->Activate();
    return *form;
  }
};

}  // namespace quellwyn::testing
