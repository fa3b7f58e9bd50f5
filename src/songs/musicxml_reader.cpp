// SPDX-License-Identifier: GPL-3.0-or-later
// The MusicXML reader: QXmlStreamReader walks the document (it never fetches the DTD or an
// external entity, and caps what internal entities expand to); each measure's notes and marks are
// kept by measure and offset, and musicxml_layout.cpp lays the measures end to end.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "base/piano_keys.h"
#include "songs/musicxml_marks.h"
#include "songs/musicxml_values.h"
#include "songs/read_piece.h"

namespace quellwyn::songs {
namespace {

using namespace musicxml;

constexpr std::size_t kMaxNotes = 100000;
// Tempo, dynamics, key and time marks together.
constexpr std::size_t kMaxMarks = 100000;
constexpr std::size_t kMaxMeasures = 100000;
// Longer than a day at a slow tempo: more is a damaged file, and the bars of the practice window
// must stay countable.
constexpr std::int64_t kMaxPieceQuarters = 100000;
constexpr int kMaxParts = 64;
constexpr int kMaxStaves = 16;
constexpr int kMaxDivisions = 16384;
// Above this the divisions of the file share no common tick, and the finest of them is used.
constexpr std::int64_t kMaxTicksPerQuarter = 30720;
// No written note or backup is longer than this; a larger duration is a damaged file.
constexpr double kMaxDurationQuarters = 1024;
constexpr double kMaxQuartersPerMinute = 1000;
constexpr int kEntityExpansionLimit = 4096;
// How often a section may be played, and the highest ending number.
constexpr int kMaxRepeats = 100;

struct Fault {
  std::string why;
};

[[noreturn]] void Fail(std::string why) {
  throw Fault{std::move(why)};
}

std::int64_t Lcm(std::int64_t a, std::int64_t b) {
  return a / std::gcd(a, b) * b;
}

// The ticks per quarter that every divisions value of the file divides; a value the reading
// refuses later is passed over here.
int TicksPerQuarterOf(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  xml.setEntityExpansionLimit(kEntityExpansionLimit);
  std::int64_t common = 1;
  int finest = 0;
  while (!xml.atEnd() && !xml.hasError()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"divisions") continue;
    const std::optional<int> divisions =
        IntOf(xml.readElementText(QXmlStreamReader::SkipChildElements), 1, kMaxDivisions);
    if (!divisions) continue;
    finest = std::max(finest, *divisions);
    if (common <= kMaxTicksPerQuarter) common = Lcm(common, *divisions);
  }
  if (finest == 0) return Piece{}.ticksPerQuarter;
  return common <= kMaxTicksPerQuarter ? int(common) : finest;
}

// Where a measure's reading stands: the running position, the start of the last note (where a
// chord's next note starts) and the furthest point reached.
struct MeasureCursor {
  std::int64_t position = 0;
  std::int64_t lastStart = 0;
  std::int64_t reach = 0;
};

// A part's state while its measures are read, beside what it gives the layout.
struct PartState {
  QString id;
  int divisions = 0;
  int transpose = 0;  // semitones from the written to the sounding pitch
  std::size_t nextMeasure = 0;
  std::vector<std::pair<QString, int>> unpitchedKeys;  // instrument id → key
};

class ScoreReader {
 public:
  ScoreReader(QXmlStreamReader& xml, int ticksPerQuarter, bool timewise)
      : xml_(xml), timewise_(timewise) {
    marks_.ticksPerQuarter = ticksPerQuarter;
  }

  // The score's children, from just after its start element.
  ScoreMarks Read() {
    std::string workTitle, movementTitle, composer, lyricist;
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == u"work") {
        while (xml_.readNextStartElement()) {
          if (xml_.name() == u"work-title") {
            workTitle = Text();
          } else {
            xml_.skipCurrentElement();
          }
        }
      } else if (name == u"movement-title") {
        movementTitle = Text();
      } else if (name == u"identification") {
        while (xml_.readNextStartElement()) {
          const QString type = Attribute("type");
          if (xml_.name() != u"creator") {
            xml_.skipCurrentElement();
          } else if (type == u"composer" && composer.empty()) {
            composer = Text();
          } else if (type == u"lyricist" && lyricist.empty()) {
            lyricist = Text();
          } else {
            xml_.skipCurrentElement();
          }
        }
      } else if (name == u"part-list") {
        ReadPartList();
      } else if (name == u"part" && !timewise_) {
        const std::size_t part = PartIndex(Attribute("id"));
        while (xml_.readNextStartElement()) {
          if (xml_.name() == u"measure") {
            StartMeasure(states_[part].nextMeasure);
            ReadMeasureContent(part, states_[part].nextMeasure++);
          } else {
            xml_.skipCurrentElement();
          }
        }
      } else if (name == u"measure" && timewise_) {
        // A score written measure by measure holds each part's copy of the measure.
        const std::size_t measure = timewiseMeasures_++;
        StartMeasure(measure);
        while (xml_.readNextStartElement()) {
          if (xml_.name() == u"part") {
            ReadMeasureContent(PartIndex(Attribute("id")), measure);
          } else {
            xml_.skipCurrentElement();
          }
        }
      } else {
        xml_.skipCurrentElement();
      }
    }
    marks_.title = workTitle.empty() ? movementTitle : workTitle;
    marks_.origin = composer.empty() ? lyricist : composer;
    return std::move(marks_);
  }

 private:
  QString Attribute(const char* name) const {
    return xml_.attributes().value(QLatin1StringView(name)).toString();
  }

  // A title or a name, on one line and of a length a window can show.
  std::string Text() {
    constexpr qsizetype kMost = 200;
    return Utf8(Cut(RawText().simplified(), kMost));
  }

  QString RawText() { return xml_.readElementText(QXmlStreamReader::SkipChildElements); }

  std::string Where() const { return "第 " + Utf8(Cut(measureNumber_, 12)) + " 小节"; }

  // Faults name the measure by the number the score prints, else by its place.
  void StartMeasure(std::size_t index) {
    measureNumber_ = Attribute("number").simplified();
    if (measureNumber_.isEmpty()) measureNumber_ = QString::number(index + 1);
  }

  std::size_t PartIndex(QStringView id) {
    for (std::size_t p = 0; p < states_.size(); ++p) {
      if (states_[p].id == id) return p;
    }
    if (states_.size() >= std::size_t(kMaxParts)) {
      Fail("声部太多（超过 " + std::to_string(kMaxParts) + " 个）");
    }
    states_.push_back(PartState{});
    states_.back().id = id.toString();
    marks_.parts.emplace_back();
    return states_.size() - 1;
  }

  void ReadPartList() {
    while (xml_.readNextStartElement()) {
      if (xml_.name() != u"score-part") {
        xml_.skipCurrentElement();
        continue;
      }
      const std::size_t part = PartIndex(Attribute("id"));
      while (xml_.readNextStartElement()) {
        if (xml_.name() == u"midi-instrument") {
          ReadMidiInstrument(part);
        } else {
          xml_.skipCurrentElement();
        }
      }
    }
  }

  void ReadMidiInstrument(std::size_t part) {
    PartMarks& marks = marks_.parts[part];
    const QString instrument = Attribute("id");
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == u"midi-channel") {
        if (const std::optional<int> channel = IntOf(RawText(), 1, 16)) {
          marks.channel = *channel - 1;
          if (marks.channel == 9) marks.percussion = true;
        }
      } else if (name == u"midi-program") {
        if (const std::optional<int> program = IntOf(RawText(), 1, 128)) {
          marks.program = *program - 1;
        }
      } else if (name == u"midi-unpitched") {
        if (const std::optional<int> note = IntOf(RawText(), 1, 128)) {
          states_[part].unpitchedKeys.emplace_back(instrument, base::KeyOfMidiNote(*note - 1));
        }
      } else {
        xml_.skipCurrentElement();
      }
    }
  }

  Place At(std::size_t part, std::size_t measure, std::int64_t offset) const {
    return Place{measure, offset, part};
  }

  void CountMark() {
    const std::size_t count =
        marks_.tempos.size() + marks_.dynamics.size() + marks_.wedges.size() + marks_.keys.size() +
        marks_.times.size();
    if (count >= kMaxMarks) {
      Fail("乐曲中的速度、力度、调号和拍号标记太多（超过 " + std::to_string(kMaxMarks) + " 个）");
    }
  }

  // A duration in the part's divisions, as ticks.
  std::int64_t Ticks(std::size_t part, const QString& text, const char* element) {
    const int divisions = states_[part].divisions;
    if (divisions == 0) Fail(Where() + "在给出 <divisions> 之前就写了时值");
    const std::optional<double> value = NumberOf(text);
    if (!value || *value < 0 || *value > kMaxDurationQuarters * divisions) {
      Fail(Where() + "的 <" + element + "> 时值" + Quoted(text) + "超出范围");
    }
    return std::llround(*value * marks_.ticksPerQuarter / divisions);
  }

  // The <duration> inside a <backup> or <forward>.
  std::int64_t StepTicks(std::size_t part, const char* element) {
    std::optional<std::int64_t> ticks;
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"duration") {
        ticks = Ticks(part, RawText(), "duration");
      } else {
        xml_.skipCurrentElement();
      }
    }
    if (!ticks && !xml_.hasError()) Fail(Where() + "的 <" + element + "> 没有时值");
    return ticks.value_or(0);
  }

  void ReadMeasureContent(std::size_t part, std::size_t measure) {
    if (measure >= kMaxMeasures) {
      Fail("乐曲的小节太多（超过 " + std::to_string(kMaxMeasures) + " 个）");
    }
    MeasureCursor cursor;
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == u"note") {
        ReadNote(part, measure, cursor);
      } else if (name == u"backup") {
        const std::int64_t ticks = StepTicks(part, "backup");
        if (ticks > cursor.position) Fail(Where() + "的 <backup> 退到了小节开始之前");
        cursor.position -= ticks;
      } else if (name == u"forward") {
        cursor.position += StepTicks(part, "forward");
        cursor.reach = std::max(cursor.reach, cursor.position);
      } else if (name == u"attributes") {
        ReadAttributes(part, measure, cursor.position);
      } else if (name == u"direction") {
        ReadDirection(part, measure, cursor.position);
      } else if (name == u"sound") {
        ReadSound(part, measure, cursor.position);
      } else if (name == u"barline") {
        ReadBarline(measure);
      } else {
        xml_.skipCurrentElement();
      }
    }
    std::vector<std::int64_t>& lengths = marks_.measureLengths;
    if (lengths.size() <= measure) lengths.resize(measure + 1, 0);
    lengths[measure] = std::max(lengths[measure], cursor.reach);
  }

  MeasureFlow& FlowOf(std::size_t measure) {
    std::vector<MeasureFlow>& flow = marks_.flow;
    if (flow.size() <= measure) flow.resize(measure + 1);
    return flow[measure];
  }

  // Repeat signs and endings; every part writes them, and any part's say counts.
  void ReadBarline(std::size_t measure) {
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == u"repeat") {
        MeasureFlow& flow = FlowOf(measure);
        const QString direction = Attribute("direction");
        if (direction == u"forward") {
          flow.forwardRepeat = true;
        } else if (direction == u"backward") {
          const QString times = Attribute("times");
          const int played = times.isEmpty() ? 2 : IntOf(times, 1, kMaxRepeats).value_or(0);
          if (played == 0) Fail(Where() + "的反复次数" + Quoted(times) + "超出范围");
          flow.backwardRepeat = std::max(flow.backwardRepeat, played);
        }
      } else if (name == u"ending") {
        const QString type = Attribute("type");
        if (type == u"start") {
          FlowOf(measure).endingStart = EndingNumbers(Attribute("number"));
        } else if (type == u"stop" || type == u"discontinue") {
          FlowOf(measure).endingStop = true;
        }
      }
      xml_.skipCurrentElement();
    }
  }

  // "1, 2" or "1 2": the passes an ending is played on; numbers that make no pass are left out.
  std::vector<int> EndingNumbers(const QString& text) {
    std::vector<int> numbers;
    const QString spaced = QString(text).replace(u',', u' ').simplified();
    for (const QStringView term : QStringView(spaced).split(u' ', Qt::SkipEmptyParts)) {
      if (const std::optional<int> number = IntOf(term, 1, kMaxRepeats)) numbers.push_back(*number);
    }
    return numbers;
  }

  void ReadAttributes(std::size_t part, std::size_t measure, std::int64_t position) {
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == u"divisions") {
        const QString text = RawText();
        const std::optional<int> divisions = IntOf(text, 1, kMaxDivisions);
        if (!divisions) {
          Fail(Where() + "的 <divisions> 为" + Quoted(text) + "，应为 1 到 " +
               std::to_string(kMaxDivisions) + " 的整数");
        }
        states_[part].divisions = *divisions;
      } else if (name == u"key") {
        ReadKey(part, measure, position);
      } else if (name == u"time") {
        ReadTime(part, measure);
      } else if (name == u"staves") {
        const QString text = RawText();
        const std::optional<int> staves = IntOf(text, 1, kMaxStaves);
        if (!staves) Fail(Where() + "的 <staves> 为" + Quoted(text));
        marks_.parts[part].staves = std::max(marks_.parts[part].staves, *staves);
      } else if (name == u"transpose") {
        int semitones = 0;
        while (xml_.readNextStartElement()) {
          if (xml_.name() == u"chromatic") {
            semitones += IntOf(RawText(), -24, 24).value_or(0);
          } else if (xml_.name() == u"octave-change") {
            semitones += 12 * IntOf(RawText(), -4, 4).value_or(0);
          } else {
            xml_.skipCurrentElement();
          }
        }
        states_[part].transpose = semitones;
      } else {
        xml_.skipCurrentElement();  // clef and the rest: the staff view reads the file's notes
      }
    }
  }

  void ReadKey(std::size_t part, std::size_t measure, std::int64_t position) {
    std::optional<int> fifths;
    bool minor = false;
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"fifths") {
        const QString text = RawText();
        fifths = IntOf(text, -7, 7);
        if (!fifths) Fail(Where() + "的调号 <fifths> 为" + Quoted(text) + "，应在 -7 到 7 之间");
      } else if (xml_.name() == u"mode") {
        minor = RawText().trimmed() == u"minor";
      } else {
        xml_.skipCurrentElement();
      }
    }
    if (!fifths) return;  // a key of the file's own steps: none of ours
    CountMark();
    marks_.keys.push_back({At(part, measure, position), *fifths, minor});
  }

  void ReadTime(std::size_t part, std::size_t measure) {
    QString beatsText, typeText;
    while (xml_.readNextStartElement()) {
      // The first pair says; a composite signature (3/8+2/8) is read by its first.
      if (xml_.name() == u"beats" && beatsText.isEmpty()) {
        beatsText = RawText().trimmed();
      } else if (xml_.name() == u"beat-type" && typeText.isEmpty()) {
        typeText = RawText().trimmed();
      } else {
        xml_.skipCurrentElement();
      }
    }
    if (beatsText.isEmpty() && typeText.isEmpty()) return;  // senza misura
    int beats = 0;
    bool ok = true;
    for (const QStringView term : QStringView(beatsText).split(u'+')) {
      const std::optional<int> value = IntOf(term, 1, 1024);
      ok = ok && value.has_value();
      beats += value.value_or(0);
    }
    const std::optional<int> type = IntOf(typeText, 1, 32);
    const bool typeOk = type && (*type & (*type - 1)) == 0;
    if (!ok || beats > 1024 || !typeOk) {
      Fail(Where() + "的拍号 " + Utf8(Cut(beatsText, 12)) + "/" + Utf8(Cut(typeText, 12)) +
           " 无法使用");
    }
    CountMark();
    marks_.times.push_back({At(part, measure, 0), beats, *type});
  }

  void AddTempo(std::size_t part, std::size_t measure, std::int64_t position,
                double quartersPerMinute, const QString& text) {
    if (!(quartersPerMinute > 0 && quartersPerMinute <= kMaxQuartersPerMinute)) {
      Fail(Where() + "的速度" + Quoted(text) + "超出范围");
    }
    CountMark();
    marks_.tempos.push_back({At(part, measure, position), quartersPerMinute});
  }

  void AddVelocity(std::size_t part, std::size_t measure, std::int64_t position, int velocity,
                   std::string name = {}, int staff = 0) {
    CountMark();
    marks_.dynamics.push_back({At(part, measure, position), velocity, std::move(name), staff});
  }

  // A sound element's tempo (quarters a minute) and dynamics (percent of forte, which is 90);
  // whether it gave a tempo.
  bool ReadSound(std::size_t part, std::size_t measure, std::int64_t position) {
    const QString tempo = Attribute("tempo");
    const QString dynamics = Attribute("dynamics");
    ReadJumps(measure);
    xml_.skipCurrentElement();
    if (!dynamics.isEmpty()) {
      if (const std::optional<double> percent = NumberOf(dynamics); percent && *percent >= 0) {
        AddVelocity(part, measure, position, VelocityOfPercent(*percent));
      }
    }
    if (tempo.isEmpty()) return false;
    AddTempo(part, measure, position, NumberOf(tempo).value_or(0), tempo);
    return true;
  }

  // The jumps a sound element plays: D.C. (dacapo="yes"), D.S., To Coda and Fine, and the
  // segno and coda they go to (named; a piece has one of each, so the names are not matched).
  void ReadJumps(std::size_t measure) {
    const QXmlStreamAttributes attributes = xml_.attributes();
    const auto given = [&attributes](const char* name) {
      return !attributes.value(QLatin1StringView(name)).trimmed().isEmpty();
    };
    const bool daCapo = attributes.value(QLatin1StringView("dacapo")).trimmed() == u"yes";
    if (!(daCapo || given("dalsegno") || given("segno") || given("coda") || given("tocoda") ||
          given("fine"))) {
      return;
    }
    MeasureFlow& flow = FlowOf(measure);
    flow.daCapo = flow.daCapo || daCapo;
    flow.dalSegno = flow.dalSegno || given("dalsegno");
    flow.segno = flow.segno || given("segno");
    flow.coda = flow.coda || given("coda");
    flow.toCoda = flow.toCoda || given("tocoda");
    flow.fine = flow.fine || given("fine");
  }

  void ReadDirection(std::size_t part, std::size_t measure, std::int64_t position) {
    std::optional<double> metronome;
    bool soundTempo = false;
    std::vector<QString> dynamics;  // names as written
    std::vector<std::pair<WedgeMark::Type, int>> wedges;
    int staff = 0;
    bool soundDynamics = false;
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"sound") {
        soundDynamics = soundDynamics || !Attribute("dynamics").isEmpty();
        soundTempo = ReadSound(part, measure, position) || soundTempo;
        continue;
      }
      if (xml_.name() == u"staff") {
        staff = IntOf(RawText(), 1, kMaxStaves).value_or(0);
        continue;
      }
      if (xml_.name() != u"direction-type") {
        xml_.skipCurrentElement();
        continue;
      }
      while (xml_.readNextStartElement()) {
        if (xml_.name() == u"metronome") {
          metronome = ReadMetronome();
        } else if (xml_.name() == u"dynamics") {
          while (xml_.readNextStartElement()) {
            dynamics.push_back(xml_.name().toString());
            xml_.skipCurrentElement();
          }
        } else if (xml_.name() == u"wedge") {
          const QString type = Attribute("type");
          const int number = IntOf(Attribute("number"), 1, 16).value_or(1);
          if (type == u"crescendo") wedges.emplace_back(WedgeMark::Type::kCrescendo, number);
          if (type == u"diminuendo") wedges.emplace_back(WedgeMark::Type::kDiminuendo, number);
          if (type == u"stop") wedges.emplace_back(WedgeMark::Type::kStop, number);
          xml_.skipCurrentElement();
        } else {
          xml_.skipCurrentElement();
        }
      }
    }
    for (const QString& name : dynamics) {
      // An accent (sf, fz) is shown but leaves the level as it is; so does a name beside a
      // sound element, which says what is played.
      if (!IsDynamicName(name)) continue;
      AddVelocity(part, measure, position, soundDynamics ? 0 : VelocityOfDynamic(name), Utf8(name),
                  staff);
    }
    for (const auto& [type, number] : wedges) {
      CountMark();
      marks_.wedges.push_back({At(part, measure, position), number, type, staff});
    }
    // The sound element is what the file means to be played; the printed mark stands in.
    if (metronome && !soundTempo) {
      AddTempo(part, measure, position, *metronome, QString::number(*metronome));
    }
  }

  // Quarters a minute from "beat unit = per minute"; none for a mark without a number.
  std::optional<double> ReadMetronome() {
    double unit = 0;
    int dots = 0;
    std::optional<double> perMinute;
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == u"beat-unit" && unit == 0) {
        unit = QuartersOfNoteType(RawText());
      } else if (name == u"beat-unit-dot" && !perMinute) {
        ++dots;
        xml_.skipCurrentElement();
      } else if (name == u"per-minute") {
        perMinute = LeadingNumberOf(RawText());
      } else {
        xml_.skipCurrentElement();
      }
    }
    if (!perMinute || unit == 0) return std::nullopt;
    const double dotted = unit * (2 - std::pow(0.5, std::min(dots, 4)));
    return *perMinute * dotted;
  }

  // What one <note> says, before it is placed.
  struct WrittenNote {
    bool grace = false, cue = false, chord = false, rest = false;
    bool pitched = false, unpitched = false;
    Spelling spelling;  // step 0: none written, or none that makes a pitch (pitchFault says)
    std::string pitchFault;
    std::optional<std::int64_t> ticks;
    QString instrument;
    NoteMark mark;
  };

  void ReadPitch(WrittenNote& note, bool display) {
    QString step, alter, octave;
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == (display ? u"display-step" : u"step")) {
        step = RawText().trimmed();
      } else if (name == u"alter" && !display) {
        alter = RawText();
      } else if (name == (display ? u"display-octave" : u"octave")) {
        octave = RawText();
      } else {
        xml_.skipCurrentElement();
      }
    }
    if (display && step.isEmpty() && octave.isEmpty()) return;  // its instrument says
    const std::optional<int> octaveValue = IntOf(octave, 0, 9);
    const std::optional<double> alterValue = alter.isEmpty() ? 0.0 : NumberOf(alter);
    if (step.size() != 1 || SemitoneOfStep(step[0].toLatin1()) < 0 || !octaveValue || !alterValue ||
        std::abs(*alterValue) > 2) {
      note.pitchFault = Where() + "的音高写法有误（step " + Quoted(step) + "，alter " +
                        Quoted(alter) + "，octave " + Quoted(octave) + "）";
      return;
    }
    note.spelling = {step[0].toLatin1(), int(std::lround(*alterValue)), *octaveValue};
  }

  void ReadNotations(NoteMark& mark) {
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"slur") {
        const QString type = Attribute("type");
        const int number = IntOf(Attribute("number"), 1, 16).value_or(1);
        const auto bit = static_cast<std::uint16_t>(1u << (number - 1));
        if (type == u"start") {
          mark.slurStarts |= bit;
          const QString placement = Attribute("placement");
          mark.slurPlacement = placement == u"above" ? -1 : placement == u"below" ? 1 : 0;
        } else if (type == u"stop") {
          mark.slurStops |= bit;
        }
        xml_.skipCurrentElement();
      } else if (xml_.name() == u"tied") {
        const QString type = Attribute("type");
        mark.tieStart = mark.tieStart || type == u"start";
        mark.tieStop = mark.tieStop || type == u"stop";
        xml_.skipCurrentElement();
      } else if (xml_.name() == u"articulations") {
        while (xml_.readNextStartElement()) {
          const QStringView name = xml_.name();
          if (name == u"staccato") mark.articulations |= kStaccato;
          if (name == u"accent") mark.articulations |= kAccent;
          if (name == u"tenuto") mark.articulations |= kTenuto;
          if (name == u"strong-accent") mark.articulations |= kMarcato;
          if (name == u"staccatissimo" || name == u"spiccato") mark.articulations |= kStaccatissimo;
          if (name == u"detached-legato") mark.articulations |= kStaccato | kTenuto;
          xml_.skipCurrentElement();
        }
      } else if (xml_.name() == u"fermata") {
        mark.articulations |= kFermata;
        xml_.skipCurrentElement();
      } else if (xml_.name() == u"technical") {
        while (xml_.readNextStartElement()) {
          if (xml_.name() == u"fingering" && mark.finger == 0) {
            // "3-1" is a change of finger on a held key: the first one strikes it.
            const QString text = RawText().trimmed();
            if (!text.isEmpty() && text[0] >= u'1' && text[0] <= u'5')
              mark.finger = text[0].digitValue();
          } else {
            xml_.skipCurrentElement();
          }
        }
      } else {
        xml_.skipCurrentElement();
      }
    }
  }

  // A syllable under the note: its verse (the lyric's number, else its place among the note's
  // lyrics), its text on one line, and a hyphen where the word goes on.
  void ReadLyric(NoteMark& mark) {
    constexpr int kMostVerses = 8;
    const std::optional<int> number = IntOf(Attribute("number"), 1, kMostVerses);
    QString text, syllabic;
    while (xml_.readNextStartElement()) {
      if (xml_.name() == u"text") {
        text += RawText();
      } else if (xml_.name() == u"syllabic" && syllabic.isEmpty()) {
        syllabic = RawText().trimmed();
      } else if (xml_.name() == u"elision") {
        text += u' ';
        xml_.skipCurrentElement();
      } else {
        xml_.skipCurrentElement();
      }
    }
    constexpr qsizetype kMostCharacters = 40;
    const QString simplified = text.simplified();
    const QString shown = Cut(simplified, kMostCharacters).toString();
    const int verse = number.value_or(int(mark.lyrics.size()) + 1);
    if (shown.isEmpty() || verse > kMostVerses) return;
    mark.lyrics.push_back({verse, Utf8(shown), syllabic == u"begin" || syllabic == u"middle"});
  }

  WrittenNote ReadNoteElement(std::size_t part) {
    WrittenNote note;
    const QString dynamics = Attribute("dynamics");
    if (const std::optional<double> percent = NumberOf(dynamics); percent && *percent >= 0) {
      note.mark.velocity = VelocityOfPercent(*percent);
    }
    while (xml_.readNextStartElement()) {
      const QStringView name = xml_.name();
      if (name == u"pitch") {
        note.pitched = true;
        ReadPitch(note, false);
      } else if (name == u"unpitched") {
        note.unpitched = true;
        ReadPitch(note, true);
      } else if (name == u"duration") {
        note.ticks = Ticks(part, RawText(), "duration");
      } else if (name == u"tie") {
        const QString type = Attribute("type");
        note.mark.tieStart = note.mark.tieStart || type == u"start";
        note.mark.tieStop = note.mark.tieStop || type == u"stop";
        xml_.skipCurrentElement();
      } else if (name == u"instrument") {
        note.instrument = Attribute("id");
        xml_.skipCurrentElement();
      } else if (name == u"voice") {
        note.mark.voice = IntOf(RawText(), 1, 1000).value_or(0);
      } else if (name == u"staff") {
        const QString text = RawText();
        const std::optional<int> staff = IntOf(text, 1, kMaxStaves);
        if (!staff) Fail(Where() + "的 <staff> 为" + Quoted(text));
        note.mark.staff = *staff;
      } else if (name == u"notations") {
        ReadNotations(note.mark);
      } else if (name == u"lyric") {
        ReadLyric(note.mark);
      } else {
        note.grace = note.grace || name == u"grace";
        note.cue = note.cue || name == u"cue";
        note.chord = note.chord || name == u"chord";
        note.rest = note.rest || name == u"rest";
        xml_.skipCurrentElement();
      }
    }
    return note;
  }

  // The sounding key: an unpitched note's from its instrument's MIDI note, else where it is
  // written on the staff.
  int KeyOf(std::size_t part, const WrittenNote& note) {
    if (note.unpitched) {
      for (const auto& [instrument, key] : states_[part].unpitchedKeys) {
        if (instrument == note.instrument || note.instrument.isEmpty()) return key;
      }
    }
    if (note.spelling.step == 0) {
      Fail(note.pitchFault.empty() ? Where() + "有一个打击乐音符既没有乐器也没有写在谱上的位置"
                                   : note.pitchFault);
    }
    const Spelling& s = note.spelling;
    const int midi = (s.octave + 1) * 12 + SemitoneOfStep(s.step) + s.alter +
                     (note.unpitched ? 0 : states_[part].transpose);
    return base::KeyOfMidiNote(midi);
  }

  void ReadNote(std::size_t part, std::size_t measure, MeasureCursor& cursor) {
    WrittenNote note = ReadNoteElement(part);
    if (xml_.hasError() || note.grace) return;  // a grace note takes no time of its own
    if (!note.ticks) Fail(Where() + "有一个音符没有时值 <duration>");
    const std::int64_t start = note.chord ? cursor.lastStart : cursor.position;
    if (!note.chord) {
      cursor.lastStart = cursor.position;
      cursor.position += *note.ticks;
      cursor.reach = std::max(cursor.reach, cursor.position);
    }
    if (note.rest || note.cue || *note.ticks == 0) return;  // a cue note is another part's, shown
    if (!note.pitched && !note.unpitched) Fail(Where() + "有一个音符既没有音高也不是休止符");
    NoteMark& mark = note.mark;
    mark.key = KeyOf(part, note);
    if (!base::IsKey(mark.key)) {
      Fail(Where() + "的音 " + PitchName(note.spelling) + " 不在钢琴的音域内（A0 到 C8）");
    }
    if (marks_.notes.size() >= kMaxNotes) {
      Fail("乐曲的音符太多（超过 " + std::to_string(kMaxNotes) + " 个）");
    }
    mark.at = At(part, measure, start);
    mark.lengthTicks = *note.ticks;
    if (note.pitched) mark.spelling = note.spelling;
    PartMarks& partMarks = marks_.parts[part];
    partMarks.staves = std::max(partMarks.staves, mark.staff);
    partMarks.percussion = partMarks.percussion || note.unpitched;
    marks_.notes.push_back(mark);
  }

  QXmlStreamReader& xml_;
  const bool timewise_;
  ScoreMarks marks_;
  std::vector<PartState> states_;
  std::size_t timewiseMeasures_ = 0;
  QString measureNumber_;
};

// The measures as they are played, within the limits a file read straight has.
ScoreMarks WrittenOut(const ScoreMarks& marks) {
  const std::optional<std::vector<std::size_t>> order =
      PlayOrder(marks.flow, marks.measureLengths.size(), kMaxMeasures);
  if (!order) {
    Fail("乐曲按反复记号展开后小节太多（超过 " + std::to_string(kMaxMeasures) + " 个）");
  }
  std::vector<std::size_t> notesIn(marks.measureLengths.size(), 0);
  for (const NoteMark& note : marks.notes) ++notesIn[note.at.measure];
  std::size_t notes = 0;
  for (const std::size_t measure : *order) notes += notesIn[measure];
  if (notes > kMaxNotes) {
    Fail("乐曲按反复记号展开后音符太多（超过 " + std::to_string(kMaxNotes) + " 个）");
  }
  return InPlayOrder(marks, *order);
}

}  // namespace

PieceOrError ReadMusicXml(std::string_view text) {
  if (text.size() > std::size_t(kMaxPieceFileBytes)) {
    return ReadError{"文件太大（超过 " + std::to_string(kMaxPieceFileBytes / (1024 * 1024)) +
                     " MB）"};
  }
  const QByteArray bytes = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
  QXmlStreamReader xml(bytes);
  xml.setEntityExpansionLimit(kEntityExpansionLimit);
  try {
    const int ticksPerQuarter = TicksPerQuarterOf(bytes);
    if (!xml.readNextStartElement()) {
      const bool looksLikeScore =
          bytes.contains("score-partwise") || bytes.contains("score-timewise");
      return ReadError{xml.hasError() && looksLikeScore ? XmlFault(xml) : "不是 MusicXML 文件"};
    }
    const bool timewise = xml.name() == u"score-timewise";
    if (!timewise && xml.name() != u"score-partwise") return ReadError{"不是 MusicXML 文件"};
    ScoreMarks marks = ScoreReader(xml, ticksPerQuarter, timewise).Read();
    while (!xml.atEnd() && !xml.hasError()) xml.readNext();
    if (xml.hasError()) return ReadError{XmlFault(xml)};
    if (marks.notes.empty()) return ReadError{"乐曲中没有音符"};
    if (!marks.flow.empty()) {
      marks = WrittenOut(marks);
      // Notes only in an ending no pass takes are never played.
      if (marks.notes.empty()) return ReadError{"乐曲中没有音符"};
    }
    Piece piece = musicxml::LayOutScore(marks);
    if (piece.endTick > kMaxPieceQuarters * piece.ticksPerQuarter) {
      return ReadError{"乐曲太长（超过 " + std::to_string(kMaxPieceQuarters) + " 个四分音符）"};
    }
    return piece;
  } catch (const Fault& fault) {
    // What the XML reader stumbled on first explains a fault read from the broken part.
    return ReadError{xml.hasError() ? XmlFault(xml) : fault.why};
  }
}

}  // namespace quellwyn::songs
