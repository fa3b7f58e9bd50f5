// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/note_heat_map.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "base/piano_keys.h"
#include "keyboard/key_colors.h"
#include "keyboard/key_geometry.h"
#include "study/staff_range.h"

namespace quellwyn::study {
namespace {

using keyboard::IsBlackKey;

// Draws each note's share right on a piano keyboard scaled to the widget, and answers tool tip
// requests with the counts. setStats fixes the key range, from which the size hint, painting and
// hit testing all work. keyRect alone decides the geometry: painting draws its rectangles and
// keyAt searches them, so the key under the pointer is the key seen there. Black keys overlap
// white ones, so they are painted last and searched first.
constexpr int kWhiteWidth = 26;
constexpr int kHeight = 122;
constexpr double kBlackWidthShare = 0.62;
constexpr double kBlackHeightShare = 0.6;

bool IsC(int key) {
  return base::IsC(key);
}

// Rounds to the nearest whole percent, so 2 right of 3 gives 67. A note never asked gives 0
// instead of a division by zero.
int Percent(const NoteStats& note) {
  return note.asked == 0 ? 0 : static_cast<int>(std::lround(100.0 * note.right / note.asked));
}

}  // namespace

QColor ShareColor(double share) {
  // Hue 0 (red) to 120 (green); kept light enough for black text on it.
  const int hue = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 120));
  return QColor::fromHsv(hue, 170, 240);
}

NoteHeatMap::NoteHeatMap(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("各音正确率键盘图"));
  // An empty record still yields the range of both staves, so the size hint and key rectangles are
  // usable before real statistics arrive.
  setStats({});
}

void NoteHeatMap::setStats(std::map<int, NoteStats> stats) {
  stats_ = std::move(stats);
  int low = std::min(LowKey(Clef::kBass), LowKey(Clef::kTreble));
  int high = std::max(HighKey(Clef::kBass), HighKey(Clef::kTreble));
  if (!stats_.empty()) {
    // The map is ordered by key, so its first and last entries are the extremes. They can only
    // widen the range, and an entry with nothing asked counts too.
    low = std::min(low, stats_.begin()->first);
    high = std::max(high, stats_.rbegin()->first);
  }
  // Whole octaves, C to B, so the picture reads as a keyboard.
  while (low > 0 && !IsC(low)) --low;
  while (high < keyboard::kKeyCount - 1 && !IsC(high + 1)) ++high;
  // The widening stops at the ends of the keyboard, even if no whole octave is reached there.
  // Elsewhere a top key of 68, F6, moves up to 74, B6.
  lowKey_ = low;
  highKey_ = high;
  // The size hint depends on the range just stored, so layouts must ask for it again.
  updateGeometry();
  update();
}

QSize NoteHeatMap::sizeHint() const {
  int whites = 0;
  for (int key = lowKey_; key <= highKey_; ++key) whites += IsBlackKey(key) ? 0 : 1;
  // The extra pixel holds the last key's right outline; keyRect leaves it out when sharing the
  // width. Five octaves have 35 white keys and so ask for 911 pixels.
  return {whites * kWhiteWidth + 1, kHeight};
}

QRect NoteHeatMap::keyRect(int key) const {
  if (key < lowKey_ || key > highKey_) return {};
  int whitesBefore = 0;
  for (int k = lowKey_; k < key; ++k) whitesBefore += IsBlackKey(k) ? 0 : 1;
  int whites = whitesBefore;
  for (int k = key; k <= highKey_; ++k) whites += IsBlackKey(k) ? 0 : 1;
  const double white = static_cast<double>(width() - 1) / std::max(whites, 1);
  if (!IsBlackKey(key)) {
    // Both edges are rounded from the exact position, so a key's right edge is the next white
    // key's left. Rounding one width and multiplying it would let the error grow along the
    // keyboard.
    const int left = static_cast<int>(std::lround(whitesBefore * white));
    const int right = static_cast<int>(std::lround((whitesBefore + 1) * white));
    return {left, 0, right - left, height() - 1};
  }
  // A black key sits over the line between the white keys either side of it.
  const double middle = whitesBefore * white;
  // With white keys 26 wide, a black key after one white key is centred on 26, is 16 wide and
  // starts at 18.
  const int blackWidth = static_cast<int>(std::lround(white * kBlackWidthShare));
  return {static_cast<int>(std::lround(middle - blackWidth / 2.0)), 0, blackWidth,
          static_cast<int>(std::lround(height() * kBlackHeightShare))};
}

int NoteHeatMap::keyAt(QPoint position) const {
  // Black keys lie on top, so they are found first.
  for (int key = lowKey_; key <= highKey_; ++key) {
    if (IsBlackKey(key) && keyRect(key).contains(position)) return key;
  }
  for (int key = lowKey_; key <= highKey_; ++key) {
    if (!IsBlackKey(key) && keyRect(key).contains(position)) return key;
  }
  return -1;
}

void NoteHeatMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QFont small = font();
  small.setPixelSize(10);
  painter.setFont(small);

  auto drawShare = [&](const QRect& key, const NoteStats& note, int bottomMargin) {
    // The outline drawn by drawRect reaches one pixel beyond the QRect, so the text box is widened
    // by one to match.
    const QRect text(key.left(), key.bottom() - bottomMargin - 14, key.width() + 1, 14);
    painter.setPen(Qt::black);
    painter.drawText(text, Qt::AlignCenter, QString::number(Percent(note)));
  };

  for (int key = lowKey_; key <= highKey_; ++key) {
    if (IsBlackKey(key)) continue;
    const QRect rect = keyRect(key);
    const auto found = stats_.find(key);
    // An entry with nothing asked is treated like a missing one, which also keeps the division
    // below from a zero divisor.
    const bool asked = found != stats_.end() && found->second.asked > 0;
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(
        asked ? ShareColor(static_cast<double>(found->second.right) / found->second.asked)
              : QColor(Qt::white));
    painter.drawRect(rect);
    // The margin of 20 keeps the number above the octave name, whose box begins 16 above the key's
    // bottom.
    if (asked) drawShare(rect, found->second, 20);
    if (IsC(key)) {
      // The octave's name at the foot of each C, to find one's way on the keyboard.
      painter.setPen(QColor(80, 80, 80));
      painter.drawText(QRect(rect.left(), rect.bottom() - 16, rect.width() + 1, 14),
                       Qt::AlignCenter, NoteName(key));
    }
  }
  for (int key = lowKey_; key <= highKey_; ++key) {
    if (!IsBlackKey(key)) continue;
    const QRect rect = keyRect(key);
    const auto found = stats_.find(key);
    const bool asked = found != stats_.end() && found->second.asked > 0;
    painter.setPen(Qt::black);
    painter.setBrush(
        asked ? ShareColor(static_cast<double>(found->second.right) / found->second.asked)
              : QColor(Qt::black));
    painter.drawRect(rect);
    if (asked) {
      // A black key in colour keeps a dark band at its top, so it still reads as black.
      painter.fillRect(QRect(rect.left(), rect.top(), rect.width() + 1, 10), Qt::black);
      drawShare(rect, found->second, 4);
    }
  }
}

bool NoteHeatMap::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const int key = keyAt(help->pos());
    // Off the keys this looks up -1, but the key test comes first, so the result is not used then.
    const auto found = stats_.find(key);
    if (key < 0) {
      QToolTip::hideText();
    } else if (found == stats_.end() || found->second.asked == 0) {
      QToolTip::showText(help->globalPos(), QStringLiteral("%1：还没有问过").arg(NoteName(key)),
                         this);
    } else {
      const NoteStats& note = found->second;
      QToolTip::showText(help->globalPos(),
                         QStringLiteral("%1：问了 %2 次，答对 %3 次（%4%）")
                             .arg(NoteName(key))
                             .arg(note.asked)
                             .arg(note.right)
                             .arg(Percent(note)),
                         this);
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace quellwyn::study
