// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_rig.h"

#include <QFile>
#include <sstream>
#include <stdexcept>

#include "accompaniment/data_file_installer.h"
#include "file_builder.h"
#include "source_text.h"

namespace quellwyn::accompaniment::bench {
namespace {

// Sets up an engine on files in a temporary folder: the constructor writes or installs a style and
// a segment there, loads both, then applies the "Standard" band. ApplyBand also serves later band
// changes and needs style_ and perf_ already set.
void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write");
  file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

}  // namespace

BenchRig::BenchRig(const std::string& styleSource, const std::string& segmentSource) {
  const QString folder = dir_.path() + "/";
  // Only the style text decides: with it empty, a given segment text is ignored.
  if (styleSource.empty()) {
    InstallDataFiles(folder);
  } else {
    std::istringstream styleIn(styleSource), segmentIn(segmentSource);
    WriteBytes(folder + "Dsty.X", gen::BuildStyleFile(gen::ParseStyleSource(styleIn, "style")));
    WriteBytes(folder + "Dsgt.X",
               gen::BuildSegmentFile(gen::ParseSegmentSource(segmentIn, "segment")));
  }
  MusicEngine dx;
  perf_ = dx.DirectMusicPerformanceCreate(nullptr);
  loader_ = dx.DirectMusicLoaderCreate();
  perf_->Init();
  perf_->SetPort();
  // Both branches above must leave files under these exact names.
  style_ = loader_->LoadStyle(folder + "Dsty.X");
  rhythm_ = loader_->LoadSegment(folder + "Dsgt.X");
  ApplyBand("Standard");
}

void BenchRig::ApplyBand(const QString& name) {
  band_ = style_->GetBand(name);
  // A band is applied by playing it as a segment; starting rhythm_ is left to the caller.
  perf_->PlaySegment(band_->CreateSegment(), 0);
}

}  // namespace quellwyn::accompaniment::bench
