// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/mxl_archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "songs/piece_lists.h"
#include "songs/read_piece.h"
#include "songs/songbook.h"
#include "songs/zip_bytes.h"

namespace quellwyn::songs {
namespace {

using testing::Bytes;
using testing::kOneNoteScore;
using testing::PutLittle;
using testing::WriteZip;
using testing::Zip;
using testing::ZipEntry;

// Wraps the given rootfile elements in the smallest container.xml the tests need. The text goes in
// unescaped, so a caller can pass something other than rootfiles, as the case of over 1 MB does
// with 1 << 20 spaces.
std::string Container(const std::string& rootfiles) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container><rootfiles>" + rootfiles +
         "</rootfiles></container>\n";
}

// An empty type leaves the media-type attribute out altogether instead of writing it empty, which
// gives the case of a rootfile that doesn't say what it is. Neither argument is escaped for XML.
std::string RootFile(const std::string& path,
                     const std::string& type = "application/vnd.recordare.musicxml+xml") {
  return "<rootfile full-path=\"" + path + "\"" +
         (type.empty() ? "" : " media-type=\"" + type + "\"") + "/>";
}

// The default points at score.musicxml, the name the score has in GoodEntries, so the two must
// change together. Cases that test the choice of score pass their own rootfiles.
ZipEntry ContainerEntry(const std::string& rootfiles = RootFile("score.musicxml")) {
  return {.name = "META-INF/container.xml", .data = Container(rootfiles)};
}

// The archive as MusicXML writers lay it out: the media type stored first, then the container
// and the score.
std::vector<ZipEntry> GoodEntries(ZipEntry score = {.name = "score.musicxml",
                                                    .data = kOneNoteScore}) {
  // The order matters to the helpers below: the score is the third entry, index 2, and being last
  // its data, or its descriptor if it has one, ends right where the directory begins.
  return {{.name = "mimetype", .data = "application/vnd.recordare.musicxml", .deflate = false},
          ContainerEntry(),
          std::move(score)};
}

Bytes Good() {
  return WriteZip(GoodEntries()).bytes;
}

// Where the score's fields lie in the archive of GoodEntries.
constexpr int kOneNoteScoreEntry = 2;
// Walks the directory from its start, stepping over the entries before the score. An entry is 46
// fixed bytes and then its name, whose length is the little-endian 16-bit number at offset 28.
// Here mimetype takes 46 + 8 and META-INF/container.xml 46 + 22, so the score's entry lies 122
// bytes into the directory.
std::size_t ScoreDirectoryEntryAt(const Zip& zip) {
  std::size_t at = zip.directoryAt;
  for (int i = 0; i < kOneNoteScoreEntry; ++i) {
    // Only the name length is added. A directory entry may also carry an extra field and a
    // comment, with lengths at 30 and 32, so this step is right only while the entries before the
    // score have neither.
    at += 46 + std::size_t(zip.bytes[at + 28] | zip.bytes[at + 29] << 8);
  }
  return at;
}

// Builds the good archive, lets the callback overwrite bytes in it and returns the result. The
// callback is a plain function pointer, so the lambdas passed in can't capture anything and find
// their way by the offsets in Zip. Those offsets are not updated if a callback inserts bytes.
Bytes Damaged(void (*damage)(Zip&)) {
  Zip zip = WriteZip(GoodEntries());
  damage(zip);
  return zip.bytes;
}

TEST(MxlArchive, ReadsTheScoreWhereverTheArchiveKeepsIt) {
  // Differs from the expected score in one note name, so a reader that picks the wrong file gives
  // a different string and not just a different path. The 7 is the length of <step>C; if that text
  // left kOneNoteScore, find would return npos and replace would throw.
  const std::string otherScore =
      std::string(kOneNoteScore).replace(std::string(kOneNoteScore).find("<step>C"), 7, "<step>D");
  // Each case must yield exactly the expected text. In the PDF case other.xml comes before
  // music/s.xml in the archive but after it in the container, so the container's order has to win,
  // and a rootfile with no media type has to count as MusicXML. Without a container, a score
  // inside a folder is passed over and Song.MusicXML is matched whatever its letter case.
  const struct Case {
    const char* name;
    std::vector<ZipEntry> entries;
    // Goes after the end record. One case fills it with the end record's signature and 18 zero
    // bytes, 22 in all, the size of a real end record with no comment. A search from the back
    // meets that one first, but 12 more bytes follow it, so it doesn't reach the end of the file
    // as its comment length of 0 says.
    std::string comment;
    std::string expected;
  } cases[] = {
      {"deflated, as writers lay it out", GoodEntries(), "", kOneNoteScore},
      {"stored", GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .deflate = false}),
       "", kOneNoteScore},
      {"sizes in a descriptor after the data",
       GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .descriptor = true}), "",
       kOneNoteScore},
      {"a comment after the end record that looks like one", GoodEntries(),
       std::string("PK\x05\x06", 4) + std::string(18, '\0') + " not the end", kOneNoteScore},
      {"the first MusicXML rootfile, past a PDF and in a folder",
       {ContainerEntry(RootFile("print/score.pdf", "application/pdf") +
                       RootFile("music/s.xml", "") + RootFile("other.xml")),
        {.name = "print/score.pdf", .data = "%PDF", .method = 14},
        {.name = "other.xml", .data = otherScore},
        {.name = "music/s.xml", .data = kOneNoteScore}},
       "",
       kOneNoteScore},
      {"without a container, the first score at the top",
       {{.name = "images/cover.xml", .data = otherScore},
        {.name = "README", .data = "read me"},
        {.name = "Song.MusicXML", .data = kOneNoteScore},
        {.name = "later.xml", .data = otherScore}},
       "",
       kOneNoteScore},
      {"files that are not read may be encrypted or packed otherwise",
       {ContainerEntry(),
        {.name = "secret.png", .data = "png", .flags = 1, .method = 99},
        {.name = "score.musicxml", .data = kOneNoteScore}},
       "",
       kOneNoteScore},
  };
  for (const Case& c : cases) {
    const ScoreOrError score = ExtractMxlScore(WriteZip(c.entries, c.comment).bytes);
    const ReadError* error = std::get_if<ReadError>(&score);
    // The message is evaluated only when the assertion fails, so error is never null where it is
    // dereferenced. The assertion also leaves the test before std::get could throw on the wrong
    // alternative.
    ASSERT_EQ(error, nullptr) << c.name << ": " << error->why;
    EXPECT_EQ(std::get<std::string>(score), c.expected) << c.name;
  }
}

TEST(MxlArchive, RefusesADamagedArchiveNamingTheFault) {
  // One byte over the limit, and starting with a whole good archive, so it opens as a ZIP file
  // does and the size is what it has to be refused for.
  Bytes tooBig(std::size_t(kMaxPieceFileBytes) + 1, 0);
  const Bytes good = Good();
  std::copy(good.begin(), good.end(), tooBig.begin());
  const std::string deflated = testing::Deflated(kOneNoteScore);
  // One byte over the limit for an inflated score. It serves two cases: one records the true size,
  // the other claims 1000 bytes, so the limit has to hold for what really comes out and not just
  // for the recorded size.
  const std::string bomb(kMaxScoreBytes + 1, ' ');
  // Faults are made in two ways: Damaged overwrites fields at their fixed ZIP offsets in a
  // finished archive, while ZipEntry fields such as size, crc or compressed make WriteZip record
  // something that doesn't fit the data. Many fields stand both in the directory and in the file
  // header, so changing one copy tests their agreement, and changing both tests the value itself.
  const struct Case {
    const char* name;
    Bytes bytes;
    // Compared with the whole message, so rewording an error in the reader means changing it here
    // too.
    std::string why;
  } cases[] = {
      {"empty", {}, "不是 MusicXML 压缩文件"},
      {"an uncompressed score", Bytes(kOneNoteScore, kOneNoteScore + std::strlen(kOneNoteScore)),
       "不是 MusicXML 压缩文件"},
      {"a MIDI file",
       {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
       "不是 MusicXML 压缩文件"},
      {"over 16 MB", tooBig, "文件太大（超过 16 MB）"},
      {"cut inside the end record", Bytes(good.begin(), good.end() - 5), "压缩文件在中途结束"},
      {"cut before the directory", Bytes(good.begin(), good.begin() + 60), "压缩文件在中途结束"},
      {"an end record whose comment runs past the end",
       Damaged([](Zip& z) { PutLittle(z.bytes, z.endAt + 20, 1, 2); }), "压缩文件在中途结束"},
      {"on the second disk", Damaged([](Zip& z) { PutLittle(z.bytes, z.endAt + 4, 1, 2); }),
       "不支持分卷的压缩文件"},
      {"fewer entries on this disk than in all",
       Damaged([](Zip& z) { PutLittle(z.bytes, z.endAt + 8, 2, 2); }), "不支持分卷的压缩文件"},
      {"a file starting on another disk",
       Damaged([](Zip& z) { PutLittle(z.bytes, ScoreDirectoryEntryAt(z) + 34, 1, 2); }),
       "不支持分卷的压缩文件"},
      {"ZIP64 directory offset",
       Damaged([](Zip& z) { PutLittle(z.bytes, z.endAt + 16, 0xFFFFFFFF, 4); }),
       "不支持 ZIP64 格式的压缩文件"},
      {"ZIP64 entry count", Damaged([](Zip& z) { PutLittle(z.bytes, z.endAt + 10, 0xFFFF, 2); }),
       "不支持 ZIP64 格式的压缩文件"},
      {"ZIP64 file size",
       Damaged([](Zip& z) { PutLittle(z.bytes, ScoreDirectoryEntryAt(z) + 24, 0xFFFFFFFF, 4); }),
       "不支持 ZIP64 格式的压缩文件"},
      {"a ZIP64 locator before the end record", Damaged([](Zip& z) {
         // A ZIP64 end of central directory locator: its signature, a disk number, an 8-byte
         // offset and a disk count of 1, 20 bytes in all. The end record keeps its ordinary
         // values, so the locator is the only sign of ZIP64.
         const Bytes locator = {'P', 'K', 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
         // Goes between the directory and the end record, so the directory's recorded offset and
         // size still hold.
         z.bytes.insert(z.bytes.begin() + std::ptrdiff_t(z.endAt), locator.begin(), locator.end());
       }),
       "不支持 ZIP64 格式的压缩文件"},
      {"the directory past the end record",
       Damaged([](Zip& z) { PutLittle(z.bytes, z.endAt + 16, std::uint32_t(z.endAt + 1), 4); }),
       "压缩文件已损坏：目录的位置或大小不对"},
      {"the directory longer than there is", Damaged([](Zip& z) {
         // Offset 12 of the end record is the directory's size. One byte more than the gap up to
         // the end record makes the directory overlap it.
         PutLittle(z.bytes, z.endAt + 12, std::uint32_t(z.endAt - z.directoryAt + 1), 4);
       }),
       "压缩文件已损坏：目录的位置或大小不对"},
      {"more entries than the directory holds", Damaged([](Zip& z) {
         // The archive holds three entries. Both the count on this disk, at 8, and the total, at
         // 10, become 4, because counts that differ are refused earlier as a split archive, as a
         // case above shows.
         PutLittle(z.bytes, z.endAt + 8, 4, 2);
         PutLittle(z.bytes, z.endAt + 10, 4, 2);
       }),
       "压缩文件已损坏：目录中的条目数不对"},
      {"fewer entries than the directory holds", Damaged([](Zip& z) {
         // With both counts at 2, the directory still has the score's entry left over once the
         // counted entries are read.
         PutLittle(z.bytes, z.endAt + 8, 2, 2);
         PutLittle(z.bytes, z.endAt + 10, 2, 2);
       }),
       "压缩文件已损坏：目录中的条目数不对"},
      {"an entry without its signature",
       Damaged([](Zip& z) { PutLittle(z.bytes, ScoreDirectoryEntryAt(z), 0, 4); }),
       "压缩文件已损坏：目录中有一个条目损坏"},
      {"an entry's name running past the directory",
       Damaged([](Zip& z) { PutLittle(z.bytes, ScoreDirectoryEntryAt(z) + 28, 0x7FFF, 2); }),
       "压缩文件已损坏：目录中有一个条目损坏"},
      {"a file header not where the directory says",
       Damaged([](Zip& z) { PutLittle(z.bytes, ScoreDirectoryEntryAt(z) + 42, 3, 4); }),
       "压缩文件已损坏：score.musicxml 的文件头不在记录的位置"},
      {"a file header inside the directory", Damaged([](Zip& z) {
         // Offset 42 holds where the file header starts. This position lies within the file, but
         // the bytes there carry a directory entry's signature and not a file header's.
         PutLittle(z.bytes, ScoreDirectoryEntryAt(z) + 42, std::uint32_t(z.directoryAt), 4);
       }),
       "压缩文件已损坏：score.musicxml 的文件头不在记录的位置"},
      {"a file header naming another file",
       Damaged([](Zip& z) { z.bytes[z.headerAt[kOneNoteScoreEntry] + 30] = 'S'; }),
       "压缩文件已损坏：score.musicxml 的文件头与目录不一致"},
      {"a file header with another method",
       Damaged([](Zip& z) { PutLittle(z.bytes, z.headerAt[kOneNoteScoreEntry] + 8, 0, 2); }),
       "压缩文件已损坏：score.musicxml 的文件头与目录不一致"},
      {"a file header with another size",
       Damaged([](Zip& z) { PutLittle(z.bytes, z.headerAt[kOneNoteScoreEntry] + 22, 7, 4); }),
       "压缩文件已损坏：score.musicxml 的文件头与目录不一致"},
      {"a file header whose extra field runs into the directory",
       Damaged([](Zip& z) { PutLittle(z.bytes, z.headerAt[kOneNoteScoreEntry] + 28, 0xFFFF, 2); }),
       "压缩文件已损坏：score.musicxml 的文件头超出了文件的范围"},
      {"data running into the directory", Damaged([](Zip& z) {
         // The compressed size is at 20 in the directory entry and at 18 in the file header. Both
         // get 10000, since a mismatch would be refused as a header that disagrees with the
         // directory before the range of the data came into question.
         const std::size_t at = ScoreDirectoryEntryAt(z) + 20;
         PutLittle(z.bytes, at, 10000, 4);
         PutLittle(z.bytes, z.headerAt[kOneNoteScoreEntry] + 18, 10000, 4);
       }),
       "压缩文件已损坏：score.musicxml 的数据超出了文件的范围"},
      {"a descriptor that disagrees",
       [] {
         // Damaged always starts from an archive whose score has no descriptor, so this case
         // builds its own and runs the lambda on the spot.
         Zip z = WriteZip(
             GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .descriptor = true}));
         // The score is the last file, so its descriptor ends where the directory begins, and the
         // descriptor's last four bytes are the uncompressed size.
         PutLittle(z.bytes, z.directoryAt - 4, 7, 4);
         return z.bytes;
       }(),
       "压缩文件已损坏：score.musicxml 的数据描述与目录不一致"},
      {"a wrong checksum",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .crc = 0x12345678}))
           .bytes,
       "压缩文件已损坏：score.musicxml 的校验和不符"},
      {"a stored file that is not its size",
       WriteZip(
           GoodEntries(
               {.name = "score.musicxml", .data = kOneNoteScore, .deflate = false, .size = 100}))
           .bytes,
       "压缩文件已损坏：score.musicxml 解压后的大小与记录的不符"},
      {"a deflated file shorter than its size",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .size = 1000})).bytes,
       "压缩文件已损坏：score.musicxml 解压后的大小与记录的不符"},
      {"a deflated file longer than its size",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .size = 100})).bytes,
       "压缩文件已损坏：score.musicxml 解压后的大小与记录的不符"},
      {"deflated data that is no deflate stream",
       WriteZip(GoodEntries({.name = "score.musicxml",
                             .data = kOneNoteScore,
                             .compressed = std::string(20, '\xFF')}))
           .bytes,
       "压缩文件已损坏：score.musicxml 的压缩数据有误"},
      {"a deflate stream cut short",
       WriteZip(GoodEntries({.name = "score.musicxml",
                             .data = kOneNoteScore,
                             .compressed = deflated.substr(0, deflated.size() / 2)}))
           .bytes,
       "压缩文件已损坏：score.musicxml 的压缩数据在中途结束"},
      {"a deflate stream with bytes after its end",
       WriteZip(
           GoodEntries(
               {.name = "score.musicxml", .data = kOneNoteScore, .compressed = deflated + "more"}))
           .bytes,
       "压缩文件已损坏：score.musicxml 的压缩数据与记录的长度不符"},
      {"LZMA",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .method = 14})).bytes,
       "压缩文件中的 score.musicxml 用了不支持的压缩方式（14）"},
      {"encrypted",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .flags = 1})).bytes,
       "压缩文件已加密"},
      {"encrypted by AES",
       WriteZip(
           GoodEntries({.name = "score.musicxml", .data = kOneNoteScore, .flags = 1, .method = 99}))
           .bytes,
       "压缩文件已加密"},
      {"encrypted as its file header says",
       Damaged([](Zip& z) { z.bytes[z.headerAt[kOneNoteScoreEntry] + 6] |= 1; }), "压缩文件已加密"},
      {"an empty archive", WriteZip({}).bytes, "压缩文件中没有乐谱"},
      {"no score at the top",
       WriteZip({{.name = "README.txt", .data = "hi"},
                 {.name = "scores/a.xml", .data = kOneNoteScore},
                 {.name = "META-INF/a.xml", .data = kOneNoteScore}})
           .bytes,
       "压缩文件中没有乐谱"},
      {"a container listing no MusicXML",
       WriteZip({ContainerEntry(RootFile("a.pdf", "application/pdf")),
                 {.name = "score.musicxml", .data = kOneNoteScore}})
           .bytes,
       "压缩文件中没有乐谱"},
      {"a container pointing nowhere",
       WriteZip({ContainerEntry(RootFile("missing.xml")),
                 {.name = "score.musicxml", .data = kOneNoteScore}})
           .bytes,
       "压缩文件中找不到乐谱 missing.xml"},
      {"a container that is not well-formed",
       WriteZip({{.name = "META-INF/container.xml", .data = "<container><rootfiles></container>"},
                 {.name = "score.musicxml", .data = kOneNoteScore}})
           .bytes,
       "压缩文件中的 META-INF/container.xml 有误，XML 在第 1 行出错：开始标记与结束标记不一致"},
      {"a container of over 1 MB",
       WriteZip({{.name = "META-INF/container.xml", .data = Container(std::string(1 << 20, ' '))},
                 {.name = "score.musicxml", .data = kOneNoteScore}})
           .bytes,
       "META-INF/container.xml 解压后太大（超过 1 MB）"},
      {"a score that says it inflates past 16 MB",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = bomb})).bytes,
       "乐谱解压后太大（超过 16 MB）"},
      {"a score that inflates past 16 MB and says it does not",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = bomb, .size = 1000})).bytes,
       "乐谱解压后太大（超过 16 MB）"},
      {"a score that is no MusicXML",
       WriteZip(GoodEntries({.name = "score.musicxml", .data = "hello"})).bytes,
       "不是 MusicXML 文件"},
  };
  for (const Case& c : cases) {
    // Goes through the full read and not just ExtractMxlScore, because the last case unpacks
    // without trouble and fails only when its text is read as MusicXML.
    const PieceOrError result = ReadCompressedMusicXml(c.bytes);
    const ReadError* error = std::get_if<ReadError>(&result);
    // Stops the whole test at the first case that is read, since the next line dereferences error.
    // A wrong message only fails its own case and the loop goes on.
    ASSERT_NE(error, nullptr) << c.name << ": read";
    EXPECT_EQ(error->why, c.why) << c.name;
  }
}

// Compares field by field with EXPECT, so one run reports each field that differs. A field added
// to Piece isn't checked until it is added here.
void ExpectSamePiece(const Piece& read, const Piece& expected) {
  EXPECT_EQ(read.title, expected.title);
  EXPECT_EQ(read.origin, expected.origin);
  EXPECT_EQ(read.ticksPerQuarter, expected.ticksPerQuarter);
  EXPECT_EQ(read.notes, expected.notes);
  EXPECT_EQ(testing::TemposOf(read), testing::TemposOf(expected));
  EXPECT_EQ(testing::TimesOf(read), testing::TimesOf(expected));
  EXPECT_EQ(testing::KeysOf(read), testing::KeysOf(expected));
  EXPECT_EQ(read.endTick, expected.endTick);
  EXPECT_TRUE(std::equal(std::begin(read.programs), std::end(read.programs),
                         std::begin(expected.programs)));
}

// Loads the songbook piece with this id from the Qt resources. EXPECT is used because ASSERT can't
// return from a function that gives a value; if the file doesn't open, the failure is recorded and
// the text comes back empty.
std::string SongbookOneNoteScore(const std::string& id) {
  QFile file(QStringLiteral(":/quellwyn/songbook/%1.musicxml").arg(QString::fromStdString(id)));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << id;
  return file.readAll().toStdString();
}

// Turns a read error into a test failure that names what was being read, then returns an empty
// Piece so that the caller can go on. Two failed reads would therefore compare as equal, though
// the test has already failed by then.
Piece ReadPiece(const PieceOrError& read, const std::string& what) {
  if (const ReadError* error = std::get_if<ReadError>(&read)) {
    ADD_FAILURE() << what << ": " << error->why;
    return {};
  }
  return std::get<Piece>(read);
}

TEST(MxlArchive, ASongbookPieceCompressedReadsAsTheFileItself) {
  for (const SongbookEntry& entry : Songbook()) {
    SCOPED_TRACE(entry.id);
    const std::string xml = SongbookOneNoteScore(entry.id);
    const Piece expected = ReadPiece(ReadMusicXml(xml), "uncompressed");
    // Keeps the comparison from passing on two pieces without notes.
    ASSERT_FALSE(expected.notes.empty());
    const Piece read =
        ReadPiece(ReadCompressedMusicXml(
                      WriteZip(GoodEntries({.name = "score.musicxml", .data = xml})).bytes),
                  "compressed");
    ExpectSamePiece(read, expected);
  }
}

// Only the first songbook piece is used. Each length copies its whole prefix, so the work grows
// with the square of the archive's size.
TEST(MxlArchive, EveryCutOfAGoodArchiveIsRefused) {
  // Each cut is copied into a buffer of its own size, so a read past it is a fault that the
  // sanitizer builds see. A cut alone has lost its end record; with the end record put back, the
  // directory and files it points to are cut instead.
  const std::string xml = SongbookOneNoteScore(Songbook().front().id);
  const Zip zip = WriteZip(GoodEntries({.name = "score.musicxml", .data = xml}));
  // From the end record to the end of the file, to be put back unchanged behind the shorter cuts.
  const Bytes end(zip.bytes.begin() + std::ptrdiff_t(zip.endAt), zip.bytes.end());
  // Runs from the empty buffer to one byte short of the whole archive.
  for (std::size_t size = 0; size < zip.bytes.size(); ++size) {
    const Bytes cut(zip.bytes.begin(), zip.bytes.begin() + std::ptrdiff_t(size));
    EXPECT_TRUE(std::holds_alternative<ReadError>(ExtractMxlScore(cut))) << size << " bytes";
    // From endAt on, the files and the directory are complete. At size == endAt, adding the end
    // record would rebuild the good archive, which is read and not refused.
    if (size >= zip.endAt) continue;
    Bytes withEnd = cut;
    // The end record still gives the old offset and size of the directory. With 10 bytes cut it
    // sits 10 bytes earlier, so the directory it describes would run into it.
    withEnd.insert(withEnd.end(), end.begin(), end.end());
    EXPECT_TRUE(std::holds_alternative<ReadError>(ExtractMxlScore(withEnd)))
        << size << " bytes and the end record";
  }
  // The uncut archive must still be read, which shows that the refusals above come from the cuts
  // and not from the archive itself.
  EXPECT_EQ(std::get<std::string>(ExtractMxlScore(zip.bytes)), xml);
}

// Archives made by Info-ZIP's zip: deflated, stored, and written to a pipe, where it cannot go back
// and puts the sizes in descriptors after the data.
TEST(MxlArchive, ReadsWhatInfoZipWrites) {
  const QString zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
  if (zipTool.isEmpty()) GTEST_SKIP() << "Info-ZIP's zip is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string xml = SongbookOneNoteScore(Songbook().front().id);
  // ASSERT_TRUE returns only from the lambda, so the test itself goes on after a failed open. The
  // file is closed when the lambda ends, so its contents are on disk before zip or the reader
  // opens it.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // Has to come before the container is written, as QFile doesn't create missing folders.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("META-INF")));
  write(QStringLiteral("META-INF/container.xml"),
        QByteArray::fromStdString(Container(RootFile("score.musicxml"))));
  write(QStringLiteral("score.musicxml"), QByteArray::fromStdString(xml));
  const Piece expected = ReadPiece(ReadMusicXml(xml), "uncompressed");
  const struct Case {
    const char* name;
    const char* level;
    bool piped;
    int method;  // of the first file, as its header says
  } cases[] = {
      {"deflated", "-9", false, 8},
      {"stored", "-0", false, 0},
      {"to a pipe", "-9", true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString archive = dir.filePath(QStringLiteral("score.mxl"));
    // Given an existing archive, zip updates it instead of starting afresh, so the one from the
    // case before has to go. In the first case there is nothing to remove, and the result is
    // ignored.
    QFile::remove(archive);
    QProcess zip;
    // Lets the files be named by relative paths, which zip stores as they are, so they match the
    // names the reader looks for.
    zip.setWorkingDirectory(dir.path());
    // With "-" as the archive name, zip writes the archive to standard output, which here is a
    // pipe. -X leaves out extra file attributes.
    zip.start(zipTool, {"-q", "-X", c.level, c.piped ? "-" : archive, "META-INF/container.xml",
                        "score.musicxml"});
    // Also false if zip could not be started, not only after the 30 seconds.
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
    // Puts the piped archive under the same name, so the checks below are the same for all three
    // cases.
    if (c.piped) write(QStringLiteral("score.mxl"), zip.readAllStandardOutput());
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first file header up to its method: the flags start at byte 6 and the method at byte 8,
    // both little-endian, so the low bytes are enough for the values tested. Flag bit 3, value 8,
    // says that a descriptor follows the data.
    const QByteArray header = file.read(10);
    ASSERT_EQ(header.size(), 10);
    // This and the next check make sure that zip really wrote the form the case is named for;
    // otherwise the read below could pass without having tried it.
    EXPECT_EQ(header[8], c.method);
    EXPECT_EQ((header[6] & 8) != 0, c.piped) << "a descriptor after the data";
    // Reads by path through ReadPieceFile, so this also covers loading the file from disk and
    // recognising it as a compressed score.
    ExpectSamePiece(ReadPiece(ReadPieceFile(archive.toStdString()), c.name), expected);
  }
}

}  // namespace
}  // namespace quellwyn::songs
