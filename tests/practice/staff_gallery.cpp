// SPDX-License-Identifier: GPL-3.0-or-later
// Writes each songbook piece as the staff view shows it, at 1× and 2×, into a folder (default
// /tmp/staff), so that the engraving can be looked at beside printed music; or the files named.
//   staff_gallery [folder] [width] [height] [FILE...]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "practice/notation_scene.h"
#include "practice/staff_view.h"
#include "songs/read_piece.h"
#include "songs/songbook.h"

using namespace quellwyn;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/staff");
  const int width = argc > 2 ? std::atoi(argv[2]) : 1100;
  const int height = argc > 3 ? std::atoi(argv[3]) : 560;
  QDir().mkpath(folder);
  std::vector<std::pair<std::string, songs::PieceOrError>> pieces;
  for (int i = 4; i < argc; ++i) {
    pieces.emplace_back(QFileInfo(QString::fromLocal8Bit(argv[i])).completeBaseName().toStdString(),
                        songs::ReadPieceFile(argv[i]));
  }
  if (pieces.empty()) {
    for (const songs::SongbookEntry& entry : songs::Songbook())
      pieces.emplace_back(entry.id, songs::ReadSongbookPiece(entry.id));
  }
  for (const auto& [name, read] : pieces) {
    if (const auto* error = std::get_if<songs::ReadError>(&read)) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error->why.c_str());
      continue;
    }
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
      const QString path = QStringLiteral("%1/%2-%3x.png").arg(folder, QString::fromStdString(name)).arg(dpr);
      image.save(path);
      std::printf("%s\n", qPrintable(path));
    }
  }
  return 0;
}
