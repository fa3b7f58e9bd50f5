// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include "recording/millisecond_ticker.h"

namespace quellwyn::recording {

class RecorderHandler {
 public:
  // No note came for kIdleLimitMs: the take is over, as if stop had been pressed.
  virtual void RecorderIdleTooLong() = 0;

 protected:
  ~RecorderHandler() = default;
};

// Takes the notes played into a performance text ("count-note-" records), counting the
// milliseconds between them on a MillisecondTicker.
class Recorder final : public QObject {
  Q_OBJECT
 public:
  enum class State { kIdle, kRecording };
  static constexpr qint64 kIdleLimitMs = 30000;

  Recorder(RecorderHandler& handler, MillisecondTicker::Clock clock, QObject* parent);

  State state() const { return state_; }
  bool isRecording() const { return state_ == State::kRecording; }

  // A new, empty take, counting from now.
  void start();
  // Called as a key goes down, before its note: the count then measures the gap to the key
  // press to the nearest millisecond, however late the event loop delivered it.
  void holdClock();
  // The note played (the answer box's text) ends the gap counted since the previous one.
  void addNote(QStringView noteText);
  // Back to idle; the take stays as it is.
  void stop();
  // Idle, and the take closed with its end marker: the text to save.
  QString finish();

  const QString& take() const { return take_; }

 private:
  void tick();

  RecorderHandler& handler_;
  MillisecondTicker* ticker_;
  State state_ = State::kIdle;
  qint64 elapsedMs_ = 0;  // since the take began or its last note
  QString take_;
};

}  // namespace quellwyn::recording
