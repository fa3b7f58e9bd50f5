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

class FrameThread;

// The piece as bars falling onto an 88-key keyboard at the bottom: a bar's length is its note's
// duration, it reaches its key when the note sounds, and the key lights while it sounds. It owns
// no time: each frame it asks the clock where the piece is, and draws only the notes in view.
//
// While a piece plays, each frame is drawn ahead on a thread of its own, for the place the clock
// will be at when the frame timer next fires, and the paint only copies what the frame and the
// one before drew over the layer they share: a key pressed meanwhile does not wait behind a
// frame. Stopped, it paints as any widget does.
class FallingNotesView final : public QWidget {
  Q_OBJECT
 public:
  using PositionSource = std::function<songs::PracticeClock::Position(std::int64_t nowNs)>;
  using NowSource = std::function<std::int64_t()>;

  // How much real time the falling area shows above the keys, whatever the tempo.
  static constexpr double kShownRealSec = 3.0;

  // Both sources are called on the interface thread only.
  FallingNotesView(PositionSource position, NowSource now, QWidget* parent = nullptr);
  ~FallingNotesView() override;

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
  // Where `drawn` is given, what the frame drew over the layer every frame of the size shares
  // (the background, the octave lines, the keys at rest) is added to it: from one frame to
  // another of the same size, nothing changes outside both frames' `drawn`.
  void Render(QPainter& painter, QSizeF size, const songs::PracticeClock::Position& at,
              QRegion* drawn = nullptr) const;

  // The colours a user meets: the right hand green, the left blue, other parts grey.
  static QColor HandColor(songs::Hand hand);
  static QColor WrongColor();
  static QColor PlayedColor();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Content;
  static void Draw(QPainter& painter, QSizeF size, const Content& content,
                   const songs::PracticeClock::Position& at, QRegion* drawn);
  // What is drawn has changed: the next frame shows it.
  void Change(const std::function<void(Content&)>& change);
  void UpdateTimer();
  // The frame timer: shows the frame drawn for now, and asks for the next.
  void NextFrame();
  // Asks the frame thread for the frame due at nextShowNs_, with what is to be drawn now.
  void AskFrame();
  // Whether the frames can be drawn off this thread and copied pixel for pixel: a fractional
  // scale would place the copy between device pixels.
  bool DrawsAhead() const;
  // That of the window's image on the screen; invalid before it has one.
  QImage::Format ScreenFormat() const;
  // Of the view's size, scale and the screen's format: it can be copied there as it is.
  bool FitsView(const QImage& image) const;
  // The screen no longer holds the frame last shown: the next is copied whole.
  void DropShown();

  PositionSource position_;
  NowSource now_;
  // Never null; replaced, never changed in place, since a frame being drawn holds the old one.
  std::shared_ptr<const Content> content_;
  QTimer frameTimer_;
  bool playing_ = false;
  QImage shown_;        // the frame on the screen while frames are drawn ahead, null otherwise
  QRegion shownDrawn_;  // what it drew over the layer it shares with others, in device pixels
  std::int64_t nextShowNs_ = 0;
  // Made the first time a piece plays; after shown_, so that it is gone (its thread ended)
  // before the image it may read.
  std::unique_ptr<FrameThread> frames_;
};

}  // namespace quellwyn::practice
