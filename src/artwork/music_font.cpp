#include "artwork/music_font.h"

#include <QFont>
#include <QString>

namespace quellwyn::artwork {

namespace {
constexpr char kFamily[] = "Noto Music";
}

MusicFont::MusicFont(qreal staffSpace) {
  QFont font(QString::fromLatin1(kFamily));
  font.setStyleStrategy(QFont::NoFontMerging);
  raw_ = QRawFont::fromFont(font);
  available_ = raw_.isValid() && raw_.familyName() == QLatin1String(kFamily) &&
               raw_.supportsCharacter(kTrebleClef);
  if (raw_.isValid()) raw_.setPixelSize(4 * staffSpace);
}

QPainterPath MusicFont::Glyph(char32_t codePoint) const {
  if (!available_) return {};
  const QList<quint32> glyphs = raw_.glyphIndexesForString(QString::fromUcs4(&codePoint, 1));
  if (glyphs.isEmpty() || glyphs.front() == 0) return {};
  return raw_.pathForGlyph(glyphs.front());
}

}  // namespace quellwyn::artwork
