// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of the fuzz targets: the built-in style and segment files, recording
// files saved by the program's own writer from a few performance texts, MIDI files (two from the
// program's MIDI writer and a type 0 karaoke file written byte by byte), and compressed MusicXML
// archives from the tests' zip writer.
//   make_seed_corpus <corpus folder>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <variant>

#include "accompaniment/data_file_installer.h"
#include "recording/recording_file.h"
#include "songs/midi_file_writer.h"
#include "songs/songbook.h"
#include "songs/zip_bytes.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

quellwyn::songs::PieceNote Note(int key, std::int64_t start, std::int64_t length,
                                quellwyn::songs::Hand hand, int channel) {
  return {.key = key, .startTick = start, .lengthTicks = length, .hand = hand, .channel = channel};
}

// Two pieces as the MIDI writer saves them: a two-hand minuet in 3/4 with a tempo change and a
// key change, and a tune over drums and a third part with programs set.
std::vector<quellwyn::songs::Piece> SeedPieces() {
  using namespace quellwyn::songs;
  Piece minuet;
  minuet.title = "小步舞曲";
  minuet.notes = {Note(27, 0, 1440, Hand::kLeft, 0),    Note(46, 0, 480, Hand::kRight, 0),
                  Note(48, 480, 480, Hand::kRight, 0),  Note(50, 960, 480, Hand::kRight, 0),
                  Note(22, 1440, 1440, Hand::kLeft, 0), Note(51, 1440, 1440, Hand::kRight, 0)};
  minuet.tempos = {{0, 600000}, {1440, 700000}};
  minuet.times = {{0, 3, 4}};
  minuet.keys = {{0, 1, false}, {1440, -2, true}};
  minuet.endTick = 2880;
  Piece band;
  band.title = "Band";
  band.ticksPerQuarter = 96;
  for (int beat = 0; beat < 8; ++beat) {
    band.notes.push_back(Note(15, beat * 96, 10, Hand::kOther, 9));
    band.notes.push_back(Note(30 + beat % 3, beat * 96, 96, Hand::kOther, 2));
    band.notes.push_back(Note(43 + beat, beat * 96, 48, Hand::kRight, 0));
  }
  band.tempos = {{0, 500000}};
  band.times = {{0, 4, 4}};
  band.keys = {{0, 0, false}};
  band.endTick = 768;
  band.programs[0] = 73;
  band.programs[2] = 32;
  return {minuet, band};
}

// A type 0 .kar: its texts and lyrics, running status, note-ons of velocity 0 as note-offs, a
// sysex, a pitch bend and a note left sounding at the end.
// clang-format off
constexpr unsigned char kKaraoke[] = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 72,
    0, 0xFF, 0x01, 3, '@', 'K', 'M',
    0, 0xFF, 0x01, 6, '@', 'T', 'S', 'o', 'n', 'g',
    0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,
    0, 0xFF, 0x58, 4, 3, 2, 24, 8,
    0, 0xF0, 3, 0x7E, 0x09, 0xF7,
    0, 0xC0, 0,
    0, 0x90, 60, 80, 0, 64, 70,
    0, 0xFF, 0x05, 2, 'l', 'a',
    96, 60, 0, 0, 64, 0,
    0, 0xE0, 0, 64,
    0, 0x90, 67, 90,
    96, 0xFF, 0x2F, 0,
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
  using namespace quellwyn;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seed_corpus <corpus folder>\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  const QString music = root.filePath("music_data_fuzzer");
  const QString recordings = root.filePath("recording_file_fuzzer");
  const QString midiFiles = root.filePath("midi_file_fuzzer");
  if (!QDir().mkpath(music) || !QDir().mkpath(recordings) || !QDir().mkpath(midiFiles)) return 1;

  for (const QString& name : accompaniment::DataFileNames()) {
    const QByteArray bytes = accompaniment::EmbeddedDataFile(name);
    if (bytes.isEmpty() || !WriteFile(music + '/' + name, bytes)) return 1;
  }

  // Performance texts as the recorder writes them: a short tune, a chord (count 1), the lowest and
  // highest keys, a frozen count after a time-out, an empty recording, and a text cut off mid-way.
  const char* const texts[] = {
      "7-39-25-41-12-43-300-41-280-39-END",
      "40-39-1-43-1-46-500-39-END",
      "1-0-2-87-3-0-4-87-END",
      "30001-39-END",
      "END",
      "12-39-25-4",
  };
  int n = 0;
  for (const char* text : texts) {
    const QString path = recordings + QString("/music_%1.dat").arg(++n);
    QFile::remove(path);
    const recording::SaveResult saved = recording::SaveRecording(path, QString::fromLatin1(text));
    if (!saved.ok) {
      std::fprintf(stderr, "%s\n", qPrintable(saved.error));
      return 1;
    }
  }

  int piece = 0;
  for (const songs::Piece& seed : SeedPieces()) {
    const std::vector<std::uint8_t> bytes = songs::WriteMidiFile(seed);
    const QByteArray file(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    if (!WriteFile(midiFiles + QString("/piece_%1.mid").arg(++piece), file)) return 1;
  }
  const QByteArray karaoke(reinterpret_cast<const char*>(kKaraoke), sizeof kKaraoke);
  if (!WriteFile(midiFiles + "/karaoke.kar", karaoke)) return 1;

  // The songbook as MIDI files, for the setting on the grid: pickups, dotted values, ties,
  // chords and the signs of Für Elise.
  const QString settings = root.filePath("midi_notation_fuzzer");
  if (!QDir().mkpath(settings)) return 1;
  for (const songs::SongbookEntry& entry : songs::Songbook()) {
    const songs::PieceOrError read = songs::ReadSongbookPiece(entry.id);
    if (!std::holds_alternative<songs::Piece>(read)) return 1;
    const std::vector<std::uint8_t> bytes = songs::WriteMidiFile(std::get<songs::Piece>(read));
    const QByteArray file(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    if (!WriteFile(settings + '/' + QString::fromStdString(entry.id) + ".mid", file)) return 1;
  }

  // Compressed MusicXML: a songbook piece as writers lay it out, the one-note score stored with
  // its sizes in a descriptor and no container, and a container that passes over a PDF to a score
  // in a folder.
  using songs::testing::ZipEntry;
  const QString archives = root.filePath("mxl_archive_fuzzer");
  if (!QDir().mkpath(archives)) return 1;
  const QByteArray twinkle = [] {
    QFile file(QStringLiteral(":/quellwyn/songbook/twinkle.musicxml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  if (twinkle.isEmpty()) return 1;
  auto container = [](const std::string& rootfiles) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles>" + rootfiles +
           "</rootfiles></container>\n";
  };
  const std::string score = songs::testing::kOneNoteScore;
  const std::pair<const char*, std::vector<ZipEntry>> seeds[] = {
      {"twinkle.mxl",
       {{.name = "mimetype", .data = "application/vnd.recordare.musicxml", .deflate = false},
        {.name = "META-INF/container.xml",
         .data = container("<rootfile full-path=\"twinkle.musicxml\" "
                           "media-type=\"application/vnd.recordare.musicxml+xml\"/>")},
        {.name = "twinkle.musicxml", .data = twinkle.toStdString()}}},
      {"stored_with_descriptor.mxl",
       {{.name = "score.xml", .data = score, .deflate = false, .descriptor = true}}},
      {"container_past_a_pdf.mxl",
       {{.name = "META-INF/container.xml",
         .data = container("<rootfile full-path=\"a.pdf\" media-type=\"application/pdf\"/>"
                           "<rootfile full-path=\"music/score.musicxml\"/>")},
        {.name = "a.pdf", .data = "%PDF-1.4", .deflate = false},
        {.name = "music/score.musicxml", .data = score, .descriptor = true}}},
  };
  for (const auto& [name, entries] : seeds) {
    const songs::testing::Bytes bytes = songs::testing::WriteZip(entries).bytes;
    const QByteArray file(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    if (!WriteFile(archives + '/' + name, file)) return 1;
  }
  return 0;
}
