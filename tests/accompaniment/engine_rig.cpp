// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine_rig.h"

#include <QFile>
#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "accompaniment/data_file_installer.h"
#include "file_builder.h"
#include "source_text.h"

namespace quellwyn::accompaniment::testing {
namespace {

// Puts a style and a segment file into a temporary folder, loads them through the engine and pulls
// sound out of it on request. Both constructors fill the folder first and then call Start, which
// reads the two files by fixed names. Failures on the way throw, so no half-built rig reaches a
// test. Render and Skip advance the same performance, and what they produce adds up in rendered_.
void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write test file");
  file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

}  // namespace

// folderPath_ is built from dir_, so dir_ must stay declared before it in the class.
EngineRig::EngineRig(SoundFontSet fonts) : folderPath_(dir_.path() + "/") {
  if (!InstallDataFiles(folderPath_).Ok()) throw std::runtime_error("installer failed");
  Start(std::move(fonts));
}

EngineRig::EngineRig(const std::string& styleSource, const std::string& segmentSource,
                     SoundFontSet fonts)
    : folderPath_(dir_.path() + "/") {
  std::istringstream styleIn(styleSource), segmentIn(segmentSource);
  // The names must match the ones Start loads. WriteBytes closes its file on return, so the bytes
  // are on disk before Start reads them.
  WriteBytes(folderPath_ + "Dsty.X", gen::BuildStyleFile(gen::ParseStyleSource(styleIn, "style")));
  WriteBytes(folderPath_ + "Dsgt.X",
             gen::BuildSegmentFile(gen::ParseSegmentSource(segmentIn, "segment")));
  Start(std::move(fonts));
}

void EngineRig::Start(SoundFontSet fonts) {
  // Needed only to create the performance and the loader, which outlive it as members.
  MusicEngine dx(std::move(fonts));
  perf_ = dx.DirectMusicPerformanceCreate(nullptr);
  loader_ = dx.DirectMusicLoaderCreate();
  perf_->Init();
  perf_->SetPort();
  style_ = loader_->LoadStyle(folderPath_ + "Dsty.X");
  rhythm_ = loader_->LoadSegment(folderPath_ + "Dsgt.X");
}

void EngineRig::ApplyBand(const QString& name) {
  band_ = style_->GetBand(name.isEmpty() ? QStringLiteral("Standard") : name);
  perf_->PlaySegment(band_->CreateSegment(), 0);
}

Audio EngineRig::Render(std::size_t frames) {
  Audio audio;
  audio.left.assign(frames, 0.0f);
  audio.right.assign(frames, 0.0f);
  static constexpr int kPieces[] = {256, 100, 333, 64, 1024, 7};
  std::size_t done = 0;
  for (int i = 0; done < frames; ++i) {
    // The last piece is cut to what is left: 500 frames go out as 256, 100 and 144.
    const std::size_t n = std::min<std::size_t>(std::size_t(kPieces[i % 6]), frames - done);
    perf_->render(audio.left.data() + done, audio.right.data() + done, int(n));
    done += n;
  }
  rendered_ += frames;
  return audio;
}

void EngineRig::Skip(std::size_t frames) {
  std::vector<float> left(4096), right(4096);
  while (frames > 0) {
    const std::size_t n = std::min<std::size_t>(frames, left.size());
    // Cleared on each pass, so render gets silent buffers here just as it does in Render.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    perf_->render(left.data(), right.data(), int(n));
    frames -= n;
    rendered_ += n;
  }
}

}  // namespace quellwyn::accompaniment::testing
