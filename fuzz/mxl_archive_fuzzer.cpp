// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as a compressed MusicXML file, unpacked as the practice window unpacks one. An archive is
// either refused with a reason that is well-formed UTF-8 (it may quote a file's name, which can be
// any bytes), or gives a score no larger than the cap, whatever sizes the archive claims.

#include <QByteArray>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_check.h"
#include "songs/mxl_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn::songs;
  const ScoreOrError score = ExtractMxlScore(std::span(data, size));
  if (const ReadError* error = std::get_if<ReadError>(&score)) {
    FUZZ_CHECK(!error->why.empty());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = utf8.decode(QByteArray::fromStdString(error->why));
    FUZZ_CHECK(!utf8.hasError());
    return 0;
  }
  FUZZ_CHECK(std::get<std::string>(score).size() <= kMaxScoreBytes);
  return 0;
}
