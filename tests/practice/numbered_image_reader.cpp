// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/numbered_image_reader.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

namespace quellwyn::practice::testing {
namespace {

// Reads a drawn page of numbered notation back into marks by its pixels. ReadNumbered splits the
// picture into connected marks of ink, measures the digits' height, and sorts each mark by its
// size and shape into digits, small glyphs, dots, lines across, lines up and the rest. Glyphs are
// named by comparing a mark with the same characters drawn in a known font. The methods of
// NumberedReading then work from the marks' boxes alone, without the picture: they gather digits
// into rows and find what stands above, below or beside a digit. Their distances are shares of
// digitHeight, so that height must be measured first.
int Luma(QRgb c) {
  return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// Coloured marks are ink too if dark enough: pure green has a luma of 149, pure yellow 226 and so
// is not.
bool IsInk(QRgb c) {
  return Luma(c) < 160;
}

// Paper seen through the place's band: light, and bluer than it is red.
bool IsPlace(QRgb c) {
  // The limit of 160 is the one IsInk uses, so no pixel is both ink and place. White paper has a
  // difference of 0 between blue and red and is left out.
  return Luma(c) >= 160 && qBlue(c) - qRed(c) > 20;
}

// The box is the smallest one around the pixels; its edges are inclusive, as QRect's right() and
// bottom() are.
struct Blob {
  QRect box;
  std::vector<QPoint> pixels;
};

// Where the ink is, row by row.
std::vector<char> InkOf(const QImage& image) {
  const int w = image.width();
  std::vector<char> ink(static_cast<std::size_t>(w) * static_cast<std::size_t>(image.height()), 0);
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x)
      ink[std::size_t(y) * std::size_t(w) + std::size_t(x)] = IsInk(line[x]);
  }
  return ink;
}

// Connected marks of ink, leaving out the rectangles `without` (the lines up, read apart, so that
// a tie over a bar line is an arc and not part of the line).
std::vector<Blob> BlobsOf(const QImage& image, const std::vector<QRect>& without = {}) {
  // A flood fill over the eight neighbours, so strokes that touch just at a corner are one mark.
  // The blobs come in the order of their topmost pixels, which is also the order ReadNumbered
  // files them in.
  const int w = image.width();
  const int h = image.height();
  std::vector<char> ink = InkOf(image);
  for (const QRect& r : without) {
    // The rectangles index the ink directly, without clipping, so they must lie within the image;
    // those from LinesUp do.
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x)
        ink[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0;
    }
  }
  std::vector<Blob> blobs;
  std::vector<QPoint> stack;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!ink[std::size_t(y) * std::size_t(w) + std::size_t(x)]) continue;
      Blob blob;
      stack.push_back({x, y});
      ink[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0;
      int left = x, right = x, top = y, bottom = y;
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        blob.pixels.push_back(p);
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = p.x() + dx;
            const int ny = p.y() + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            char& at = ink[std::size_t(ny) * std::size_t(w) + std::size_t(nx)];
            if (!at) continue;
            // Cleared when pushed, not when popped: otherwise a pixel with several inked
            // neighbours would be pushed, and counted in the blob, more than once.
            at = 0;
            stack.push_back({nx, ny});
          }
        }
      }
      blob.box = QRect(QPoint(left, top), QPoint(right, bottom));
      blobs.push_back(std::move(blob));
    }
  }
  return blobs;
}

// The mean of the darker half of the mark's pixels, so that the pale pixels smoothing leaves at
// the edges don't wash the colour out. A mark of one pixel still has a half of one, which keeps
// the division from being by zero.
QColor ColorOf(const QImage& image, const Blob& blob) {
  std::vector<QRgb> colors;
  for (const QPoint& p : blob.pixels) colors.push_back(image.pixel(p));
  std::sort(colors.begin(), colors.end(), [](QRgb a, QRgb b) { return Luma(a) < Luma(b); });
  const std::size_t half = std::max<std::size_t>(1, colors.size() / 2);
  long r = 0, g = 0, b = 0;
  for (std::size_t i = 0; i < half; ++i) {
    r += qRed(colors[i]);
    g += qGreen(colors[i]);
    b += qBlue(colors[i]);
  }
  const long n = static_cast<long>(half);
  return QColor(int(r / n), int(g / n), int(b / n));
}

// A blob's shape on a grid kGrid high, its aspect kept, centred in a grid twice as wide.
constexpr int kGrid = 24;
using Shape = std::vector<char>;

// Drawn from the blob's own pixels rather than cut from the image, so a neighbour reaching into
// its box leaves no trace in the shape.
Shape ShapeOf(const Blob& blob) {
  QImage crop(blob.box.size(), QImage::Format_Grayscale8);
  crop.fill(255);
  for (const QPoint& p : blob.pixels) crop.setPixel(p - blob.box.topLeft(), 0);
  // A mark 10 wide and 20 high becomes 12 by 24 and starts at column 18 of 48. One more than twice
  // as wide as high is squeezed into the 48 columns; a very thin one keeps at least one.
  const int width = std::clamp(
      int(std::lround(double(blob.box.width()) * kGrid / blob.box.height())), 1, 2 * kGrid);
  const QImage scaled = crop.scaled(width, kGrid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  Shape shape(std::size_t(2 * kGrid * kGrid), 0);
  const int left = (2 * kGrid - width) / 2;
  for (int y = 0; y < kGrid; ++y) {
    for (int x = 0; x < width; ++x) {
      if (qGray(scaled.pixel(x, y)) < 128) shape[std::size_t(y * 2 * kGrid + left + x)] = 1;
    }
  }
  return shape;
}

// The number of cells that differ. Both shapes must come from ShapeOf, which gives them the same
// size.
int Distance(const Shape& a, const Shape& b) {
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += a[i] != b[i];
  return d;
}

struct Reference {
  QChar glyph;
  Shape shape;
};

// The face's own glyphs drawn alone, large, to compare marks with.
const std::vector<Reference>& References(const QString& glyphs) {
  // Made once for each string of glyphs and kept. The references returned stay good when other
  // strings are added, as a std::map doesn't move its elements.
  static std::map<QString, std::vector<Reference>> made;
  auto [it, added] = made.try_emplace(glyphs);
  if (!added) return it->second;
  QFont font(
      QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(80);
  for (const QChar glyph : glyphs) {
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(40, 120), QString(glyph));
    painter.end();
    std::vector<Blob> blobs = BlobsOf(image);
    // A glyph is known by its largest connected piece, just as marks in the picture are compared
    // piece by piece. A glyph that leaves no ink gets no reference.
    const auto largest = std::max_element(
        blobs.begin(), blobs.end(),
        [](const Blob& a, const Blob& b) { return a.pixels.size() < b.pixels.size(); });
    if (largest != blobs.end()) it->second.push_back({glyph, ShapeOf(*largest)});
  }
  return it->second;
}

// The glyph with the fewest differing cells; on a tie, the one that comes first in the string. It
// names the nearest glyph however poor the match, and gives '?' when there are no references at
// all.
QChar Closest(const Blob& blob, const QString& glyphs) {
  const Shape shape = ShapeOf(blob);
  QChar best = u'?';
  int bestDistance = 1 << 30;
  for (const Reference& ref : References(glyphs)) {
    const int d = Distance(shape, ref.shape);
    if (d < bestDistance) {
      bestDistance = d;
      best = ref.glyph;
    }
  }
  return best;
}

// What small glyphs and the heading may be: signs, numbers, the key's letter.
const QString kGlyphs = QStringLiteral("♯♭♮0123456789CDEFGAB");

// The height most marks share: the digits', as they are most of what is written.
double CommonHeight(const std::vector<int>& heights) {
  // Each height counts the others near it, within a 25th of itself but at least one pixel, and the
  // taller wins a tie. Of 30, 30, 31 and 18, both 30 and 31 count three, so the answer is 31. With
  // no heights it is 0.
  int best = 0;
  int bestCount = 0;
  for (const int h : heights) {
    const int near = std::max(1, h / 25);
    const auto count = static_cast<int>(std::count_if(
        heights.begin(), heights.end(), [&](int other) { return std::abs(other - h) <= near; }));
    if (count > bestCount || (count == bestCount && h > best)) {
      best = h;
      bestCount = count;
    }
  }
  return best;
}

// Both edges are inclusive pixels: a box from 10 to 13 has its centre at 11.5.
double CentreX(const QRect& r) {
  return (r.left() + r.right()) / 2.0;
}

double CentreY(const QRect& r) {
  return (r.top() + r.bottom()) / 2.0;
}

// Lines up: columns of ink longer than one and a half digits, side by side with the same ends
// (a tie crossing a bar line leaves the line's column as it is).
std::vector<Mark> LinesUp(const QImage& image, double digitHeight) {
  // With digits 30 high a run needs 45 pixels; the floor of 20 holds when the digits are tiny or
  // none were found.
  const int least = std::max(20, static_cast<int>(1.5 * digitHeight));
  const std::vector<char> ink = InkOf(image);
  const auto w = static_cast<std::size_t>(image.width());
  const QColor color = Qt::black;
  std::vector<Mark> lines;
  std::vector<QRect> open;  // the lines reaching the column before
  for (int x = 0; x < image.width(); ++x) {
    std::vector<QRect> here;
    int from = -1;
    // One step past the last row, where nothing is dark, so that a run reaching the bottom edge is
    // closed as well.
    for (int y = 0; y <= image.height(); ++y) {
      const bool dark = y < image.height() && ink[std::size_t(y) * w + std::size_t(x)];
      if (dark && from < 0) from = y;
      if (!dark && from >= 0) {
        if (y - from >= least) here.push_back(QRect(x, from, 1, y - from));
        from = -1;
      }
    }
    std::vector<QRect> next;
    for (QRect run : here) {
      for (const QRect& line : open) {
        // A line two pixels wide at columns 100 and 101 opens at 100, is widened at 101, and is
        // finished at 102, where no run carries it on. The pixel of slack lets smoothed ends
        // differ between columns.
        if (std::abs(line.top() - run.top()) <= 1 && std::abs(line.bottom() - run.bottom()) <= 1) {
          run = line.united(run);
          break;
        }
      }
      next.push_back(run);
    }
    for (const QRect& line : open) {
      // A line that was widened keeps its left edge, while a run that begins a new line has the
      // present column as its left; so the same left edge tells that the line goes on.
      const bool goesOn = std::any_of(next.begin(), next.end(), [&](const QRect& r) {
        return r.left() == line.left() && r.top() <= line.top() + 1 &&
               r.bottom() >= line.bottom() - 1;
      });
      if (!goesOn) lines.push_back({line, color});
    }
    open = std::move(next);
  }
  // Lines that touch the right edge of the image have no later column to finish them.
  for (const QRect& line : open) lines.push_back({line, color});
  return lines;
}

}  // namespace

// The order matters: the digits' height sets how long a line up must be, and the lines up must be
// known before the marks can be split without them.
NumberedReading ReadNumbered(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  NumberedReading reading;
  // The digits' height first, from the marks that are neither lines up nor lines across; then the
  // lines up; then the marks again without them.
  std::vector<int> heights;
  for (const Blob& blob : BlobsOf(image)) {
    const int w = blob.box.width();
    const int h = blob.box.height();
    // Keeps marks less than five times as high as wide, less than two and a half times as wide as
    // high, and at least 6 pixels high, so that lines and specks have no say in the common height.
    if (h < 5 * w && w * 2 < 5 * h && h >= 6) heights.push_back(h);
  }
  const double d = CommonHeight(heights);
  reading.digitHeight = d;
  reading.upright = LinesUp(image, d);
  std::vector<QRect> lines;
  for (const Mark& line : reading.upright) lines.push_back(line.box);
  const std::vector<Blob> blobs = BlobsOf(image, lines);
  std::vector<const Blob*> rest;
  for (const Blob& blob : blobs) {
    const int w = blob.box.width();
    const int h = blob.box.height();
    if (w * 2 >= 5 * h) {
      reading.across.push_back({blob.box, ColorOf(image, blob)});
    } else {
      // These point into blobs, which must stay unchanged until the marks are sorted.
      rest.push_back(&blob);
    }
  }
  const double tolerance = std::max(1.5, 0.08 * d);
  for (const Blob* blob : rest) {
    const int w = blob->box.width();
    const int h = blob->box.height();
    Mark mark{blob->box, ColorOf(image, *blob)};
    // A round dot fills about 0.79 of its box, well over the half asked for; a thin slanting
    // stroke fills much less.
    const bool filled = double(blob->pixels.size()) >= 0.5 * w * h;
    // With digits 30 high, the tolerance is 2.4: a mark 28 to 32 high and up to 27 wide is of
    // digit size, one up to 9 each way and nearly square is a dot if filled, and one over 9 but
    // under 27.6 high is small. The tests run in this order, and what fits none goes to other.
    if (std::abs(h - d) <= tolerance && w <= 0.9 * d) {
      mark.glyph = Closest(*blob, kGlyphs);
      (mark.glyph.isDigit() ? reading.digits : reading.other).push_back(mark);
    } else if (w <= 0.3 * d && h <= 0.3 * d && std::abs(w - h) <= std::max(1.0, 0.1 * d) &&
               filled) {
      reading.dots.push_back(mark);
    } else if (h < d - tolerance && h > 0.3 * d) {
      mark.glyph = Closest(*blob, kGlyphs);
      reading.small.push_back(mark);
    } else {
      mark.glyph = Closest(*blob, kGlyphs);
      reading.other.push_back(mark);
    }
  }
  // The box starts inside out, so the first pixel found sets all four edges. If none is found,
  // right stays -1 and reading.place is left as it was. Separate patches of the tint would be read
  // as one box around them all.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (!IsPlace(line[x])) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right >= 0) reading.place = QRect(QPoint(left, top), QPoint(right, bottom));
  return reading;
}

std::vector<std::vector<Mark>> NumberedReading::DigitRows(bool inSystems) const {
  std::vector<Mark> sorted = digits;
  std::sort(sorted.begin(), sorted.end(),
            [](const Mark& a, const Mark& b) { return a.box.bottom() < b.box.bottom(); });
  std::vector<std::vector<Mark>> rows;
  for (const Mark& mark : sorted) {
    // Measured from the row's first digit, not the last added, so a row can't creep downwards.
    // With digits 30 high and a first bottom at 100, one at 107 joins the row and one at 108
    // begins another.
    if (rows.empty() || mark.box.bottom() - rows.back().front().box.bottom() > 0.25 * digitHeight)
      rows.push_back({});
    rows.back().push_back(mark);
  }
  if (inSystems) {
    const std::vector<System> systems = Systems();
    // Drops rows outside every system, such as numbers in a heading. If no system was found, no
    // row is left.
    std::erase_if(rows, [&](const std::vector<Mark>& row) {
      const double y = CentreY(row.front().box);
      return std::none_of(systems.begin(), systems.end(),
                          [&](const System& s) { return y >= s.top && y <= s.bottom; });
    });
  }
  for (auto& row : rows) {
    std::sort(row.begin(), row.end(),
              [](const Mark& a, const Mark& b) { return a.box.left() < b.box.left(); });
  }
  return rows;
}

// The glyphs in the order given, with no spaces for gaps; rows from DigitRows already run from
// left to right.
QString NumberedReading::TextOf(const std::vector<Mark>& row) {
  QString text;
  for (const Mark& mark : row) text += mark.glyph;
  return text;
}

// Dots above less dots below: two above give 2, one below gives -1. For a digit from 100 to 129
// with a height of 30, centres from 73 to just under 100 count as above, and those past 129 up to
// 168 as below. Dots level with the digit count for neither.
int NumberedReading::OctaveOf(const Mark& digit) const {
  int above = 0;
  int below = 0;
  for (const Mark& dot : dots) {
    const double x = CentreX(dot.box);
    if (x < digit.box.left() - 0.1 * digitHeight || x > digit.box.right() + 0.1 * digitHeight)
      continue;
    const double y = CentreY(dot.box);
    if (y < digit.box.top() && y >= digit.box.top() - 0.9 * digitHeight) ++above;
    if (y > digit.box.bottom() && y <= digit.box.bottom() + 1.3 * digitHeight) ++below;
  }
  return above - below;
}

// A line must pass under the digit's centre and begin within 0.9 of a digit below it. One line
// drawn under several digits is therefore found for each of them.
std::vector<Mark> NumberedReading::UnderlinesUnder(const Mark& digit) const {
  std::vector<Mark> lines;
  const double x = CentreX(digit.box);
  for (const Mark& line : across) {
    if (x < line.box.left() || x > line.box.right()) continue;
    if (line.box.top() > digit.box.bottom() &&
        line.box.top() <= digit.box.bottom() + 0.9 * digitHeight)
      lines.push_back(line);
  }
  return lines;
}

int NumberedReading::UnderlinesOf(const Mark& digit) const {
  return static_cast<int>(UnderlinesUnder(digit).size());
}

QChar NumberedReading::SignOf(const Mark& digit) const {
  for (const Mark& mark : small) {
    // For a digit whose left edge is at 200, with a height of 30, the sign must end between 182
    // and 201: it may overlap by a pixel, but one farther off belongs to something else. A null
    // QChar means there is no sign.
    if (mark.box.right() > digit.box.left() + 1 ||
        mark.box.right() < digit.box.left() - 0.6 * digitHeight)
      continue;
    if (CentreY(mark.box) < CentreY(digit.box) &&
        mark.box.bottom() > digit.box.top() - 0.3 * digitHeight)
      return mark.glyph;
  }
  return QChar();
}

namespace {

// Marks between x0 and x1 whose centre is at the middle height of a row of digits.
int AtMiddleBetween(const std::vector<Mark>& marks, const std::vector<Mark>& row, int x0, int x1,
                    double digitHeight) {
  // The row must not be empty, as its first digit gives the baseline. With a bottom at 130 and a
  // height of 30, centres from 109 to 121 count, which leaves out underlines and octave dots.
  // Marks centred exactly on x0 or x1 are not counted.
  const double bottom = row.front().box.bottom();
  return static_cast<int>(std::count_if(marks.begin(), marks.end(), [&](const Mark& mark) {
    const double x = CentreX(mark.box);
    const double y = CentreY(mark.box);
    return x > x0 && x < x1 && y >= bottom - 0.7 * digitHeight && y <= bottom - 0.3 * digitHeight;
  }));
}

}  // namespace

int NumberedReading::DashesBetween(const std::vector<Mark>& row, int x0, int x1) const {
  return AtMiddleBetween(across, row, x0, x1, digitHeight);
}

int NumberedReading::MiddleDotsBetween(const std::vector<Mark>& row, int x0, int x1) const {
  return AtMiddleBetween(dots, row, x0, x1, digitHeight);
}

std::vector<NumberedReading::System> NumberedReading::Systems() const {
  // Bar lines run through the whole system; shorter lines beside them (the brace's strokes,
  // taken column by column) are not bar lines.
  std::vector<Mark> lines;
  for (const Mark& line : upright) {
    int longest = 0;
    for (const Mark& beside : upright) {
      if (beside.box.top() <= line.box.bottom() && beside.box.bottom() >= line.box.top())
        longest = std::max(longest, beside.box.height());
    }
    if (line.box.height() >= 0.9 * longest) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end(), [](const Mark& a, const Mark& b) {
    return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
  });
  std::vector<std::vector<Mark>> groups;
  for (const Mark& line : lines) {
    // Lines whose tops lie within a digit's height of the group's first are one system; the sort
    // by top above makes this work in one pass.
    if (groups.empty() || line.box.top() - groups.back().front().box.top() > digitHeight)
      groups.push_back({});
    groups.back().push_back(line);
  }
  std::vector<System> systems;
  for (auto& group : groups) {
    std::sort(group.begin(), group.end(),
              [](const Mark& a, const Mark& b) { return a.box.left() < b.box.left(); });
    System system;
    system.top = group.front().box.top();
    system.bottom = group.front().box.bottom();
    // Lines closer than half a digit are one bar line: the thin and thick line of the end.
    std::vector<std::vector<Mark>> bars;
    for (const Mark& line : group) {
      system.top = std::min(system.top, line.box.top());
      system.bottom = std::max(system.bottom, line.box.bottom());
      if (bars.empty() || line.box.left() - bars.back().back().box.right() > 0.5 * digitHeight)
        bars.push_back({});
      bars.back().push_back(line);
    }
    // Starts at 1, as the first line opens the system and ends no bar. With digits 30 high and
    // lines at 50-51, 300-301, 560-561 and 566-570, the last two are 5 apart and make one, so the
    // bar lines are 301 and 570.
    for (std::size_t i = 1; i < bars.size(); ++i)
      system.barLines.push_back(bars[i].back().box.right());
    // A double end is exactly two lines with the right one thicker; a system with nothing but its
    // opening line has none.
    const auto& last = bars.back();
    system.endsDouble =
        bars.size() > 1 && last.size() == 2 && last[1].box.width() > last[0].box.width();
    systems.push_back(system);
  }
  return systems;
}

}  // namespace quellwyn::practice::testing
