// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: find the folders, install the data files, then create and show the piano.
#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QScreen>
#include <QTranslator>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "accompaniment/data_file_installer.h"
#include "accompaniment/music_engine.h"
#include "app/data_folder.h"
#include "app/dialogs.h"
#include "app/export_command.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "app/startup_artwork.h"
#include "app/startup_warmup.h"
#include "audio/audio_stream.h"
#include "audio/background_loading.h"
#include "audio/soundfont_locator.h"
#include "log/log.h"
#include "midi/system_midi_inputs.h"
#include "midi/system_midi_out.h"
#include "practice/piece_files.h"
#include "songs/practice_clock.h"

namespace {

using namespace quellwyn;

constexpr std::chrono::milliseconds kStreamCloseLimit{1000};

// Under a C locale Qt would pick a Kai face for all Chinese text; the interface wants a plain
// sans face, and the verdict's "楷体_GB2312" a real Kai face, which fontconfig does not alias.
void SetUpFonts(QApplication& app) {
  QFont font(
      QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPointSize(9);
  app.setFont(font);
  QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"),
                             {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL KaitiM GB"),
                              QStringLiteral("Noto Serif CJK SC")});
}

// Writes the accompaniment's two data files when they are missing. False, after telling the user
// what stands in the way, when they cannot be written: the piano does not run without them.
bool InstallComponents(const QString& dataFolder) {
  const accompaniment::InstallReport report = accompaniment::InstallDataFiles(dataFolder);
  if (report.Ok()) return true;
  app::QtDialogs().message(app::Dialogs::Icon::Critical, QStringLiteral("提示"), report.problem);
  return false;
}

// The data folder is named after these, for the piano and its command line alike.
void SetNames() {
  QCoreApplication::setApplicationName(QStringLiteral("Quellwyn"));
  QCoreApplication::setOrganizationName(QString());
}

// `quellwyn FILE`: the piece's file to open in the practice window, as an absolute path (a copy
// already running has another working folder), or empty.
QString PieceArgument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!argument.startsWith(QLatin1Char('-')) && practice::IsPieceFileName(argument))
      return QFileInfo(argument).absoluteFilePath();
  }
  return {};
}

int Main(int argc, char** argv) {
  // Fontconfig reads its configuration while the application object is built.
  auto fontConfiguration = app::StartReadingFontConfiguration();
  QApplication app(argc, argv);
  const auto sessionBus = app::StartConnectingSessionBus();
  // Before any window, so that a message at start-up already answers 确定.
  const std::unique_ptr<QTranslator> qtWords = app::LoadQtTranslation();
  if (qtWords) QCoreApplication::installTranslator(qtWords.get());
  SetNames();
  // Lets a Wayland desktop match the window to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quellwyn.Quellwyn"));
  // A piece given to a second copy goes to the piano that runs, and this copy ends quietly.
  const QString piece = PieceArgument(QCoreApplication::arguments());
  app::SingleInstance instance;
  if (!piece.isEmpty() && instance.anotherIsRunning() && instance.handOver(piece)) return 0;
  fontConfiguration.wait();
  SetUpFonts(app);
  // The window's pictures need the font database, the slowest part of building it: they are
  // drawn from here on, beside everything else.
  auto artwork = app::StartDrawingStartupArtwork(app.primaryScreen()->devicePixelRatio());

  // The data live in the user's data folder: an installed program's own folder is read-only.
  const QString dataFolder = app::DataFolderPath();
  if (!InstallComponents(dataFolder)) return 1;

  audio::SilenceFluidSynthLog();
  // Both synths load their SoundFonts on threads of their own, held back until the window shows.
  audio::BackgroundLoadingHold loadingHold;
  auto engine = std::make_shared<accompaniment::MusicEngine>();
  engine->PreloadSynth();
  // Before the stream: the audio thread plays the practice window's pieces until it closes.
  songs::PracticeClock practiceClock(audio::AudioMixer::kSampleRate);
  audio::AudioStream stream;
  const std::string soundFont = audio::FindSoundFont();
  auto synth = std::make_unique<audio::EmbeddedSynth>(soundFont);
  // The output owns the synth from here on; the pieces' programs still go to it.
  audio::EmbeddedSynth* builtInSynth = synth.get();
  builtInSynth->SetSchedule(&practiceClock);
  midi::SystemMidiOut midiOut(stream, std::move(synth), std::make_unique<midi::AlsaPorts>());
  // The stream opens while the window is built; the window's output then finds it open. A
  // second copy, which only says that one runs, opens no sound.
  std::future<bool> synthAttached;
  if (!instance.anotherIsRunning()) synthAttached = app::StartAttaching(stream, *builtInSynth);
  midi::SystemMidiInputs midiInputs;
  app::QtDialogs dialogs;

  int exitCode = 0;
  app::MainForm form({.midiOut = midiOut,
                      .dialogs = dialogs,
                      .anotherInstanceRunning = [&] { return instance.anotherIsRunning(); },
                      .endProcess = [] { QApplication::quit(); },
                      .dataFolder = dataFolder,
                      .mixer = &stream,
                      .preparedEngine = engine,
                      .preparedArtwork = std::move(artwork),
                      .midiInputs = &midiInputs,
                      .practiceClock = &practiceClock,
                      .setPiecePrograms =
                          [builtInSynth](const std::vector<int>& programs) {
                            for (int channel = 0; channel < 16; ++channel) {
                              const int program =
                                  channel < static_cast<int>(programs.size()) ? programs[channel] : -1;
                              // Piano where the file chooses nothing.
                              builtInSynth->SetScheduleProgram(channel, program < 0 ? 0 : program);
                            }
                          },
                      .keepPieceSynth = [&midiOut] { midiOut.KeepSynthAttached(true); }});
  dialogs.setParent(&form);
  // Every way out lets the loading go; one that throws before here does not wait for it either,
  // because the synths' destructors cancel a loading still held back.
  const auto letLoadingGo = qScopeGuard([&] { loadingHold.release(); });
  if (synthAttached.valid()) synthAttached.wait();
  try {
    if (!form.Load()) return exitCode;
  } catch (const std::exception&) {
    // The load has told the user what failed; the piano does not run without it.
    return 1;
  }
  if (soundFont.empty()) {
    dialogs.message(app::Dialogs::Icon::Exclamation, QStringLiteral("提示"),
                    QStringLiteral("找不到音色库（SoundFont），琴键将没有声音。\n"
                                   "请安装 Debian 软件包 %1：sudo apt install %1")
                        .arg(QString::fromLatin1(audio::kSoundFontPackage)));
  }
  form.move(form.screen()->availableGeometry().center() - form.rect().center());
  form.show();
  loadingHold.release();
  form.Activate();
  QObject::connect(&instance, &app::SingleInstance::pieceHandedOver, &form, &app::MainForm::OpenPiece);
  if (!piece.isEmpty()) form.OpenPiece(piece);
  exitCode = QApplication::exec();
  instance.release();
  form.Unload();
  // A frozen sound server can hold the audio thread forever; the piano still ends, at once.
  if (!stream.close(kStreamCloseLimit)) {
    log::Line("audio", "the sound server does not answer; ending without it");
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // A sound server or MIDI peer that goes away while a library writes to its socket must cost a
  // failed write, not the program: libjack blocks SIGPIPE only in the thread of its first client.
  std::signal(SIGPIPE, SIG_IGN);
  if (app::WantsCommandLine(argc, argv)) {
    // No QApplication and nothing of the piano: the export needs no display, and a piano that
    // runs meanwhile keeps its lock and its sound.
    QCoreApplication core(argc, argv);
    SetNames();
    return app::RunCommandLine(QCoreApplication::arguments(), app::DataFolderPath());
  }
  return Main(argc, argv);
}
