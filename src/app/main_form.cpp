// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_form.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QScreen>
#include <QShowEvent>
#include <future>
#include <utility>

#include "app/accessible_menus.h"
#include "app/startup_artwork.h"
#include "artwork/window_icons.h"
#include "base/midi_messages.h"
#include "base/monotonic_clock.h"
#include "base/piano_keys.h"
#include "keyboard/key_geometry.h"
#include "practice/practice_window.h"

namespace quellwyn::app {

using keyboard::kLitKey;
using keyboard::kWhiteKey;

MainForm::MainForm(MainFormDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setWindowTitle(QStringLiteral("Quellwyn"));
  setWindowIcon(artwork::MainWindowIcon());
  setFixedSize(kClientWidth, kClientHeight);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(224, 224, 224));
  setPalette(palette);
  // The pictures take longer to draw than the controls take to create: they are drawn meanwhile
  // on other threads.
  const qreal dpr = devicePixelRatioF();
  std::shared_future<StartupArtwork> artwork = std::exchange(deps_.preparedArtwork, {});
  if (!artwork.valid()) artwork = StartDrawingStartupArtwork(dpr);
  createControls();
  createTimers();
  createQuiz();
  createNotePath();
  createDeviceMenu();
  connectHandlers();
  // The native window is made while the pictures are still being drawn: show() then maps it.
  create();
  applyArtwork(artwork.get().dpr == dpr ? artwork.get() : DrawStartupArtwork(dpr));
}

void MainForm::connectHandlers() {
  connect(powerButton_, &QPushButton::clicked, this, &MainForm::PowerOff);
  // A choice in the instrument list, by mouse or keys; the program's own selections call it.
  connect(instrumentList_, &QComboBox::activated, this, [this] { ApplyInstrument(); });
  connectKeyboardHandlers();
  connectRecordingHandlers();
  connectStudyHandlers();
  connectAccompanimentHandlers();
  connectAboutHelpHandlers();
  connectPracticeHandlers();
}

MainForm::~MainForm() {
  Unload();
  // Before the clock it may own: the practice window's controller commands it to the last.
  delete practiceWindow_;
  practiceWindow_ = nullptr;
  // The controls go after this window's own part: the picture area losing its focus then must
  // not call back into a window that is half gone.
  disconnect(pictureArea_, nullptr, this, nullptr);
}

void MainForm::createTimers() {
  auto make = [this](int interval, void (MainForm::*handler)()) {
    auto* timer = new QTimer(this);
    timer->setInterval(interval);
    // A coarse timer may drift by 5 %, which a listener hears in the chime's rhythm.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
  };
  chimeTimer_ = make(500, &MainForm::PlayChimeStep);
  chimeTimer_->setObjectName(QStringLiteral("chimeTimer"));
  // The recorder and the player count milliseconds of real time, not timer events.
  recorder_ = new recording::Recorder(*this, deps_.tickClock, this);
  player_ = new recording::Player(*this, deps_.tickClock, this);
}

void MainForm::createNotePath() {
  notePath_ = new NotePath({.sound = [this](int key, int velocity) { StartNote(key, velocity); },
                            .silence = [this](int key) { StopNote(key); },
                            .keys = *keys_,
                            .recorder = *recorder_,
                            .answers = *quiz_,
                            .showHandStudy = [this](int key) { ShowHandStudyPicture(key); }},
                           this);
}

std::int64_t MainForm::NowNs() const {
  return deps_.tickClock ? deps_.tickClock() : base::MonotonicNs();
}

void MainForm::createDeviceMenu() {
  // Shown only as a pop-up, never in a menu bar; a screen reader reads it while it is open.
  ListOpenMenusInAccessibilityTree();
  deviceMenu_ = new QMenu(QStringLiteral("MidiDevice"), this);
  deviceMenu_->setObjectName(QStringLiteral("deviceMenu"));
  deviceMenu_->setAccessibleName(QStringLiteral("MIDI 设备"));
  // An item a screen reader clicks through its action is triggered with the menu left open;
  // a choice closes the menu however it is made, as a mouse click does.
  connect(deviceMenu_, &QMenu::triggered, deviceMenu_, &QMenu::hide);
  for (int i = 0; i < kDeviceItems; ++i) {
    QAction* item = deviceMenu_->addAction(QString());
    item->setCheckable(true);
    item->setVisible(i == 0);
    item->setEnabled(i == 0);
    connect(item, &QAction::triggered, this, [this, i] { ChooseOutput(i); });
    item->setObjectName(QStringLiteral("outputItem%1").arg(i));
    outputItems_[static_cast<std::size_t>(i)] = item;
  }
  deviceMenu_->addSeparator();
  fullKeyboardItem_ = deviceMenu_->addAction(QStringLiteral("全键盘弹奏"));
  fullKeyboardItem_->setObjectName(QStringLiteral("fullKeyboardItem"));
  fullKeyboardItem_->setCheckable(true);
  connect(fullKeyboardItem_, &QAction::triggered, this, &MainForm::ChooseFullKeyboard);
  QAction* exportItem = deviceMenu_->addAction(QStringLiteral("导出录音…"));
  exportItem->setObjectName(QStringLiteral("exportItem"));
  // Items that open a modal window return first: a screen reader that clicked one through the
  // accessibility bus waits for the click's answer, which a window still open would hold back.
  connect(exportItem, &QAction::triggered, this, &MainForm::ExportTake, Qt::QueuedConnection);
  deviceMenu_->addSeparator();
  QAction* practiceItem = deviceMenu_->addAction(QStringLiteral("乐曲练习…"));
  practiceItem->setObjectName(QStringLiteral("practiceItem"));
  connect(practiceItem, &QAction::triggered, this, &MainForm::ShowPracticeWindow,
          Qt::QueuedConnection);
  QAction* studyRecordItem = deviceMenu_->addAction(QStringLiteral("学习记录…"));
  studyRecordItem->setObjectName(QStringLiteral("studyRecordItem"));
  connect(studyRecordItem, &QAction::triggered, this, &MainForm::ShowStudyRecord,
          Qt::QueuedConnection);
  practiceWeakNotesItem_ = deviceMenu_->addAction(QStringLiteral("多练易错音"));
  practiceWeakNotesItem_->setObjectName(QStringLiteral("practiceWeakNotesItem"));
  practiceWeakNotesItem_->setCheckable(true);
  connect(practiceWeakNotesItem_, &QAction::triggered, this, &MainForm::ChoosePracticeWeakNotes);
  if (deps_.midiInputs) {
    midiKeyboardSound_ = std::make_unique<MidiKeyboardSound>(deps_.midiOut);
    midiKeyboard_ = std::make_unique<midi::MidiKeyboard>(
        *deps_.midiInputs, *midiKeyboardSound_, static_cast<midi::MidiKeyboardHandler&>(*this),
        [this] { return NowNs(); });
    connect(midiKeyboard_.get(), &midi::MidiKeyboard::portsChanged, this,
            &MainForm::ListMidiInputs);
  }
}

bool MainForm::Load() {
  // A second copy is turned away before it opens anything.
  if (deps_.anotherInstanceRunning()) {
    deps_.dialogs.message(Dialogs::Icon::Exclamation, QStringLiteral("提示"),
                          QStringLiteral("Quellwyn已经启动，请查看！"));
    return false;
  }
  pictureArea_->setPicture(idlePicture_);
  // Until Activate() the list handlers send nothing; the accompaniment's tempo and volume start
  // at 120 and 50 in its controller.
  state_.active = false;
  // Set before the output opens: a MIDI keyboard plays on it from its own thread at once.
  state_.channel = 0;
  state_.noteBase = base::kLowestMidiNote;
  state_.velocity = 127;
  ListOutputs();
  if (midiKeyboard_) midiKeyboard_->Start();
  ListMidiInputs();
  state_.mouseNote = 0;
  state_.chimeStep = 0;
  state_.lastKeyCode = 85;
  state_.playerKey = 0;
  state_.colorUnderPlayerKey = kWhiteKey;
  chimeTimer_->start();
  state_.dataFolder = deps_.dataFolder;
  quiz_->setDataFolder(state_.dataFolder);
  LoadFullKeyboardSetting();
  LoadPracticeSetting();
  SetUpAccompaniment();
  // The first of each list is chosen while the window is not active yet: no program change
  // goes out.
  rhythmList_->setCurrentIndex(0);
  ChooseRhythm();
  bandList_->setCurrentIndex(0);
  ChooseBand();
  instrumentList_->setCurrentIndex(0);
  ApplyInstrument();
  rhythmList_->setToolTip(QStringLiteral("非主流"));
  bandList_->setToolTip(QStringLiteral("标准"));
  return true;
}

void MainForm::Activate() {
  pictureArea_->setFocus(Qt::ActiveWindowFocusReason);
  state_.active = true;
}

void MainForm::closeEvent(QCloseEvent* event) {
  Unload();
  event->accept();
}

void MainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TellMixerWhetherInUse();
}

void MainForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  TellMixerWhetherInUse();
}

void MainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) TellMixerWhetherInUse();
}

void MainForm::TellMixerWhetherInUse() {
  if (deps_.mixer != nullptr) deps_.mixer->setInUse(isVisible() && !isMinimized());
}

void MainForm::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  chimeTimer_->stop();
  // The keyboard lets go of its keys while the output can still hear it.
  if (midiKeyboard_) midiKeyboard_->Stop();
  state_.outputResult = deps_.midiOut.Close(state_.output);
  ReleaseAccompaniment();
}

void MainForm::PowerOff() {
  close();
  deps_.endProcess();
}

void MainForm::PlayChimeStep() {
  auto light = [this](int key, QRgb color) { keys_->paint(key, color); };
  // Each step lights the new note; the keys it passes over are painted back to white.
  struct Step {
    int unlit;
    int note;
  };
  static constexpr std::array<Step, 5> kTune = {{{-1, 39}, {39, 43}, {43, 46}, {46, 43}, {43, 39}}};
  state_.chimeStep += 1;
  const int step = state_.chimeStep;
  if (step >= 1 && step <= 5) {
    const Step& s = kTune[static_cast<std::size_t>(step - 1)];
    if (s.unlit >= 0) light(s.unlit, kWhiteKey);
    StartNote(s.note);
    light(s.note, kLitKey);
  } else if (step == 10) {
    light(39, kWhiteKey);
    StopNote(39);
    StopNote(43);
    StopNote(46);
    state_.chimeStep = 0;
    chimeTimer_->stop();
  }
}

void MainForm::ListOutputs() {
  outputItems_[0]->setText(QStringLiteral("Microsoft MIDI 映射表"));
  outputItems_[0]->setVisible(true);
  outputItems_[0]->setEnabled(true);
  // The menu has room for ten devices; any beyond are left out.
  const int count = std::min(deps_.midiOut.GetNumDevs(), kMaxListedDevices);
  for (int id = 0; id < count; ++id) {
    QAction* item = outputItems_[static_cast<std::size_t>(id + 1)];
    item->setText(QString::fromStdString(deps_.midiOut.GetDevCapsName(id)));
    item->setVisible(true);
    item->setEnabled(true);
  }
  ChooseOutput(0);
}

void MainForm::ChooseOutput(int index) {
  if (index < 0 || index >= kDeviceItems) return;
  outputItems_[static_cast<std::size_t>(state_.outputId + 1)]->setChecked(false);
  outputItems_[static_cast<std::size_t>(index)]->setChecked(true);
  state_.outputId = index - 1;
  // The keyboard's thread stops sending to the old handle before it closes.
  const midi::MidiHandle old = std::exchange(state_.output, 0);
  ShareOutput();
  state_.outputResult = deps_.midiOut.Close(old);
  state_.outputResult = deps_.midiOut.Open(state_.output, state_.outputId);
  ShareOutput();
  if (state_.outputResult != midi::MMSYSERR_NOERROR) {
    deps_.dialogs.message(
        Dialogs::Icon::Critical, QStringLiteral("提示"),
        QStringLiteral("MIDI出错%1，请检查您的声卡以及设置！").arg(state_.outputResult));
  }
}

void MainForm::StartNote(int index) {
  StartNote(index, state_.velocity);
}

void MainForm::StartNote(int index, int velocity) {
  if (index < 0 || index >= kKeyCount) return;
  // A device that failed to open (say, before the sound server was up) is tried again at each
  // note, quietly: the menu's message said once what was wrong.
  if (state_.output == 0) {
    state_.outputResult = deps_.midiOut.Open(state_.output, state_.outputId);
    ShareOutput();
  }
  deps_.midiOut.ShortMsg(state_.output,
                         midi::NoteOnMessage(state_.noteBase, index, velocity, state_.channel));
}

void MainForm::StopNote(int index) {
  if (index < 0 || index >= kKeyCount) return;
  deps_.midiOut.ShortMsg(state_.output,
                         midi::NoteOffMessage(state_.noteBase, index, state_.channel));
}

void MainForm::ShareOutput() {
  if (midiKeyboardSound_)
    midiKeyboardSound_->setOutput(state_.output, state_.channel, state_.noteBase);
}

}  // namespace quellwyn::app
