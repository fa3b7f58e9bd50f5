// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "app/note_path.h"
#include "study/staff_picture.h"
#include "study/study_quiz.h"

class QDialog;

namespace quellwyn::keyboard {
class PianoKeyboard;
}
namespace quellwyn::study {
class NotePlayer;
class VerdictWindow;
}  // namespace quellwyn::study

namespace quellwyn::app {

class PictureBox;

// The staff-reading quiz as the window's buttons drive it: a run's questions on a timer, the
// answer a key gives, the verdict window, and the study record's line for each answer. The window
// keeps the buttons and their captions; this keeps the run. All of it runs on the interface
// thread.
class QuizController final : public QObject, public NoteAnswers {
  Q_OBJECT
 public:
  struct Parts {
    // The verdict window's parent, which it is placed over.
    QWidget& window;
    PictureBox& pictureArea;
    keyboard::PianoKeyboard& keys;
    // The verdict window plays the expected note on it.
    study::NotePlayer& player;
    std::function<QPixmap(study::Clef clef, int key)> staffPicture;
    // Shows a modal window and returns when it is closed.
    std::function<void(QDialog&)> execModal;
    // Milliseconds of the monotonic clock (or the test's).
    std::function<qint64()> nowMs;
  };

  explicit QuizController(Parts parts, QObject* parent = nullptr);

  // Where the study record is kept; answers are not recorded before it is known.
  void setDataFolder(const QString& folder) { dataFolder_ = folder; }

  // A run of question set `set`, asking `questions` from the next tick on.
  void Start(int set, QStringList questions);
  // The run ends where it stands.
  void Stop();
  // Shows the next question, or ends the run after its last.
  void AskNextQuestion();
  // Judges the answer given, once, with the verdict window.
  void JudgeAnswer();

  // The answer box takes a key's text (empty: the mute key); cleared, it holds nothing.
  void TakeAnswer(const QString& text);
  void ClearAnswer() { answerText_.clear(); }

  // As a played note meets the quiz.
  bool VerdictShown() const override { return verdictWindow_ != nullptr; }
  bool AnswerGiven() const override;
  void TakeAnswer(int key) override;

 signals:
  // The run of `set` asked its last question and was judged.
  void runEnded(int set);
  // The verdict window was closed: the window takes the keyboard back.
  void verdictClosed();

 private:
  void RecordAnswer(const study::Judgement& verdict);

  Parts parts_;
  QTimer* questionTimer_;
  QTimer* answerTimer_;
  QString dataFolder_;

  QStringList questions_;
  int set_ = 0;
  int questionIndex_ = 0;
  QString answerText_;  // the key that answers, as decimal text; WaitingAnswer() until one does
  qint64 questionShownMs_ = 0;
  qint64 answerMs_ = 0;
  bool judging_ = false;
  // The verdict window, made afresh for every verdict; null while none is shown.
  study::VerdictWindow* verdictWindow_ = nullptr;
  bool recordFailureSaid_ = false;
};

}  // namespace quellwyn::app
