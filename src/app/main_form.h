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
#include <map>
#include <random>

#include "accompaniment/accompaniment_controller.h"
#include "app/controls.h"
#include "app/dialogs.h"
#include "app/midi_keyboard_sound.h"
#include "app/note_path.h"
#include "app/quiz_controller.h"
#include "app/startup_artwork.h"
#include "app/state.h"
#include "audio/audio_source.h"
#include "keyboard/key_geometry.h"
#include "keyboard/piano_keyboard.h"
#include "midi/midi_inputs.h"
#include "midi/midi_keyboard.h"
#include "midi/midi_out.h"
#include "practice/practice_dialogs.h"
#include "recording/millisecond_ticker.h"
#include "recording/player.h"
#include "recording/recorder.h"
#include "songs/practice_clock.h"
#include "study/hand_study.h"
#include "study/note_player.h"
#include "study/study_quiz.h"
#include "study/study_record.h"

namespace quellwyn::study {
class VerdictWindow;
}
namespace quellwyn::practice {
class PracticeWindow;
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
  // The monotonic clock the notes played are timed by (a MIDI keyboard's thread reads it too),
  // and the recorder and the player count milliseconds of; tests stop it.
  recording::MillisecondTicker::Clock tickClock = nullptr;
  // Shows a modal window and returns when it is closed; tests answer it without blocking.
  std::function<void(QDialog&)> execModal = [](QDialog& dialog) { dialog.exec(); };
  // MIDI keyboards to listen to; null for none.
  midi::MidiInputs* midiInputs = nullptr;
  // The clock the practice window plays pieces on, which the built-in synth sounds; null: the
  // window has a clock of its own that nothing sounds (tests).
  songs::PracticeClock* practiceClock = nullptr;
  // A piece's program for each of its 16 channels (-1 where the file sets none), to the synth.
  std::function<void(const std::vector<int>& programs)> setPiecePrograms =
      [](const std::vector<int>&) {};
  // Keeps the built-in synth on the stream from the practice window's first opening on: it
  // plays the pieces, and advances their clock, whatever the output the keys play on.
  std::function<void()> keepPieceSynth = [] {};
};

// The piano: one window with the keyboard, its controls and their handlers. It builds and loads
// its parts, keeps the device menu, the notes and the chime, and hands the keys, the recorder,
// the player and the accompaniment to their own classes. Handlers are named for what they do.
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

  // Window life. Load returns false when this copy must end at once.
  bool Load();
  void Activate();
  void Unload();
  void PowerOff();
  void PlayChimeStep();

  // MIDI output and instrument; a note on the output, as the verdict window plays one.
  void ChooseOutput(int index);
  void StartNote(int index) override;
  void StartNote(int index, int velocity);
  void StopNote(int index) override;
  void ApplyInstrument();

  // The sixteen keys, as their key code and shift state arrive.
  void PlayComputerKey(int keyCode, int shift);
  midi::MidiKeyboard* midiKeyboard() { return midiKeyboard_.get(); }

  // Recording and playback
  void ToggleRecording();
  void TogglePlayback();

  // Staff-reading study: the window's side of the quiz, whose run its controller keeps.
  void StartQuiz(int index);
  void StopQuiz();
  void ToggleBassStudy();
  void ToggleTrebleStudy();
  // A staff's range of keys back to its plain colours, its study off.
  void ResetBassRange();
  void ResetTrebleRange();

  // Accompaniment
  void ChooseRhythm();
  void ChooseBand();

  // 乐曲练习: the practice window, and a piece's file opened in it (a drop, the command line, a
  // later copy of the program started with it).
  void ShowPracticeWindow();
  void OpenPiece(const QString& path);

  void ShowHelp();
  // Where the parts the Help picture explains lie in the window.
  struct MainWindowParts HelpParts() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Controls
  std::array<QLabel*, 2> speakers_{};
  std::array<QLabel*, 2> speakerCaptions_{};
  PictureBox* pictureArea_ = nullptr;
  QWidget* labelPanel_ = nullptr;
  GraphicButton* bassStudyButton_ = nullptr;
  GraphicButton* trebleStudyButton_ = nullptr;
  std::array<QLabel*, 4> studyCaptions_{};
  GraphicButton* rhythmStartButton_ = nullptr;
  GraphicButton* rhythmStopButton_ = nullptr;
  QComboBox* rhythmList_ = nullptr;
  QComboBox* bandList_ = nullptr;
  std::array<GraphicButton*, 2> tempoButtons_{};
  std::array<GraphicButton*, 2> volumeButtons_{};
  GraphicButton* recordButton_ = nullptr;
  GraphicButton* playButton_ = nullptr;
  GraphicButton* helpButton_ = nullptr;
  GraphicButton* aboutButton_ = nullptr;
  GraphicButton* labelsButton_ = nullptr;
  GraphicButton* powerButton_ = nullptr;
  QComboBox* instrumentList_ = nullptr;
  std::array<GraphicButton*, 6> quizButtons_{};
  GraphicButton* stopQuizButton_ = nullptr;
  std::array<QLabel*, 2> keyboardEnds_{};
  keyboard::PianoKeyboard* keys_ = nullptr;

  // What the handlers share: the picture shown when nothing is asked.
  QPixmap idlePicture_;

  QTimer* chimeTimer_ = nullptr;

  QMenu* deviceMenu_ = nullptr;
  std::array<QAction*, kDeviceItems> outputItems_{};
  // Below the outputs: a heading, then one item per MIDI input, checked while it is listened to.
  QAction* midiInputHeading_ = nullptr;
  std::vector<QAction*> midiInputItems_;

  void createControls();
  void nameControls();
  void applyArtwork(const StartupArtwork& art);
  void createTimers();
  void createNotePath();
  void createDeviceMenu();
  void connectHandlers();
  void connectKeyboardHandlers();
  void connectRecordingHandlers();
  void connectStudyHandlers();
  void connectAccompanimentHandlers();
  void connectAboutHelpHandlers();
  void connectPracticeHandlers();
  void ListOutputs();
  void SetUpAccompaniment();
  void ReleaseAccompaniment();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The sound device stays awake while the piano is on screen, so the next note never waits
  // for it; a minimized piano lets it sleep after a while of silence.
  void TellMixerWhetherInUse();

  // Handlers of the window's own controls and menu items.
  void ChangeVolume(int index);
  void SpeakerPressed(int index, Qt::MouseButton button, QPoint position);
  void SilenceOverSpeakers();
  void SilenceOverKeyboardEnds();
  void QuizButtonFocused(int index);
  void ToggleKeyLabels();
  void ListMidiInputs();
  // Writes the saved take to a file the user picks: MIDI, WAV, FLAC or Ogg Vorbis.
  void ExportTake();
  // The study record's window, and whether the quiz asks the notes missed most more often.
  void ShowStudyRecord();
  void ChoosePracticeWeakNotes(bool on);
  void StartRhythm();
  void StopRhythm();
  void ChangeTempo(int index);
  void ShowAbout();

  // Each subsystem adds the private helpers of its handlers below its own heading.
  // -- every played note
  NotePath* notePath_ = nullptr;
  // The mouse on the keys on screen.
  void KeyboardKeyPressed(int key) override;
  // The monotonic clock's time now, or the test's.
  std::int64_t NowNs() const;
  // The output's handle as the MIDI keyboard's thread must know it.
  void ShareOutput();
  // -- keyboard
  // A key of the computer keyboard, typed here or in the practice window.
  void PlayKeyDown(const QKeyEvent& event);
  void PlayKeyUp(const QKeyEvent& event);
  void ShowPicture(const QPixmap& picture);
  // During hand study, the staff picture of a key just played (the idle picture off the staff).
  void ShowHandStudyPicture(int index);
  QPixmap StaffPictureOf(int clef, int index);
  std::array<QPixmap, kKeyCount> bassPictures_{};
  std::array<QPixmap, kKeyCount> treblePictures_{};
  // -- full-keyboard mode
  QString SettingsFile() const;
  void LoadFullKeyboardSetting();
  void SetFullKeyboard(bool on);
  void ChooseFullKeyboard(bool on);
  void MarkFullKeyboardReach();
  void FullKeyboardKeyDown(const QKeyEvent& event);
  void FullKeyboardKeyUp(const QKeyEvent& event);
  void ReleaseFullKeyboardKeys();
  QAction* fullKeyboardItem_ = nullptr;
  bool fullKeyboard_ = false;
  int octaveShift_ = 0;
  std::map<int, int> heldKeys_;  // computer key code -> the note it holds
  // -- MIDI keyboard: its notes sound from its own thread; the window lights and judges them
  // afterwards.
  void MidiNoteOn(int key, int velocity, std::int64_t playedNs, bool sounded) override;
  void MidiNoteOff(int key) override;
  std::unique_ptr<MidiKeyboardSound> midiKeyboardSound_;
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
  qint64 NowMs() const;
  void createQuiz();
  // A run's last question was judged: its button goes back to rest.
  void EndQuizRun(int set);
  void ToggleHandStudy(study::HandStudy hand, bool on);
  void ResetRange(study::HandStudy staff);
  QuizController* quiz_ = nullptr;
  study::HandStudy handStudy_ = study::HandStudy::kOff;
  // -- study record
  // The record as it is read for the window or for practice; its damage is said once a run.
  study::StudyRecord ReadRecord();
  bool ClearStudyRecord();
  void LoadPracticeSetting();
  // A run's questions: the set's own, or drawn for practice of the weak notes.
  QStringList QuestionsOfRun(int set);
  QAction* practiceWeakNotesItem_ = nullptr;
  bool damageSaid_ = false;
  std::mt19937 practiceRandom_{std::random_device{}()};
  // -- accompaniment
  accompaniment::AccompanimentController accompaniment_;
  // -- practice window: made at its first use and kept for the run.
  practice::PracticeWindow& Practice();
  void HearPlayedNote(const PlayedNote& note);
  // The window's own dialogs, as the practice window asks for them.
  class PracticeDialogsOfForm final : public practice::PracticeDialogs {
   public:
    explicit PracticeDialogsOfForm(Dialogs& dialogs) : dialogs_(dialogs) {}
    void message(const QString& title, const QString& text) override;
    QString openFileName(const QString& title, const QString& filter) override;

   private:
    Dialogs& dialogs_;
  };
  std::unique_ptr<songs::PracticeClock> ownPracticeClock_;
  std::unique_ptr<PracticeDialogsOfForm> practiceDialogs_;
  practice::PracticeWindow* practiceWindow_ = nullptr;
  // -- about and help
  // Created on the first Help click and kept for the run.
  class HelpWindow* helpWindow_ = nullptr;

  MainFormDeps deps_;
  PianoState state_;
  bool unloaded_ = false;
};

}  // namespace quellwyn::app
