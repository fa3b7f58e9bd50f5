// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/staff_image_reader.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

namespace quellwyn::study::testing {

namespace {

// Measures a staff picture from its pixels alone. Ink reduces the image to dark and light and
// finds unbroken dark runs along a row or column, while SolidBlobs finds filled shapes. ReadStaff
// works in a fixed order: the five lines come first, because their spacing is the unit for every
// later distance, then the note head, then the ledger lines and strokes found relative to the
// head. It gives up with an empty result if there are not exactly five lines or no filled shape.
class Ink {
 public:
  explicit Ink(const QImage& image) : image_(image.convertToFormat(QImage::Format_Grayscale8)) {}
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Dark(int x, int y) const {
    // Outside the picture counts as light. This stops the run searches at the edges and lets
    // ReadStaff probe columns that may lie off the image.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
    return image_.constScanLine(y)[x] < 128;
  }
  // Dark runs down one column between y0 and y1.
  std::vector<Run> ColumnRuns(int x, int y0, int y1) const {
    std::vector<Run> runs;
    for (int y = std::max(0, y0); y <= std::min(Height() - 1, y1); ++y) {
      if (!Dark(x, y)) continue;
      // Only a run that ended on the row directly above is extended, so a gap of one pixel starts
      // a new run.
      if (!runs.empty() && runs.back().end == y - 1)
        runs.back().end = y;
      else
        runs.push_back({y, y});
    }
    return runs;
  }
  std::optional<Run> RowRunThrough(int y, int x) const {
    if (!Dark(x, y)) return std::nullopt;
    Run r{x, x};
    while (Dark(r.start - 1, y)) --r.start;
    while (Dark(r.end + 1, y)) ++r.end;
    return r;
  }
  std::optional<Run> ColumnRunThrough(int x, int y) const {
    if (!Dark(x, y)) return std::nullopt;
    Run r{y, y};
    while (Dark(x, r.start - 1)) --r.start;
    while (Dark(x, r.end + 1)) ++r.end;
    return r;
  }

 private:
  QImage image_;
};

struct Blob {
  double cx = 0, cy = 0;
  int pixels = 0;
};

// Pixels around which a whole square of half-size h is dark: only filled shapes survive, thin
// lines and strokes do not.
std::vector<Blob> SolidBlobs(const Ink& ink, int h) {
  const int w = ink.Width(), ht = ink.Height();
  // A summed-area table: at(x, y) holds the number of dark pixels above and left of that corner.
  // The extra zero row and column spare the first pixels a special case.
  std::vector<int> sum((w + 1) * (ht + 1), 0);
  auto at = [&](int x, int y) -> int& { return sum[y * (w + 1) + x]; };
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x)
      at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) + (ink.Dark(x, y) ? 1 : 0);
  std::vector<char> solid(w * ht, 0);
  const int full = (2 * h + 1) * (2 * h + 1);
  for (int y = h; y < ht - h; ++y)
    for (int x = h; x < w - h; ++x) {
      // Four corner lookups give the dark count of the square around (x, y), whatever its size.
      // With h = 2 the pixel is solid only if the count is 25.
      const int s =
          at(x + h + 1, y + h + 1) - at(x - h, y + h + 1) - at(x + h + 1, y - h) + at(x - h, y - h);
      solid[y * w + x] = s == full;
    }
  std::vector<Blob> blobs;
  std::vector<char> seen(w * ht, 0);
  for (int start = 0; start < w * ht; ++start) {
    if (!solid[start] || seen[start]) continue;
    Blob b;
    std::queue<int> todo;
    todo.push(start);
    // Marked when queued rather than when taken out, so a pixel with several solid neighbours is
    // queued and counted once.
    seen[start] = 1;
    while (!todo.empty()) {
      const int p = todo.front();
      todo.pop();
      const int x = p % w, y = p / w;
      b.cx += x;
      b.cy += y;
      ++b.pixels;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= ht) continue;
          const int q = ny * w + nx;
          if (solid[q] && !seen[q]) {
            seen[q] = 1;
            todo.push(q);
          }
        }
    }
    b.cx /= b.pixels;
    b.cy /= b.pixels;
    blobs.push_back(b);
  }
  return blobs;
}

}  // namespace

double StaffReading::StepOfHead() const {
  return (lineCentres.back() - headY) / (space / 2);
}

std::optional<StaffReading> ReadStaff(const QImage& picture) {
  const Ink ink(picture);
  const int w = ink.Width(), h = ink.Height();
  StaffReading r;

  // Staff lines: rows dark across most of the width.
  std::vector<Run> lines;
  for (int y = 0; y < h; ++y) {
    int dark = 0;
    for (int x = 0; x < w; ++x) dark += ink.Dark(x, y);
    // In a picture 250 pixels wide a row needs 150 dark pixels, which short ledger lines do not
    // reach.
    if (dark < w * 0.6) continue;
    if (!lines.empty() && lines.back().end == y - 1)
      lines.back().end = y;
    else
      lines.push_back({y, y});
  }
  if (lines.size() != 5) return std::nullopt;
  for (const Run& l : lines) {
    r.lineCentres.push_back(l.Centre());
    r.lineThickness.push_back(l.Length());
  }
  r.space = (r.lineCentres.back() - r.lineCentres.front()) / 4;
  const double s = r.space;
  const double staffTop = r.lineCentres.front(), staffBottom = r.lineCentres.back();

  // The note head: the right-most filled shape.
  const std::vector<Blob> blobs = SolidBlobs(ink, static_cast<int>(std::floor(0.28 * s)));
  // The half size is 0.28 of a space, rounded down. At 20 pixels a space it is 5, so a shape must
  // hold a dark square of 11 by 11 pixels.
  if (blobs.empty()) return std::nullopt;
  const Blob head = *std::max_element(blobs.begin(), blobs.end(),
                                      [](const Blob& a, const Blob& b) { return a.cx < b.cx; });
  for (const Blob& b : blobs) r.solidBlobsRightOfClef += b.cx > w * 0.35;
  r.headX = head.cx;
  r.headY = head.cy;
  const int hx = static_cast<int>(std::lround(r.headX));
  const int hy = static_cast<int>(std::lround(r.headY));

  // Measured off centre because a staff or ledger line through the middle of the head would join
  // the run and widen it.
  if (auto run = ink.RowRunThrough(static_cast<int>(std::lround(r.headY - 0.25 * s)), hx))
    r.headWidth = run->Length();
  if (auto run = ink.ColumnRunThrough(hx, hy)) r.headHeight = run->Length();

  // Ledger lines: short dark runs outside the staff, just beside the head on either side.
  auto ledgersAt = [&](int x) {
    int count = 0;
    for (const Run& run : ink.ColumnRuns(x, 0, h - 1))
      if (run.Centre() < staffTop - 0.25 * s || run.Centre() > staffBottom + 0.25 * s) ++count;
    return count;
  };
  // The staff picture test allows heads up to 1.45 spaces wide, so 0.75 from the centre lies just
  // past the head's edge.
  r.ledgersRight = ledgersAt(static_cast<int>(std::lround(r.headX + 0.75 * s)));
  r.ledgersLeft = ledgersAt(static_cast<int>(std::lround(r.headX - 0.75 * s)));
  r.ledgerStopsShort = ledgersAt(static_cast<int>(std::lround(r.headX + 1.6 * s))) == 0;

  // Tall vertical strokes in front of the head (accidentals), grouped into strokes.
  const int x0 = static_cast<int>(std::lround(r.headX - 3.2 * s));
  const int x1 = static_cast<int>(std::lround(r.headX - 0.75 * s));
  const int y0 = static_cast<int>(std::lround(r.headY - 2.2 * s));
  const int y1 = static_cast<int>(std::lround(r.headY + 2.2 * s));
  std::optional<Run> open;  // columns of the stroke being gathered
  Run openSpan;             // its vertical extent
  // One column past x1 is visited on purpose: no run is looked up there, so a stroke still open at
  // x1 gets closed and stored.
  for (int x = x0; x <= x1 + 1; ++x) {
    std::optional<Run> tallest;
    if (x <= x1)
      for (const Run& run : ink.ColumnRuns(x, y0, y1))
        if (run.Length() >= 2.0 * s && (!tallest || run.Length() > tallest->Length()))
          tallest = run;
    if (tallest && open && open->end == x - 1) {
      open->end = x;
      openSpan.start = std::min(openSpan.start, tallest->start);
      openSpan.end = std::max(openSpan.end, tallest->end);
    } else {
      // Strokes are stored from left to right, and callers rely on that order to tell the left one
      // from the right.
      if (open) r.strokesBefore.push_back(openSpan);
      open.reset();
      if (tallest) {
        open = Run{x, x};
        openSpan = *tallest;
      }
    }
  }
  return r;
}

}  // namespace quellwyn::study::testing
