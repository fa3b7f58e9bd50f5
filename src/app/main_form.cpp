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
#include "keyboard/key_geometry.h"
#include "midi/note_messages.h"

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
  // The pictures take longer to draw than the controls take to create: most are drawn meanwhile
  // on another thread, the loudspeakers here once the controls are made.
  const qreal dpr = devicePixelRatioF();
  std::shared_future<StartupArtwork> artwork = std::exchange(deps_.preparedArtwork, {});
  if (!artwork.valid()) artwork = StartDrawingStartupArtwork(dpr);
  createControls();
  createTimers();
  createDeviceMenu();
  connectHandlers();
  drawLoudspeakers();
  applyArtwork(artwork.get().dpr == dpr ? artwork.get() : DrawStartupArtwork(dpr));
}

void MainForm::connectHandlers() {
  connect(Command2, &QPushButton::clicked, this, &MainForm::Command2_Click);
  // A choice in the instrument list, by mouse or keys; the program's own selections call it.
  connect(ComSounds, &QComboBox::activated, this, [this] { ComSounds_Click(); });
  connectKeyboardHandlers();
  connectRecordingHandlers();
  connectStudyHandlers();
  connectAccompanimentHandlers();
  connectAboutHelpHandlers();
}

MainForm::~MainForm() {
  Form_Unload();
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
  Timer1 = make(500, &MainForm::Timer1_Timer);
  TimerCount = make(100, &MainForm::TimerCount_Timer);
  TimerStudy = make(100, &MainForm::TimerStudy_Timer);
  // The recorder and the player count milliseconds of real time, not timer events.
  recorder_ = new recording::Recorder(*this, deps_.tickClock, this);
  player_ = new recording::Player(*this, deps_.tickClock, this);
}

void MainForm::createDeviceMenu() {
  // Shown only as a pop-up, never in a menu bar; a screen reader reads it while it is open.
  ListOpenMenusInAccessibilityTree();
  MidiDevice = new QMenu(QStringLiteral("MidiDevice"), this);
  MidiDevice->setAccessibleName(QStringLiteral("MIDI 设备"));
  // An item a screen reader clicks through its action is triggered with the menu left open;
  // a choice closes the menu however it is made, as a mouse click does.
  connect(MidiDevice, &QMenu::triggered, MidiDevice, &QMenu::hide);
  for (int i = 0; i < kDeviceItems; ++i) {
    QAction* item = MidiDevice->addAction(QString());
    item->setCheckable(true);
    item->setVisible(i == 0);
    item->setEnabled(i == 0);
    connect(item, &QAction::triggered, this, [this, i] { Device_Click(i); });
    Device[static_cast<std::size_t>(i)] = item;
  }
  if (deps_.midiInputs) {
    midiKeyboard_ = std::make_unique<midi::MidiKeyboard>(
        *deps_.midiInputs, static_cast<midi::MidiKeyboardHandler&>(*this));
    connect(midiKeyboard_.get(), &midi::MidiKeyboard::portsChanged, this,
            &MainForm::BuildMidiInputMenu);
  }
}

bool MainForm::Form_Load() {
  // 1. A second copy is turned away before it opens anything.
  if (deps_.anotherInstanceRunning()) {
    deps_.dialogs.message(Dialogs::Icon::Exclamation, QStringLiteral("提示"),
                          QStringLiteral("Quellwyn已经启动，请查看！"));
    return false;
  }
  // 2.
  PicShow->setPicture(P);
  // 3. The accompaniment's tempo and volume start at 120 and 50 in its controller.
  state_.FormActive = 0;
  // 4.
  BuildDeviceMenu();
  if (midiKeyboard_) midiKeyboard_->Start();
  BuildMidiInputMenu();
  // 5.
  state_.MidiChannel = 0;
  state_.NoteBase = 21;
  state_.NoteVelocity = 127;
  state_.MouseNote = 0;
  state_.ChimeStep = 0;
  state_.LastKeyCode = 85;
  state_.PlayKey = 0;
  state_.PlayKeyColor = kWhiteKey;
  // 6.
  Timer1->start();
  // 7.
  state_.DataFolder = deps_.dataFolder;
  // 8.
  SetUpAccompaniment();
  // 9. The list handlers do nothing yet (FormActive is 0): no program change goes out.
  Sty->setCurrentIndex(0);
  Sty_Click();
  Sgt->setCurrentIndex(0);
  Sgt_Click();
  ComSounds->setCurrentIndex(0);
  ComSounds_Click();
  // 10.
  Sty->setToolTip(QStringLiteral("非主流"));
  Sgt->setToolTip(QStringLiteral("标准"));
  return true;
}

void MainForm::Form_Activate() {
  PicShow->setFocus(Qt::ActiveWindowFocusReason);
  state_.FormActive = 1;
}

void MainForm::closeEvent(QCloseEvent* event) {
  Form_Unload();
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

void MainForm::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  Timer1->stop();
  // The keyboard lets go of its keys while the output can still hear it.
  if (midiKeyboard_) midiKeyboard_->Stop();
  state_.MidiResult = deps_.midiOut.Close(state_.MidiOutHandle);
  ReleaseAccompaniment();
}

void MainForm::Command2_Click() {
  close();
  deps_.endProcess();
}

void MainForm::Timer1_Timer() {
  auto light = [this](int key, VbColor color) { keys->paint(key, color); };
  // Each step lights the new note; the keys it passes over are painted back to white.
  struct Step {
    int unlit;
    int note;
  };
  static constexpr std::array<Step, 5> kTune = {{{-1, 39}, {39, 43}, {43, 46}, {46, 43}, {43, 39}}};
  state_.ChimeStep += 1;
  const int step = state_.ChimeStep;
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
    state_.ChimeStep = 0;
    Timer1->stop();
  }
}

void MainForm::BuildDeviceMenu() {
  Device[0]->setText(QStringLiteral("Microsoft MIDI 映射表"));
  Device[0]->setVisible(true);
  Device[0]->setEnabled(true);
  // The menu has room for ten devices; any beyond are left out.
  const int count = std::min(deps_.midiOut.GetNumDevs(), kMaxListedDevices);
  for (int id = 0; id < count; ++id) {
    QAction* item = Device[static_cast<std::size_t>(id + 1)];
    item->setText(QString::fromStdString(deps_.midiOut.GetDevCapsName(id)));
    item->setVisible(true);
    item->setEnabled(true);
  }
  Device_Click(0);
}

void MainForm::Device_Click(int index) {
  if (index < 0 || index >= kDeviceItems) return;
  Device[static_cast<std::size_t>(state_.MidiDeviceId + 1)]->setChecked(false);
  Device[static_cast<std::size_t>(index)]->setChecked(true);
  state_.MidiDeviceId = index - 1;
  state_.MidiResult = deps_.midiOut.Close(state_.MidiOutHandle);
  state_.MidiResult = deps_.midiOut.Open(state_.MidiOutHandle, state_.MidiDeviceId);
  if (state_.MidiResult != midi::MMSYSERR_NOERROR) {
    deps_.dialogs.message(
        Dialogs::Icon::Critical, QStringLiteral("提示"),
        QStringLiteral("MIDI出错%1，请检查您的声卡以及设置！").arg(state_.MidiResult));
  }
}

void MainForm::StartNote(int index) {
  StartNote(index, state_.NoteVelocity);
}

void MainForm::StartNote(int index, int velocity) {
  if (index < 0 || index >= kKeyCount) return;
  // A device that failed to open (say, before the sound server was up) is tried again at each
  // note, quietly: the menu's message said once what was wrong.
  if (state_.MidiOutHandle == 0)
    state_.MidiResult = deps_.midiOut.Open(state_.MidiOutHandle, state_.MidiDeviceId);
  deps_.midiOut.ShortMsg(state_.MidiOutHandle,
                         midi::NoteOnMessage(state_.NoteBase, index, velocity, state_.MidiChannel));
}

void MainForm::StopNote(int index) {
  if (index < 0 || index >= kKeyCount) return;
  deps_.midiOut.ShortMsg(state_.MidiOutHandle,
                         midi::NoteOffMessage(state_.NoteBase, index, state_.MidiChannel));
}

}  // namespace quellwyn::app
