// SPDX-License-Identifier: GPL-3.0-or-later
// The loudspeaker menu's export: the saved take written as a MIDI file or rendered to audio.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <chrono>
#include <future>

#include "app/main_form.h"
#include "audio/soundfont_locator.h"
#include "audio/take_audio.h"
#include "recording/recording_file.h"
#include "recording/take_export.h"

namespace quellwyn::app {
namespace {

using namespace std::chrono_literals;

// Renders on a thread of its own; a render that takes longer than a moment shows a busy bar
// meanwhile, and the window takes no input until it is done.
QString RenderWithProgress(QWidget* window, const QString& path,
                           const std::vector<recording::TakeNote>& notes, int program) {
  std::future<QString> render = std::async(std::launch::async, [=] {
    return audio::RenderTake(path, notes, program, audio::FindSoundFont());
  });
  if (render.wait_for(300ms) == std::future_status::ready) return render.get();
  QProgressDialog progress(QStringLiteral("正在导出录音…"), QString(), 0, 0, window);
  progress.setWindowTitle(QStringLiteral("导出录音"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.show();
  while (render.wait_for(20ms) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return render.get();
}

}  // namespace

void MainForm::ExportTake() {
  const std::optional<QString> text =
      recording::LoadTake(recording::RecordingFilePath(state_.dataFolder));
  if (!text) {
    deps_.dialogs.message(Dialogs::Icon::Exclamation, QStringLiteral("提示"),
                          QStringLiteral("没有录音可以导出，请先录音！"));
    return;
  }
  const recording::TakeNotes take = recording::NotesOfTake(*text);
  if (take.fault != recording::TakeNotes::Fault::kNone) {
    deps_.dialogs.message(Dialogs::Icon::Critical, QStringLiteral("提示"),
                          QStringLiteral("保存的录音已损坏，无法导出。"));
    return;
  }
  const QString path = deps_.dialogs.saveFileName(
      QStringLiteral("导出录音"), {{QStringLiteral("MIDI"), QStringLiteral("mid")},
                                   {QStringLiteral("WAV"), QStringLiteral("wav")},
                                   {QStringLiteral("FLAC"), QStringLiteral("flac")},
                                   {QStringLiteral("Ogg Vorbis"), QStringLiteral("ogg")}});
  if (path.isEmpty()) return;
  // The instrument chosen in the list now, as playback would sound it.
  const int program = instrumentList_->currentIndex();
  QString problem;
  if (QFileInfo(path).suffix().compare(QStringLiteral("mid"), Qt::CaseInsensitive) == 0) {
    problem = recording::WriteMidiFile(path, take.notes, program);
  } else if (audio::SoundFileFormat(path)) {
    problem = RenderWithProgress(this, path, take.notes, program);
  } else {
    problem = QStringLiteral("不认识的文件类型：%1（可用 .mid、.wav、.flac、.ogg）")
                  .arg(QFileInfo(path).fileName());
  }
  if (!problem.isEmpty()) {
    deps_.dialogs.message(Dialogs::Icon::Critical, QStringLiteral("提示"),
                          QStringLiteral("录音没有导出：%1").arg(problem));
  }
  pictureArea_->setFocus(Qt::OtherFocusReason);
}

}  // namespace quellwyn::app
