// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <functional>
#include <vector>

#include "notation/engraving.h"
#include "practice/notation_view.h"
#include "practice/page_scroll.h"

namespace quellwyn::practice {

// 五线谱: the piece on a grand staff, a page of systems that glides so that the place and what
// follows it are in view, a cursor at the place, the notes coloured by what the learner did.
// Each system is drawn once into a picture, so a frame only copies pictures and draws the marked
// heads and the cursor over them.
class StaffView final : public NotationView {
  Q_OBJECT
 public:
  StaffView(PositionSource position, NowSource now, QWidget* parent = nullptr);

  // The staff space the view chooses for a height, in whole device pixels.
  static double SpaceFor(double viewHeight, double dpr);
  static QColor Ink();
  static QColor Paper();

  // One system drawn at `origin` (its top left) with staff spaces of `space` pixels; each head
  // coloured as `headColor` says for its note (Piece::notes index).
  static void DrawSystem(QPainter& painter, const notation::EngravedSystem& system, double space,
                         QPointF origin, double dpr,
                         const std::function<QColor(int note)>& headColor);

  // The heads that `headColor` gives a valid colour, drawn over a system in it.
  static void DrawMarkedHeads(QPainter& painter, const notation::EngravedSystem& system,
                              double space, QPointF origin, double dpr,
                              const std::function<QColor(int note)>& headColor);

  // The page as it stands at the last layout, for tests and the benchmark.
  const notation::EngravedPage& page() const { return page_; }
  double space() const { return space_; }
  // One frame at the place `at`, with the page at `offset` pixels down: the widget's paint.
  void Render(QPainter& painter, QSizeF size, const WrittenPlace& at, double offset);
  // Between frames while the piece plays: the picture of the system that will glide in next is
  // drawn before it is needed (the widget does this itself; the benchmark times it apart).
  void DrawNextPicture();
  // Where the page stands for the place `at`, in pixels.
  double OffsetFor(const WrittenPlace& at, double viewHeight) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void SceneChanged() override;
  void Frame() override;

 private:
  void LayOut(QSizeF size, double dpr);
  int SystemOf(const WrittenPlace& at) const;
  const QImage& Picture(std::size_t system, double dpr);
  void KeepPicturesNear(std::size_t first, std::size_t last);

  notation::EngravedPage page_;
  double space_ = 9;
  double laidOutWidth_ = -1, laidOutHeight_ = -1, laidOutDpr_ = 0;
  std::vector<QImage> pictures_;  // of the systems in view or about to be; null elsewhere
  std::vector<QImage> spare_;     // let go, for the next systems to be drawn in
  std::size_t nextToDraw_ = 0;
  std::vector<double> systemTops_;  // in pixels, for the page's glide
  PageScroll scroll_;
  double shownOffset_ = 0;  // where the page stood at the last paint
  QRectF cursorRect_;       // and the cursor
  QRectF CursorRect(const WrittenPlace& at, double offset) const;
};

}  // namespace quellwyn::practice
