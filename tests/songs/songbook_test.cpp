// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/songbook.h"

#include <gtest/gtest.h>

#include <set>

#include "base/piano_keys.h"

namespace quellwyn::songs {
namespace {

// What a learner needs of every piece the program offers: it opens, it has a tune for the right
// hand and (for all but the plainest) a left hand, every note on the piano, and whole bars.
TEST(Songbook, EveryPieceOpensWithItsHands) {
  const std::vector<SongbookEntry>& book = Songbook();
  ASSERT_GE(book.size(), 12u);
  std::set<std::string> titles;
  for (const SongbookEntry& entry : book) {
    SCOPED_TRACE(entry.id);
    titles.insert(entry.title);
    PieceOrError read = ReadSongbookPiece(entry.id);
    ASSERT_TRUE(std::holds_alternative<Piece>(read)) << std::get<ReadError>(read).why;
    const Piece& piece = std::get<Piece>(read);
    EXPECT_EQ(piece.title, entry.title);
    EXPECT_FALSE(piece.origin.empty());
    int right = 0, left = 0;
    for (const PieceNote& note : piece.notes) {
      EXPECT_TRUE(base::IsKey(note.key));
      right += note.hand == Hand::kRight;
      left += note.hand == Hand::kLeft;
    }
    EXPECT_GT(right, 16);
    EXPECT_GT(left, 0);
    const std::vector<std::int64_t> bars = BarStarts(piece);
    EXPECT_GE(bars.size(), 9u);
    EXPECT_EQ(bars.back(), piece.endTick);
  }
  for (const char* title : {"小星星", "两只老虎", "欢乐颂", "新年好", "玛丽有只小羊羔", "生日快乐",
                            "茉莉花", "送别", "铃儿响叮当", "友谊地久天长", "小步舞曲 (G 大调)",
                            "致爱丽丝"}) {
    EXPECT_TRUE(titles.contains(title)) << title;
  }
}

TEST(Songbook, AnUnknownPieceIsRefused) {
  EXPECT_TRUE(std::holds_alternative<ReadError>(ReadSongbookPiece("no-such-piece")));
}

}  // namespace
}  // namespace quellwyn::songs
