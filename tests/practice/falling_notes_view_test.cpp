// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/falling_notes_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "practice/keyboard_columns.h"

namespace quellwyn::practice {
namespace {

using songs::Hand;
using songs::PracticeClock;
using songs::PracticeTimeline;
using songs::TimedNote;

constexpr int kWidth = 1040;  // 20 pixels a white key
constexpr int kHeight = 600;
constexpr int kMiddleC = 39;
constexpr int kLowC = 27;
constexpr int kHighE = 43;

TimedNote Note(int key, double start, double end, Hand hand, int index) {
  TimedNote note;
  note.key = key;
  note.startSec = start;
  note.endSec = end;
  note.hand = hand;
  note.index = index;
  return note;
}

// Three notes a second apart in three hands, over four bars of a second each.
std::shared_ptr<const PracticeTimeline> ThreeHands() {
  auto timeline = std::make_shared<PracticeTimeline>();
  timeline->notes = {Note(kLowC, 1.0, 2.0, Hand::kLeft, 0), Note(kMiddleC, 1.0, 2.0, Hand::kRight, 1),
                     Note(kHighE, 1.0, 2.0, Hand::kOther, 2)};
  timeline->barStartSec = {0, 1, 2, 3, 4};
  timeline->programs.assign(16, -1);
  return timeline;
}

PracticeClock::Position At(double sec) {
  PracticeClock::Position at;
  at.sec = sec;
  return at;
}

QImage Frame(const FallingNotesView& view, double sec) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter painter(&image);
  view.Render(painter, QSizeF(kWidth, kHeight), At(sec));
  return image;
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
         std::abs(a.blue() - b.blue()) < 24;
}

// How many pixels of a key's column, from `top` to `bottom`, are near `color`.
int PixelsOf(const QImage& image, int key, int top, int bottom, QColor color) {
  const KeyColumn column = KeyColumnOf(key, kWidth);
  const int x = static_cast<int>(column.left + column.width / 2);
  int count = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
    if (Near(image.pixelColor(x, y), color)) ++count;
  }
  return count;
}

struct Fixture {
  FallingNotesView view{[](std::int64_t) { return At(0); }, [] { return std::int64_t{0}; }};
  Fixture() { view.SetScene({ThreeHands(), {0, 3, 0}}); }
};

// The keys start 110 pixels from the bottom; three seconds show in the 490 above.
constexpr int kKeysTop = 490;

TEST(FallingNotesView, EachHandFallsInItsColourInItsKeysColumn) {
  Fixture f;
  const QImage frame = Frame(f.view, 0.0);
  struct Case {
    int key;
    Hand hand;
  };
  for (const Case c : {Case{kLowC, Hand::kLeft}, Case{kMiddleC, Hand::kRight},
                       Case{kHighE, Hand::kOther}}) {
    const QColor color = FallingNotesView::HandColor(c.hand);
    // One second ahead to two seconds ahead: 163 pixels up to 327 above the keys.
    EXPECT_GT(PixelsOf(frame, c.key, kKeysTop - 320, kKeysTop - 170, color), 120) << c.key;
    EXPECT_EQ(PixelsOf(frame, c.key, kKeysTop - 150, kKeysTop, color), 0)
        << c.key << ": nothing below the note before it starts";
    EXPECT_EQ(PixelsOf(frame, c.key + 2, 0, kKeysTop, color), 0) << "nor beside it";
  }
}

TEST(FallingNotesView, AKeyLightsInItsHandsColourOnlyWhileItsNoteSounds) {
  Fixture f;
  const int keyRow = kHeight - 10;  // the lower part of a white key, below the black keys
  const QColor right = FallingNotesView::HandColor(Hand::kRight);
  auto lit = [&](double sec, int key) {
    const QImage frame = Frame(f.view, sec);
    const QColor face = frame.pixelColor(
        static_cast<int>(KeyColumnOf(key, kWidth).left + 10), keyRow);
    return face != QColor(250, 250, 246) && Near(face, right.lighter(125));
  };
  EXPECT_FALSE(lit(0.5, kMiddleC));
  EXPECT_TRUE(lit(1.5, kMiddleC));
  EXPECT_FALSE(lit(2.5, kMiddleC));
  EXPECT_FALSE(lit(1.5, kMiddleC + 2)) << "only its own key";
}

TEST(FallingNotesView, TheLearnersKeysLightAndAWrongOneIsRed) {
  Fixture f;
  std::array<LearnerMark, base::kKeyCount> marks{};
  marks[kMiddleC] = LearnerMark::kPlayed;
  marks[kMiddleC + 2] = LearnerMark::kWrong;
  f.view.SetLearnerMarks(marks);
  const QImage frame = Frame(f.view, 0.0);
  auto face = [&](int key) {
    return frame.pixelColor(static_cast<int>(KeyColumnOf(key, kWidth).left + 10), kHeight - 10);
  };
  EXPECT_EQ(face(kMiddleC), FallingNotesView::PlayedColor());
  EXPECT_EQ(face(kMiddleC + 2), FallingNotesView::WrongColor());
  EXPECT_EQ(face(kMiddleC + 4), QColor(250, 250, 246));
}

TEST(FallingNotesView, NotesFallAsTheClockMovesAndAtHalfTempoComeFromHigher) {
  Fixture f;
  const QColor right = FallingNotesView::HandColor(Hand::kRight);
  // At 0.9 s the note is 0.1 s above the keys; a frame later it reaches them.
  const QImage before = Frame(f.view, 0.9);
  EXPECT_EQ(PixelsOf(before, kMiddleC, kKeysTop - 10, kKeysTop, right), 0);
  EXPECT_GT(PixelsOf(before, kMiddleC, kKeysTop - 40, kKeysTop - 20, right), 10);
  // At half the tempo the note one second of the piece ahead is two real seconds away: it
  // starts 327 pixels above the keys, not 163.
  PracticeClock::Position half = At(0.0);
  half.factor = 0.5;
  QImage slow(kWidth, kHeight, QImage::Format_RGB32);
  QPainter painter(&slow);
  f.view.Render(painter, QSizeF(kWidth, kHeight), half);
  painter.end();
  EXPECT_EQ(PixelsOf(slow, kMiddleC, kKeysTop - 320, kKeysTop, right), 0);
  EXPECT_GT(PixelsOf(slow, kMiddleC, 0, kKeysTop - 335, right), 100);
}

TEST(FallingNotesView, InALoopItsStartComesAgainAfterItsEnd) {
  Fixture f;
  const QColor right = FallingNotesView::HandColor(Hand::kRight);
  // At 1.5 s C sounds to 2.0 s, the end of the piece's notes: nothing falls above it.
  EXPECT_EQ(PixelsOf(Frame(f.view, 1.5), kMiddleC, kKeysTop - 240, kKeysTop - 100, right), 0);
  // Bar 2 looped: half a second on, C starts again and falls for a second after that.
  f.view.SetLoop(std::pair{1.0, 2.0});
  const QImage looped = Frame(f.view, 1.5);
  EXPECT_GT(PixelsOf(looped, kMiddleC, kKeysTop - 240, kKeysTop - 100, right), 120);
  // A loop shorter than the view comes again and again: C's next start is 1.5 s ahead.
  EXPECT_GT(PixelsOf(looped, kMiddleC, kKeysTop - 400, kKeysTop - 260, right), 120);
  // The other hands' notes of the bar come round with it; nothing else is in the piece.
  EXPECT_GT(PixelsOf(looped, kLowC, kKeysTop - 400, kKeysTop - 100,
                     FallingNotesView::HandColor(Hand::kLeft)), 240);
}

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(FallingNotesView, WhilePlayingOnlyItsFrameTimerDrawsAndToldAgainItDrawsNoMore) {
  Fixture f;
  PaintCounter counter;
  f.view.resize(kWidth, kHeight);
  f.view.show();
  QCoreApplication::processEvents();
  f.view.installEventFilter(&counter);
  // Posted events only: the repaints asked for, not the frame timer's.
  f.view.SetPlaying(true);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(counter.paints, 1) << "the first frame of a piece set playing";
  // The window says what it shows at every poll of its controller, thirty times a second.
  for (int poll = 0; poll < 5; ++poll) {
    f.view.SetPlaying(true);
    QCoreApplication::sendPostedEvents();
  }
  EXPECT_EQ(counter.paints, 1);
  // Stopped, and told so again: its place may have moved (a bar chosen), so it is drawn.
  f.view.SetPlaying(false);
  QCoreApplication::sendPostedEvents();
  f.view.SetPlaying(false);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(counter.paints, 3);
}

}  // namespace
}  // namespace quellwyn::practice
