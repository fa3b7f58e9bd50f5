// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/musicxml_values.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

namespace quellwyn::songs::musicxml {

std::string Utf8(QStringView text) {
  return text.toUtf8().toStdString();
}

// The first `most` characters of a text, never half of a surrogate pair.
QStringView Cut(QStringView text, qsizetype most) {
  qsizetype size = std::min(text.size(), most);
  if (size < text.size() && size > 0 && text[size - 1].isHighSurrogate()) --size;
  return text.left(size);
}

// A value of the file inside a message: trimmed, and cut short so a damaged file cannot fill
// the learner's screen.
std::string Quoted(QStringView text) {
  constexpr qsizetype kMost = 24;
  const QStringView trimmed = text.trimmed();
  return "“" + Utf8(Cut(trimmed, kMost)) + (trimmed.size() > kMost ? "…" : "") + "”";
}

std::optional<int> IntOf(QStringView text, int lowest, int highest) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok || value < lowest || value > highest) return std::nullopt;
  return value;
}

std::optional<double> NumberOf(QStringView text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The number a metronome mark begins with: "c. 96" and "96-100" read as 96.
std::optional<double> LeadingNumberOf(QStringView text) {
  qsizetype from = 0;
  while (from < text.size() && !text[from].isDigit()) ++from;
  qsizetype to = from;
  while (to < text.size() && (text[to].isDigit() || text[to] == u'.')) ++to;
  return NumberOf(text.mid(from, to - from));
}

// The velocity of a written dynamic; 0 for an accent (sf, fz) or a name we do not know.
int VelocityOfDynamic(QStringView name) {
  static constexpr std::pair<const char16_t*, int> kLevels[] = {
      {u"pppppp", 5}, {u"ppppp", 10}, {u"pppp", 16},   {u"ppp", 24},     {u"pp", 36},
      {u"p", 50},     {u"mp", 64},    {u"mf", 80},     {u"f", 96},       {u"ff", 112},
      {u"fff", 120},  {u"ffff", 124}, {u"fffff", 126}, {u"ffffff", 127},
  };
  for (const auto& [level, velocity] : kLevels) {
    if (name == level) return velocity;
  }
  return 0;
}

bool IsDynamicName(QStringView name) {
  if (name.isEmpty() || name.size() > 6) return false;
  // Written with the letters of the dynamics glyphs only; <other-dynamics> is free text.
  for (const QChar c : name) {
    if (!QStringView(u"pmfsrzn").contains(c)) return false;
  }
  return true;
}

// MusicXML gives playback dynamics as a percentage of forte, which is velocity 90.
int VelocityOfPercent(double percent) {
  return int(std::clamp(std::lround(percent * 0.9), 1L, 127L));
}

// A beat unit's length in quarters; 0 if unknown.
double QuartersOfNoteType(QStringView type) {
  static constexpr std::pair<const char16_t*, double> kTypes[] = {
      {u"maxima", 32},  {u"long", 16},     {u"breve", 8},       {u"whole", 4},
      {u"half", 2},     {u"quarter", 1},   {u"eighth", 0.5},    {u"16th", 0.25},
      {u"32nd", 0.125}, {u"64th", 0.0625}, {u"128th", 0.03125},
  };
  for (const auto& [name, quarters] : kTypes) {
    if (type.trimmed() == name) return quarters;
  }
  return 0;
}

int SemitoneOfStep(char step) {
  switch (step) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    case 'B':
      return 11;
    default:
      return -1;
  }
}

std::string PitchName(const Spelling& spelling) {
  std::string name(1, spelling.step);
  for (int i = 0; i < spelling.alter; ++i) name += "♯";
  for (int i = 0; i > spelling.alter; --i) name += "♭";
  return name + std::to_string(spelling.octave);
}

// Qt's words for the usual faults of a hand-written file, in the learner's; any other keeps
// Qt's own after a plain Chinese one.
std::string XmlFault(const QXmlStreamReader& xml) {
  static constexpr std::pair<const char16_t*, const char*> kFaults[] = {
      {u"tag mismatch", "开始标记与结束标记不一致"},
      {u"not declared", "用了没有声明的实体"},
      {u"expansion limit", "实体展开后太长"},
      {u"Extra content at end", "乐曲结束后还有别的内容"},
      {u"Start tag expected", "这里应是一个开始标记"},
      {u"incorrectly encoded", "文字的编码有误"},
      {u"Invalid XML character", "有 XML 不允许的字符"},
  };
  const QString qt = xml.errorString();
  std::string what = "格式不正确（" + Utf8(qt) + "）";
  if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) what = "文件在中途结束";
  for (const auto& [words, ours] : kFaults) {
    if (qt.contains(QStringView(words))) what = ours;
  }
  return "XML 在第 " + std::to_string(xml.lineNumber()) + " 行出错：" + what;
}

}  // namespace quellwyn::songs::musicxml
