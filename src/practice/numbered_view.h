// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSizeF>
#include <QTimer>
#include <vector>

#include "practice/notation_view.h"
#include "practice/numbered_layout.h"
#include "practice/page_scroll.h"

namespace quellwyn::practice {

// 简谱, the piece in numbered notation as a Chinese beginner reads it in a printed songbook: the
// key and time at the top, lines of whole bars with the right hand over the left, the place as a
// band moving through both hands' notes, each note in the colour of what the learner did with it.
// The page glides to keep the place's line at the top with the next one below it.
//
// Each line of music is kept as a picture at the screen's pixel ratio and drawn again only when
// the piece, the size or the marks of its notes change: a frame copies the lines in view and
// draws the band, and while the page stands only the band's strip is painted.
class NumberedView final : public NotationView {
  Q_OBJECT
 public:
  NumberedView(PositionSource position, NowSource now, QWidget* parent = nullptr);

  // One frame at the clock's place, in logical coordinates at the painter's device pixel ratio:
  // the widget's paint, and the tests' and the benchmark's.
  void Render(QPainter& painter, QSizeF size);
  // Draws the pictures of the lines just outside the last frame (the next one below first), so
  // that a line gliding into view is ready: the widget runs it from the event loop after a
  // paint, between frames; a benchmark calls it between its frames. True if it drew one.
  bool DrawAhead();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void SceneChanged() override;
  void MarksChanged() override;
  void Frame() override;

 private:
  struct Picture {
    QImage image;  // none while out of view
    bool drawn = false;
    std::vector<NoteMark> marks;
    int marksSeen = -1;  // the marks' generation they were compared at
  };

  void LayOut(QSizeF size);
  void DropPictures();
  // Draws a line's picture where it has none or its marks changed; true if it drew.
  bool EnsurePicture(int system, qreal dpr);
  const QImage& PictureOf(int system, qreal dpr);
  bool Missing(int system) const;
  // Where the page stands for the place, and where the band is drawn with the page at `offset`.
  double TargetFor(const WrittenPlace& place, double viewHeight) const;
  QRectF PlaceRect(const WrittenPlace& place, double offset) const;

  NumberedScore score_;
  NumberedPage page_;
  double laidOutWidth_ = -1;
  double laidOutEm_ = -1;
  qreal pictureDpr_ = 0;
  int firstShown_ = -1;  // the lines of the last frame
  int lastShown_ = -1;
  QTimer ahead_;
  std::vector<Picture> pictures_;
  std::vector<QImage> spare_;  // given back by lines gone out of view
  int marksGeneration_ = 0;
  PageScroll scroll_;
  bool scrollPlaced_ = false;
  double shownOffset_ = 0;  // where the page stood at the last frame
  QRectF shownPlace_;       // and the band
};

}  // namespace quellwyn::practice
