// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes as the steps of writing a score: each byte picks what comes next (a measure, a part,
// attributes, a note with its pitch, length, tie, chord, staff, voice, finger, slur, articulation
// and lyric, a backup, a forward, a tempo, a dynamic or hairpin, a repeat sign, an ending, a jump)
// and the bytes after it its values, mostly ones the reader takes (the raw fuzzer tries the
// others). Every document is well-formed MusicXML, so the fuzzing reaches the laying out of
// measures, ties and hands instead of the XML syntax. The reader may refuse a score for what it
// says, never for its XML, and a piece it gives keeps the promises of piece.h and engraves on a
// grand staff, every bar in its place (engraving_check.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engraving_check.h"
#include "fuzz_check.h"
#include "notation/grid_setting.h"
#include "piece_check.h"
#include "songs/read_piece.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  int Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string Number(int value) {
  return std::to_string(value);
}

std::string NoteElement(Bytes& bytes, bool unpitched) {
  static constexpr const char* kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
  const int flags = bytes.Next();
  std::string note = "<note>";
  if (flags & 1) note += "<grace/>";
  if (flags & 2) note += "<chord/>";
  if (flags & 4) note += "<cue/>";
  if (flags & 8) {
    note += "<rest/>";
  } else if (unpitched) {
    note += "<unpitched><display-step>" + std::string(kSteps[bytes.Next() % 7]) +
            "</display-step><display-octave>" + Number(bytes.Next() % 7 + 1) +
            "</display-octave></unpitched>";
  } else {
    note += "<pitch><step>" + std::string(kSteps[bytes.Next() % 7]) + "</step><alter>" +
            Number(bytes.Next() % 5 - 2) + "</alter><octave>" + Number(bytes.Next() % 7 + 1) +
            "</octave></pitch>";
  }
  if (!(flags & 1)) note += "<duration>" + Number(bytes.Next() % 17) + "</duration>";
  if (flags & 16) note += "<tie type=\"start\"/>";
  if (flags & 32) note += "<tie type=\"stop\"/>";
  const int more = bytes.Next();
  note +=
      "<voice>" + Number(more % 4 + 1) + "</voice><staff>" + Number(more / 4 % 3 + 1) + "</staff>";
  if (flags & 64) {
    note += "<notations><technical><fingering>" + Number(more / 12 % 6) +
            "</fingering></technical></notations>";
  }
  if (flags & 128) {
    static const char* const kSlurTypes[] = {"start", "stop", "continue"};
    const int slur = bytes.Next();
    static const char* const kMarks[] = {"", "<articulations><staccato/><accent/></articulations>",
                                         "<fermata/>", "<articulations><tenuto/></articulations>"};
    note += std::string("<notations><slur type=\"") + kSlurTypes[slur % 3] + "\" number=\"" +
            Number(slur / 3 % 3 + 1) + "\"/>" + kMarks[slur / 9 % 4] + "</notations>";
    if (slur / 36 % 2 == 1) {
      note += "<lyric number=\"" + Number(slur / 72 % 3 + 1) +
              "\"><syllabic>begin</syllabic><text>啦la</text></lyric>";
    }
  }
  return note + "</note>";
}

// A repeat sign, an ending or a jump: the order the measures are played in.
std::string FlowElement(Bytes& bytes) {
  static const char* const kEndingTypes[] = {"start", "stop", "discontinue"};
  static const char* const kJumps[] = {"dacapo=\"yes\"", "dalsegno=\"s\"", "segno=\"s\"",
                                       "coda=\"c\"", "tocoda=\"c\"", "fine=\"yes\""};
  switch (bytes.Next() % 4) {
    case 0:
      return "<barline><repeat direction=\"forward\"/></barline>";
    case 1:
      return "<barline><repeat direction=\"backward\" times=\"" + Number(bytes.Next() % 4 + 1) +
             "\"/></barline>";
    case 2: {
      const int first = bytes.Next() % 3 + 1;
      const std::string numbers =
          bytes.Next() % 2 == 0 ? Number(first) : Number(first) + ", " + Number(first + 1);
      return "<barline><ending number=\"" + numbers + "\" type=\"" +
             kEndingTypes[bytes.Next() % 3] + "\"/></barline>";
    }
    default:
      return std::string("<sound ") + kJumps[bytes.Next() % 6] + "/>";
  }
}

// A dynamic or a hairpin's end, for one staff.
std::string DynamicElement(Bytes& bytes) {
  static const char* const kMarks[] = {"<dynamics><p/></dynamics>", "<dynamics><mf/><sfz/></dynamics>",
                                       "<dynamics><other-dynamics>x</other-dynamics></dynamics>",
                                       "<wedge type=\"crescendo\"/>", "<wedge type=\"diminuendo\"/>",
                                       "<wedge type=\"stop\"/>"};
  const int mark = bytes.Next();
  return std::string("<direction><direction-type>") + kMarks[mark % 6] +
         "</direction-type><staff>" + Number(mark / 6 % 3 + 1) + "</staff></direction>";
}

std::string Score(Bytes& bytes) {
  std::vector<std::string> parts;
  std::string body;
  bool inMeasure = false;
  const auto closeMeasure = [&] {
    if (inMeasure) body += "</measure>";
    inMeasure = false;
  };
  const auto openPart = [&] {
    closeMeasure();
    if (!parts.empty()) body += "</part>";
    parts.push_back("P" + Number(int(parts.size()) + 1));
    // Each part opens with its divisions, as every writer of the format does.
    body += "<part id=\"" + parts.back() + "\"><measure><attributes><divisions>" +
            Number(bytes.Next() % 16 + 1) + "</divisions></attributes>";
    inMeasure = true;
  };
  openPart();
  while (!bytes.Done()) {
    const int step = bytes.Next() % 14;
    if (!inMeasure || step == 0) {
      closeMeasure();
      body += (bytes.Next() % 4 == 0) ? "<measure implicit=\"yes\">" : "<measure>";
      inMeasure = true;
      if (step == 0) continue;
    }
    switch (step) {
      case 1:
        body +=
            "<attributes><divisions>" + Number(bytes.Next() % 16 + 1) + "</divisions></attributes>";
        break;
      case 2:
        body += "<attributes><time><beats>" + Number(bytes.Next() % 8 + 1) + "</beats><beat-type>" +
                Number(1 << (bytes.Next() % 6)) + "</beat-type></time></attributes>";
        break;
      case 3:
      case 4:
      case 5:
        body += NoteElement(bytes, false);
        break;
      case 6:
        body += "<backup><duration>" + Number(bytes.Next() % 17) + "</duration></backup>";
        break;
      case 7:
        body += "<forward><duration>" + Number(bytes.Next() % 17) + "</duration></forward>";
        break;
      case 8:
        body += "<sound tempo=\"" + Number(bytes.Next() + 1) + "\" dynamics=\"" +
                Number(bytes.Next()) + "\"/>";
        break;
      case 9:
        body += "<attributes><key><fifths>" + Number(bytes.Next() % 15 - 7) +
                "</fifths></key><staves>" + Number(bytes.Next() % 3 + 1) + "</staves></attributes>";
        break;
      case 10:
        body += NoteElement(bytes, true);
        break;
      case 11:
        openPart();
        break;
      case 12:
        body += FlowElement(bytes);
        break;
      case 13:
        body += DynamicElement(bytes);
        break;
    }
  }
  closeMeasure();
  body += "</part>";
  std::string list;
  for (const std::string& id : parts) list += "<score-part id=\"" + id + "\"/>";
  return "<?xml version=\"1.0\"?><score-partwise><part-list>" + list + "</part-list>" + body +
         "</score-partwise>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quellwyn::songs;
  Bytes bytes(data, size);
  const std::string xml = Score(bytes);
  const PieceOrError read = ReadMusicXml(xml);
  if (const ReadError* error = std::get_if<ReadError>(&read)) {
    FUZZ_CHECK(!error->why.empty());
    FUZZ_CHECK(error->why.rfind("XML ", 0) != 0 && error->why != "不是 MusicXML 文件");
    return 0;
  }
  const Piece& piece = std::get<Piece>(read);
  CheckPiece(piece);
  // As the staff view shows it: what the file spells, set and engraved with its fingers.
  const quellwyn::notation::WrittenPiece written = quellwyn::notation::SetOnGrid(piece);
  std::vector<int> fingers;
  for (const PieceNote& note : piece.notes) fingers.push_back(note.finger);
  if (!written.staves[0].bars.empty()) quellwyn::fuzz::CheckEngraving(written, fingers);
  return 0;
}
