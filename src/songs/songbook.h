// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "songs/read_piece.h"

// The pieces that come with the program: public-domain melodies arranged for beginners, kept as
// MusicXML in the program's resources and read by the same reader as a learner's files.
namespace quellwyn::songs {

struct SongbookEntry {
  std::string id;     // stable, for the record: "twinkle"
  std::string title;  // as the song list shows it: "小星星"
};

const std::vector<SongbookEntry>& Songbook();
// The entry's piece; an error only if the program itself is damaged.
PieceOrError ReadSongbookPiece(const std::string& id);

}  // namespace quellwyn::songs
