#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

#include "app/controls.h"
#include "app/dialogs.h"
#include "app/state.h"
#include "midi/midi_out.h"

namespace quellwyn::app {

// What the main window needs from the world, passed in so that tests can stand in for it.
struct MainFormDeps {
  midi::MidiOut& midiOut;
  Dialogs& dialogs;
  std::function<bool()> anotherInstanceRunning = [] { return false; };
  std::function<void()> endProcess = [] {};
  QString dataFolder;
};

// The piano: one window with the keyboard, its controls and their handlers. Handlers carry the
// names of the events they answer (control_Event); shared work sits in public operations.
class MainForm final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 885;
  static constexpr int kClientHeight = 433;
  static constexpr int kKeyCount = 88;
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

  // MIDI output
  void Device_Click(int index);
  void StartNote(int index);
  void StopNote(int index);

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
  std::array<KeyButton*, kKeyCount> C{};

  // Hidden holders: text fields that carry state between handlers, and pictures.
  QString TimeT;
  QString PlayT;
  QString StudyText;
  QPixmap P;

  QTimer* Timer1 = nullptr;
  QTimer* TimerRecord = nullptr;
  QTimer* TimerPlay = nullptr;
  QTimer* TimerCount = nullptr;
  QTimer* TimerStudy = nullptr;

  QMenu* MidiDevice = nullptr;
  std::array<QAction*, kDeviceItems> Device{};

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void createTimers();
  void createDeviceMenu();
  void connectHandlers();
  void BuildDeviceMenu();
  void SetUpAccompaniment();

  MainFormDeps deps_;
  PianoState state_;
  bool unloaded_ = false;
};

}  // namespace quellwyn::app
