// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "accompaniment/music_objects.h"

namespace quellwyn::accompaniment {

// Reads style and segment files. A segment refers to its style by identity, so the style must be
// loaded by the same loader first. Every fault throws MusicEngineError naming the file, the fault
// and the remedy.
class Loader {
 public:
  std::shared_ptr<Style> LoadStyle(const QString& path);
  std::shared_ptr<Segment> LoadSegment(const QString& path);

 private:
  std::vector<std::shared_ptr<const StyleData>> styles_;
};

}  // namespace quellwyn::accompaniment
