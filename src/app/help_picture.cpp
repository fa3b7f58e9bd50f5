// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/help_picture.h"

#include <QPainter>
#include <QPainterPath>

#include "artwork/canvas.h"

namespace quellwyn::app {
namespace {

// Paints an annotated copy of the main window: the grabbed image first, then key letters, group
// frames, captions with arrows, numbered marks and the legend, each layer over the one before.
// Control rectangles arrive in main-window coordinates and pass once through InPicture, which
// shifts them into the picture. The space plate and the legend panel have fixed places in the
// picture and skip that step. The drawing helpers leave their pen, brush and font set on the
// shared painter, so each sets what it needs before it draws.
const QColor kMarkRed(0xE0, 0x1E, 0x2B);
const QColor kFrameRed(0xD2, 0x1F, 0x2A);
const QColor kFrameBlue(0x1F, 0x5F, 0xD6);
const QColor kInk(0x23, 0x1F, 0x2E);
const QColor kGround(0xEE, 0xEA, 0xF4);
const QColor kCapNavy(0x1E, 0x33, 0x7A);
const QColor kMagenta(0xFF, 0x00, 0xFF);

// The row of PC-key letters runs along the bottom of the white keys, level with the magenta
// "space" label the help window lays over the picture at (216, 416).
constexpr int kLetterTop = 415;
constexpr int kLetterHeight = 13;
// Already in picture coordinates, so it must not go through InPicture. It reaches 5 pixels beyond
// the 48-pixel label on either side; moving the label means moving this too.
const QRect kSpaceLabelPlate(211, 413, 58, 17);

QFont PictureFont(int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Apply once per point: with the origin at (2, 0), window point (100, 50) becomes (102, 50), and a
// second call would shift it again.
QPoint InPicture(const QPoint& windowPoint) {
  return windowPoint + kWindowOrigin;
}

// The result's right() is left plus width, one more than QRect::right(), so lines drawn from it
// meet the true edge.
QRectF InPicture(const QRect& windowRect) {
  return QRectF(windowRect.translated(kWindowOrigin));
}

// Takes only the horizontal centre from the key, which keeps the caps in one row whatever the
// keys' heights. A key spanning x 100 to 120 has its centre at 110 and gets a cap from 103 to 117.
// The result is still in window coordinates.
QRect LetterCap(const QRect& key) {
  return {key.center().x() - 7, kLetterTop, 15, kLetterHeight};
}

void DrawMark(QPainter& p, const QPointF& centre, int number) {
  const qreal r = kMarkRadius;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawEllipse(centre + QPointF(0.8, 1.2), r, r);
  p.setBrush(kMarkRed);
  p.setPen(QPen(Qt::white, 1.6));
  // The 1.6-pixel pen straddles the outline, so shrinking the radius by half of it makes the white
  // rim end exactly at r.
  p.drawEllipse(centre, r - 0.8, r - 0.8);
  p.setPen(Qt::white);
  // Two digits need the smaller size to fit the 18-pixel circle.
  p.setFont(PictureFont(number >= 10 ? 10 : 12, true));
  p.drawText(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
             QString::number(number));
}

// A caption on a white rounded tag with a coloured edge.
QRectF DrawTag(QPainter& p, const QPointF& centre, const QString& text, const QColor& color) {
  const QFont font = PictureFont(12, true);
  // Leaves 7 pixels beside the text at each end: a caption 48 pixels wide gets a 62-pixel tag.
  // Callers use the returned rectangle to start their arrows at the tag's edge.
  const qreal width = QFontMetricsF(font).horizontalAdvance(text) + 14;
  const QRectF tag(centre.x() - width / 2, centre.y() - 9, width, 18);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 60));
  p.drawRoundedRect(tag.translated(0.8, 1.2), 9, 9);
  p.setPen(QPen(color, 1.6));
  p.setBrush(Qt::white);
  p.drawRoundedRect(tag, 9, 9);
  p.setFont(font);
  p.setPen(color);
  p.drawText(tag, Qt::AlignCenter, text);
  return tag;
}

// The tip lands exactly on `to`. The points must lie more than 6 pixels apart, or no shaft is left
// once room is made for the head.
void DrawArrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& color) {
  p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
  QLineF shaft(from, to);
  const qreal head = 7;
  // Stops the shaft 6 pixels short, just inside the head, so its round cap does not blunt the
  // point. A 20-pixel arrow gets a 14-pixel shaft.
  shaft.setLength(shaft.length() - head + 1);
  p.drawLine(shaft);
  // Runs backwards from the tip because setAngle turns a line about its start: both copies keep
  // the tip and swing their far ends out to the head's corners.
  QLineF back(to, from);
  back.setLength(head);
  QLineF left = back;
  left.setAngle(back.angle() + 28);
  QLineF right = back;
  right.setAngle(back.angle() - 28);
  QPainterPath tip;
  tip.moveTo(to);
  tip.lineTo(left.p2());
  tip.lineTo(right.p2());
  tip.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(tip);
}

// Two framed halves of one group on either side of the picture area, joined by a dashed line
// that carries the group's caption.
void DrawGroup(QPainter& p, const QRect& left, const QRect& right, const QString& caption,
               const QColor& color) {
  // With a 2-pixel pen the frame's inner edge stays 1.5 pixels clear of the controls it surrounds.
  const QRectF l = InPicture(left).adjusted(-2.5, -2.5, 2.5, 2.5);
  const QRectF r = InPicture(right).adjusted(-2.5, -2.5, 2.5, 2.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, 2));
  p.drawRoundedRect(l, 4, 4);
  p.drawRoundedRect(r, 4, 4);
  // Averaging the two centres keeps the joining line level even when the halves differ in height.
  const qreal y = (l.center().y() + r.center().y()) / 2;
  p.setPen(QPen(color, 1.6, Qt::DashLine, Qt::FlatCap));
  p.drawLine(QPointF(l.right(), y), QPointF(r.left(), y));
  DrawTag(p, QPointF((l.right() + r.left()) / 2, y), caption, color);
}

void DrawLetters(QPainter& p, const MainWindowParts& parts) {
  p.setFont(PictureFont(11, true));
  // Keys and letters are paired by index alone, so both arrays must keep the same order.
  for (std::size_t i = 0; i < parts.letterKeys.size(); ++i) {
    const QRectF cap = InPicture(LetterCap(parts.letterKeys[i]));
    p.setPen(Qt::NoPen);
    p.setBrush(kCapNavy);
    p.drawRoundedRect(cap, 2.5, 2.5);
    p.setPen(Qt::white);
    p.drawText(cap, Qt::AlignCenter, QString::fromUtf8(PlayingLetters()[i].text));
  }
  // The plate the magenta label sits on looks like the space bar it names.
  p.setPen(QPen(kMagenta, 1.2));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(kSpaceLabelPlate).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

void DrawLegend(QPainter& p) {
  const QRectF panel(6.5, 437.5, kHelpPictureSize.width() - 13, 72);
  p.setPen(QPen(QColor(0xB9, 0xA8, 0xD8), 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(panel, 6, 6);
  constexpr int kColumns = 7;
  // The panel is 877 pixels wide, which gives columns of about 123.6 pixels.
  const qreal column = (panel.width() - 12) / kColumns;
  for (int n = 1; n <= 14; ++n) {
    // Fills row by row: mark 7 ends the first row, and mark 9 gives row 1, column 1, the second
    // place in the second row.
    const int row = (n - 1) / kColumns;
    const int col = (n - 1) % kColumns;
    const qreal x = panel.left() + 8 + col * column;
    const qreal y = panel.top() + 18 + row * 35;
    DrawMark(p, QPointF(x + kMarkRadius, y), n);
    // DrawMark leaves a white pen and a bold font behind; without this reset the legend would be
    // white on white.
    p.setPen(kInk);
    p.setFont(PictureFont(13, false));
    p.drawText(QRectF(x + 2 * kMarkRadius + 5, y - 11, column - 2 * kMarkRadius - 6, 22),
               Qt::AlignLeft | Qt::AlignVCenter, HelpLegend(n));
  }
}

}  // namespace

const std::array<PlayingLetter, 16>& PlayingLetters() {
  static const std::array<PlayingLetter, 16> kLetters = {{{"A", 65},
                                                          {"S", 83},
                                                          {"D", 68},
                                                          {"Z", 90},
                                                          {"X", 88},
                                                          {"C", 67},
                                                          {"V", 86},
                                                          {"B", 66},
                                                          {"N", 78},
                                                          {"M", 77},
                                                          {",", 188},
                                                          {".", 190},
                                                          {"/", 191},
                                                          {"L", 76},
                                                          {";", 186},
                                                          {"'", 222}}};
  return kLetters;
}

QString HelpLegend(int number) {
  static const std::array<const char*, 14> kLegend = {
      "五线谱显示区", "低音谱键盘显示", "高音谱键盘显示", "简谱唱名显示", "喇叭消音板",
      "电源开关",     "电脑键盘虚拟",   "停止学习五线谱", "高音图谱",     "高音谱图+变调",
      "低音图谱",     "低音图谱+变调",  "高低音图谱",     "全部图谱"};
  // Numbers such as 0 or 15 yield an empty string instead of indexing outside the table.
  if (number < 1 || number > 14) return {};
  return QString::fromUtf8(kLegend[static_cast<std::size_t>(number - 1)]);
}

// Centres are returned already shifted into the picture, ready for DrawMark.
std::vector<HelpMark> HelpMarks(const MainWindowParts& parts) {
  // Marks sit on a free corner of their control so that its caption stays readable.
  auto topLeft = [](const QRect& r) { return r.topLeft() + QPoint(4, 4); };
  // The study row's captions fill their buttons: its marks sit on the top edge, mostly above.
  auto onTopEdge = [](const QRect& r) { return r.topLeft() + QPoint(7, -1); };
  auto insideRight = [](const QRect& r) {
    return QPoint(r.right() - kMarkRadius - 2, r.center().y());
  };
  // Mark 7 has no control of its own: it stands beside the last letter cap, its circle starting 6
  // pixels to the right.
  std::vector<HelpMark> marks = {
      {1, InPicture(parts.pictureArea.topLeft() + QPoint(16, 16))},
      {2, InPicture(topLeft(parts.studyLow))},
      {3, InPicture(QPoint(parts.studyHigh.right() - 3, parts.studyHigh.top() + 4))},
      {4, InPicture(insideRight(parts.labelsButton))},
      {5, InPicture(parts.speakers[0].topLeft() + QPoint(22, 22))},
      {5, InPicture(parts.speakers[1].topLeft() + QPoint(22, 22))},
      {6, InPicture(insideRight(parts.powerButton))},
      {7, InPicture(QPoint(LetterCap(parts.letterKeys.back()).right() + kMarkRadius + 6,
                           kLetterTop + kLetterHeight / 2))},
      {8, InPicture(onTopEdge(parts.stopQuizButton))},
  };
  // Study sets 0 to 5 take numbers 9 to 14, so their order must match the legend's: set 2 becomes
  // mark 11.
  for (int i = 0; i < 6; ++i) {
    marks.push_back({9 + i, InPicture(onTopEdge(parts.studySets[static_cast<std::size_t>(i)]))});
  }
  return marks;
}

QImage DrawHelpPicture(const QImage& window, const MainWindowParts& parts, qreal dpr) {
  return artwork::PaintImage(kHelpPictureSize, dpr, kGround, [&](QPainter& p) {
    // Uses the logical size, so a grab 1600 pixels wide at ratio 2 covers 800 units and the
    // control rectangles still fit it.
    const QRectF windowArea(kWindowOrigin, window.deviceIndependentSize());
    p.drawImage(windowArea, window);
    p.setPen(QPen(QColor(0x8E, 0x80, 0xA8), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(windowArea.adjusted(-0.5, -0.5, 0.5, 0.5));

    DrawLetters(p, parts);

    DrawGroup(p, parts.rhythmStart.united(parts.rhythmList), parts.rhythmStop.united(parts.bandList),
              QStringLiteral("节奏控制"), kFrameBlue);
    DrawGroup(p, parts.record, parts.play, QStringLiteral("录音 播放 控制"), kFrameRed);

    // The tempo caption sits to the left of its buttons, the volume caption to the right.
    const QRectF tempo = InPicture(parts.tempo[0].united(parts.tempo[1]));
    // The tag is centred 56 pixels left of the buttons, and the arrow bridges the gap, ending 2
    // pixels short of them.
    const QRectF tempoTag = DrawTag(p, QPointF(tempo.left() - 56, tempo.center().y()),
                                    QStringLiteral("节奏速度"), kFrameBlue);
    DrawArrow(p, QPointF(tempoTag.right(), tempo.center().y()),
              QPointF(tempo.left() - 2, tempo.center().y()), kFrameBlue);
    const QRectF vol = InPicture(parts.volume[0].united(parts.volume[1]));
    const QRectF volTag = DrawTag(p, QPointF(vol.right() + 56, vol.center().y()),
                                  QStringLiteral("节奏音量"), kFrameBlue);
    DrawArrow(p, QPointF(volTag.left(), vol.center().y()),
              QPointF(vol.right() + 2, vol.center().y()), kFrameBlue);

    // Drawn after the letters and frames so that neither can cover a number.
    for (const HelpMark& mark : HelpMarks(parts)) DrawMark(p, mark.centre, mark.number);
    DrawLegend(p);
  });
}

}  // namespace quellwyn::app
