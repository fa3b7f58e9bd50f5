// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/export_command.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "audio/embedded_synth.h"
#include "audio/soundfont_locator.h"
#include "audio/take_audio.h"
#include "log/log.h"
#include "recording/recording_file.h"
#include "recording/take_export.h"

namespace quellwyn::app {

namespace {

// Exports the saved take from the command line, without a window. WantsCommandLine compares the
// raw arguments with these names to tell whether such a run is asked for; RunCommandLine then
// parses them properly, loads the take and writes a MIDI file, an audio file or both. Its result
// is 0 for success and 1 for a failure, which Fail logs. An option added to the parser needs its
// name here too, or it will not be recognised when given alone.
constexpr const char* kOptionNames[] = {
    "--export-midi", "--export-audio", "--instrument", "--help", "--help-all", "-h", "-?"};

// Returns the failure status itself, so a failed check can log and leave in one statement.
int Fail(const QString& why) {
  log::Line("export", "%s", qPrintable(why));
  return 1;
}

QString Quoted(const QString& path) {
  return QStringLiteral("\"%1\"").arg(path);
}

}  // namespace

// Starts at 1 to pass over the program's name. The character after the match must end the argument
// or be "=", so "--export-midifile" does not count, and "--help-all" matches by its own entry, not
// by "--help".
bool WantsCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* name : kOptionNames) {
      const size_t n = std::strlen(name);
      // "--export-midi=FILE" as well as "--export-midi FILE".
      if (std::strncmp(argv[i], name, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '='))
        return true;
    }
  }
  return false;
}

// `arguments` must begin with the program's name, which the parser skips. The options are checked
// before the take is read, and the take before an export starts, so a bad option or a damaged take
// leaves no output behind.
int RunCommandLine(const QStringList& arguments, const QString& dataFolder) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Quellwyn, an electronic piano. Without options it opens the piano; the "
                     "options below export the take it saved last and open no window."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption midi(
      QStringLiteral("export-midi"),
      QStringLiteral("Write the saved take to <file> as a Standard MIDI File."),
      QStringLiteral("file"));
  const QCommandLineOption audio(
      QStringLiteral("export-audio"),
      QStringLiteral("Render the saved take to <file> as playback sounds it; .wav, .flac or "
                     ".ogg by the file's extension."),
      QStringLiteral("file"));
  const QCommandLineOption instrument(
      QStringLiteral("instrument"),
      QStringLiteral("The General MIDI instrument of the export, 0 to 127 (0, the piano, "
                     "when not given)."),
      QStringLiteral("number"), QStringLiteral("0"));
  parser.addOptions({midi, audio, instrument});

  // parse() reports an error and returns, where process() would end the program itself; that is
  // why errors and help are handled by hand here.
  if (!parser.parse(arguments)) return Fail(parser.errorText());
  // Qt's own options mean nothing without a window: --help-all says the same as --help.
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return 0;
  }
  if (!parser.positionalArguments().isEmpty())
    return Fail(
        QStringLiteral("unexpected argument %1").arg(Quoted(parser.positionalArguments()[0])));
  // With help dealt with above, --instrument is the one option of ours that can be left without an
  // export, hence the message.
  if (!parser.isSet(midi) && !parser.isSet(audio))
    return Fail(QStringLiteral("--instrument goes with --export-midi or --export-audio"));

  bool isNumber = false;
  const int program = parser.value(instrument).toInt(&isNumber);
  // The flag is needed because toInt() gives 0 for text that is no number, and 0 is a valid
  // instrument.
  if (!isNumber || program < 0 || program > 127) {
    return Fail(QStringLiteral("the instrument must be a number from 0 to 127, not %1")
                    .arg(Quoted(parser.value(instrument))));
  }
  const QString audioPath = parser.value(audio);
  // Checked this early so that a wrong extension also stops a MIDI export asked for in the same
  // run.
  if (parser.isSet(audio) && !audio::SoundFileFormat(audioPath)) {
    return Fail(
        QStringLiteral("%1: only .wav, .flac and .ogg files are written").arg(Quoted(audioPath)));
  }

  const QString takePath = recording::RecordingFilePath(dataFolder);
  // Tested apart from loading, so that having no take yet and having an unreadable one give
  // different messages.
  if (!QFileInfo::exists(takePath))
    return Fail(QStringLiteral("no take is saved in %1").arg(Quoted(dataFolder)));
  const std::optional<QString> text = recording::LoadTake(takePath);
  if (!text) return Fail(QStringLiteral("the saved take %1 cannot be read").arg(Quoted(takePath)));
  const recording::TakeNotes take = recording::NotesOfTake(*text);
  switch (take.fault) {
    case recording::TakeNotes::Fault::kNone:
      break;
    case recording::TakeNotes::Fault::kNoNote:
      return Fail(QStringLiteral("the saved take %1 is damaged: it has no note before its end")
                      .arg(Quoted(takePath)));
    case recording::TakeNotes::Fault::kGapTooLong:
      return Fail(QStringLiteral("the saved take %1 is damaged: it waits more than an hour for "
                                 "a note")
                      .arg(Quoted(takePath)));
  }

  if (parser.isSet(midi)) {
    // Both writers return an empty string for success and the reason otherwise. With both exports
    // asked for, a failure here ends the run before any audio is rendered.
    const QString problem = recording::WriteMidiFile(parser.value(midi), take.notes, program);
    if (!problem.isEmpty()) return Fail(problem);
  }
  if (parser.isSet(audio)) {
    audio::SilenceFluidSynthLog();
    // The SoundFont is looked up only on this path; a MIDI export alone does not need one.
    const QString problem =
        audio::RenderTake(audioPath, take.notes, program, audio::FindSoundFont());
    if (!problem.isEmpty()) return Fail(problem);
  }
  return 0;
}

}  // namespace quellwyn::app
