// SPDX-License-Identifier: GPL-3.0-or-later
#include "accompaniment/music_objects.h"

#include "accompaniment/music_error.h"

namespace quellwyn::accompaniment {

// Gives out bands and segments as light views that share one StyleData by pointer and pick a band
// by its index in file order. A Style finds a Band by name, the Band makes a band Segment, and
// BandToApply resolves either kind of Segment back to a BandData. The index is not checked here,
// so callers must pass a valid one.
Band::Band(std::shared_ptr<const StyleData> style, int index)
    : style_(std::move(style)), index_(index) {}

QString Band::Name() const {
  return QString::fromStdString(style_->bands[std::size_t(index_)].name);
}
int Band::Bank() const {
  return style_->bands[std::size_t(index_)].bank;
}
int Band::Program() const {
  return style_->bands[std::size_t(index_)].program;
}

std::shared_ptr<Segment> Band::CreateSegment() const {
  return Segment::ForBand(style_, index_);
}

Style::Style(std::shared_ptr<const StyleData> data) : data_(std::move(data)) {}

QString Style::Name() const {
  return QString::fromStdString(data_->name);
}

int Style::GetBandCount() const {
  return int(data_->bands.size());
}

QString Style::GetBandName(int index) const {
  const int count = GetBandCount();
  if (index < 0 || index >= count) {
    throw MusicEngineError("样式“" + data_->name + "”没有第 " + std::to_string(index) + " 个乐队");
  }
  // Counts from the end: with three bands, index 0 gives bands[2] and index 2 gives bands[0].
  return QString::fromStdString(data_->bands[std::size_t(count - 1 - index)].name);
}

std::shared_ptr<Band> Style::GetBand(const QString& name) const {
  const std::string wanted = name.toStdString();
  for (std::size_t i = 0; i < data_->bands.size(); ++i) {
    // The comparison is exact, and the first of several bands with the same name is taken.
    if (data_->bands[i].name == wanted) return std::make_shared<Band>(data_, int(i));
  }
  throw MusicEngineError("样式“" + data_->name + "”里没有名为“" + wanted + "”的乐队");
}

std::shared_ptr<Segment> Segment::Rhythm(std::shared_ptr<const SegmentData> data,
                                         std::shared_ptr<const StyleData> style) {
  // The constructor is private, which std::make_shared cannot reach, hence the plain new.
  std::shared_ptr<Segment> segment(new Segment());
  segment->kind_ = Kind::Rhythm;
  segment->data_ = std::move(data);
  segment->style_ = std::move(style);
  return segment;
}

// data_ stays null for this kind, so code that handles both kinds must check the kind before
// reading it.
std::shared_ptr<Segment> Segment::ForBand(std::shared_ptr<const StyleData> style, int bandIndex) {
  std::shared_ptr<Segment> segment(new Segment());
  segment->kind_ = Kind::Band;
  segment->style_ = std::move(style);
  segment->bandIndex_ = bandIndex;
  return segment;
}

QString Segment::Name() const {
  if (kind_ == Kind::Rhythm) return QString::fromStdString(data_->name);
  return QString::fromStdString(style_->bands[std::size_t(bandIndex_)].name);
}

// The pointer leads into the style's data and is valid only while that data is alive. A rhythm
// segment's band is matched by name, and null means the style has no such band.
const BandData* Segment::BandToApply() const {
  if (kind_ == Kind::Band) return &style_->bands[std::size_t(bandIndex_)];
  for (const BandData& band : style_->bands) {
    if (band.name == data_->bandName) return &band;
  }
  return nullptr;
}

}  // namespace quellwyn::accompaniment
