// SPDX-License-Identifier: GPL-3.0-or-later
// The same playing scores the same in 跟弹 from every input, each note judged by the time its
// input took it, however late the window hears of it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/main_form_fixture.h"
#include "practice/practice_window.h"
#include "practice/score_panel.h"
#include "songs/read_piece.h"
#include "songs/song_log.h"
#include "support/fake_midi_inputs.h"

namespace quellwyn::app {
namespace {

using testing::FakeMidiInputs;
using testing::MainFormFixture;

// C D E F in the right hand over a whole C of the left, which 右手 leaves to the program.
constexpr char kTwoHands[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
  <part id="P1"><measure number="1">
    <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>
      <staves>2</staves></attributes>
    <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><staff>1</staff></note>
    <note><pitch><step>D</step><octave>4</octave></pitch><duration>1</duration><staff>1</staff></note>
    <note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration><staff>1</staff></note>
    <note><pitch><step>F</step><octave>4</octave></pitch><duration>1</duration><staff>1</staff></note>
    <backup><duration>4</duration></backup>
    <note><pitch><step>C</step><octave>3</octave></pitch><duration>4</duration><staff>2</staff></note>
  </measure></part>
</score-partwise>
)";

enum class Input { kComputerKeys, kFullKeyboard, kMouse, kMidiKeyboard };

struct SourceCase {
  const char* name;
  Input input;
  // How long after the input took the F the window hears of it.
  std::int64_t fLateNs = 0;
};

// Each note as played: a piano key (0..87), the computer's key for it on the sixteen keys and
// on the full keyboard, and how far from the piece's note (in the piece's seconds) it is struck.
struct Played {
  int key;
  int sixteenKey;
  int fullKey;
  double sec;
};
// 准时, 偏早, 错音 (G4 is nobody's note), 偏晚, 准时.
constexpr std::array<Played, 5> kPlaying = {{
    {39, Qt::Key_V, Qt::Key_Q, 0.0 + 0.03},
    {41, Qt::Key_B, Qt::Key_W, 0.5 - 0.15},
    {46, Qt::Key_Comma, Qt::Key_T, 0.75},
    {43, Qt::Key_N, Qt::Key_E, 1.0 + 0.16},
    {44, Qt::Key_M, Qt::Key_R, 1.5 + 0.05},
}};

constexpr std::int64_t kMs = 1'000'000;

class NoSound final : public audio::NoteSchedule::Sink {
 public:
  void Play(std::uint32_t /*message*/) noexcept override {}
};

struct Outcome {
  QString panel;
  QJsonObject logged;  // the song-log line without its time
};

QPushButton* Button(QWidget& window, const QString& caption) {
  for (auto* button : window.findChildren<QPushButton*>()) {
    if (button->text() == caption) return button;
  }
  ADD_FAILURE() << "no button " << caption.toStdString();
  return nullptr;
}

class Practising {
 public:
  Practising(const SourceCase& source, const QString& piecePath) : source_(source) {
    inputs_.ports = {FakeMidiInputs::Hardware("keys")};
    f_.midiInputs = &inputs_;
    f_.practiceClock = &clock_;
    f_.clockNs = 10'000 * kMs;
    form_ = &f_.start();
    QObject::connect(form_->findChild<NotePath*>(), &NotePath::notePlayed, [this] { ++heard_; });
    if (source.input == Input::kFullKeyboard)
      form_->findChild<QAction*>(QStringLiteral("fullKeyboardItem"))->trigger();
    form_->OpenPiece(piecePath);
    window_ = form_->findChild<practice::PracticeWindow*>();
  }

  // Plays the piece to its end in 跟弹 with 右手, striking kPlaying on the way.
  Outcome Play(const songs::PracticeTimeline& timeline) {
    Button(*window_, QStringLiteral("跟弹"))->click();
    Button(*window_, QStringLiteral("右手"))->click();
    Button(*window_, QStringLiteral("播放"))->click();
    // The clock takes 播放 at its next block, and then the lead-in runs in real time.
    const std::int64_t pieceZeroNs = f_.clockNs + static_cast<std::int64_t>(songs::kLeadInSec * 1e9);
    const std::vector<double> targets = {timeline.notes[1].startSec, timeline.notes[2].startSec,
                                         timeline.notes[3].startSec, timeline.notes[4].startSec};
    EXPECT_EQ(timeline.notes[0].key, 27) << "the left hand's C3 comes first";
    std::size_t next = 0;
    std::int64_t deliverLateAt = -1;
    const std::int64_t endNs = pieceZeroNs + static_cast<std::int64_t>(timeline.endSec() * 1e9) + 300 * kMs;
    while (f_.clockNs < endNs) {
      // One block of 1 ms, published as ending at the time the window now reads.
      clock_.Advance(48, f_.clockNs, sound_);
      f_.clockNs += kMs;
      if (next < kPlaying.size() &&
          f_.clockNs >= pieceZeroNs + static_cast<std::int64_t>(kPlaying[next].sec * 1e9)) {
        const bool late = next + 1 == kPlaying.size() && source_.fLateNs > 0;
        Strike(kPlaying[next], !late);
        if (late) deliverLateAt = f_.clockNs + source_.fLateNs;
        ++next;
      }
      if (f_.clockNs == deliverLateAt) Deliver();
    }
    EXPECT_EQ(next, kPlaying.size());
    EXPECT_TRUE(QTest::qWaitFor([this] { return Panel().isVisible(); }, 2000)) << "no pass ended";
    return {Panel().Text(), LoggedPass()};
  }

 private:
  void Strike(const Played& note, bool deliverNow) {
    switch (source_.input) {
      case Input::kComputerKeys:
        TypeKey(note.sixteenKey);
        break;
      case Input::kFullKeyboard:
        TypeKey(note.fullKey);
        break;
      case Input::kMouse: {
        // Low on the white key, below the black keys beside it.
        const QRect face = testing::Keys(*form_).keyRect(note.key);
        QTest::mouseClick(&testing::Keys(*form_), Qt::LeftButton, {},
                          QPoint(face.center().x(), face.bottom() - 10));
        break;
      }
      case Input::kMidiKeyboard: {
        const auto midi = static_cast<std::uint8_t>(note.key + 21);
        inputs_.receive("keys", {0x90, midi, 100, 0x80, midi, 0});
        if (deliverNow) Deliver();
        break;
      }
    }
  }
  // The window's loop runs: it hears of what the MIDI keyboard's thread took.
  void Deliver() {
    const int before = heard_;
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard_ > before; }, 2000));
  }
  void TypeKey(int qtKey) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent event(type, qtKey, Qt::NoModifier);
      QApplication::sendEvent(window_, &event);
    }
  }
  practice::ScorePanel& Panel() const { return *window_->findChild<practice::ScorePanel*>(); }
  QJsonObject LoggedPass() const {
    QFile log(songs::SongLogPath(f_.dataFolder()));
    if (!log.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    EXPECT_EQ(lines.size(), 1) << "one pass, logged once";
    QJsonObject pass = QJsonDocument::fromJson(lines.back()).object();
    EXPECT_TRUE(pass.contains(QStringLiteral("time")));
    pass.remove(QStringLiteral("time"));
    return pass;
  }

  SourceCase source_;
  FakeMidiInputs inputs_;
  songs::PracticeClock clock_;
  NoSound sound_;
  MainFormFixture f_;
  MainForm* form_ = nullptr;
  practice::PracticeWindow* window_ = nullptr;
  int heard_ = 0;
};

TEST(PracticeSources, TheSamePlayingScoresTheSameFromEveryInput) {
  QTemporaryDir pieces;
  const QString path = pieces.filePath(QStringLiteral("两手.musicxml"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kTwoHands);
  }
  const auto read = songs::ReadPieceFile(QFile::encodeName(path).toStdString());
  ASSERT_TRUE(std::holds_alternative<songs::Piece>(read));
  const auto timeline = songs::PracticeTimeline::Of(std::get<songs::Piece>(read));
  ASSERT_EQ(timeline.notes.size(), 5u);

  const QString expectedPanel = QStringLiteral("准确率 75%\n准时 2　偏早 1　偏晚 1\n漏弹 0　错音 1");
  const SourceCase cases[] = {
      {"the sixteen keys", Input::kComputerKeys},
      {"the full keyboard", Input::kFullKeyboard},
      {"the mouse", Input::kMouse},
      {"a MIDI keyboard", Input::kMidiKeyboard},
      {"a MIDI keyboard whose F the window hears 200 ms late", Input::kMidiKeyboard, 200 * kMs},
  };
  std::optional<QJsonObject> first;
  for (const SourceCase& source : cases) {
    SCOPED_TRACE(source.name);
    Practising practising(source, path);
    const Outcome outcome = practising.Play(timeline);
    EXPECT_EQ(outcome.panel.toStdString(), expectedPanel.toStdString());
    EXPECT_EQ(outcome.logged.value(QStringLiteral("song")).toString().toStdString(), path.toStdString());
    EXPECT_EQ(outcome.logged.value(QStringLiteral("hand")).toString().toStdString(), "right");
    EXPECT_EQ(outcome.logged.value(QStringLiteral("notes")).toInt(), 4);
    EXPECT_EQ(outcome.logged.value(QStringLiteral("on_time")).toInt(), 2);
    if (!first) {
      first = outcome.logged;
    } else {
      EXPECT_EQ(outcome.logged, *first)
          << QJsonDocument(outcome.logged).toJson().toStdString() << "\nfirst:\n"
          << QJsonDocument(*first).toJson().toStdString();
    }
  }
}

}  // namespace
}  // namespace quellwyn::app
