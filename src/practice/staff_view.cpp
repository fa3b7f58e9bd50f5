// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/staff_view.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "artwork/music_font.h"
#include "artwork/note_shapes.h"
#include "artwork/staff_engraver.h"

namespace quellwyn::practice {
namespace {

using notation::Engraved;
using notation::EngravedSystem;
using notation::NoteValue;
using notation::Symbol;

constexpr double kMarginSpaces = 1.5;  // paper left and right of the systems
constexpr double kCursorHalfWidth = 0.9;
const QColor kCursor(40, 110, 220);

// Glyphs of the music face, by what they are.
constexpr char32_t kFlat = 0x266D;
constexpr char32_t kNatural = 0x266E;
constexpr char32_t kDoubleSharp = 0x1D12A;
constexpr char32_t kDoubleFlat = 0x1D12B;
constexpr char32_t kBrace = 0x1D114;

// The face's letters for dynamics (Unicode's musical symbols p, m, f, s, r, z; n as z's shape
// is not there, a plain letter stands in).
char32_t DynamicGlyph(char letter) {
  switch (letter) {
    case 'p':
      return 0x1D18F;
    case 'm':
      return 0x1D190;
    case 'f':
      return 0x1D191;
    case 's':
      return 0x1D18D;
    case 'r':
      return 0x1D18C;
    case 'z':
      return 0x1D18E;
    default:
      return U'n';
  }
}

char32_t RestGlyph(NoteValue value) {
  switch (value) {
    case NoteValue::kWhole:
      return 0x1D13B;
    case NoteValue::kHalf:
      return 0x1D13C;
    case NoteValue::kQuarter:
      return 0x1D13D;
    case NoteValue::kEighth:
      return 0x1D13E;
    case NoteValue::kSixteenth:
      return 0x1D13F;
    case NoteValue::kThirtySecond:
      return 0x1D140;
  }
  return 0x1D13D;
}

// Draws the symbols of a system in pixels: one staff space is `space`, the system's top left at
// `origin`. Lines land on whole device pixels so that they stay sharp at any scale.
class SystemPainter {
 public:
  SystemPainter(QPainter& painter, double space, QPointF origin, double dpr)
      : painter_(painter), space_(space), origin_(origin), dpr_(dpr), font_(space) {}

  void Draw(const EngravedSystem& system, const std::function<QColor(int)>& headColor) {
    for (const Engraved& e : system.symbols) Draw(system, e, headColor);
  }

  // The heads `color` gives a colour (a valid one), drawn again over the system in that colour:
  // first a rim of paper, so that no ink of the head beneath shows round its edge.
  void DrawHeads(const EngravedSystem& system, const std::function<QColor(int)>& color) {
    for (const Engraved& e : system.symbols) {
      if (e.symbol != Symbol::kHead) continue;
      const QColor c = color(e.note);
      if (!c.isValid()) continue;
      const auto engraver = EngraverFor(system, e.staff);
      const QPainterPath head = HeadPath(engraver, static_cast<NoteValue>(e.value), At(e.x, e.y));
      painter_.strokePath(head, QPen(StaffView::Paper(), 1.0 / dpr_));
      painter_.fillPath(head, c);
    }
  }

 private:
  QPointF At(double x, double y) const { return origin_ + QPointF(x * space_, y * space_); }
  double Snap(double v) const { return std::round(v * dpr_) / dpr_; }
  double Weight(double spaces) const {
    return std::max(1.0, std::round(spaces * space_ * dpr_)) / dpr_;
  }

  artwork::StaffEngraver EngraverFor(const EngravedSystem& system, int staff) const {
    artwork::StaffFrame frame;
    frame.left = origin_.x();
    frame.right = origin_.x();
    frame.middleLineY = At(0, system.staffTop[staff] + 2).y();
    frame.space = space_;
    frame.dpr = dpr_;
    return artwork::StaffEngraver(painter_, frame, ink_);
  }

  void HorizontalLine(double x0, double x1, double y, double weight) {
    const double w = Weight(weight);
    const QPointF a = At(x0, y), b = At(x1, y);
    const double top = Snap(a.y() - w / 2);
    painter_.fillRect(QRectF(QPointF(Snap(a.x()), top), QPointF(Snap(b.x()), top + w)), ink_);
  }
  void VerticalLine(double x, double y0, double y1, double weight, const QColor& color) {
    const double w = Weight(weight);
    const QPointF a = At(x, y0), b = At(x, y1);
    const double left = Snap(a.x() - w / 2);
    painter_.fillRect(QRectF(QPointF(left, std::min(a.y(), b.y())),
                             QPointF(left + w, std::max(a.y(), b.y()))),
                      color);
  }
  void FillCentred(const QPainterPath& glyph, QPointF centre, const QColor& color) {
    const QRectF box = glyph.boundingRect();
    painter_.fillPath(glyph.translated(centre - box.center()), color);
  }
  QPainterPath TextPath(const QString& text, double heightSpaces, bool bold, bool italic) const {
    // A lyric's Chinese characters come from the face's CJK sibling.
    QFont font(QStringList{QStringLiteral("Noto Serif"), QStringLiteral("Noto Serif CJK SC"),
                           QStringLiteral("Noto Sans CJK SC")});
    font.setBold(bold);
    font.setItalic(italic);
    font.setPixelSize(std::max(4, int(std::lround(heightSpaces * space_ * 1.4))));
    QPainterPath path;
    path.addText(0, 0, font, text);
    return path;
  }

  QPainterPath HeadPath(const artwork::StaffEngraver& engraver, NoteValue value, QPointF centre) const {
    const double s = space_;
    if (value == NoteValue::kWhole) {
      QPainterPath outer;
      outer.addEllipse(centre, notation::kWholeHeadHalfWidth * s, 0.52 * s);
      QPainterPath inner;
      inner.addEllipse(QPointF(0, 0), 0.42 * s, 0.24 * s);
      QTransform t;
      t.translate(centre.x(), centre.y());
      t.rotate(-35);
      return outer.subtracted(t.map(inner));
    }
    QPainterPath head = engraver.NoteHeadPath(centre.x(), centre.y());
    if (value == NoteValue::kHalf) {
      QPainterPath inner;
      inner.addEllipse(QPointF(0, 0), 0.44 * s, 0.15 * s);
      QTransform t;
      t.translate(centre.x(), centre.y());
      t.rotate(-32);
      head = head.subtracted(t.map(inner));
    }
    return head;
  }

  void Draw(const EngravedSystem& system, const Engraved& e,
            const std::function<QColor(int)>& headColor) {
    switch (e.symbol) {
      case Symbol::kStaffLines:
        for (int line = 0; line < 5; ++line) HorizontalLine(e.x, e.x2, e.y + line, 0.10);
        break;
      case Symbol::kBarLine:
      case Symbol::kSystemLine:
        VerticalLine(e.x, e.y, e.y2, notation::kBarLineThickness, ink_);
        break;
      case Symbol::kFinalBarLine:
        VerticalLine(e.x, e.y, e.y2, notation::kThickBarLineThickness, ink_);
        VerticalLine(e.x - 0.75, e.y, e.y2, notation::kBarLineThickness, ink_);
        break;
      case Symbol::kBrace: {
        QPainterPath glyph = font_.Glyph(kBrace);
        if (glyph.isEmpty()) {
          VerticalLine(e.x - 0.3, e.y, e.y2, 0.35, ink_);
          break;
        }
        const QRectF box = glyph.boundingRect();
        const double height = (e.y2 - e.y) * space_;
        QTransform t;
        const QPointF top = At(e.x, e.y);
        t.translate(top.x(), top.y());
        t.scale(1.0 * space_ / box.width() * 1.1, height / box.height());
        t.translate(-box.right(), -box.top());
        painter_.fillPath(t.map(glyph), ink_);
        break;
      }
      case Symbol::kClef: {
        const auto engraver = EngraverFor(system, e.staff);
        painter_.fillPath(
            engraver.ClefPath(e.value == 0 ? artwork::Clef::kTreble : artwork::Clef::kBass,
                              At(e.x, 0).x()),
            ink_);
        break;
      }
      case Symbol::kAccidental: {
        const QPointF centre = At(e.x, e.y);
        if (e.value == 1) {
          const auto engraver = EngraverFor(system, e.staff);
          painter_.fillPath(engraver.SharpPath(centre.x(), centre.y()), ink_);
          break;
        }
        const char32_t glyphCode =
            e.value == 0 ? kNatural : e.value == 2 ? kDoubleSharp : e.value == -2 ? kDoubleFlat : kFlat;
        const QPainterPath glyph = font_.Glyph(glyphCode);
        const QRectF box = glyph.boundingRect();
        // A flat's bowl sits on its step: its foot half a space below; the rest are centred.
        const bool flat = e.value < 0;
        const double dy = flat ? centre.y() + 0.55 * space_ - box.bottom() : centre.y() - box.center().y();
        painter_.fillPath(glyph.translated(centre.x() - box.right(), dy), ink_);
        break;
      }
      case Symbol::kTimeDigits: {
        const QPainterPath digits = TextPath(QString::number(e.value), 2.0, true, false);
        // Each number fills its half of the staff: two spaces high.
        const QRectF box = digits.boundingRect();
        const double scale = 2.0 * space_ / std::max(1.0, box.height());
        QTransform t;
        const QPointF c = At(e.x, e.y);
        t.translate(c.x(), c.y());
        t.scale(scale, scale);
        t.translate(-box.center().x(), -box.center().y());
        painter_.fillPath(t.map(digits), ink_);
        break;
      }
      case Symbol::kHead: {
        const auto engraver = EngraverFor(system, e.staff);
        const QColor color = headColor ? headColor(e.note) : ink_;
        painter_.fillPath(HeadPath(engraver, static_cast<NoteValue>(e.value), At(e.x, e.y)), color);
        break;
      }
      case Symbol::kLedgerLine:
        HorizontalLine(e.x, e.x2, e.y, 0.16);
        break;
      case Symbol::kStem:
        VerticalLine(e.x, e.y, e.y2, notation::kStemThickness, ink_);
        break;
      case Symbol::kFlag: {
        const bool hangsDown = e.y2 > e.y;
        for (int i = 0; i < e.value; ++i) {
          const double along = hangsDown ? e.y + i * 0.8 : e.y - i * 0.8;
          painter_.fillPath(artwork::FlagAt(At(e.x, along), space_,
                                            hangsDown ? artwork::StemDirection::kUp
                                                      : artwork::StemDirection::kDown),
                            ink_);
        }
        break;
      }
      case Symbol::kBeam: {
        const double half = notation::kBeamThickness / 2;
        QPolygonF beam;
        beam << At(e.x, e.y - half) << At(e.x2, e.y2 - half) << At(e.x2, e.y2 + half)
             << At(e.x, e.y + half);
        QPainterPath path;
        path.addPolygon(beam);
        painter_.fillPath(path, ink_);
        break;
      }
      case Symbol::kDot: {
        QPainterPath dot;
        dot.addEllipse(At(e.x, e.y), 0.21 * space_, 0.21 * space_);
        painter_.fillPath(dot, ink_);
        break;
      }
      case Symbol::kRest: {
        const QPainterPath glyph = font_.Glyph(RestGlyph(static_cast<NoteValue>(e.value)));
        const QPointF middle = At(e.x, e.y);
        const QRectF box = glyph.boundingRect();
        // A whole rest hangs from the fourth line, a half rest sits on the middle one, the
        // others stand centred on the staff.
        double dy = middle.y() - box.center().y();
        if (e.value == int(NoteValue::kWhole)) dy = middle.y() - space_ - box.top();
        if (e.value == int(NoteValue::kHalf)) dy = middle.y() - box.bottom();
        painter_.fillPath(glyph.translated(middle.x() - box.center().x(), dy), ink_);
        break;
      }
      case Symbol::kTie: {
        // A crescent, thickest in the middle, its ends thin.
        const QPointF a = At(e.x, e.y), b = At(e.x2, e.y2);
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        // Flatter the longer it is, as engravers draw them: half a space over a short one.
        const double bulge = e.value * std::min(0.8, 0.25 + 0.04 * length / space_) * space_;
        const double thick = e.value * 0.16 * space_;
        const QPointF c1 = a + QPointF((b.x() - a.x()) * 0.25, bulge);
        const QPointF c2 = a + QPointF((b.x() - a.x()) * 0.75, bulge + (b.y() - a.y()));
        QPainterPath tie;
        tie.moveTo(a);
        tie.cubicTo(c1, c2, b);
        tie.cubicTo(c2 + QPointF(0, thick), c1 + QPointF(0, thick), a);
        tie.closeSubpath();
        painter_.fillPath(tie, ink_);
        break;
      }
      case Symbol::kSlur: {
        // Like a tie, thicker and higher, its height growing with its length.
        const QPointF a = At(e.x, e.y), b = At(e.x2, e.y2);
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y()) / space_;
        const double bulge = e.value * notation::SlurBulge(length) * space_;
        const double thick = e.value * 0.18 * space_;
        const QPointF along = b - a;
        const QPointF c1 = a + along * 0.25 + QPointF(0, bulge);
        const QPointF c2 = a + along * 0.75 + QPointF(0, bulge);
        QPainterPath slur;
        slur.moveTo(a);
        slur.cubicTo(c1, c2, b);
        slur.cubicTo(c2 - QPointF(0, thick), c1 - QPointF(0, thick), a);
        slur.closeSubpath();
        painter_.fillPath(slur, ink_);
        break;
      }
      case Symbol::kHairpin: {
        // Two lines from a point to an opening of a space and a half.
        const QPointF tip = At(e.value > 0 ? e.x : e.x2, e.y);
        const QPointF open = At(e.value > 0 ? e.x2 : e.x, e.y);
        const QPointF half(0, 0.65 * space_);
        QPainterPath lines;
        lines.moveTo(open - half);
        lines.lineTo(tip);
        lines.lineTo(open + half);
        QPen pen(ink_, std::max(1.0 / dpr_, 0.11 * space_));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter_.strokePath(lines, pen);
        break;
      }
      case Symbol::kDynamic: {
        // The letters of the face's dynamics, side by side, centred where the engraver says.
        QPainterPath word;
        double x = 0;
        for (const char letter : notation::DynamicName(e.value)) {
          const QPainterPath glyph = font_.Glyph(DynamicGlyph(letter));
          const QRectF box = glyph.boundingRect();
          // An f's tail reaches back under the letter before it, as engravers set "mf".
          if (letter == 'f' && x > 0) x -= 0.3 * space_;
          word.addPath(glyph.translated(x - box.left(), 0));
          x += box.width() - 0.05 * space_;
        }
        FillCentred(word, At(e.x, e.y), ink_);
        break;
      }
      case Symbol::kArticulation:
        DrawArticulation(e);
        break;
      case Symbol::kLyric: {
        if (e.value < 0 || std::size_t(e.value) >= system.texts.size()) break;
        // Letters of 1.6 spaces' pixel size (TextPath's heights are a seventh less).
        const QPainterPath text =
            TextPath(QString::fromStdString(system.texts[std::size_t(e.value)]), 1.6 / 1.4, false,
                     false);
        // Centred under its note on the row's baseline, so that a verse reads as one line.
        const QPointF at = At(e.x, e.y);
        painter_.fillPath(text.translated(at.x() - text.boundingRect().center().x(), at.y()), ink_);
        break;
      }
      case Symbol::kHyphen: {
        const QPointF at = At(e.x, e.y - 0.45);
        painter_.fillRect(QRectF(at.x() - 0.3 * space_, at.y() - 0.06 * space_, 0.6 * space_,
                                 std::max(1.0 / dpr_, 0.12 * space_)),
                          ink_);
        break;
      }
      case Symbol::kBarNumber: {
        const QPainterPath number = TextPath(QString::number(e.value), 1.1, false, true);
        painter_.fillPath(number.translated(At(e.x, e.y)), ink_);
        break;
      }
      case Symbol::kFinger:
      case Symbol::kTupletNumber: {
        const QPainterPath number =
            TextPath(QString::number(e.value), 1.0, e.symbol == Symbol::kFinger,
                     e.symbol == Symbol::kTupletNumber);
        FillCentred(number, At(e.x, e.y), ink_);
        break;
      }
    }
  }

  // A mark on a note, centred where the engraver says; `x2` says which side of the note it is on.
  void DrawArticulation(const notation::Engraved& e) {
    const QPointF c = At(e.x, e.y);
    const double s = space_;
    const double side = e.x2 < 0 ? -1 : 1;  // towards the outside of the note
    QPen pen(ink_, std::max(1.0 / dpr_, 0.13 * s));
    pen.setCapStyle(Qt::FlatCap);
    switch (e.value) {
      case songs::kStaccato: {
        QPainterPath dot;
        dot.addEllipse(c, 0.19 * s, 0.19 * s);
        painter_.fillPath(dot, ink_);
        break;
      }
      case songs::kStaccatissimo: {
        // A wedge, its point towards the note.
        QPainterPath wedge;
        wedge.moveTo(c + QPointF(0, -side * 0.35 * s));
        wedge.lineTo(c + QPointF(0.17 * s, side * 0.35 * s));
        wedge.lineTo(c + QPointF(-0.17 * s, side * 0.35 * s));
        wedge.closeSubpath();
        painter_.fillPath(wedge, ink_);
        break;
      }
      case songs::kTenuto:
        painter_.fillRect(QRectF(c.x() - 0.6 * s, c.y() - 0.07 * s, 1.2 * s, 0.14 * s), ink_);
        break;
      case songs::kAccent: {
        QPainterPath accent;
        accent.moveTo(c + QPointF(-0.6 * s, -0.33 * s));
        accent.lineTo(c + QPointF(0.6 * s, 0));
        accent.lineTo(c + QPointF(-0.6 * s, 0.33 * s));
        painter_.strokePath(accent, pen);
        break;
      }
      case songs::kMarcato: {
        // A roof over the note, opening towards it.
        QPainterPath roof;
        roof.moveTo(c + QPointF(-0.45 * s, -side * 0.45 * s));
        roof.lineTo(c + QPointF(0, side * 0.45 * s));
        roof.lineTo(c + QPointF(0.45 * s, -side * 0.45 * s));
        pen.setWidthF(std::max(1.0 / dpr_, 0.18 * s));
        painter_.strokePath(roof, pen);
        break;
      }
      case songs::kFermata:
        FillCentred(font_.Glyph(side < 0 ? 0x1D110 : 0x1D111), c, ink_);
        break;
      default:
        break;
    }
  }

  QPainter& painter_;
  double space_;
  QPointF origin_;
  double dpr_;
  artwork::MusicFont font_;
  QColor ink_ = StaffView::Ink();
};

}  // namespace

StaffView::StaffView(PositionSource position, NowSource now, QWidget* parent)
    : NotationView(std::move(position), std::move(now), parent) {
  // Not the name of the button that shows it, so that a screen reader finds each by its own.
  setAccessibleName(QStringLiteral("乐谱：五线谱"));
}

QColor StaffView::Ink() {
  return {20, 20, 24};
}

QColor StaffView::Paper() {
  return {255, 254, 248};
}

double StaffView::SpaceFor(double viewHeight, double dpr) {
  // Two systems of a grand staff in view; no smaller than a printed part, no larger than a
  // beginner's book.
  const double space = std::clamp(viewHeight / 52.0, 6.0, 12.0);
  return std::max(2.0, std::round(space * dpr)) / dpr;
}

void StaffView::DrawSystem(QPainter& painter, const EngravedSystem& system, double space,
                           QPointF origin, double dpr,
                           const std::function<QColor(int note)>& headColor) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  SystemPainter(painter, space, origin, dpr).Draw(system, headColor);
  painter.restore();
}

void StaffView::DrawMarkedHeads(QPainter& painter, const EngravedSystem& system, double space,
                                QPointF origin, double dpr,
                                const std::function<QColor(int note)>& headColor) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  SystemPainter(painter, space, origin, dpr).DrawHeads(system, headColor);
  painter.restore();
}

void StaffView::SceneChanged() {
  laidOutWidth_ = -1;
  scroll_.JumpTo(0);
}

void StaffView::resizeEvent(QResizeEvent* event) {
  NotationView::resizeEvent(event);
  laidOutWidth_ = -1;
}

void StaffView::LayOut(QSizeF size, double dpr) {
  if (size.width() == laidOutWidth_ && size.height() == laidOutHeight_ && dpr == laidOutDpr_)
    return;
  laidOutWidth_ = size.width();
  laidOutHeight_ = size.height();
  laidOutDpr_ = dpr;
  space_ = SpaceFor(size.height(), dpr);
  page_ = {};
  pictures_.clear();
  spare_.clear();
  systemTops_.clear();
  if (!scene()) return;
  const double width = std::max(20.0, size.width() / space_ - 2 * kMarginSpaces);
  page_ = notation::Engrave(scene()->written(), scene()->fingers(), width);
  pictures_.resize(page_.systems.size());
  for (const EngravedSystem& system : page_.systems) systemTops_.push_back(system.top * space_);
}

const QImage& StaffView::Picture(std::size_t index, double dpr) {
  QImage& picture = pictures_[index];
  if (!picture.isNull()) return picture;
  // All pictures are as tall as the tallest system, so that one let go serves any other: a new
  // image of megabytes costs more to touch for the first time than to draw.
  if (!spare_.empty()) {
    picture = std::move(spare_.back());
    spare_.pop_back();
  } else {
    double tallest = 0;
    for (const EngravedSystem& s : page_.systems) tallest = std::max(tallest, s.height);
    picture = QImage(QSize(static_cast<int>(std::ceil(laidOutWidth_ * dpr)),
                           static_cast<int>(std::ceil(tallest * space_ * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
  }
  picture.fill(Paper());
  QPainter painter(&picture);
  DrawSystem(painter, page_.systems[index], space_, QPointF(kMarginSpaces * space_, 0), dpr, {});
  return picture;
}

void StaffView::KeepPicturesNear(std::size_t first, std::size_t last) {
  // Those in view and the next one below; the rest are let go, a few kept for the next systems.
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    if (pictures_[i].isNull() || (i + 1 >= first && i <= last + 1)) continue;
    if (spare_.size() < 2) spare_.push_back(std::move(pictures_[i]));
    pictures_[i] = QImage();
  }
}

void StaffView::DrawNextPicture() {
  // Between frames, the system that will glide in next is drawn before it is needed.
  if (nextToDraw_ < pictures_.size() && pictures_[nextToDraw_].isNull())
    Picture(nextToDraw_, laidOutDpr_);
}

int StaffView::SystemOf(const WrittenPlace& at) const {
  if (page_.barPlaces.empty()) return 0;
  const auto bar = static_cast<std::size_t>(std::clamp<int>(at.bar, 0, int(page_.barPlaces.size()) - 1));
  return page_.barPlaces[bar].first;
}

double StaffView::OffsetFor(const WrittenPlace& at, double viewHeight) const {
  return PageOffsetFor(systemTops_, page_.height * space_, viewHeight, SystemOf(at));
}

void StaffView::Render(QPainter& painter, QSizeF size, const WrittenPlace& at, double offset) {
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  LayOut(size, dpr);
  painter.fillRect(QRectF(QPointF(0, 0), size), Paper());
  std::size_t first = page_.systems.size(), last = 0;
  for (std::size_t i = 0; i < page_.systems.size(); ++i) {
    const EngravedSystem& system = page_.systems[i];
    const double top = std::round((system.top * space_ - offset) * dpr) / dpr;
    const double bottom = top + system.height * space_;
    if (bottom < 0 || top > size.height()) continue;
    first = std::min(first, i);
    last = i;
    const QImage& picture = Picture(i, dpr);
    painter.drawImage(QPointF(0, top), picture,
                      QRectF(0, 0, picture.width(), std::ceil(system.height * space_ * dpr)));
    DrawMarkedHeads(painter, system, space_, QPointF(kMarginSpaces * space_, top), dpr, [this](int note) {
      const NoteMark mark = MarkOfNote(note);
      return mark == NoteMark::kNone ? QColor() : MarkColor(mark, Ink());
    });
  }
  if (first <= last) {
    KeepPicturesNear(first, last);
    nextToDraw_ = last + 1;
  }
  const QRectF band = CursorRect(at, offset);
  if (band.isEmpty()) return;
  QColor fill = kCursor;
  fill.setAlpha(46);
  painter.fillRect(band, fill);
  painter.fillRect(QRectF(band.center().x() - 1, band.top(), 2, band.height()), kCursor);
}

QRectF StaffView::CursorRect(const WrittenPlace& at, double offset) const {
  if (page_.barPlaces.empty() || at.bar < 0) return {};
  const auto [systemIndex, barIndex] =
      page_.barPlaces[static_cast<std::size_t>(std::min<int>(at.bar, int(page_.barPlaces.size()) - 1))];
  const EngravedSystem& system = page_.systems[static_cast<std::size_t>(systemIndex)];
  const notation::EngravedBar& bar = system.bars[static_cast<std::size_t>(barIndex)];
  const double x = (kMarginSpaces + bar.XAt(std::max(0.0, at.units))) * space_;
  const double top = system.top * space_ - offset;
  return QRectF(QPointF(x - kCursorHalfWidth * space_, top + (system.staffTop[0] - 1.5) * space_),
                QPointF(x + kCursorHalfWidth * space_, top + (system.staffTop[1] + 5.5) * space_));
}

void StaffView::Frame() {
  // Only the cursor moves while the page stands: the rest of the view is painted again only when
  // the page glides.
  const WrittenPlace at = PlaceNow();
  const std::int64_t now = NowNs();
  scroll_.GlideTo(OffsetFor(at, height()), now);
  const double offset = scroll_.OffsetAt(now);
  if (offset != shownOffset_) {
    update();
    return;
  }
  const QRectF band = CursorRect(at, offset);
  update(band.united(cursorRect_).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void StaffView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QSizeF size = this->size();
  LayOut(size, devicePixelRatioF());
  const WrittenPlace at = PlaceNow();
  const double target = OffsetFor(at, size.height());
  const std::int64_t now = NowNs();
  if (playing())
    scroll_.GlideTo(target, now);
  else
    scroll_.JumpTo(target);
  shownOffset_ = scroll_.OffsetAt(now);
  Render(painter, size, at, shownOffset_);
  cursorRect_ = CursorRect(at, shownOffset_);
  if (playing() && nextToDraw_ < pictures_.size() && pictures_[nextToDraw_].isNull())
    QTimer::singleShot(0, this, &StaffView::DrawNextPicture);
  // The glide goes on between the clock's frames when it is stopped.
  if (!playing() && scroll_.GlidingAt(now)) update();
}

}  // namespace quellwyn::practice
