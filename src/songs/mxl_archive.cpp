// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed MusicXML: the zip archive is read from its end record and central directory, as
// unzip reads it; each file header is checked against its directory entry before the file is
// used. Every offset and length is checked against the bytes really there, the inflated size is
// capped whatever the archive claims, and the names are only keys: nothing is written to disk.

#include "songs/mxl_archive.h"

#include <zlib.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "songs/musicxml_values.h"

namespace quellwyn::songs {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t kFileHeaderSignature = 0x04034b50;
constexpr std::uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::size_t kFileHeaderSize = 30;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
// A field at its largest means that the real value is in a ZIP64 record.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint16_t kZip64Count = 0xFFFF;
constexpr std::uint16_t kEncrypted = 1 << 0;
constexpr std::uint16_t kHasDescriptor = 1 << 3;
constexpr std::uint16_t kStrongEncryption = 1 << 6;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::string_view kContainerName = "META-INF/container.xml";
constexpr std::u16string_view kMusicXmlMediaType = u"application/vnd.recordare.musicxml+xml";
constexpr int kEntityExpansionLimit = 4096;
constexpr qsizetype kMaxNameChars = 60;
constexpr std::size_t kFirstInflateRoom = 64 * 1024;

// Thrown inside the reader, caught at its door: `why` is what the learner reads.
struct Fault {
  std::string why;
};

[[noreturn]] void Fail(std::string why) {
  throw Fault{std::move(why)};
}

[[noreturn]] void Damaged(const std::string& what) {
  Fail("压缩文件已损坏：" + what);
}

[[noreturn]] void Zip64() {
  Fail("不支持 ZIP64 格式的压缩文件");
}

std::string Megabytes(std::size_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

bool Holds(Bytes bytes, std::size_t at, std::size_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

// Little-endian fields; the caller has checked that they are there.
std::uint16_t U16(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32(Bytes bytes, std::size_t at) {
  return std::uint32_t(U16(bytes, at)) | std::uint32_t(U16(bytes, at + 2)) << 16;
}

std::string_view TextAt(Bytes bytes, std::size_t at, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes.data() + at), size};
}

// A name as the learner reads it: any bytes, shown as UTF-8 and cut short.
std::string NameText(std::string_view name) {
  QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
  for (QChar& c : text) {
    if (c.unicode() < 0x20) c = u'?';
  }
  if (text.size() > kMaxNameChars) text = text.left(kMaxNameChars) + u'…';
  return text.toStdString();
}

std::uint32_t Crc32(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// One file as the central directory lists it.
struct Entry {
  std::string_view name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t headerAt = 0;
};

class Archive {
 public:
  explicit Archive(Bytes bytes) : bytes_(bytes) { ReadDirectory(); }

  const std::vector<Entry>& Entries() const { return entries_; }

  const Entry* Find(std::string_view name) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.name == name; });
    return found == entries_.end() ? nullptr : &*found;
  }

  // The file's contents, at most `limit` bytes of them; `what` names it when it is larger.
  std::string Extract(const Entry& entry, std::size_t limit, const std::string& what) const {
    if (entry.flags & (kEncrypted | kStrongEncryption)) Fail("压缩文件已加密");
    if (entry.method != kStored && entry.method != kDeflated) {
      Fail("压缩文件中的 " + NameText(entry.name) + " 用了不支持的压缩方式（" +
           std::to_string(entry.method) + "）");
    }
    const std::string tooBig = what + "解压后太大（超过 " + Megabytes(limit) + "）";
    if (entry.size > limit) Fail(tooBig);
    const Bytes data = DataOf(entry);
    std::string text;
    if (entry.method == kStored) {
      text.assign(TextAt(data, 0, data.size()));
    } else {
      text = Inflate(data, entry, limit, tooBig);
    }
    if (text.size() != entry.size) Damaged(NameText(entry.name) + " 解压后的大小与记录的不符");
    if (Crc32(text) != entry.crc) Damaged(NameText(entry.name) + " 的校验和不符");
    return text;
  }

 private:
  // The end record: the last one whose comment ends where the archive ends.
  std::size_t FindEnd() const {
    if (bytes_.size() >= kEndSize) {
      const std::size_t last = bytes_.size() - kEndSize;
      const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
      for (std::size_t at = last + 1; at-- > first;) {
        if (U32(bytes_, at) == kEndSignature &&
            at + kEndSize + U16(bytes_, at + 20) == bytes_.size()) {
          return at;
        }
      }
    }
    const bool startsAsZip = bytes_.size() >= 4 && U32(bytes_, 0) == kFileHeaderSignature;
    Fail(startsAsZip ? "压缩文件在中途结束" : "不是 MusicXML 压缩文件");
  }

  void ReadDirectory() {
    const std::size_t end = FindEnd();
    if (end >= kZip64LocatorSize &&
        U32(bytes_, end - kZip64LocatorSize) == kZip64LocatorSignature) {
      Zip64();
    }
    const std::uint16_t disk = U16(bytes_, end + 4);
    const std::uint16_t directoryDisk = U16(bytes_, end + 6);
    const std::uint16_t countOnDisk = U16(bytes_, end + 8);
    const std::uint16_t count = U16(bytes_, end + 10);
    const std::uint32_t directorySize = U32(bytes_, end + 12);
    const std::uint32_t directoryAt = U32(bytes_, end + 16);
    if (count == kZip64Count || directorySize == kZip64Marker || directoryAt == kZip64Marker) {
      Zip64();
    }
    if (disk != 0 || directoryDisk != 0 || countOnDisk != count) Fail("不支持分卷的压缩文件");
    // The directory ends where the end record starts.
    if (directoryAt > end || directorySize != end - directoryAt) Damaged("目录的位置或大小不对");
    directoryAt_ = directoryAt;
    const Bytes directory = bytes_.subspan(directoryAt, directorySize);
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
      if (!Holds(directory, at, kDirectoryEntrySize)) Damaged("目录中的条目数不对");
      if (U32(directory, at) != kDirectoryEntrySignature) Damaged("目录中有一个条目损坏");
      const std::size_t nameSize = U16(directory, at + 28);
      const std::size_t variableSize = nameSize + U16(directory, at + 30) + U16(directory, at + 32);
      if (!Holds(directory, at + kDirectoryEntrySize, variableSize)) {
        Damaged("目录中有一个条目损坏");
      }
      const Entry entry{.name = TextAt(directory, at + kDirectoryEntrySize, nameSize),
                        .flags = U16(directory, at + 8),
                        .method = U16(directory, at + 10),
                        .crc = U32(directory, at + 16),
                        .compressedSize = U32(directory, at + 20),
                        .size = U32(directory, at + 24),
                        .headerAt = U32(directory, at + 42)};
      const std::uint16_t startDisk = U16(directory, at + 34);
      if (entry.compressedSize == kZip64Marker || entry.size == kZip64Marker ||
          entry.headerAt == kZip64Marker || startDisk == kZip64Count) {
        Zip64();
      }
      if (startDisk != 0) Fail("不支持分卷的压缩文件");
      entries_.push_back(entry);
      at += kDirectoryEntrySize + variableSize;
    }
    if (at != directory.size()) Damaged("目录中的条目数不对");
  }

  // The file's stored bytes, once its file header (and the descriptor after the data, if it
  // has one) agree with its directory entry. Files lie before the directory.
  Bytes DataOf(const Entry& entry) const {
    const Bytes files = bytes_.first(directoryAt_);
    const std::string name = NameText(entry.name);
    const std::size_t at = entry.headerAt;
    if (!Holds(files, at, kFileHeaderSize) || U32(files, at) != kFileHeaderSignature) {
      Damaged(name + " 的文件头不在记录的位置");
    }
    const std::uint16_t flags = U16(files, at + 6);
    if (flags & (kEncrypted | kStrongEncryption)) Fail("压缩文件已加密");
    const std::size_t nameSize = U16(files, at + 26);
    const std::size_t extraSize = U16(files, at + 28);
    if (!Holds(files, at + kFileHeaderSize, nameSize + extraSize)) {
      Damaged(name + " 的文件头超出了文件的范围");
    }
    const bool described = flags & kHasDescriptor;
    // With a descriptor the header may leave these at 0.
    auto agrees = [&](std::uint32_t written, std::uint32_t listed) {
      return written == listed || (described && written == 0);
    };
    if (TextAt(files, at + kFileHeaderSize, nameSize) != entry.name ||
        U16(files, at + 8) != entry.method || described != bool(entry.flags & kHasDescriptor) ||
        !agrees(U32(files, at + 14), entry.crc) ||
        !agrees(U32(files, at + 18), entry.compressedSize) ||
        !agrees(U32(files, at + 22), entry.size)) {
      Damaged(name + " 的文件头与目录不一致");
    }
    const std::size_t dataAt = at + kFileHeaderSize + nameSize + extraSize;
    if (!Holds(files, dataAt, entry.compressedSize)) Damaged(name + " 的数据超出了文件的范围");
    if (described && !DescriptorAgrees(files, dataAt + entry.compressedSize, entry)) {
      Damaged(name + " 的数据描述与目录不一致");
    }
    return files.subspan(dataAt, entry.compressedSize);
  }

  // A descriptor's signature is optional, so it is tried with and without.
  static bool DescriptorAgrees(Bytes files, std::size_t at, const Entry& entry) {
    auto agreesAt = [&](std::size_t from) {
      return Holds(files, from, 12) && U32(files, from) == entry.crc &&
             U32(files, from + 4) == entry.compressedSize && U32(files, from + 8) == entry.size;
    };
    return (Holds(files, at, 4) && U32(files, at) == kDescriptorSignature && agreesAt(at + 4)) ||
           agreesAt(at);
  }

  // Raw deflate. The room grows as the stream fills it, from a little, so that nothing is
  // reserved by what the directory claims, to one byte more than the directory says (so that a
  // stream that runs on is seen) and on, but never past one byte more than `limit`.
  static std::string Inflate(Bytes data, const Entry& entry, std::size_t limit,
                             const std::string& tooBig) {
    const std::string name = NameText(entry.name);
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) Fail("内存不足，无法解压");
    struct End {
      z_stream& stream;
      ~End() { inflateEnd(&stream); }
    } end{stream};
    stream.next_in = data.data();
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out(std::min(std::size_t(entry.size) + 1, kFirstInflateRoom), '\0');
    for (;;) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
      stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
      const int result = inflate(&stream, Z_NO_FLUSH);
      if (result == Z_STREAM_END) break;
      if (result == Z_MEM_ERROR) Fail("内存不足，无法解压");
      if (result != Z_OK && result != Z_BUF_ERROR) Damaged(name + " 的压缩数据有误");
      if (stream.avail_out == 0) {
        if (out.size() > limit) Fail(tooBig);
        out.resize(std::min(out.size() * 2, limit + 1));
      } else if (stream.avail_in == 0) {
        Damaged(name + " 的压缩数据在中途结束");
      }
    }
    if (stream.total_out > limit) Fail(tooBig);
    if (stream.avail_in != 0) Damaged(name + " 的压缩数据与记录的长度不符");
    out.resize(stream.total_out);
    return out;
  }

  Bytes bytes_;
  std::vector<Entry> entries_;
  std::size_t directoryAt_ = 0;
};

// The first rootfile that is MusicXML: one without a media type is.
std::string RootFileOf(const std::string& container) {
  QXmlStreamReader xml(QByteArray::fromRawData(container.data(), qsizetype(container.size())));
  xml.setEntityExpansionLimit(kEntityExpansionLimit);
  while (!xml.atEnd() && !xml.hasError()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"rootfile") continue;
    const QStringView path = xml.attributes().value(QLatin1StringView("full-path"));
    const QStringView type = xml.attributes().value(QLatin1StringView("media-type"));
    if (!path.isEmpty() && (type.isEmpty() || type == kMusicXmlMediaType)) {
      return path.toString().toStdString();
    }
  }
  if (xml.hasError()) {
    Fail("压缩文件中的 " + std::string(kContainerName) + " 有误，" + musicxml::XmlFault(xml));
  }
  Fail("压缩文件中没有乐谱");
}

bool IsTopLevelScore(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return false;
  const QString suffix =
      QString::fromUtf8(name.data(), qsizetype(name.size())).section(u'.', -1).toLower();
  return name.find('.') != std::string_view::npos && (suffix == u"musicxml" || suffix == u"xml");
}

const Entry& ScoreEntry(const Archive& archive) {
  if (const Entry* container = archive.Find(kContainerName)) {
    const std::string path = RootFileOf(
        archive.Extract(*container, kMaxContainerBytes, std::string(kContainerName) + " "));
    const Entry* score = archive.Find(path);
    if (!score) Fail("压缩文件中找不到乐谱 " + NameText(path));
    return *score;
  }
  for (const Entry& entry : archive.Entries()) {
    if (IsTopLevelScore(entry.name)) return entry;
  }
  Fail("压缩文件中没有乐谱");
}

}  // namespace

ScoreOrError ExtractMxlScore(std::span<const std::uint8_t> bytes) {
  try {
    const Archive archive(bytes);
    return archive.Extract(ScoreEntry(archive), kMaxScoreBytes, "乐谱");
  } catch (const Fault& fault) {
    return ReadError{fault.why};
  }
}

PieceOrError ReadCompressedMusicXml(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::size_t(kMaxPieceFileBytes)) {
    return ReadError{"文件太大（超过 " + Megabytes(std::size_t(kMaxPieceFileBytes)) + "）"};
  }
  ScoreOrError score = ExtractMxlScore(bytes);
  if (ReadError* error = std::get_if<ReadError>(&score)) return std::move(*error);
  return ReadMusicXml(std::get<std::string>(score));
}

}  // namespace quellwyn::songs
