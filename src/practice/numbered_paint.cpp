// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/numbered_paint.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "artwork/music_font.h"

namespace quellwyn::practice {
namespace {

using notation::NumberedNote;
constexpr int kQuarter = notation::kUnitsPerQuarter;

const QColor kBarNumber(120, 120, 120);
constexpr char32_t kBrace = 0x1D114;  // MUSICAL SYMBOL BRACE

// A note's colour: a chord shows the mark that asks most of the learner.
NoteMark EventMark(const std::vector<NoteMark>& keys) {
  for (const NoteMark mark : {NoteMark::kWaitedFor, NoteMark::kMissed, NoteMark::kPlayedRight}) {
    if (std::find(keys.begin(), keys.end(), mark) != keys.end()) return mark;
  }
  return NoteMark::kNone;
}

QString SignText(int alter) {
  if (alter == 0) return QStringLiteral("♮");
  QString text;
  for (int i = 0; i < std::abs(alter); ++i)
    text += alter > 0 ? QStringLiteral("♯") : QStringLiteral("♭");
  return text;
}

// Underlines join the notes of one beat: a dotted quarter's time in a compound time (6/8), a
// quarter in other eighth times, else the beat the signature counts.
int BeatUnits(const notation::WrittenBar& bar) {
  if (bar.beatType >= 8) return bar.beats % 3 == 0 ? 3 * kQuarter / 2 : kQuarter;
  return 4 * kQuarter / std::max(1, bar.beatType);
}

// One system's drawing, sharing its fonts and sizes.
class SystemPainter {
 public:
  SystemPainter(QPainter& painter, const NumberedScore& score, const NumberedPage& page, int system,
                const KeyMarks& marks)
      : p_(painter),
        score_(score),
        page_(page),
        system_(page.systems[static_cast<std::size_t>(system)]),
        m_(page.metrics),
        marks_(marks),
        dpr_(painter.device() ? painter.device()->devicePixelRatioF() : 1.0),
        digits_(NumberedFont(m_.em)),
        signs_(NumberedFont(m_.em * 0.6)),
        small_(NumberedFont(m_.em * 0.5)),
        heading_(NumberedFont(m_.em * 0.9)),
        headingTime_(NumberedFont(m_.em * 0.62)),
        change_(NumberedFont(m_.em * 0.7)),
        changeTime_(NumberedFont(m_.em * 0.48)) {}

  void Paint() {
    p_.fillRect(QRectF(0, 0, page_.width, system_.height), NumberedPaper());
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    if (system_.heading) PaintHeading();
    PaintNumberRow();
    PaintBarLines();
    for (int staff = 0; staff < 2; ++staff) {
      if (!score_.shown[staff]) continue;
      for (const NumberedBarPlace& bar : system_.bars) PaintBar(staff, bar);
      PaintTies(staff);
      PaintSlurs(staff);
      PaintLyrics(staff);
    }
  }

 private:
  // Lines on whole device pixels, their thickness too: a line of one pixel stays one dark pixel,
  // not two grey ones, and lines of one thickness look the same wherever they fall. Ends are
  // rounded, not lengths, so that an underline's pieces meet.
  QRectF Snapped(double x0, double x1, double y0, double y1) const {
    const auto at = [this](double v) { return std::round(v * dpr_); };
    const double left = at(x0);
    const double top = at(y0);
    const double right = std::max(at(x1), left + 1);
    const double bottom = std::max(at(y1), top + 1);
    return QRectF(left / dpr_, top / dpr_, (right - left) / dpr_, (bottom - top) / dpr_);
  }
  double Thickness(double t) const { return std::max(1.0, std::round(t * dpr_)) / dpr_; }

  void Line(double x0, double x1, double y, double thickness, const QColor& color) {
    p_.fillRect(Snapped(x0, x1, y, y + Thickness(thickness)), color);
  }

  void Vertical(double x, double width, double top, double bottom, const QColor& color) {
    const double t = Thickness(width);
    p_.fillRect(Snapped(x - t / 2, x - t / 2 + t, top, bottom), color);
  }

  void Dot(double x, double y, const QColor& color) {
    p_.setPen(Qt::NoPen);
    p_.setBrush(color);
    p_.drawEllipse(QPointF(x, y), m_.dotRadius, m_.dotRadius);
  }

  // Text with its advance centred on x.
  void Centred(const QFont& font, const QString& text, double x, double baseline,
               const QColor& color) {
    p_.setFont(font);
    p_.setPen(color);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    p_.drawText(QPointF(x - width / 2, baseline), text);
  }

  // A time signature as a fraction, the beats over the value that counts them.
  double Fraction(double x, double middle, int beats, int beatType, const QFont& font) {
    const QFontMetricsF fm(font);
    const double height = -fm.tightBoundingRect(QStringLiteral("0123456789")).top();
    const QString over = QString::number(beats);
    const QString under = QString::number(beatType);
    const double width = std::max(fm.horizontalAdvance(over), fm.horizontalAdvance(under));
    const double centre = x + width / 2;
    const double gap = 0.15 * height;
    Centred(font, over, centre, middle - gap, NumberedInk());
    Centred(font, under, centre, middle + gap + height, NumberedInk());
    Line(x - 0.05 * m_.em, x + width + 0.05 * m_.em, middle - m_.lineWidth / 2, m_.lineWidth,
         NumberedInk());
    return x + width;
  }

  // "1=G" and the time, its numbers smaller, at the start or at a bar where either changes.
  double Signature(double x, double baseline, const QFont& font, const QFont& fraction,
                   const std::string& key, const notation::WrittenBar* time) {
    if (!key.empty()) {
      const QString text = QStringLiteral("1=") + QString::fromStdString(key);
      p_.setFont(font);
      p_.setPen(NumberedInk());
      p_.drawText(QPointF(x, baseline), text);
      x += QFontMetricsF(font).horizontalAdvance(text) + 0.35 * m_.em;
    }
    if (time) {
      const double middle = baseline - 0.36 * QFontMetricsF(font).height();
      x = Fraction(x, middle, time->beats, time->beatType, fraction) + 0.35 * m_.em;
    }
    return x;
  }

  double NumberBaseline() const {
    return 0.3 * m_.em + (system_.heading ? 1.8 * m_.em : 0) + 0.65 * m_.em;
  }

  void PaintHeading() {
    const double baseline = 0.3 * m_.em + 1.25 * m_.em;
    Signature(page_.left - 0.4 * m_.em, baseline, heading_, headingTime_, score_.staves[0].key,
              &score_.WrittenBarOf(0));
  }

  // The number of the system's first bar, and a new key or time where one starts.
  void PaintNumberRow() {
    const double baseline = NumberBaseline();
    double after = 0;
    if (!system_.bars.empty()) {
      const QString number = QString::number(system_.firstBar + 1);
      p_.setFont(small_);
      p_.setPen(kBarNumber);
      p_.drawText(QPointF(page_.left, baseline), number);
      after = page_.left + QFontMetricsF(small_).horizontalAdvance(number) + 0.4 * m_.em;
    }
    for (const NumberedBarPlace& bar : system_.bars) {
      if (bar.bar == 0) continue;
      const std::string& key = score_.staves[0].bars[std::size_t(bar.bar)].key;
      const notation::WrittenBar& written = score_.WrittenBarOf(bar.bar);
      const notation::WrittenBar& before = score_.WrittenBarOf(bar.bar - 1);
      const bool newTime = written.beats != before.beats || written.beatType != before.beatType;
      if (key.empty() && !newTime) continue;
      Signature(std::max(after, bar.left + 0.2 * m_.em), baseline, change_, changeTime_, key,
                newTime ? &written : nullptr);
    }
  }

  void PaintBarLines() {
    const double top = system_.linesTop;
    const double bottom = system_.linesBottom;
    const double thin = m_.lineWidth;
    const auto vertical = [&](double x, double width) {
      Vertical(x, width, top, bottom, NumberedInk());
    };
    vertical(page_.left, thin);
    if (score_.shown[0] && score_.shown[1]) PaintBrace(page_.left - 0.2 * m_.em, top, bottom);
    for (const NumberedBarPlace& bar : system_.bars) {
      if (bar.bar + 1 < score_.BarCount()) {
        vertical(bar.right, thin);
        continue;
      }
      // The piece's end: a thin line and a thick one.
      const double thick = 3.5 * thin;
      vertical(bar.right - thick / 2, thick);
      vertical(bar.right - thick - 0.22 * m_.em, thin);
    }
  }

  // The brace that makes the two lines one system, as a piano score has it: the music face's,
  // stretched to the system, or a plain one drawn by hand without that face.
  void PaintBrace(double x, double top, double bottom) {
    QPainterPath path = artwork::MusicFont(m_.em).Glyph(kBrace);
    if (path.isEmpty()) {
      const double width = 0.45 * m_.em;
      const double mid = (top + bottom) / 2;
      path.moveTo(x, top);
      path.quadTo(x - width, top, x - width / 2, mid - width);
      path.quadTo(x - width / 2, mid, x - width, mid);
      path.quadTo(x - width / 2, mid, x - width / 2, mid + width);
      path.quadTo(x - width, bottom, x, bottom);
      p_.setPen(QPen(NumberedInk(), m_.lineWidth));
      p_.setBrush(Qt::NoBrush);
      p_.drawPath(path);
      return;
    }
    const QRectF box = path.boundingRect();
    // Its own shape, a little bolder, as long as the system is tall.
    const double width =
        std::clamp(1.4 * box.width() * (bottom - top) / box.height(), 0.35 * m_.em, 0.55 * m_.em);
    QTransform fit;
    fit.translate(x - width, top);
    fit.scale(width / box.width(), (bottom - top) / box.height());
    fit.translate(-box.left(), -box.top());
    p_.setPen(Qt::NoPen);
    p_.setBrush(NumberedInk());
    p_.drawPath(fit.map(path));
  }

  struct Drawn {
    double x = 0;
    QColor color;  // of the dashes, dot and underlines
  };

  void PaintBar(int staff, const NumberedBarPlace& bar) {
    const auto& notes = score_.staves[staff].bars[std::size_t(bar.bar)].notes;
    const double baseline = system_.baseline[staff];
    std::vector<Drawn> drawn;
    for (const NumberedNote& note : notes) drawn.push_back(PaintNote(staff, bar, note, baseline));
    PaintUnderlines(bar, notes, drawn, baseline);
    PaintTriplets(bar, notes, baseline);
  }

  Drawn PaintNote(int staff, const NumberedBarPlace& bar, const NumberedNote& note,
                  double baseline) {
    const double x = bar.XOf(note.start);
    std::vector<NoteMark> keyMarks;
    if (!note.pitches.empty()) {
      for (const notation::WrittenKey& key : score_.EventOf(staff, bar.bar, note).keys)
        keyMarks.push_back(marks_(key));
    }
    keyMarks.resize(note.pitches.size(), NoteMark::kNone);
    const QColor color = NotationView::MarkColor(EventMark(keyMarks), NumberedInk());
    if (note.pitches.empty()) {
      Centred(digits_, QStringLiteral("0"), x, baseline, color);
    } else {
      const std::vector<double> bottoms = m_.PitchBottoms(note);
      const std::vector<int> signs = score_.ShownSigns(staff, bar.bar, note);
      const double depth = m_.UnderlinesBottom(note.underlines);
      for (std::size_t i = 0; i < note.pitches.size(); ++i) {
        const notation::NumberedPitch& pitch = note.pitches[i];
        const QColor ink = NotationView::MarkColor(keyMarks[i], NumberedInk());
        const double y = baseline - bottoms[i];
        Centred(digits_, QString::number(pitch.degree), x, y, ink);
        if (signs[i] != kNoSign) {
          // Small and raised, its right edge against the digit.
          const QString sign = SignText(signs[i]);
          p_.setFont(signs_);
          p_.setPen(ink);
          const QRectF box = QFontMetricsF(signs_).tightBoundingRect(sign);
          const double right = x - m_.digitWidth / 2 - 0.02 * m_.em;
          p_.drawText(QPointF(right - box.right(), y - m_.digitHeight * 0.42), sign);
        }
        for (int k = 0; k < pitch.octave; ++k) Dot(x, y + m_.DotAboveY(k), ink);
        for (int k = 0; k < -pitch.octave; ++k)
          Dot(x, y + m_.DotBelowY(k, i == 0 ? depth : 0), ink);
      }
    }
    for (int dash = 0; dash < note.dashes; ++dash) {
      const double dx = bar.XOf(DashUnitsOf(note, dash));
      Line(dx - m_.dashLength / 2, dx + m_.dashLength / 2,
           baseline - m_.digitHeight / 2 - m_.lineWidth / 2, m_.lineWidth * 1.3, color);
    }
    if (note.dotted) Dot(bar.DotXOf(note, m_), baseline - m_.digitHeight / 2, color);
    return {x, color};
  }

  // Eighths and shorter: a line for each halving, joined through the notes of a beat.
  void PaintUnderlines(const NumberedBarPlace& bar, const std::vector<NumberedNote>& notes,
                       const std::vector<Drawn>& drawn, double baseline) {
    const int beat = BeatUnits(score_.WrittenBarOf(bar.bar));
    const double half = m_.digitWidth / 2;
    for (int level = 1; level <= 3; ++level) {
      const double y = baseline + m_.underlineTop + (level - 1) * m_.underlineStep;
      for (std::size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].underlines < level) continue;
        const bool joins = i + 1 < notes.size() && notes[i + 1].underlines >= level &&
                           notes[i + 1].start / beat == notes[i].start / beat;
        double right = drawn[i].x + half;
        if (notes[i].dotted) right = std::max(right, bar.DotXOf(notes[i], m_) + m_.dotRadius * 2);
        if (joins) right = drawn[i + 1].x - half;
        Line(drawn[i].x - half, right, y, m_.lineWidth, drawn[i].color);
      }
    }
  }

  double TopOf(const NumberedNote& note, double baseline) const {
    return baseline - m_.StackTopOf(note);
  }

  // A "3" over each triplet, with a shallow arc over its notes.
  void PaintTriplets(const NumberedBarPlace& bar, const std::vector<NumberedNote>& notes,
                     double baseline) {
    for (std::size_t i = 0; i < notes.size();) {
      if (!notes[i].triplet) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < notes.size() && notes[end].triplet &&
             notes[end].start / kQuarter == notes[i].start / kQuarter)
        ++end;
      double top = baseline;
      for (std::size_t k = i; k < end; ++k) top = std::min(top, TopOf(notes[k], baseline));
      const double x0 = bar.XOf(notes[i].start) - 0.2 * m_.em;
      const double x1 = bar.XOf(notes[end - 1].start) + 0.2 * m_.em;
      const double y = top - 0.12 * m_.em;
      QPainterPath arc;
      arc.moveTo(x0, y);
      arc.quadTo((x0 + x1) / 2, y - 0.3 * m_.em, x1, y);
      p_.setBrush(Qt::NoBrush);
      p_.setPen(QPen(NumberedInk(), std::max(1.0, m_.lineWidth * 0.7)));
      p_.drawPath(arc);
      Centred(small_, QStringLiteral("3"), (x0 + x1) / 2, y - 0.3 * m_.em, NumberedInk());
      i = end;
    }
  }

  struct NoteAt {
    int bar = 0;
    std::size_t index = 0;
  };

  // The note after `at` on the staff, over bar lines.
  std::optional<NoteAt> NextNote(int staff, NoteAt at) const {
    const auto& bars = score_.staves[staff].bars;
    ++at.index;
    while (at.bar < int(bars.size()) && at.index >= bars[std::size_t(at.bar)].notes.size()) {
      ++at.bar;
      at.index = 0;
    }
    if (at.bar >= int(bars.size())) return std::nullopt;
    return at;
  }

  const NumberedNote& NoteOf(int staff, NoteAt at) const {
    return score_.staves[staff].bars[std::size_t(at.bar)].notes[at.index];
  }

  const NumberedBarPlace* PlaceOf(int bar) const {
    if (bar < system_.firstBar || bar >= system_.endBar) return nullptr;
    return &system_.bars[std::size_t(bar - system_.firstBar)];
  }

  // Ties as arcs over the two digits; one going over the end of a system is drawn to its edge,
  // and in the next from its start, as printed music does.
  void PaintTies(int staff) {
    const double baseline = system_.baseline[staff];
    const int from = std::max(0, system_.firstBar - 1);
    for (int bar = from; bar < system_.endBar; ++bar) {
      const auto& notes = score_.staves[staff].bars[std::size_t(bar)].notes;
      for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!notes[i].tieToNext || notes[i].pitches.empty()) continue;
        const std::optional<NoteAt> next = NextNote(staff, {bar, i});
        if (!next || NoteOf(staff, *next).pitches.empty()) continue;
        const NumberedBarPlace* start = PlaceOf(bar);
        const NumberedBarPlace* end = PlaceOf(next->bar);
        if (!start && !end) continue;
        const NumberedNote& to = NoteOf(staff, *next);
        const double x0 = start ? start->XOf(notes[i].start) : page_.left - 0.3 * m_.em;
        const double x1 = end ? end->XOf(to.start) : system_.right + 0.4 * m_.em;
        double top = std::min(start ? TopOf(notes[i], baseline) : baseline - m_.digitHeight,
                              end ? TopOf(to, baseline) : baseline - m_.digitHeight);
        Arc(x0 + 0.05 * m_.em, x1 - 0.05 * m_.em, top - 0.25 * m_.em);
      }
    }
  }

  // Slurs as arcs over their notes and all between, a little higher than a tie; one going
  // over the end of a system is drawn to its edge, and in the next from its start.
  void PaintSlurs(int staff) {
    const double baseline = system_.baseline[staff];
    const auto& bars = score_.staves[staff].bars;
    for (const NumberedScore::Slur& slur : score_.slurs[staff]) {
      if (slur.toBar < system_.firstBar || slur.fromBar >= system_.endBar) continue;
      const NumberedBarPlace* start = PlaceOf(slur.fromBar);
      const NumberedBarPlace* end = PlaceOf(slur.toBar);
      const NumberedNote& first = bars[std::size_t(slur.fromBar)].notes[slur.from];
      const NumberedNote& last = bars[std::size_t(slur.toBar)].notes[slur.to];
      const double x0 = start ? start->XOf(first.start) : page_.left - 0.3 * m_.em;
      const double x1 = end ? end->XOf(last.start) : system_.right + 0.4 * m_.em;
      double top = baseline - m_.digitHeight;
      for (int bar = std::max(slur.fromBar, system_.firstBar);
           bar <= std::min(slur.toBar, system_.endBar - 1); ++bar) {
        const auto& notes = bars[std::size_t(bar)].notes;
        const std::size_t begin = bar == slur.fromBar ? slur.from : 0;
        const std::size_t stop = bar == slur.toBar ? slur.to + 1 : notes.size();
        for (std::size_t i = begin; i < stop && i < notes.size(); ++i)
          top = std::min(top, TopOf(notes[i], baseline));
      }
      Arc(x0 + 0.05 * m_.em, x1 - 0.05 * m_.em, top - 0.4 * m_.em);
    }
  }

  // Each syllable centred under its note, a verse a row.
  void PaintLyrics(int staff) {
    if (system_.lyricsBaseline[staff] <= 0) return;
    const QFont font = NumberedFont(kLyricEm * m_.em);
    const QFontMetricsF metrics(font);
    p_.setFont(font);
    p_.setPen(NumberedInk());
    for (const NumberedScore::Lyric& lyric : score_.lyrics[staff]) {
      const NumberedBarPlace* place = PlaceOf(lyric.bar);
      if (place == nullptr) continue;
      const auto& notes = score_.staves[staff].bars[std::size_t(lyric.bar)].notes;
      if (lyric.note >= notes.size()) continue;
      const double x = place->XOf(notes[lyric.note].start);
      const double y = system_.lyricsBaseline[staff] + (lyric.verse - 1) * kVerseStepEm * m_.em;
      p_.drawText(QPointF(x - metrics.horizontalAdvance(lyric.text) / 2, y), lyric.text);
    }
  }

  // A tie's arc: thin at its ends and thicker in the middle.
  void Arc(double x0, double x1, double y) {
    const double rise = std::min(0.45 * m_.em, 0.12 * m_.em + (x1 - x0) * 0.08);
    const double thick = std::max(1.2, 0.07 * m_.em);
    const double mid = (x0 + x1) / 2;
    QPainterPath path;
    path.moveTo(x0, y);
    path.quadTo(mid, y - 2 * rise, x1, y);
    path.quadTo(mid, y - 2 * rise + 2 * thick, x0, y);
    p_.setPen(QPen(NumberedInk(), 0.6));
    p_.setBrush(NumberedInk());
    p_.drawPath(path);
  }

  QPainter& p_;
  const NumberedScore& score_;
  const NumberedPage& page_;
  const NumberedSystem& system_;
  const NumberedMetrics& m_;
  const KeyMarks& marks_;
  double dpr_;
  QFont digits_, signs_, small_, heading_, headingTime_, change_, changeTime_;
};

}  // namespace

QColor NumberedPaper() {
  return {253, 252, 247};
}

QColor NumberedInk() {
  return {28, 28, 30};
}

void PaintNumberedSystem(QPainter& painter, const NumberedScore& score, const NumberedPage& page,
                         int system, const KeyMarks& marks) {
  SystemPainter(painter, score, page, system, marks).Paint();
}

std::vector<NoteMark> NumberedSystemMarks(const NumberedScore& score, const NumberedPage& page,
                                          int system, const KeyMarks& marks) {
  std::vector<NoteMark> out;
  const NumberedSystem& s = page.systems[static_cast<std::size_t>(system)];
  for (int staff = 0; staff < 2; ++staff) {
    if (!score.shown[staff]) continue;
    for (int bar = s.firstBar; bar < s.endBar; ++bar) {
      for (const notation::WrittenEvent& event :
           score.written->staves[staff].bars[static_cast<std::size_t>(bar)].events) {
        for (const notation::WrittenKey& key : event.keys) out.push_back(marks(key));
      }
    }
  }
  return out;
}

}  // namespace quellwyn::practice
