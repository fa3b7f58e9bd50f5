// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/music_font.h"
#include "log/log.h"

#include <QFont>
#include <QSet>
#include <cstdio>
#include <mutex>

namespace quellwyn::artwork {

namespace {

// The window's pictures are drawn on a start-up thread as well as on the interface thread.
std::mutex& FamilyMutex() {
  static std::mutex mutex;
  return mutex;
}

QString& FamilyName() {
  static QString family = QString::fromLatin1(MusicFont::kNotoMusic);
  return family;
}

void WarnMissingOnce(const QString& family) {
  static QSet<QString> warned;
  const std::lock_guard lock(FamilyMutex());
  if (warned.contains(family)) return;
  warned.insert(family);
  log::Line("artwork",
            "the font \"%s\" is not installed (Debian package fonts-noto-core); clefs are "
            "drawn without it",
            family.toUtf8().constData());
}

}  // namespace

QString MusicFont::Family() {
  const std::lock_guard lock(FamilyMutex());
  return FamilyName();
}

void MusicFont::SetFamily(const QString& family) {
  const std::lock_guard lock(FamilyMutex());
  FamilyName() = family;
}

MusicFont::MusicFont(qreal staffSpace) {
  const QString family = Family();
  QFont font(family);
  font.setStyleStrategy(QFont::NoFontMerging);
  raw_ = QRawFont::fromFont(font);
  // Without the face, the font database hands out another one; its "clefs" would be boxes.
  available_ = raw_.isValid() && raw_.familyName() == family && raw_.supportsCharacter(kTrebleClef);
  if (raw_.isValid()) raw_.setPixelSize(4 * staffSpace);
  if (!available_) WarnMissingOnce(family);
}

QPainterPath MusicFont::Glyph(char32_t codePoint) const {
  if (!available_) return {};
  const QList<quint32> glyphs = raw_.glyphIndexesForString(QString::fromUcs4(&codePoint, 1));
  if (glyphs.isEmpty() || glyphs.front() == 0) return {};
  return raw_.pathForGlyph(glyphs.front());
}

}  // namespace quellwyn::artwork
