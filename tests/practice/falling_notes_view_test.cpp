// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/falling_notes_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <functional>
#include <future>

#include "base/monotonic_clock.h"
#include "practice/frame_thread.h"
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

// Two hands over ten seconds: a note every eighth of a second, a bass every half, fingers on
// every note, bars of a second; dense enough that bars, numbers and lit keys meet and part.
std::shared_ptr<const PracticeTimeline> Dense(std::vector<int>& fingers) {
  auto timeline = std::make_shared<PracticeTimeline>();
  int index = 0;
  for (int step = 0; step < 80; ++step) {
    const double sec = step * 0.125;
    timeline->notes.push_back(
        Note(kMiddleC + (step * 7) % 24, sec, sec + 0.2, Hand::kRight, index++));
    if (step % 4 == 0)
      timeline->notes.push_back(
          Note(kLowC - 12 + (step * 5) % 12, sec, sec + 0.6, Hand::kLeft, index++));
  }
  std::sort(timeline->notes.begin(), timeline->notes.end(),
            [](const TimedNote& a, const TimedNote& b) {
              return a.startSec != b.startSec ? a.startSec < b.startSec : a.key < b.key;
            });
  for (int bar = 0; bar <= 10; ++bar) timeline->barStartSec.push_back(bar);
  timeline->programs.assign(16, -1);
  fingers.clear();
  for (int i = 0; i < index; ++i) fingers.push_back(1 + i % 5);
  return timeline;
}

// A dense piece that plays on the screen: two seconds of it for each real second from 1.0 s,
// so that a bar moves farther in a frame than the margin around what a frame draws; the clock
// remembers every place the view asked it for.
struct OnTheScreen {
  std::int64_t startNs = base::MonotonicNs();
  std::vector<double> asked;
  FallingNotesView view{[this](std::int64_t nowNs) {
                          asked.push_back(1.0 + 2.0 * static_cast<double>(nowNs - startNs) * 1e-9);
                          return At(asked.back());
                        },
                        [] { return base::MonotonicNs(); }};
  OnTheScreen() {
    std::vector<int> fingers;
    auto piece = Dense(fingers);
    view.SetScene({std::move(piece), std::move(fingers)});
    view.resize(kWidth, kHeight);
    view.show();
    view.SetPlaying(true);
  }
  // What the screen holds of the view: what a user sees, not a paint made for the asking.
  QImage Screen() const {
    return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  QImage FrameAt(double sec) const {
    QImage image(view.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    view.Render(painter, QSizeF(view.size()), At(sec));
    return image;
  }
  // Runs the event loop until the screen shows the frame Render draws for a place asked for after
  // `from` of them, two seconds at most; that place, or a negative one.
  double ShownPlaceAfter(std::size_t from) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (asked.size() <= from + 3) continue;  // a few frames on
      const QImage screen = Screen();
      for (std::size_t i = asked.size(); i-- > from;)
        if (FrameAt(asked[i]) == screen) return asked[i];
    }
    return -1;
  }
};

TEST(FallingNotesView, WhilePlayingTheScreenShowsTheFrameRenderDrawsForAPlaceOfTheClock) {
  struct Case {
    const char* what;
    std::function<void(OnTheScreen&)> meanwhile;
  };
  const Case cases[] = {
      {"frames following frames, each copied where it changed", [](OnTheScreen&) {}},
      {"a key the learner plays, shown by the next frame",
       [](OnTheScreen& s) {
         std::array<LearnerMark, base::kKeyCount> marks{};
         marks[kMiddleC + 2] = LearnerMark::kWrong;
         s.view.SetLearnerMarks(marks);
       }},
      {"the view resized", [](OnTheScreen& s) { s.view.resize(kWidth - 200, kHeight - 100); }},
      {"a loop set",
       [](OnTheScreen& s) {
         s.view.SetLoop(std::pair{1.0, 2.0});
       }},
  };
  for (const Case& c : cases) {
    OnTheScreen s;
    ASSERT_GT(s.ShownPlaceAfter(0), 0) << c.what << ": before";
    c.meanwhile(s);
    const std::size_t before = s.asked.size();
    const double place = s.ShownPlaceAfter(before);
    EXPECT_GT(place, 0) << c.what;
    // Not a frame made at a standstill: the place moved while it played.
    EXPECT_GT(place, s.asked.front() + 0.02) << c.what;
  }
}

TEST(FallingNotesView, TheLearnersKeyShowsOnTheScreenWhilePlaying) {
  OnTheScreen s;
  ASSERT_GT(s.ShownPlaceAfter(0), 0);
  std::array<LearnerMark, base::kKeyCount> marks{};
  marks[kMiddleC] = LearnerMark::kPlayed;
  s.view.SetLearnerMarks(marks);
  const int x = static_cast<int>(KeyColumnOf(kMiddleC, kWidth).left + 10);
  QElapsedTimer waited;
  waited.start();
  while (s.Screen().pixelColor(x, kHeight - 10) != FallingNotesView::PlayedColor() &&
         waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(s.Screen().pixelColor(x, kHeight - 10), FallingNotesView::PlayedColor());
  // Stopped, the screen shows the place the clock is at, drawn there and then.
  s.view.SetPlaying(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(s.Screen(), s.FrameAt(s.asked.back()));
}

// How many pixels differ between two frames outside `allowed`.
int ChangedOutside(const QImage& a, const QImage& b, const QRegion& allowed) {
  std::vector<char> inside(static_cast<std::size_t>(a.width() * a.height()));
  for (const QRect& r : allowed& a.rect())
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::fill_n(inside.begin() + y * a.width() + r.left(), r.width(), 1);
  int outside = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      if (pa[x] != pb[x] && !inside[static_cast<std::size_t>(y * a.width() + x)]) ++outside;
  }
  return outside;
}

TEST(FallingNotesView, FromFrameToFrameNothingChangesOutsideWhatEitherToldItDrew) {
  struct Case {
    const char* what;
    double factor;
    std::function<void(FallingNotesView&, int frame)> meanwhile;
  };
  const Case cases[] = {
      {"notes falling", 1.0, [](FallingNotesView&, int) {}},
      {"at half the tempo", 0.5, [](FallingNotesView&, int) {}},
      {"keys the learner plays, right and wrong, on and off", 1.0,
       [](FallingNotesView& view, int frame) {
         std::array<LearnerMark, base::kKeyCount> marks{};
         if (frame % 12 < 6)
           marks[static_cast<std::size_t>(kMiddleC + frame % 5)] = LearnerMark::kPlayed;
         if (frame % 7 == 0) marks[kHighE] = LearnerMark::kWrong;
         view.SetLearnerMarks(marks);
       }},
      {"verdicts coming in", 1.0,
       [](FallingNotesView& view, int frame) {
         const songs::NoteVerdict kinds[] = {songs::NoteVerdict::kMissed,
                                             songs::NoteVerdict::kEarly, songs::NoteVerdict::kLate,
                                             songs::NoteVerdict::kPending};
         std::vector<songs::NoteVerdict> verdicts(100, songs::NoteVerdict::kPending);
         for (int i = 0; i < frame; ++i) verdicts[static_cast<std::size_t>(i)] = kinds[i % 4];
         view.SetVerdicts(verdicts);
       }},
      {"a loop of two bars coming round", 1.0,
       [](FallingNotesView& view, int) {
         view.SetLoop(std::pair{2.0, 4.0});
       }},
  };
  std::vector<int> fingers;
  const auto timeline = Dense(fingers);
  for (const Case& c : cases) {
    FallingNotesView view([](std::int64_t) { return At(0); }, [] { return std::int64_t{0}; });
    view.SetScene({timeline, fingers});
    QImage before;
    QRegion drawnBefore;
    // Sixty frames a 60th of a second apart, through the lead-in into the notes, the loop's end
    // among them.
    for (int frame = 0; frame < 60; ++frame) {
      c.meanwhile(view, frame);
      PracticeClock::Position at = At(3.4 + frame / 60.0);
      at.factor = c.factor;
      QImage image(kWidth, kHeight, QImage::Format_RGB32);
      QRegion drawn;
      {
        QPainter painter(&image);
        view.Render(painter, QSizeF(kWidth, kHeight), at, &drawn);
      }
      if (!before.isNull()) {
        ASSERT_EQ(ChangedOutside(before, image, drawn | drawnBefore), 0)
            << c.what << ", frame " << frame;
      }
      before = image;
      drawnBefore = drawn;
    }
  }
}

// Images of 300x100 pixels of one colour, with some pixels set to another.
QImage WithPixels(const std::vector<QPoint>& points, QImage::Format format = QImage::Format_RGB32,
                  QSize size = QSize(300, 100)) {
  QImage image(size, format);
  image.fill(QColor(30, 32, 38));
  for (const QPoint& p : points) image.setPixelColor(p, QColor(64, 178, 84));
  return image;
}

TEST(ChangedPixels, HoldEveryPixelThatChangedWithinAndNothingFarFromAChange) {
  struct Case {
    const char* what;
    std::vector<QPoint> changed;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"one pixel", {{150, 50}}},
      {"the corners", {{0, 0}, {299, 0}, {0, 99}, {299, 99}}},
      {"pixels far apart in one row", {{3, 40}, {290, 40}}},
      {"a column down the whole image",
       [] {
         std::vector<QPoint> column;
         for (int y = 0; y < 100; ++y) column.push_back({170, y});
         return column;
       }()},
      {"a diagonal",
       [] {
         std::vector<QPoint> diagonal;
         for (int i = 0; i < 100; ++i) diagonal.push_back({i * 3, i});
         return diagonal;
       }()},
  };
  const QImage before = WithPixels({});
  const QRegion everywhere(0, 0, 300, 100);
  for (const Case& c : cases) {
    const QRegion region = ChangedPixels(before, WithPixels(c.changed), everywhere);
    for (const QPoint& p : c.changed) EXPECT_TRUE(region.contains(p)) << c.what << " " << p.x();
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 300; ++x) {
        const bool far = std::all_of(c.changed.begin(), c.changed.end(), [&](const QPoint& p) {
          return std::abs(p.x() - x) > 100 || std::abs(p.y() - y) > 10;
        });
        if (far && region.contains(QPoint(x, y))) {
          ADD_FAILURE() << c.what << ": " << x << "," << y << " is in, far from every change";
          y = 100;
          break;
        }
      }
    }
  }
  // Outside `within` nothing is compared.
  EXPECT_TRUE(ChangedPixels(before, WithPixels({{150, 50}}), QRegion(0, 0, 100, 100)).isEmpty());
}

TEST(ChangedPixels, AllOfItWhereThereIsNothingToCompareWith) {
  const QImage after = WithPixels({{10, 10}});
  const QRegion whole(after.rect()), within(0, 0, 20, 20);
  EXPECT_EQ(ChangedPixels(QImage(), after, within), whole) << "no frame shown before";
  EXPECT_EQ(ChangedPixels(WithPixels({}, QImage::Format_RGB32, QSize(200, 100)), after, within),
            whole)
      << "another size";
  EXPECT_EQ(ChangedPixels(WithPixels({}, QImage::Format_ARGB32_Premultiplied), after, within),
            whole)
      << "another format";
}

// Holds a job's drawing until the test lets it go, and tells when it has begun.
struct Gate {
  std::promise<void> begun, go;
  std::shared_future<void> goFuture = go.get_future().share();
};

// A job that fills its image with `color`, held at `gate` where it is given one.
FrameThread::Job Fill(QColor color, Gate* gate = nullptr) {
  FrameThread::Job job;
  job.pixels = QSize(300, 100);
  job.format = QImage::Format_RGB32;
  job.draw = [color, gate](QPainter& painter) {
    if (gate) {
      gate->begun.set_value();
      gate->goFuture.wait();
    }
    painter.fillRect(QRect(0, 0, 300, 100), color);
    return QRegion(10, 20, 30, 40);
  };
  return job;
}

// Waits for the frame thread's next frame, two seconds at most.
std::optional<FrameThread::Frame> NextFinished(FrameThread& frames) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 2000) {
    if (auto frame = frames.TakeFinished()) return frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

TEST(FrameThread, AFrameCarriesWhatItsDrawingToldInDevicePixels) {
  FrameThread frames;
  frames.Draw(Fill(QColor(30, 32, 38)));
  const auto frame = NextFinished(frames);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->image.pixelColor(10, 10), QColor(30, 32, 38));
  EXPECT_EQ(frame->drawn, QRegion(10, 20, 30, 40));
  EXPECT_EQ(frame->changed, QRegion(0, 0, 300, 100)) << "none shown: all of it";
  EXPECT_EQ(frame->shownKey, 0);
  // Drawn at twice the scale: the same place in the painter's coordinates, twice the pixels, and
  // nothing past the image.
  FrameThread::Job scaled = Fill(Qt::red);
  scaled.pixels = QSize(300, 100);
  scaled.dpr = 2;
  frames.Draw(std::move(scaled));
  const auto doubled = NextFinished(frames);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->image.devicePixelRatio(), 2.0);
  EXPECT_EQ(doubled->drawn, QRegion(20, 40, 60, 60));
}

TEST(FrameThread, ItsChangesAreToldAgainstTheFrameShownWithinWhatEitherDrew) {
  FrameThread frames;
  // The frame shown differs from the one to come in two pixels: one where the new frame tells
  // it draws, one where the frame shown told it drew.
  const QImage shown = WithPixels({{15, 25}, {200, 80}});
  FrameThread::Job job = Fill(QColor(30, 32, 38));
  job.shown = shown;
  job.shownDrawn = QRegion(190, 70, 20, 20);
  frames.Draw(std::move(job));
  const auto frame = NextFinished(frames);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->shownKey, shown.cacheKey());
  EXPECT_EQ(frame->changed,
            ChangedPixels(shown, frame->image, QRegion(10, 20, 30, 40) | QRegion(190, 70, 20, 20)));
  EXPECT_TRUE(frame->changed.contains(QPoint(15, 25)));
  EXPECT_TRUE(frame->changed.contains(QPoint(200, 80)));
  EXPECT_FALSE(frame->changed.contains(QPoint(100, 60)));
  EXPECT_EQ(shown.pixelColor(15, 25), QColor(64, 178, 84)) << "the frame shown is left as it was";
}

TEST(FrameThread, OnlyTheNewestJobIsDrawnAndOnlyTheNewestFrameTaken) {
  FrameThread frames;
  Gate first, last;
  frames.Draw(Fill(Qt::red, &first));
  first.begun.get_future().wait();
  // Asked while the first is drawn: the second is never drawn, the third is.
  std::atomic<bool> secondDrawn{false};
  FrameThread::Job second = Fill(Qt::green);
  second.draw = [&](QPainter&) {
    secondDrawn = true;
    return QRegion();
  };
  frames.Draw(std::move(second));
  frames.Draw(Fill(Qt::blue, &last));
  first.go.set_value();
  // Once the third is begun the first is finished; its frame gives way to the third's.
  last.begun.get_future().wait();
  last.go.set_value();
  std::optional<FrameThread::Frame> frame;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 2000 && !(frame && frame->image.pixelColor(0, 0) == QColor(Qt::blue)))
    if (auto next = frames.TakeFinished()) frame = std::move(next);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->image.pixelColor(0, 0), QColor(Qt::blue));
  EXPECT_FALSE(secondDrawn);
  EXPECT_FALSE(frames.TakeFinished()) << "taken once";
}

TEST(FrameThread, AFrameBeingDrawnWhenClearedIsNeverTaken) {
  FrameThread frames;
  Gate first, next;
  frames.Draw(Fill(Qt::red, &first));
  first.begun.get_future().wait();
  frames.Clear();
  first.go.set_value();
  // The next is begun once the first is done: it would be waiting to be taken by then.
  frames.Draw(Fill(Qt::blue, &next));
  next.begun.get_future().wait();
  EXPECT_FALSE(frames.TakeFinished());
  next.go.set_value();
  const auto frame = NextFinished(frames);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->image.pixelColor(0, 0), QColor(Qt::blue));
}

}  // namespace
}  // namespace quellwyn::practice
