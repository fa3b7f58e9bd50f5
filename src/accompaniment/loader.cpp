// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/loader.h"

#include <QFile>
#include <QFileInfo>

#include "accompaniment/music_error.h"
#include "accompaniment/segment_file.h"
#include "accompaniment/style_file.h"

namespace quellwyn::accompaniment {
namespace {

// Reads a file whole, has it parsed, and wraps the result in a shared Style or Segment. LoadStyle
// also keeps the parsed data in styles_, where LoadSegment looks for the guid its own file names.
// A DataFileFault from parsing leaves as a MusicEngineError carrying the path.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

std::string Quoted(const QString& path) {
  return "“" + path.toStdString() + "”";
}

[[noreturn]] void FailDamaged(const QString& path, const std::string& fault) {
  throw MusicEngineError("音乐数据文件" + Quoted(path) + "已损坏：" + fault +
                         "。删除这个文件，下次启动时程序会重新写入完好的文件。");
}

QByteArray ReadWhole(const QString& path) {
  QFile file(path);
  // A directory fails this test too, so it gets the not-found message instead of an open error.
  if (!QFileInfo(path).isFile()) {
    throw MusicEngineError("找不到音乐数据文件" + Quoted(path) +
                           "。重新启动程序，它会重新写入这个文件。");
  }
  if (!file.open(QIODevice::ReadOnly)) {
    throw MusicEngineError("无法读取音乐数据文件" + Quoted(path) + "：" +
                           file.errorString().toStdString() +
                           "。删除这个文件，下次启动时程序会重新写入它。");
  }
  // Checked before readAll, so an oversized file is never pulled into memory; exactly 16 MiB still
  // passes.
  if (file.size() > kMaxFileBytes) FailDamaged(path, "文件大得不合理");
  QByteArray bytes = file.readAll();
  // readAll returns whatever it got even after an error, so without this test a partial read would
  // reach the parser.
  if (file.error() != QFileDevice::NoError) {
    FailDamaged(path, "读取时出错（" + file.errorString().toStdString() + "）");
  }
  return bytes;
}

// The span borrows the array's buffer without copying, so the array must outlive it.
std::span<const std::uint8_t> Bytes(const QByteArray& data) {
  return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

}  // namespace

std::shared_ptr<Style> Loader::LoadStyle(const QString& path) {
  const QByteArray bytes = ReadWhole(path);
  try {
    auto data = std::make_shared<const StyleData>(ParseStyleFile(Bytes(bytes)));
    // This copies the pointer before the move below, so styles_ and the returned Style share one
    // StyleData.
    styles_.push_back(data);
    return std::make_shared<Style>(std::move(data));
  } catch (const DataFileFault& fault) {
    FailDamaged(path, fault.what());
  }
}

std::shared_ptr<Segment> Loader::LoadSegment(const QString& path) {
  const QByteArray bytes = ReadWhole(path);
  std::shared_ptr<const SegmentData> data;
  try {
    data = std::make_shared<const SegmentData>(ParseSegmentFile(Bytes(bytes)));
  } catch (const DataFileFault& fault) {
    FailDamaged(path, fault.what());
  }
  // The newest style with that identity wins, as a reload replaces the older copy.
  for (auto it = styles_.rbegin(); it != styles_.rend(); ++it) {
    if ((*it)->guid == data->styleGuid) return Segment::Rhythm(std::move(data), *it);
  }
  FailDamaged(path, "它引用的样式（标识 " + GuidText(data->styleGuid) +
                        "）没有载入，和样式文件里的样式对不上");
}

}  // namespace quellwyn::accompaniment
