// SPDX-License-Identifier: GPL-3.0-or-later
// Writes each songbook piece as the staff view shows it, at 1× and 2×, into a folder (default
// /tmp/staff), so that the engraving can be looked at beside printed music.
//   staff_gallery [folder] [width] [height]
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "practice/notation_scene.h"
#include "practice/staff_view.h"
#include "songs/songbook.h"

using namespace quellwyn;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/staff");
  const int width = argc > 2 ? std::atoi(argv[2]) : 1100;
  const int height = argc > 3 ? std::atoi(argv[3]) : 560;
  QDir().mkpath(folder);
  for (const songs::SongbookEntry& entry : songs::Songbook()) {
    const auto read = songs::ReadSongbookPiece(entry.id);
    const auto& piece = std::get<songs::Piece>(read);
    const auto timeline = songs::PracticeTimeline::Of(piece);
    auto scene = std::make_shared<const practice::NotationScene>(piece, timeline);
    for (const double dpr : {1.0, 2.0}) {
      practice::StaffView view([](std::int64_t) { return songs::PracticeClock::Position{}; },
                               [] { return std::int64_t{0}; });
      view.SetScene(scene);
      QImage image(QSize(width, height) * dpr, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(dpr);
      QPainter painter(&image);
      view.Render(painter, QSizeF(width, height), {0, 0}, 0);
      painter.end();
      const QString path = QStringLiteral("%1/%2-%3x.png").arg(folder, QString::fromStdString(entry.id)).arg(dpr);
      image.save(path);
      std::printf("%s\n", qPrintable(path));
    }
  }
  return 0;
}
