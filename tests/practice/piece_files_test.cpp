// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/piece_files.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace quellwyn::practice {
namespace {

// Checks the helpers that decide which files count as pieces: by ending, in the open dialog's
// filter string, in a drag and drop, and in the recent list. Each test builds its own input, and
// the settings test its own temporary directory, so they can run in any order. A refused name
// comes back as false and a refused drop as an empty string.
TEST(PieceFiles, TheReadersEndingsArePiecesWhateverTheirCase) {
  struct Case {
    const char* path;
    bool piece;
  };
  // The bare "mid" fails because an ending needs its dot, and "b.mid.txt" because the last ending
  // decides.
  for (const Case c : {Case{"/a/b.mid", true}, Case{"/a/b.MIDI", true}, Case{"b.kar", true},
                       Case{"b.musicxml", true}, Case{"b.Xml", true}, Case{"b.MXL", true},
                       Case{"b.wav", false}, Case{"mid", false}, Case{"/a/b.mid.txt", false}}) {
    EXPECT_EQ(IsPieceFileName(QString::fromUtf8(c.path)), c.piece) << c.path;
  }
}

// The dialog's first filter offers every ending the readers take, and each line offers no other.
TEST(PieceFiles, TheDialogOffersTheReadersEndings) {
  const QStringList filters = PieceFileFilter().split(QStringLiteral(";;"));
  ASSERT_EQ(filters.size(), 3);
  for (const char* ending : {"mid", "midi", "kar", "musicxml", "xml", "mxl"}) {
    // The space or bracket after the ending is part of the match. Without it "*.midi" would
    // satisfy the search for "*.mid" as well.
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.%1 ").arg(QLatin1StringView(ending))) ||
                filters.front().contains(QStringLiteral("*.%1)").arg(QLatin1StringView(ending))))
        << ending;
  }
  static const QRegularExpression pattern(QStringLiteral("\\*(\\.\\w+)"));
  for (const QString& filter : filters) {
    for (const QRegularExpressionMatch& match : pattern.globalMatch(filter)) {
      // The captured group keeps its dot, so "*.kar" is tried as "piece.kar".
      EXPECT_TRUE(IsPieceFileName("piece" + match.captured(1))) << filter.toStdString();
    }
  }
}

TEST(PieceFiles, ADropOpensOnlyOneLocalPiece) {
  auto drop = [](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    return DroppedPieceFile(&data);
  };
  EXPECT_EQ(drop({QUrl::fromLocalFile(QStringLiteral("/tmp/小星星.mid"))}),
            QStringLiteral("/tmp/小星星.mid"));
  EXPECT_EQ(drop({QUrl(QStringLiteral("https://example.org/a.mid"))}), QString());
  EXPECT_EQ(drop({QUrl::fromLocalFile(QStringLiteral("/tmp/a.wav"))}), QString());
  // Either file would open alone; two together are refused rather than the first being taken.
  EXPECT_EQ(drop({QUrl::fromLocalFile(QStringLiteral("/tmp/a.mid")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/b.mid"))}),
            QString());
  EXPECT_EQ(DroppedPieceFile(nullptr), QString());
}

TEST(PieceFiles, RecentPiecesAreTheTwentyNewestFirstEachOnce) {
  QStringList recent;
  // Numbers 0 to 24 go in, so 0 to 4 fall off the end and the twenty left run from 24 down to 5.
  for (int i = 0; i < 25; ++i) recent = WithRecentPiece(recent, QStringLiteral("/p/%1.mid").arg(i));
  ASSERT_EQ(recent.size(), kMaxRecentPieces);
  EXPECT_EQ(recent.front(), QStringLiteral("/p/24.mid"));
  EXPECT_EQ(recent.back(), QStringLiteral("/p/5.mid"));
  // Opened again, an old one comes to the front and is not listed twice.
  recent = WithRecentPiece(recent, QStringLiteral("/p/10.mid"));
  EXPECT_EQ(recent.size(), kMaxRecentPieces);
  EXPECT_EQ(recent.front(), QStringLiteral("/p/10.mid"));
  EXPECT_EQ(recent.count(QStringLiteral("/p/10.mid")), 1);
  // Piece 10 leaves its old place at index 14, which moves 24 from the front to index 1 and drops
  // nothing.
  EXPECT_EQ(recent[1], QStringLiteral("/p/24.mid"));
}

TEST(PieceFiles, RecentPiecesAreKeptInTheSettingsFile) {
  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("settings.ini"));
  // The file does not exist yet, and that reads as an empty list.
  EXPECT_TRUE(LoadRecentPieces(settings).isEmpty());
  const QStringList recent{QStringLiteral("/音乐/欢乐颂.musicxml"), QStringLiteral("/b/c.mid")};
  SaveRecentPieces(settings, recent);
  EXPECT_EQ(LoadRecentPieces(settings), recent);
}

}  // namespace
}  // namespace quellwyn::practice
