// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine set up as the main window sets it up, rendering offline.

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "accompaniment/music_engine.h"

namespace quellwyn::accompaniment::bench {

class BenchRig {
 public:
  // Empty sources: the data files built into the program.
  BenchRig(const std::string& styleSource = {}, const std::string& segmentSource = {});

  Performance& perf() { return *perf_; }
  Style& style() { return *style_; }
  const std::shared_ptr<Segment>& rhythm() { return rhythm_; }
  void ApplyBand(const QString& name);

 private:
  QTemporaryDir dir_;
  std::unique_ptr<Performance> perf_;
  std::unique_ptr<Loader> loader_;
  std::shared_ptr<Style> style_;
  std::shared_ptr<Segment> rhythm_;
  std::shared_ptr<Band> band_;
};

}  // namespace quellwyn::accompaniment::bench
