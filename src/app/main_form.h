// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <future>

#include "accompaniment/accompaniment_controller.h"
#include "app/controls.h"
#include "app/dialogs.h"
#include "app/startup_artwork.h"
#include "app/state.h"
#include "audio/audio_source.h"
#include "keyboard/key_geometry.h"
#include "keyboard/piano_keyboard.h"
#include "midi/midi_inputs.h"
#include "midi/midi_keyboard.h"
#include "midi/midi_out.h"
#include "recording/millisecond_ticker.h"
#include "recording/player.h"
#include "recording/recorder.h"
#include "study/hand_study.h"
#include "study/note_player.h"

namespace quellwyn::study {
class VerdictWindow;
}

namespace quellwyn::app {

// What the main window needs from the world, passed in so that tests can stand in for it.
struct MainFormDeps {
  midi::MidiOut& midiOut;
  Dialogs& dialogs;
  std::function<bool()> anotherInstanceRunning = [] { return false; };
  std::function<void()> endProcess = [] {};
  QString dataFolder;
  // The stream the accompaniment plays into; null leaves it silent.
  audio::AudioMixer* mixer = nullptr;
  // The accompaniment's root object, when start-up made it early to load its synth meanwhile.
  std::shared_ptr<accompaniment::MusicEngine> preparedEngine = nullptr;
  // The window's pictures, when start-up began drawing them early; drawn by the window if not,
  // or if they were drawn for another device pixel ratio.
  std::shared_future<StartupArtwork> preparedArtwork = {};
  // The monotonic clock the recorder and the player count milliseconds of; tests stop it.
  recording::MillisecondTicker::Clock tickClock = nullptr;
  // Shows a modal window and returns when it is closed; tests answer it without blocking.
  std::function<void(QDialog&)> execModal = [](QDialog& dialog) { dialog.exec(); };
  // MIDI keyboards to listen to; null for none.
  midi::MidiInputs* midiInputs = nullptr;
};

// The piano: one window with the keyboard, its controls and their handlers. Handlers carry the
// names of the events they answer (control_Event); shared work sits in public operations.
class MainForm final : public QWidget,
                       public study::NotePlayer,
                       private keyboard::PianoKeyboardHandler,
                       private recording::RecorderHandler,
                       private recording::PlayerHandler,
                       private midi::MidiKeyboardHandler {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 885;
  static constexpr int kClientHeight = 433;
  static constexpr int kKeyCount = keyboard::kKeyCount;
  static constexpr int kDeviceItems = 11;
  static constexpr int kMaxListedDevices = 10;

  explicit MainForm(MainFormDeps deps, QWidget* parent = nullptr);
  ~MainForm() override;

  // Window life. Form_Load returns false when this copy must end at once.
  bool Form_Load();
  void Form_Activate();
  void Form_Unload();
  void Command2_Click();
  void Timer1_Timer();

  // MIDI output, instrument and volume
  void Device_Click(int index);
  void StartNote(int index) override;
  void StartNote(int index, int velocity);
  void StopNote(int index) override;
  void ComSounds_Click();
  void Vol_Click(int index);

  // Playing the keyboard
  void PicShow_KeyDown(int keyCode, int shift);
  void KeyboardKeyPressed(int key) override;
  void Image1_MouseDown(int index, Qt::MouseButton button, QPoint position);
  void Image1_MouseMove();
  void Image2_MouseMove();
  void GN_GotFocus(int index);
  void Check1_Click();
  void 低音();
  void 高音();

  // A MIDI keyboard: it plays as the keys and the mouse do, and can hold chords.
  void MidiNoteOn(int key, int velocity) override;
  void MidiNoteOff(int key) override;
  void MidiSustain(int value) override;
  void BuildMidiInputMenu();
  midi::MidiKeyboard* midiKeyboard() { return midiKeyboard_.get(); }

  // Recording and playback
  void Command5_Click();
  void Command6_Click();

  // Staff-reading study
  void GN_Click(int index);
  void TimerCount_Timer();
  void TimerStudy_Timer();
  void Command1_Click();
  void StudyLow_Click();
  void StudyHigh_Click();

  // Accompaniment
  void Sty_Click();
  void Sgt_Click();
  void PlayX_Click();
  void StopX_Click();
  void StopRhythm();
  void Tempo_Click(int index);

  // About and Help
  void Command3_Click();
  void Command4_Click();

  PianoState& state() { return state_; }

  // Controls, under the names the handlers use.
  std::array<QLabel*, 2> Image1{};
  std::array<QLabel*, 2> Label2{};
  PictureBox* PicShow = nullptr;
  QWidget* JPic = nullptr;
  GraphicButton* StudyLow = nullptr;
  GraphicButton* StudyHigh = nullptr;
  std::array<QLabel*, 4> Label1{};
  GraphicButton* PlayX = nullptr;
  GraphicButton* StopX = nullptr;
  QComboBox* Sty = nullptr;
  QComboBox* Sgt = nullptr;
  std::array<GraphicButton*, 2> Tempo{};
  std::array<GraphicButton*, 2> Vol{};
  GraphicButton* Command5 = nullptr;
  GraphicButton* Command6 = nullptr;
  GraphicButton* Command4 = nullptr;
  GraphicButton* Command3 = nullptr;
  GraphicButton* Check1 = nullptr;
  GraphicButton* Command2 = nullptr;
  QComboBox* ComSounds = nullptr;
  std::array<GraphicButton*, 6> GN{};
  GraphicButton* Command1 = nullptr;
  std::array<QLabel*, 2> Image2{};
  keyboard::PianoKeyboard* keys = nullptr;

  // Hidden holders: text fields that carry state between handlers, and pictures.
  QString StudyText;
  QPixmap P;

  QTimer* Timer1 = nullptr;
  QTimer* TimerCount = nullptr;
  QTimer* TimerStudy = nullptr;

  QMenu* MidiDevice = nullptr;
  std::array<QAction*, kDeviceItems> Device{};
  // Below the outputs: a heading, then one item per MIDI input, checked while it is listened to.
  QAction* MidiInputHeading = nullptr;
  std::vector<QAction*> MidiInput;

  // The verdict window, loaded afresh for every verdict; null while none is shown.
  study::VerdictWindow* Msg = nullptr;
  // The expected note of the verdict shown, as decimal text.
  QString Tag;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void createControls();
  void drawLoudspeakers();
  void applyArtwork(const StartupArtwork& art);
  void createTimers();
  void createDeviceMenu();
  void connectHandlers();
  void connectKeyboardHandlers();
  void connectRecordingHandlers();
  void connectStudyHandlers();
  void connectAccompanimentHandlers();
  void connectAboutHelpHandlers();
  void BuildDeviceMenu();
  void SetUpAccompaniment();
  void ReleaseAccompaniment();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The sound device stays awake while the piano is on screen, so the next note never waits
  // for it; a minimized piano lets it sleep after a while of silence.
  void TellMixerWhetherInUse();

  // Each subsystem adds the private helpers of its handlers below its own heading.
  // -- keyboard
  void ShowPicture(const QPixmap& picture);
  // During hand study, the staff picture of a key just played (the idle picture off the staff).
  void ShowHandStudyPicture(int index);
  QPixmap StaffPictureOf(int clef, int index);
  std::array<QPixmap, kKeyCount> bassPictures_{};
  std::array<QPixmap, kKeyCount> treblePictures_{};
  // -- MIDI keyboard
  std::unique_ptr<midi::MidiKeyboard> midiKeyboard_;
  // -- recording
  void ReturnPlayerToIdle();
  // The recorder back to idle, its take left as it is; and the same ending the take and saving it.
  void ResetRecorder();
  void FinishRecording();
  void RecorderIdleTooLong() override;
  void PlayerNoteDue(int note, const QString& noteText) override;
  void PlayerFinished() override;
  recording::Recorder* recorder_ = nullptr;
  recording::Player* player_ = nullptr;
  // -- study
  void ShowQuestion(const QString& item);
  void ToggleHandStudy(study::HandStudy hand, bool on);
  study::HandStudy handStudy_ = study::HandStudy::kOff;
  bool judging_ = false;
  // -- accompaniment
  accompaniment::AccompanimentController accompaniment_;
  // -- about and help
  // Created on the first Help click and kept for the run.
  class HelpWindow* Help = nullptr;

  MainFormDeps deps_;
  PianoState state_;
  bool unloaded_ = false;
};

}  // namespace quellwyn::app
