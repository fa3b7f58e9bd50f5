// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The style, band and segment objects that the loader hands out and the performance plays.
// They are immutable views of the loaded data, shared by pointer.

#include <QString>
#include <memory>

#include "accompaniment/music_data.h"

namespace quellwyn::accompaniment {

class Segment;

// A band: one drum kit of the style.
class Band {
 public:
  Band(std::shared_ptr<const StyleData> style, int index);

  QString Name() const;
  int Bank() const;
  int Program() const;

  // A segment that applies this band at once when played (as a secondary segment). Every kit is
  // loaded at the performance's Init, so a band needs no download first.
  std::shared_ptr<Segment> CreateSegment() const;

 private:
  std::shared_ptr<const StyleData> style_;
  int index_;
};

class Style {
 public:
  explicit Style(std::shared_ptr<const StyleData> data);

  QString Name() const;
  int GetBandCount() const;
  // Band names indexed from the last band of the file to the first, so a list filled by taking
  // the indexes from GetBandCount() - 1 down to 0 reads in file order. Throws for a bad index.
  QString GetBandName(int index) const;
  // Throws MusicEngineError for a name the style does not have.
  std::shared_ptr<Band> GetBand(const QString& name) const;

  const std::shared_ptr<const StyleData>& Data() const { return data_; }

 private:
  std::shared_ptr<const StyleData> data_;
};

// Either a rhythm segment loaded from a file (it plays a style) or a band segment made by
// Band::CreateSegment (it applies a kit).
class Segment {
 public:
  enum class Kind { Rhythm, Band };

  static std::shared_ptr<Segment> Rhythm(std::shared_ptr<const SegmentData> data,
                                         std::shared_ptr<const StyleData> style);
  static std::shared_ptr<Segment> ForBand(std::shared_ptr<const StyleData> style, int bandIndex);

  Kind GetKind() const { return kind_; }
  QString Name() const;
  const std::shared_ptr<const SegmentData>& Data() const { return data_; }
  const std::shared_ptr<const StyleData>& StyleOf() const { return style_; }
  const BandData* BandToApply() const;  // the band segment's band, or the rhythm's band track

 private:
  Segment() = default;

  Kind kind_ = Kind::Rhythm;
  std::shared_ptr<const SegmentData> data_;
  std::shared_ptr<const StyleData> style_;
  int bandIndex_ = -1;
};

}  // namespace quellwyn::accompaniment
