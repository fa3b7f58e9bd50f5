// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/drawn_clefs.h"

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace quellwyn::artwork {

namespace {

// A point the pen passes through, in staff spaces with y growing upwards from the bottom line,
// and the width of the pen there: a pen that swells and thins, as a broad nib would.
struct Knot {
  qreal x, y, width;
};

// The shapes are joined in hundredths of a space: joining flattens curves at a fixed tolerance
// in path units, which in whole spaces would leave the ball and dots as polygons.
constexpr qreal kFine = 100;

QPointF Cubic(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p1, qreal t) {
  const qreal u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
}

QPointF CubicSlope(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p1,
                   qreal t) {
  const qreal u = 1 - t;
  return 3 * u * u * (c1 - p0) + 6 * u * t * (c2 - c1) + 3 * t * t * (p1 - c2);
}

QPainterPath Disc(const QPointF& centre, qreal radius) {
  QPainterPath disc;
  disc.addEllipse(centre * kFine, radius * kFine, radius * kFine);
  return disc;
}

// The area a pen covers along a smooth curve through the knots (a Catmull-Rom spline), its
// width following the knots' widths, with round ends.
QPainterPath Stroke(const std::vector<Knot>& knots) {
  const int n = static_cast<int>(knots.size());
  auto at = [&](int i) {
    const Knot& k = knots[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
    return QPointF(k.x, k.y);
  };
  constexpr int kSamples = 16;
  QPolygonF left, right;
  for (int i = 0; i + 1 < n; ++i) {
    const QPointF p0 = at(i), p1 = at(i + 1);
    const QPointF c1 = p0 + (p1 - at(i - 1)) / 6;
    const QPointF c2 = p1 - (at(i + 2) - p0) / 6;
    const qreal w0 = knots[static_cast<std::size_t>(i)].width;
    const qreal w1 = knots[static_cast<std::size_t>(i + 1)].width;
    for (int s = (i == 0 ? 0 : 1); s <= kSamples; ++s) {
      const qreal t = qreal(s) / kSamples;
      const QPointF p = Cubic(p0, c1, c2, p1, t);
      QPointF d = CubicSlope(p0, c1, c2, p1, t);
      const qreal length = std::hypot(d.x(), d.y());
      if (length > 0) d /= length;
      const QPointF normal(-d.y(), d.x());
      const qreal half = (w0 + (w1 - w0) * t) / 2;
      left << (p + normal * half) * kFine;
      right << (p - normal * half) * kFine;
    }
  }
  QPolygonF outline = left;
  for (auto it = right.crbegin(); it != right.crend(); ++it) outline << *it;
  QPainterPath band;
  band.setFillRule(Qt::WindingFill);
  band.addPolygon(outline);
  band.closeSubpath();
  return band.united(Disc(at(0), knots.front().width / 2))
      .united(Disc(at(n - 1), knots.back().width / 2));
}

// From hundredths of a space, y up, to the glyph placement: pixels, y down, origin on the
// bottom line.
QPainterPath Placed(const QPainterPath& path, qreal staffSpace) {
  return QTransform::fromScale(staffSpace / kFine, -staffSpace / kFine).map(path);
}

// The shapes are built once: joining them is slow next to scaling, and only the scale changes.
const QPainterPath& TrebleShape() {
  static const QPainterPath shape = [] {
    // One pen line from the heart of the curl round the second line outwards, up to the top loop;
    // a second from the loop down the stem, through the curl, into the tail that ends in a ball.
    const QPainterPath curlAndRise = Stroke({{1.38, 1.30, 0.12},
                                             {1.05, 0.62, 0.16},
                                             {0.52, 0.95, 0.20},
                                             {0.62, 1.70, 0.22},
                                             {1.22, 2.02, 0.28},
                                             {1.90, 1.38, 0.42},
                                             {1.78, 0.34, 0.34},
                                             {1.05, -0.14, 0.20},
                                             {0.28, 0.30, 0.28},
                                             {0.00, 1.14, 0.44},
                                             {0.34, 2.14, 0.36},
                                             {1.05, 3.00, 0.28},
                                             {1.50, 3.78, 0.22},
                                             {1.58, 4.50, 0.16},
                                             {1.30, 5.16, 0.12}});
    const QPainterPath stemAndTail = Stroke({{1.30, 5.16, 0.12},
                                             {1.02, 5.28, 0.13},
                                             {0.80, 4.80, 0.16},
                                             {0.86, 4.05, 0.18},
                                             {1.10, 3.20, 0.20},
                                             {1.24, 1.50, 0.20},
                                             {1.29, 0.00, 0.20},
                                             {1.27, -0.75, 0.20},
                                             {1.10, -1.35, 0.21},
                                             {0.72, -1.50, 0.21},
                                             {0.42, -1.25, 0.20}});
    return curlAndRise.united(stemAndTail).united(Disc({0.68, -1.06}, 0.40));
  }();
  return shape;
}

const QPainterPath& BassShape() {
  static const QPainterPath shape = [] {
    // A ball on the fourth line, a hook swelling over and round to the right and thinning into a
    // tail below, and the two dots either side of the fourth line.
    const QPainterPath hook = Stroke({{0.62, 3.40, 0.20},
                                      {1.00, 3.58, 0.24},
                                      {1.55, 3.50, 0.34},
                                      {2.02, 3.05, 0.46},
                                      {2.12, 2.35, 0.50},
                                      {1.85, 1.55, 0.42},
                                      {1.25, 0.95, 0.26},
                                      {0.15, 0.45, 0.06}});
    QPainterPath clef = hook.united(Disc({0.48, 3.0}, 0.46));
    return clef.united(Disc({2.72, 3.5}, 0.19)).united(Disc({2.72, 2.5}, 0.19));
  }();
  return shape;
}

}  // namespace

QPainterPath DrawnTrebleClef(qreal staffSpace) {
  return Placed(TrebleShape(), staffSpace);
}

QPainterPath DrawnBassClef(qreal staffSpace) {
  return Placed(BassShape(), staffSpace);
}

}  // namespace quellwyn::artwork
