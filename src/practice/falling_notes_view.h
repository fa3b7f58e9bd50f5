// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/piano_keys.h"
#include "songs/judging.h"
#include "songs/practice_clock.h"

namespace quellwyn::practice {

// How a key the learner plays shows on the keyboard of the view.
enum class LearnerMark { kNone, kPlayed, kWrong };

// What the view draws besides the clock's place: the piece, and what the controller has judged.
struct FallingNotesScene {
  std::shared_ptr<const songs::PracticeTimeline> timeline;
  // The finger written on each timeline note (1..5), 0 where the piece has none.
  std::vector<int> fingers;
};

// The piece as bars falling onto an 88-key keyboard at the bottom: a bar's length is its note's
// duration, it reaches its key when the note sounds, and the key lights while it sounds. It owns
// no time: each frame it asks the clock where the piece is, and draws only the notes in view.
class FallingNotesView final : public QWidget {
  Q_OBJECT
 public:
  using PositionSource = std::function<songs::PracticeClock::Position(std::int64_t nowNs)>;
  using NowSource = std::function<std::int64_t()>;

  // How much real time the falling area shows above the keys, whatever the tempo.
  static constexpr double kShownRealSec = 3.0;

  FallingNotesView(PositionSource position, NowSource now, QWidget* parent = nullptr);

  void SetScene(FallingNotesScene scene);
  // One verdict per timeline note (kPending where it is not judged, or not the learner's).
  void SetVerdicts(std::vector<songs::NoteVerdict> verdicts);
  void SetLearnerMarks(const std::array<LearnerMark, base::kKeyCount>& marks);
  // The loop, from its first bar's start to its last bar's end in the piece's seconds: after its
  // end the view shows its start coming again. None: the piece to its end.
  void SetLoop(std::optional<std::pair<double, double>> seconds);
  // Frames follow the clock while it plays; otherwise the view repaints only on a change.
  void SetPlaying(bool playing);

  // One frame at the place `at`, in logical coordinates: the widget's paint and the benchmark's.
  void Render(QPainter& painter, QSizeF size, const songs::PracticeClock::Position& at) const;

  // The colours a user meets: the right hand green, the left blue, other parts grey.
  static QColor HandColor(songs::Hand hand);
  static QColor WrongColor();
  static QColor PlayedColor();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void UpdateTimer();
  // The notes that may be in view between `fromSec` and `toSec`, as a range of indexes.
  std::pair<std::size_t, std::size_t> NotesBetween(double fromSec, double toSec) const;

  PositionSource position_;
  NowSource now_;
  FallingNotesScene scene_;
  // The longest note, so that a binary search by start also finds the notes still sounding.
  double longestSec_ = 0;
  std::vector<songs::NoteVerdict> verdicts_;
  std::optional<std::pair<double, double>> loop_;
  std::array<LearnerMark, base::kKeyCount> marks_{};
  QTimer frameTimer_;
  bool playing_ = false;
};

}  // namespace quellwyn::practice
