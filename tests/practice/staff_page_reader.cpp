// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/staff_page_reader.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace quellwyn::practice::testing {
namespace {

// Coloured heads (green, red, orange) count as ink; the paper and a pale cursor do not.
constexpr int kDarkBelow = 160;

class Bitmap {
 public:
  Bitmap(int w, int h) : w_(w), h_(h), bits_(static_cast<std::size_t>(w) * h, 0) {}
  int w() const { return w_; }
  int h() const { return h_; }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && bits_[Index(x, y)];
  }
  void set(int x, int y, bool v) { bits_[Index(x, y)] = v; }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * w_ + x; }
  int w_, h_;
  std::vector<char> bits_;
};

Bitmap Ink(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  Bitmap ink(grey.width(), grey.height());
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) ink.set(x, y, row[x] < kDarkBelow);
  }
  return ink;
}

std::vector<ReadStaff> FindStaves(const Bitmap& ink) {
  // Bands of rows with a long dark run: staff lines, and beams lying level. Lines are the thin
  // ones, most of them; a beam is several times as thick.
  struct Band {
    int top, bottom, first, last;
  };
  std::vector<Band> bands;
  const int longRun = std::max(40, ink.w() / 10);
  for (int y = 0; y < ink.h(); ++y) {
    int best = 0, bestFirst = 0, run = 0;
    for (int x = 0; x <= ink.w(); ++x) {
      if (x < ink.w() && ink.at(x, y)) {
        ++run;
        continue;
      }
      if (run > best) {
        best = run;
        bestFirst = x - run;
      }
      run = 0;
    }
    if (best < longRun) continue;
    if (!bands.empty() && bands.back().bottom == y - 1) {
      Band& b = bands.back();
      b.bottom = y;
      b.first = std::min(b.first, bestFirst);
      b.last = std::max(b.last, bestFirst + best - 1);
    } else {
      bands.push_back({y, y, bestFirst, bestFirst + best - 1});
    }
  }
  if (bands.empty()) return {};
  std::vector<int> thickness;
  for (const Band& b : bands) thickness.push_back(b.bottom - b.top + 1);
  std::nth_element(thickness.begin(), thickness.begin() + long(thickness.size() / 2), thickness.end());
  const int usual = thickness[thickness.size() / 2];
  std::vector<double> lines;
  std::vector<std::pair<int, int>> extents, rows;
  for (const Band& b : bands) {
    if (b.bottom - b.top + 1 > 2 * usual) continue;
    lines.push_back((b.top + b.bottom) / 2.0);
    extents.emplace_back(b.first, b.last);
    rows.emplace_back(b.top, b.bottom);
  }
  std::vector<ReadStaff> staves;
  for (std::size_t i = 0; i + 5 <= lines.size();) {
    const double gap = lines[i + 1] - lines[i];
    bool even = gap > 3;
    for (std::size_t k = 1; k < 4 && even; ++k)
      even = std::abs((lines[i + k + 1] - lines[i + k]) - gap) <= 1.5;
    if (!even) {
      ++i;
      continue;
    }
    ReadStaff staff;
    staff.lines.assign(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i) + 5);
    staff.space = (staff.lines[4] - staff.lines[0]) / 4;
    staff.left = extents[i].first;
    staff.right = extents[i].second;
    for (std::size_t k = 0; k < 5; ++k) staff.lineRows.push_back(rows[i + k]);
    staves.push_back(staff);
    i += 5;
  }
  return staves;
}

// Light regions the paper outside cannot reach and no bigger than a hollow head's middle are
// filled, so that half and whole notes read as heads as black ones do. A head's middle lies
// across it, wider than high; the paper closed in by lines, signs and digits does not.
void FillHeadHoles(Bitmap& ink, double space) {
  Bitmap seen(ink.w(), ink.h());
  std::queue<std::pair<int, int>> todo;
  const auto push = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= ink.w() || y >= ink.h() || ink.at(x, y) || seen.at(x, y)) return;
    seen.set(x, y, true);
    todo.emplace(x, y);
  };
  for (int y = 0; y < ink.h(); ++y) {
    for (int x = 0; x < ink.w(); ++x) {
      if (ink.at(x, y) || seen.at(x, y)) continue;
      std::vector<std::pair<int, int>> region;
      bool touchesEdge = false;
      int top = y, bottom = y, left = x, right = x;
      push(x, y);
      while (!todo.empty()) {
        const auto [cx, cy] = todo.front();
        todo.pop();
        region.emplace_back(cx, cy);
        top = std::min(top, cy);
        bottom = std::max(bottom, cy);
        left = std::min(left, cx);
        right = std::max(right, cx);
        touchesEdge |= cx == 0 || cy == 0 || cx == ink.w() - 1 || cy == ink.h() - 1;
        push(cx + 1, cy);
        push(cx - 1, cy);
        push(cx, cy + 1);
        push(cx, cy - 1);
      }
      const double w = right - left + 1, h = bottom - top + 1;
      if (!touchesEdge && static_cast<double>(region.size()) <= 0.5 * space * space &&
          h <= 0.8 * space && w >= 0.2 * space && w >= h) {
        for (const auto& [px, py] : region) ink.set(px, py, true);
      }
    }
  }
}

// What is left of the ink after an upright box of half-sizes (hw, hh) has been rolled through
// it: only parts wider and taller than the box. Heads are; lines, stems, dots and beams (even
// where a stem joins one) are not.
Bitmap Opened(const Bitmap& ink, int hw, int hh) {
  const int w = ink.w(), ht = ink.h();
  const auto integral = [&](const Bitmap& bits) {
    std::vector<int> sum(static_cast<std::size_t>(w + 1) * (ht + 1), 0);
    for (int y = 0; y < ht; ++y)
      for (int x = 0; x < w; ++x) {
        const auto i = static_cast<std::size_t>(y + 1) * (w + 1) + x + 1;
        sum[i] = sum[i - 1] + sum[i - (w + 1)] - sum[i - (w + 1) - 1] + bits.at(x, y);
      }
    return sum;
  };
  const auto boxSum = [&](const std::vector<int>& sum, int x0, int y0, int x1, int y1) {
    x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(w, x1), y1 = std::min(ht, y1);
    const auto at = [&](int x, int y) { return sum[static_cast<std::size_t>(y) * (w + 1) + x]; };
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
  };
  const std::vector<int> inkSum = integral(ink);
  const int full = (2 * hw + 1) * (2 * hh + 1);
  Bitmap eroded(w, ht);
  for (int y = hh; y < ht - hh; ++y)
    for (int x = hw; x < w - hw; ++x)
      eroded.set(x, y, boxSum(inkSum, x - hw, y - hh, x + hw + 1, y + hh + 1) == full);
  const std::vector<int> erodedSum = integral(eroded);
  Bitmap opened(w, ht);
  for (int y = 0; y < ht; ++y)
    for (int x = 0; x < w; ++x)
      opened.set(x, y, boxSum(erodedSum, x - hw, y - hh, x + hw + 1, y + hh + 1) > 0);
  return opened;
}

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int pixels = 0;
  int Width() const { return x1 - x0 + 1; }
  int Height() const { return y1 - y0 + 1; }
};

std::vector<Box> Components(const Bitmap& bits) {
  Bitmap seen(bits.w(), bits.h());
  std::vector<Box> boxes;
  for (int y = 0; y < bits.h(); ++y) {
    for (int x = 0; x < bits.w(); ++x) {
      if (!bits.at(x, y) || seen.at(x, y)) continue;
      Box box;
      std::queue<std::pair<int, int>> todo;
      todo.emplace(x, y);
      seen.set(x, y, true);
      while (!todo.empty()) {
        const auto [cx, cy] = todo.front();
        todo.pop();
        ++box.pixels;
        box.x0 = std::min(box.x0, cx);
        box.x1 = std::max(box.x1, cx);
        box.y0 = std::min(box.y0, cy);
        box.y1 = std::max(box.y1, cy);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (bits.at(cx + dx, cy + dy) && !seen.at(cx + dx, cy + dy)) {
              seen.set(cx + dx, cy + dy, true);
              todo.emplace(cx + dx, cy + dy);
            }
          }
      }
      boxes.push_back(box);
    }
  }
  return boxes;
}

}  // namespace

ReadPage ReadStaffPage(const QImage& page) {
  ReadPage read;
  Bitmap ink = Ink(page);
  read.staves = FindStaves(ink);
  if (read.staves.empty()) return read;
  const double space = read.staves.front().space;
  // Thin lines taken out where nothing stands on both sides of them: first the staff lines, so
  // that a beam lying along one is no thicker than it is (and the paper between them is not
  // taken for a hollow head's middle); then, once hollow heads are filled, the ledger lines. A
  // head on a line stays whole.
  const auto takeOut = [&](const std::vector<std::pair<int, int>>& rows) {
    for (const auto& [top, bottom] : rows) {
      for (int x = 0; x < ink.w(); ++x) {
        if (ink.at(x, top - 1) && ink.at(x, bottom + 1)) continue;
        for (int y = std::max(0, top); y <= std::min(ink.h() - 1, bottom); ++y) ink.set(x, y, false);
      }
    }
  };
  for (const ReadStaff& staff : read.staves) takeOut(staff.lineRows);
  FillHeadHoles(ink, space);
  for (const ReadStaff& staff : read.staves) {
    // Ledger lines stand where the lines would go on, a space apart; a little heavier.
    std::vector<std::pair<int, int>> rows;
    const int thick = staff.lineRows.front().second - staff.lineRows.front().first + 2;
    for (int k = 1; k <= 6; ++k) {
      for (const double c : {staff.lines.front() - k * staff.space, staff.lines.back() + k * staff.space}) {
        const int top = int(std::lround(c - thick / 2.0));
        rows.emplace_back(top, top + thick - 1);
      }
    }
    takeOut(rows);
  }
  const Bitmap opened = Opened(ink, std::max(1, int(0.22 * space)), std::max(1, int(0.35 * space)));
  for (const Box& box : Components(opened)) {
    const double w = box.Width() / space, h = box.Height() / space;
    // What is left of a head is about a space high and most of a space wide; heads a third apart
    // touch, so a column of them is read as that many heads.
    if (w < 0.72 || w > 1.9) continue;
    const int count = std::max(1, int(std::lround((h + 0.1) / 1.0)));
    const double each = h / count;
    if (each < 0.75 || each > 1.3 || w / each < 0.65) continue;
    // Round: a head fills most of its box.
    if (box.pixels < 0.8 * box.Width() * box.Height()) continue;
    for (int i = 0; i < count; ++i) {
      ReadHead head;
      head.x = (box.x0 + box.x1) / 2.0;
      head.y = box.y0 + (i + 0.5) * box.Height() / double(count);
      // The staff whose middle line is nearest.
      ReadStaff* nearest = nullptr;
      for (ReadStaff& staff : read.staves) {
        if (!nearest || std::abs(staff.lines[2] - head.y) < std::abs(nearest->lines[2] - head.y))
          nearest = &staff;
      }
      head.step = (nearest->BottomLine() - head.y) / (nearest->space / 2);
      // Every system opens with its clefs, whose thick parts look like heads.
      if (head.x < nearest->left + 4 * nearest->space) continue;
      nearest->heads.push_back(head);
    }
  }
  // Left to right; a chord's heads share a column (a second's one beside the stem), low to high.
  for (ReadStaff& staff : read.staves) {
    auto& heads = staff.heads;
    std::sort(heads.begin(), heads.end(), [](const ReadHead& a, const ReadHead& b) { return a.x < b.x; });
    for (std::size_t i = 0; i < heads.size();) {
      std::size_t j = i + 1;
      while (j < heads.size() && heads[j].x - heads[i].x < 1.5 * staff.space) ++j;
      std::sort(heads.begin() + long(i), heads.begin() + long(j),
                [](const ReadHead& a, const ReadHead& b) { return a.step < b.step; });
      i = j;
    }
  }
  return read;
}

int DarkPixels(const QImage& page, int x0, int y0, int x1, int y1) {
  const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
  int dark = 0;
  for (int y = std::max(0, y0); y <= std::min(grey.height() - 1, y1); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = std::max(0, x0); x <= std::min(grey.width() - 1, x1); ++x) dark += row[x] < kDarkBelow;
  }
  return dark;
}

}  // namespace quellwyn::practice::testing
