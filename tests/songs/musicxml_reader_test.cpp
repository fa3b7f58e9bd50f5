// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/piano_keys.h"
#include "songs/read_piece.h"

namespace quellwyn::songs {
namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
    "\"http://www.musicxml.org/dtds/partwise.dtd\">\n";

// A score of one part whose measures are given; the first measure's attributes are the caller's.
std::string OnePart(const std::string& measures, const std::string& partList = "") {
  return std::string(kHead) + "<score-partwise version=\"4.0\">\n<part-list>" +
         (partList.empty() ? "<score-part id=\"P1\"><part-name>Piano</part-name></score-part>"
                           : partList) +
         "</part-list>\n<part id=\"P1\">\n" + measures + "</part>\n</score-partwise>\n";
}

std::string Attributes(int divisions, int beats = 4, int beatType = 4, int staves = 1) {
  return "<attributes><divisions>" + std::to_string(divisions) + "</divisions><key><fifths>0" +
         "</fifths></key><time><beats>" + std::to_string(beats) + "</beats><beat-type>" +
         std::to_string(beatType) + "</beat-type></time><staves>" + std::to_string(staves) +
         "</staves></attributes>";
}

std::string Note(const std::string& step, int octave, int duration, const std::string& extra = "",
                 int alter = 0) {
  return "<note><pitch><step>" + step + "</step>" +
         (alter != 0 ? "<alter>" + std::to_string(alter) + "</alter>" : "") + "<octave>" +
         std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) +
         "</duration>" + extra + "</note>";
}

std::string Rest(int duration, const std::string& extra = "") {
  return "<note><rest/><duration>" + std::to_string(duration) + "</duration>" + extra + "</note>";
}

std::string Measure(int number, const std::string& content, const std::string& more = "") {
  return "<measure number=\"" + std::to_string(number) + "\"" + more + ">" + content +
         "</measure>\n";
}

Piece Read(const std::string& xml) {
  PieceOrError read = ReadMusicXml(xml);
  if (const ReadError* error = std::get_if<ReadError>(&read)) {
    ADD_FAILURE() << "not read: " << error->why;
    return {};
  }
  return std::get<Piece>(std::move(read));
}

std::vector<int> Keys(const Piece& piece) {
  std::vector<int> keys;
  for (const PieceNote& note : piece.notes) keys.push_back(note.key);
  return keys;
}

std::vector<std::int64_t> Starts(const Piece& piece) {
  std::vector<std::int64_t> starts;
  for (const PieceNote& note : piece.notes) starts.push_back(note.startTick);
  return starts;
}

TEST(MusicXmlReader, AScaleKeepsItsSpellingAndTheDefaults) {
  const Piece piece = Read(OnePart(Measure(1, Attributes(1) + Note("C", 4, 1) + Note("D", 4, 1) +
                                                  Note("E", 4, 1) + Note("F", 4, 1)) +
                                   Measure(2, Note("G", 4, 1, "", 1) + Note("A", 4, 1, "", -1) +
                                                  Note("B", 4, 1, "", -1) + Note("C", 5, 1))));
  EXPECT_EQ(piece.ticksPerQuarter, 1);
  EXPECT_EQ(Keys(piece), (std::vector<int>{39, 41, 43, 44, 47, 47, 49, 51}));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // G♯4 and A♭4 are one key, spelt as the file spells them.
  EXPECT_EQ(piece.notes[4].spelling, (Spelling{'G', 1, 4}));
  EXPECT_EQ(piece.notes[5].spelling, (Spelling{'A', -1, 4}));
  EXPECT_EQ(piece.notes[6].spelling, (Spelling{'B', -1, 4}));
  for (const PieceNote& note : piece.notes) {
    EXPECT_EQ(note.lengthTicks, 1);
    EXPECT_EQ(note.velocity, 80);
    EXPECT_EQ(note.track, 0);
    EXPECT_EQ(note.channel, 0);
  }
  EXPECT_EQ(piece.endTick, 8);
  ASSERT_EQ(piece.tempos.size(), 1u);
  EXPECT_EQ(piece.tempos[0].tick, 0);
  EXPECT_DOUBLE_EQ(piece.tempos[0].microsPerQuarter, 500000.0);
  ASSERT_EQ(piece.times.size(), 1u);
  EXPECT_EQ(piece.times[0].beats, 4);
  EXPECT_EQ(piece.times[0].beatType, 4);
  ASSERT_EQ(piece.keys.size(), 1u);
  EXPECT_EQ(piece.keys[0].fifths, 0);
  EXPECT_EQ(BarStarts(piece), (std::vector<std::int64_t>{0, 4, 8}));
}

TEST(MusicXmlReader, AChordStartsTogetherAndTakesTimeOnce) {
  const Piece piece =
      Read(OnePart(Measure(1, Attributes(2) + Note("C", 4, 4) + Note("E", 4, 4, "<chord/>") +
                                  Note("G", 4, 2, "<chord/>") + Note("C", 5, 4))));
  EXPECT_EQ(Keys(piece), (std::vector<int>{39, 43, 46, 51}));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 0, 0, 4}));
  EXPECT_EQ(piece.notes[2].lengthTicks, 2);
  EXPECT_EQ(piece.endTick, 8);
}

TEST(MusicXmlReader, TiedNotesAcrossABarLineSoundOnce) {
  struct Case {
    const char* name;
    std::string start, stop;
  } cases[] = {
      {"tie", "<tie type=\"start\"/>", "<tie type=\"stop\"/>"},
      {"tied only", "<notations><tied type=\"start\"/></notations>",
       "<notations><tied type=\"stop\"/></notations>"},
  };
  for (const Case& c : cases) {
    // A held C from the second half of bar 1 through the first half of bar 2, then a D; an A
    // tied in the middle to a tie that never ends stays as written.
    const Piece piece = Read(
        OnePart(Measure(1, Attributes(2) + Rest(4) + Note("C", 4, 4, c.start)) +
                Measure(2, Note("C", 4, 4, c.stop) + Note("D", 4, 2) + Note("A", 4, 2, c.start)) +
                Measure(3, Note("A", 4, 8, c.stop + c.start))));
    EXPECT_EQ(Keys(piece), (std::vector<int>{39, 41, 48})) << c.name;
    EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{4, 12, 14})) << c.name;
    ASSERT_EQ(piece.notes.size(), 3u) << c.name;
    EXPECT_EQ(piece.notes[0].lengthTicks, 8) << c.name;
    EXPECT_EQ(piece.notes[2].lengthTicks, 10) << c.name;
  }
}

TEST(MusicXmlReader, ATieOnlyJoinsTheSameKeyWhereTheFirstEnds) {
  // A tie start followed by a rest, then the key again: two notes, the tie has nothing to meet.
  const Piece piece = Read(OnePart(Measure(
      1, Attributes(1) + Note("E", 4, 1, "<tie type=\"start\"/>") + Rest(1) +
             Note("E", 4, 1, "<tie type=\"stop\"/>") + Note("F", 4, 1, "<tie type=\"stop\"/>"))));
  EXPECT_EQ(Keys(piece), (std::vector<int>{43, 43, 44}));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 2, 3}));
}

// A two-staff piano bar: the right hand in voice 1 on staff 1, a backup, the left hand in voice 5
// on staff 2, with fingers.
std::string TwoStaffBar() {
  return Attributes(1, 4, 4, 2) +
         Note("E", 5, 2,
              "<voice>1</voice><staff>1</staff>"
              "<notations><technical><fingering>3</fingering>"
              "</technical></notations>") +
         Note("D", 5, 2,
              "<voice>1</voice><staff>1</staff><notations><technical><fingering>"
              "2-1</fingering></technical></notations>") +
         "<backup><duration>4</duration></backup>" +
         Note("C", 3, 4,
              "<voice>5</voice><staff>2</staff><notations><technical><fingering>5"
              "</fingering></technical></notations>") +
         Note("G", 3, 4, "<chord/><voice>5</voice><staff>2</staff>");
}

TEST(MusicXmlReader, BackupBetweenTwoStavesGivesTheTwoHands) {
  const Piece piece = Read(OnePart(Measure(1, TwoStaffBar())));
  ASSERT_EQ(piece.notes.size(), 4u);
  struct Expected {
    int key;
    std::int64_t start;
    Hand hand;
    int staff, voice, finger;
  } expected[] = {
      {27, 0, Hand::kLeft, 2, 5, 5},
      {34, 0, Hand::kLeft, 2, 5, 0},
      {55, 0, Hand::kRight, 1, 1, 3},
      {53, 2, Hand::kRight, 1, 1, 2},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const PieceNote& note = piece.notes[i];
    EXPECT_EQ(note.key, expected[i].key) << i;
    EXPECT_EQ(note.startTick, expected[i].start) << i;
    EXPECT_EQ(note.hand, expected[i].hand) << i;
    EXPECT_EQ(note.staff, expected[i].staff) << i;
    EXPECT_EQ(note.voice, expected[i].voice) << i;
    EXPECT_EQ(note.finger, expected[i].finger) << i;
  }
  EXPECT_EQ(piece.endTick, 4);
}

// Scores of several parts, for the hands: each part one bar of the notes given.
std::string Parts(const std::vector<std::string>& bars, const std::string& midi = "") {
  std::string list, parts;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const std::string id = "P" + std::to_string(i + 1);
    list += "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name>" +
            (i == 0 ? midi : "") + "</score-part>";
    parts += "<part id=\"" + id + "\">" + Measure(1, bars[i]) + "</part>";
  }
  return std::string(kHead) + "<score-partwise><part-list>" + list + "</part-list>" + parts +
         "</score-partwise>";
}

std::vector<Hand> HandsByTrackThenKey(const Piece& piece) {
  std::vector<PieceNote> notes = piece.notes;
  std::stable_sort(notes.begin(), notes.end(), [](const PieceNote& a, const PieceNote& b) {
    return a.track != b.track ? a.track < b.track : a.key < b.key;
  });
  std::vector<Hand> hands;
  for (const PieceNote& note : notes) hands.push_back(note.hand);
  return hands;
}

TEST(MusicXmlReader, HandsComeFromStavesOrParts) {
  const std::string low = Attributes(1) + Note("C", 3, 2) + Note("B", 3, 2);   // 27, 38
  const std::string high = Attributes(1) + Note("C", 4, 2) + Note("G", 4, 2);  // 39, 46
  const std::string third = Attributes(1) + Note("C", 6, 4);
  constexpr Hand R = Hand::kRight, L = Hand::kLeft, O = Hand::kOther;
  struct Case {
    const char* name;
    std::vector<std::string> bars;
    std::vector<Hand> hands;  // by part, then key
  } cases[] = {
      {"one part split at middle C", {Attributes(1) + Note("B", 3, 2) + Note("C", 4, 2)}, {L, R}},
      {"two parts, the higher right", {low, high}, {L, L, R, R}},
      {"two parts, the higher first", {high, low}, {R, R, L, L}},
      {"a third part is played for the learner", {high, low, third}, {R, R, L, L, O}},
      {"a two-staff part is the hands, a voice above it is not",
       {third, TwoStaffBar()},
       {O, L, L, R, R}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandsByTrackThenKey(Read(Parts(c.bars))), c.hands) << c.name;
  }
}

TEST(MusicXmlReader, TracksChannelsAndPercussion) {
  const std::string drums =
      "<score-part id=\"P3\"><part-name>Drums</part-name><score-instrument id=\"P3-I36\">"
      "<instrument-name>Bass Drum</instrument-name></score-instrument><midi-instrument "
      "id=\"P3-I36\"><midi-channel>10</midi-channel><midi-unpitched>36</midi-unpitched>"
      "</midi-instrument></score-part>";
  const std::string xml =
      std::string(kHead) +
      "<score-partwise><part-list><score-part id=\"P1\"><part-name>Flute</part-name>"
      "<midi-instrument id=\"P1-I1\"><midi-channel>4</midi-channel><midi-program>74"
      "</midi-program></midi-instrument></score-part><score-part id=\"P2\"><part-name>Bass"
      "</part-name></score-part>" +
      drums + "</part-list><part id=\"P1\">" + Measure(1, Attributes(1) + Note("C", 5, 4)) +
      "</part><part id=\"P2\">" + Measure(1, Attributes(1) + Note("C", 3, 4)) +
      "</part><part id=\"P3\">" +
      Measure(1, Attributes(1) +
                     "<note><unpitched><display-step>F</display-step>"
                     "<display-octave>4</display-octave></unpitched><duration>4"
                     "</duration><instrument id=\"P3-I36\"/></note>") +
      "</part></score-partwise>";
  const Piece piece = Read(xml);
  ASSERT_EQ(piece.notes.size(), 3u);
  const PieceNote& drum = piece.notes[0];
  const PieceNote& bass = piece.notes[1];
  const PieceNote& flute = piece.notes[2];
  EXPECT_EQ(drum.key, 35 - 21);  // midi-unpitched counts MIDI notes from 1
  EXPECT_EQ(drum.channel, 9);
  EXPECT_EQ(drum.hand, Hand::kOther);
  EXPECT_EQ(drum.track, 2);
  EXPECT_EQ(drum.spelling, Spelling{});
  EXPECT_EQ(flute.channel, 3);
  EXPECT_EQ(flute.track, 0);
  EXPECT_EQ(flute.hand, Hand::kRight);
  EXPECT_EQ(bass.channel, 1);
  EXPECT_EQ(bass.track, 1);
  EXPECT_EQ(bass.hand, Hand::kLeft);
  EXPECT_EQ(piece.programs[3], 73);
  EXPECT_EQ(piece.programs[1], -1);
}

TEST(MusicXmlReader, RestsAndForwardsMoveTime) {
  const Piece piece = Read(OnePart(
      Measure(1, Attributes(2) + Rest(2, "<voice>1</voice>") + Note("C", 4, 2) +
                     "<forward><duration>2</duration></forward>" + Note("D", 4, 1) + Rest(1))));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{2, 6}));
  EXPECT_EQ(piece.endTick, 8);
}

TEST(MusicXmlReader, APickupBarIsABarOfItsOwn) {
  // Three-four with a one-beat pickup, two full bars, and a closing bar of two beats.
  const Piece piece = Read(OnePart(
      Measure(0, Attributes(1, 3, 4) + Note("G", 4, 1), " implicit=\"yes\"") +
      Measure(1, Note("C", 5, 3)) + Measure(2, Note("E", 5, 3)) + Measure(3, Note("C", 5, 2))));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 1, 4, 7}));
  EXPECT_EQ(piece.endTick, 9);
  EXPECT_EQ(BarStarts(piece), (std::vector<std::int64_t>{0, 1, 4, 7, 9}));
  // The signature the learner reads stays three-four; it is written again where the pickup ends.
  ASSERT_EQ(piece.times.size(), 2u);
  EXPECT_EQ(piece.times[0].tick, 0);
  EXPECT_EQ(piece.times[0].beats, 3);
  EXPECT_EQ(piece.times[1].tick, 1);
  EXPECT_EQ(piece.times[1].beats, 3);
  EXPECT_EQ(piece.times[1].beatType, 4);
}

TEST(MusicXmlReader, AMeasureLongerThanItsSignatureIsWrittenAsItsOwn) {
  const Piece piece = Read(
      OnePart(Measure(1, Attributes(2, 2, 4) + Note("C", 4, 10)) + Measure(2, Note("D", 4, 4))));
  EXPECT_EQ(BarStarts(piece), (std::vector<std::int64_t>{0, 10, 14}));
  ASSERT_EQ(piece.times.size(), 2u);
  EXPECT_EQ(piece.times[0].beats, 5);
  EXPECT_EQ(piece.times[0].beatType, 4);
  EXPECT_EQ(piece.times[1].beats, 2);
}

TEST(MusicXmlReader, ANoteHeldPastTheLastMeasureEndsThePieceOnABar) {
  struct Case {
    const char* name;
    std::string measures;
    std::int64_t end;
    std::vector<std::int64_t> bars;
  } cases[] = {
      {"a full bar",
       Measure(1, Attributes(1, 3, 4) + Note("C", 4, 3) + Note("E", 4, 5, "<chord/>")),
       6,
       {0, 3, 6}},
      {"after a short bar",
       Measure(1, Attributes(1, 3, 4) + Note("C", 4, 3)) +
           Measure(2, Note("C", 4, 1) + Note("E", 4, 4, "<chord/>")),
       7,
       {0, 3, 4, 7}},
  };
  for (const Case& c : cases) {
    const Piece piece = Read(OnePart(c.measures));
    EXPECT_EQ(piece.endTick, c.end) << c.name;
    EXPECT_EQ(BarStarts(piece), c.bars) << c.name;
  }
}

TEST(MusicXmlReader, TemposFromSoundAndMetronome) {
  const std::string metronome =
      "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><beat-unit-dot/>"
      "<per-minute>c. 60</per-minute></metronome></direction-type></direction>";
  const std::string both =
      "<direction><direction-type><metronome><beat-unit>half</beat-unit><per-minute>40"
      "</per-minute></metronome></direction-type><sound tempo=\"100\"/></direction>";
  const Piece piece =
      Read(OnePart(Measure(1, Attributes(1) + "<sound tempo=\"90\"/>" + Note("C", 4, 4)) +
                   Measure(2, Note("C", 4, 2) + metronome + Note("D", 4, 2)) +
                   Measure(3, both + Note("E", 4, 4))));
  ASSERT_EQ(piece.tempos.size(), 3u);
  EXPECT_EQ(piece.tempos[0].tick, 0);
  EXPECT_DOUBLE_EQ(piece.tempos[0].microsPerQuarter, 60e6 / 90);
  EXPECT_EQ(piece.tempos[1].tick, 6);  // a dotted quarter at 60 is 90 quarters
  EXPECT_DOUBLE_EQ(piece.tempos[1].microsPerQuarter, 60e6 / 90);
  EXPECT_EQ(piece.tempos[2].tick, 8);  // the sound element says, not the printed half at 40
  EXPECT_DOUBLE_EQ(piece.tempos[2].microsPerQuarter, 60e6 / 100);
  EXPECT_DOUBLE_EQ(TempoMap(piece).QuartersPerMinuteAt(9), 100.0);
}

TEST(MusicXmlReader, DynamicsGiveVelocities) {
  const std::string piano =
      "<direction placement=\"below\"><direction-type><dynamics><p/></dynamics>"
      "</direction-type><staff>1</staff></direction>";
  const std::string forte =
      "<direction><direction-type><dynamics><f/></dynamics></direction-type>"
      "<sound dynamics=\"110\"/></direction>";
  // The forte is written after the second staff's backup but stands at beat 3: the bass's first
  // half note before it keeps the default.
  const Piece piece = Read(
      OnePart(Measure(1, Attributes(1, 4, 4, 2) + Note("C", 5, 2, "<staff>1</staff>") +
                             Note("D", 5, 2, "<staff>1</staff>") +
                             "<backup><duration>4</duration></backup>" +
                             Note("C", 3, 2, "<staff>2</staff>") + forte +
                             Note("D", 3, 2, "<staff>2</staff>")) +
              Measure(2, piano + Note("E", 5, 4, "<staff>1</staff>") +
                             "<note dynamics=\"50\"><pitch><step>F</step><octave>5</octave></pitch>"
                             "<duration>4</duration><chord/><staff>1</staff></note>")));
  std::vector<int> velocities;
  for (const PieceNote& note : piece.notes) velocities.push_back(note.velocity);
  // C3, C5 (default), D3, D5 (forte, as the sound element plays it), E5 (piano), F5 (its own).
  EXPECT_EQ(velocities, (std::vector<int>{80, 80, 99, 99, 50, 45}));
}

TEST(MusicXmlReader, SlursDynamicsAndHairpinsAreKeptForTheStaff) {
  const auto slur = [](const char* type, int number, const char* placement = "") {
    return std::string("<notations><slur type=\"") + type + "\" number=\"" +
           std::to_string(number) + "\"" + (*placement ? std::string(" placement=\"") + placement + "\"" : "") +
           "/></notations>";
  };
  const auto direction = [](const std::string& type, int staff) {
    return "<direction><direction-type>" + type + "</direction-type><staff>" +
           std::to_string(staff) + "</staff></direction>";
  };
  // Slur 1 over C D E F, slur 2 inside it over D E; p at the start under the treble, a
  // crescendo from D to F, an sfz at E; and in the second bar a slur that ends on a tied note.
  const Piece piece = Read(OnePart(
      Measure(1, Attributes(1, 4, 4, 2) + direction("<dynamics><p/></dynamics>", 1) +
                     Note("C", 4, 1, "<staff>1</staff>" + slur("start", 1, "above")) +
                     direction("<wedge type=\"crescendo\"/>", 1) +
                     Note("D", 4, 1, "<staff>1</staff>" + slur("start", 2)) +
                     direction("<dynamics><sfz/></dynamics>", 1) +
                     Note("E", 4, 1, "<staff>1</staff>" + slur("stop", 2)) +
                     direction("<wedge type=\"stop\"/>", 1) +
                     Note("F", 4, 1, "<staff>1</staff>" + slur("stop", 1))) +
      Measure(2, Note("G", 4, 2, "<staff>1</staff>" + slur("start", 1)) +
                     Note("A", 4, 2, "<tie type=\"start\"/><staff>1</staff>")) +
      Measure(3, Note("A", 4, 4, "<tie type=\"stop\"/><staff>1</staff>" + slur("stop", 1)))));
  ASSERT_EQ(piece.notes.size(), 6u);
  std::vector<std::tuple<int, int, int>> slurs;
  for (const Slur& s : piece.slurs) slurs.emplace_back(s.from, s.to, s.placement);
  EXPECT_EQ(slurs, (std::vector<std::tuple<int, int, int>>{{1, 2, 0}, {0, 3, -1}, {4, 5, 0}}));
  std::vector<std::tuple<std::int64_t, std::int64_t, int, std::string, bool>> dynamics;
  for (const WrittenDynamic& d : piece.dynamics)
    dynamics.emplace_back(d.tick, d.endTick, d.staff, d.name, d.crescendo);
  EXPECT_EQ(dynamics, (std::vector<std::tuple<std::int64_t, std::int64_t, int, std::string, bool>>{
                          {0, 0, 1, "p", false}, {1, 3, 1, "", true}, {2, 2, 1, "sfz", false}}));
  // The sfz is an accent: the notes after it keep the level of the p.
  for (const PieceNote& note : piece.notes) EXPECT_EQ(note.velocity, 50) << note.key;
}

TEST(MusicXmlReader, LyricsAreKeptByTheirNoteAndVerse) {
  const auto lyric = [](int number, const char* syllabic, const char* text) {
    return "<lyric number=\"" + std::to_string(number) + "\"><syllabic>" + syllabic +
           "</syllabic><text>" + text + "</text></lyric>";
  };
  // Two verses on C, "Twin-" and "kle" over C and G in the first, a chord that repeats nothing,
  // and a tied note whose continuation sings no new syllable.
  const Piece piece = Read(OnePart(Measure(
      1, Attributes(1) + Note("C", 4, 1, lyric(1, "begin", "Twin") + lyric(2, "single", "一")) +
             Note("G", 4, 1, lyric(1, "end", " kle ")) + Note("E", 4, 1, "<chord/>" + lyric(1, "single", "x")) +
             Note("A", 4, 1, "<tie type=\"start\"/>" + lyric(1, "single", "亮")) +
             Note("A", 4, 1, "<tie type=\"stop\"/>"))));
  ASSERT_EQ(piece.notes.size(), 4u);  // C, E and G, the tied A once
  std::vector<std::tuple<int, int, std::string, bool>> lyrics;
  for (const Lyric& l : piece.lyrics) lyrics.emplace_back(l.note, l.verse, l.text, l.hyphenAfter);
  EXPECT_EQ(lyrics, (std::vector<std::tuple<int, int, std::string, bool>>{
                        {0, 1, "Twin", true}, {0, 2, "一", false}, {1, 1, "x", false},
                        {2, 1, "kle", false}, {3, 1, "亮", false}}));
}

TEST(MusicXmlReader, TitleOriginKeyAndDivisions) {
  struct Case {
    const char* name;
    std::string head;
    std::string title, origin;
  } cases[] = {
      {"work title and composer",
       "<work><work-title>欢乐颂</work-title></work><movement-title>第四乐章</movement-title>"
       "<identification><creator type=\"lyricist\">席勒</creator><creator type=\"composer\">"
       "贝多芬</creator></identification>",
       "欢乐颂", "贝多芬"},
      {"movement title and lyricist, never the arranger",
       "<movement-title>  小星星 </movement-title><identification><creator type=\"arranger\">"
       "某人</creator><creator type=\"lyricist\">英国民歌</creator></identification>",
       "小星星", "英国民歌"},
      {"nothing said", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string(kHead) + "<score-partwise>" + c.head +
                            "<part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">" +
                            Measure(1, Attributes(1) + Note("C", 4, 4)) +
                            "</part></score-partwise>";
    const Piece piece = Read(xml);
    EXPECT_EQ(piece.title, c.title) << c.name;
    EXPECT_EQ(piece.origin, c.origin) << c.name;
  }

  // Divisions 2, then 3 in the next measure: one tick a sixth of a quarter; a minor key change.
  const Piece piece =
      Read(OnePart(Measure(1, Attributes(2) + Note("C", 4, 8)) +
                   Measure(2,
                           "<attributes><divisions>3</divisions><key><fifths>-3</fifths><mode>minor"
                           "</mode></key></attributes>" +
                               Note("C", 4, 1) + Note("D", 4, 11))));
  EXPECT_EQ(piece.ticksPerQuarter, 6);
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 24, 26}));
  EXPECT_EQ(piece.notes[2].lengthTicks, 22);
  ASSERT_EQ(piece.keys.size(), 2u);
  EXPECT_EQ(piece.keys[1].tick, 24);
  EXPECT_EQ(piece.keys[1].fifths, -3);
  EXPECT_TRUE(piece.keys[1].minor);
}

TEST(MusicXmlReader, GraceAndCueNotesDoNotSound) {
  const Piece piece = Read(OnePart(Measure(
      1, Attributes(1) + "<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
             Note("C", 4, 2) +
             "<note><cue/><pitch><step>E</step><octave>4</octave></pitch>"
             "<duration>1</duration></note>" +
             Note("F", 4, 1))));
  EXPECT_EQ(Keys(piece), (std::vector<int>{39, 44}));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 3}));
}

TEST(MusicXmlReader, ATransposingPartSoundsBelowItsWrittenNotes) {
  // A clarinet in B♭ an octave down: a written D5 sounds C4, and keeps its written spelling.
  const Piece piece = Read(OnePart(
      Measure(1, Attributes(1) +
                     "<attributes><transpose><diatonic>-1</diatonic><chromatic>-2</chromatic>"
                     "<octave-change>-1</octave-change></transpose></attributes>" +
                     Note("D", 5, 4))));
  ASSERT_EQ(piece.notes.size(), 1u);
  EXPECT_EQ(piece.notes[0].key, 39);
  EXPECT_EQ(piece.notes[0].spelling, (Spelling{'D', 0, 5}));
}

TEST(MusicXmlReader, AScoreWrittenByMeasureReadsAsByPart) {
  const std::string bar1 = Attributes(1, 4, 4, 2) + Note("E", 5, 4, "<staff>1</staff>") +
                           "<backup><duration>4</duration></backup>" +
                           Note("C", 3, 4, "<staff>2</staff>");
  const std::string bar2 = Note("D", 5, 4, "<staff>1</staff>") +
                           "<backup><duration>4</duration></backup>" +
                           Note("G", 2, 4, "<staff>2</staff>");
  const std::string partwise = OnePart(Measure(1, bar1) + Measure(2, bar2));
  const std::string timewise =
      std::string(
          "<?xml version=\"1.0\"?><score-timewise><part-list><score-part id=\"P1\"/>"
          "</part-list><measure number=\"1\"><part id=\"P1\">") +
      bar1 + "</part></measure><measure number=\"2\"><part id=\"P1\">" + bar2 +
      "</part></measure></score-timewise>";
  const Piece byPart = Read(partwise);
  const Piece byMeasure = Read(timewise);
  EXPECT_EQ(byMeasure.notes, byPart.notes);
  EXPECT_EQ(byMeasure.endTick, 8);
  EXPECT_EQ(byMeasure.notes.size(), 4u);
}

TEST(MusicXmlReader, ADoctypeWithEntitiesFetchesAndExpandsNothingHarmful) {
  // An external entity is never read: the title stays empty rather than holding a file's text.
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY secret SYSTEM "
      "\"file:///etc/passwd\">]><score-partwise><work><work-title>&secret;</work-title></work>"
      "<part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">" +
      Measure(1, Attributes(1) + Note("C", 4, 4)) + "</part></score-partwise>";
  const Piece piece = Read(external);
  EXPECT_EQ(piece.title, "");
  EXPECT_EQ(piece.notes.size(), 1u);

  // An internal entity is expanded, within a limit.
  const std::string internal =
      "<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY name \"Lied\">]>"
      "<score-partwise><work><work-title>&name;</work-title></work><part-list><score-part "
      "id=\"P1\"/></part-list><part id=\"P1\">" +
      Measure(1, Attributes(1) + Note("C", 4, 4)) + "</part></score-partwise>";
  EXPECT_EQ(Read(internal).title, "Lied");
}

// Measure n holds one whole note, the n-th step of C major from C4, so the keys say which
// measures were played in what order; each measure's text adds its barlines and sounds.
std::vector<int> PlayedMeasures(const std::vector<std::string>& measures) {
  const char* steps[] = {"C", "D", "E", "F", "G", "A", "B"};
  const int semitones[] = {0, 2, 4, 5, 7, 9, 11};
  std::string xml;
  std::vector<int> measureOfKey(128, 0);
  for (std::size_t m = 0; m < measures.size(); ++m) {
    xml += Measure(int(m) + 1, (m == 0 ? Attributes(1) : "") + measures[m] +
                                   Note(steps[m % 7], 4 + int(m / 7), 4));
    measureOfKey[std::size_t(base::KeyOfMidiNote(60 + semitones[m % 7] + 12 * int(m / 7)))] =
        int(m) + 1;
  }
  std::vector<int> played;
  for (const PieceNote& note : Read(OnePart(xml)).notes) {
    played.push_back(measureOfKey[std::size_t(note.key)]);
  }
  return played;
}

TEST(MusicXmlReader, RepeatsEndingsAndJumpsArePlayedInTheirOrder) {
  const std::string forward = "<barline location=\"left\"><repeat direction=\"forward\"/></barline>";
  const std::string back = "<barline location=\"right\"><repeat direction=\"backward\"/></barline>";
  const std::string backThrice =
      "<barline location=\"right\"><repeat direction=\"backward\" times=\"3\"/></barline>";
  const auto ending = [](const std::string& number, const std::string& type) {
    return "<barline><ending number=\"" + number + "\" type=\"" + type + "\"/></barline>";
  };
  const std::string firstEnding = ending("1", "start") + ending("1", "stop") + back;
  const std::string secondEnding = ending("2", "start") + ending("2", "discontinue");
  const std::string daCapo = "<direction><sound dacapo=\"yes\"/></direction>";
  const std::string fine = "<sound fine=\"yes\"/>";
  struct Case {
    const char* name;
    std::vector<std::string> measures;
    std::vector<int> played;
  } cases[] = {
      {"no signs", {"", "", ""}, {1, 2, 3}},
      {"a repeat from the start", {"", back, ""}, {1, 2, 1, 2, 3}},
      {"a repeat from its forward sign", {"", forward + back, ""}, {1, 2, 2, 3}},
      {"two sections, the second from after the first", {"", back, "", back},
       {1, 2, 1, 2, 3, 4, 3, 4}},
      {"played three times", {forward, backThrice, ""}, {1, 2, 1, 2, 1, 2, 3}},
      {"first and second endings", {"", firstEnding, secondEnding, ""}, {1, 2, 1, 3, 4}},
      {"an ending of two passes and a third",
       {"", ending("1, 2", "start") + ending("1, 2", "stop") + backThrice,
        ending("3", "start") + ending("3", "stop"), ""},
       {1, 2, 1, 2, 1, 3, 4}},
      {"an ending of two measures",
       {"", ending("1", "start"), ending("1", "stop") + back, secondEnding, ""},
       {1, 2, 3, 1, 4, 5}},
      {"two sections with endings",
       {"", firstEnding, secondEnding, forward, firstEnding, secondEnding},
       {1, 2, 1, 3, 4, 5, 4, 6}},
      {"after the endings, a repeat without a forward sign",
       {"", firstEnding, secondEnding, "", back}, {1, 2, 1, 3, 4, 5, 4, 5}},
      {"D.C. al Fine", {"", fine, "", daCapo}, {1, 2, 3, 4, 1, 2}},
      {"D.C. without Fine plays to the end", {"", daCapo, ""}, {1, 2, 1, 2, 3}},
      {"after D.C. no repeat, and the last ending",
       {forward, firstEnding, secondEnding + fine, daCapo}, {1, 2, 1, 3, 4, 1, 3}},
      {"D.S. al Coda",
       {"", "<sound segno=\"s\"/>", "<sound tocoda=\"c\"/>", "<sound dalsegno=\"s\"/>", "",
        "<sound coda=\"c\"/>"},
       {1, 2, 3, 4, 2, 3, 6}},
      {"To Coda before the jump is passed by",
       {"<sound tocoda=\"c\"/>", daCapo, "<sound coda=\"c\"/>"}, {1, 2, 1, 3}},
      {"a one-measure repeat", {forward + back, ""}, {1, 1, 2}},
      {"D.S. without a segno before it is not taken",
       {"<sound dalsegno=\"s\"/>", "", "<sound segno=\"s\"/>"}, {1, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(PlayedMeasures(c.measures), c.played) << c.name;
}

TEST(MusicXmlReader, AJumpBringsTheTempoAndKeyOfWhereItLands) {
  // 1 at 60 in C, 2, then 3 at 120 in G repeats from 2: 2 is played again at 60 in C.
  const Piece piece = Read(OnePart(
      Measure(1, Attributes(1) + "<sound tempo=\"60\"/>" + Note("C", 4, 4)) +
      Measure(2, "<barline location=\"left\"><repeat direction=\"forward\"/></barline>" +
                     Note("D", 4, 4)) +
      Measure(3, "<attributes><key><fifths>1</fifths></key></attributes><sound tempo=\"120\"/>" +
                     Note("E", 4, 4) +
                     "<barline location=\"right\"><repeat direction=\"backward\"/></barline>")));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 4, 8, 12, 16}));
  std::vector<std::pair<std::int64_t, double>> tempos;
  for (const TempoChange& tempo : piece.tempos) {
    tempos.emplace_back(tempo.tick, 60e6 / tempo.microsPerQuarter);
  }
  EXPECT_EQ(tempos, (std::vector<std::pair<std::int64_t, double>>{
                        {0, 60}, {8, 120}, {12, 60}, {16, 120}}));
  std::vector<std::pair<std::int64_t, int>> keys;
  for (const KeySignature& key : piece.keys) keys.emplace_back(key.tick, key.fifths);
  EXPECT_EQ(keys, (std::vector<std::pair<std::int64_t, int>>{{0, 0}, {8, 1}, {12, 0}, {16, 1}}));
}

TEST(MusicXmlReader, AClosingBarAndThePickupAfterItsRepeatMakeOneBar) {
  // Three-four: a one-beat pickup, a full bar, and a closing bar of two beats that repeats.
  const Piece piece = Read(OnePart(
      Measure(0, Attributes(1, 3, 4) + Note("G", 4, 1), " implicit=\"yes\"") +
      Measure(1, Note("C", 5, 3)) +
      Measure(2, Note("E", 5, 2) +
                     "<barline location=\"right\"><repeat direction=\"backward\"/></barline>")));
  EXPECT_EQ(Starts(piece), (std::vector<std::int64_t>{0, 1, 4, 6, 7, 10}));
  EXPECT_EQ(BarStarts(piece), (std::vector<std::int64_t>{0, 1, 4, 7, 10, 12}));
}

std::string Why(const std::string& xml) {
  const PieceOrError read = ReadMusicXml(xml);
  const ReadError* error = std::get_if<ReadError>(&read);
  return error != nullptr ? error->why : "(read)";
}

TEST(MusicXmlReader, DamagedDocumentsSayWhatIsWrong) {
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
      "]>\n<score-partwise><work><work-title>&e;</work-title></work></score-partwise>";
  const std::string full = OnePart(Measure(1, Attributes(1) + Note("C", 4, 4)));
  std::string cut = full.substr(0, full.find("</measure>"));
  std::string tooMany = Attributes(1);
  for (int i = 0; i < 100001; ++i) tooMany += Note("C", 4, 1);
  std::string tooLong = Attributes(1);
  for (int i = 0; i < 101; ++i) tooLong += Note("C", 4, 1000);
  std::string tooManyBars = Measure(1, Attributes(1) + Note("C", 4, 4));
  for (int i = 0; i < 100000; ++i) tooManyBars += "<measure/>";
  const std::string hundredTimes =
      "<barline><repeat direction=\"backward\" times=\"100\"/></barline>";
  std::string repeatedBars = Measure(1, Attributes(1) + Note("C", 4, 4));
  for (int i = 0; i < 1000; ++i) repeatedBars += "<measure/>";
  repeatedBars += "<measure>" + hundredTimes + "</measure>";
  std::string repeatedNotes = Attributes(1) + hundredTimes;
  for (int i = 0; i < 1001; ++i) repeatedNotes += Note("C", 4, 1);
  struct Case {
    const char* name;
    std::string xml;
    std::string why;
  } cases[] = {
      {"empty", "", "不是 MusicXML 文件"},
      {"not XML", std::string("MThd\0\0\0\x06", 8), "不是 MusicXML 文件"},
      {"another XML", "<?xml version=\"1.0\"?><html><body/></html>", "不是 MusicXML 文件"},
      {"cut off", cut, "XML 在第 6 行出错：文件在中途结束"},
      {"tags crossed", OnePart(Measure(1, Attributes(1) + "<note><pitch></note></pitch>")),
       "XML 在第 6 行出错：开始标记与结束标记不一致"},
      {"undeclared entity", "<score-partwise>\n<part-list/>\n<part id=\"P1\"><measure>&eacute;",
       "XML 在第 3 行出错：用了没有声明的实体"},
      {"entities without end", laughs, "XML 在第 3 行出错：实体展开后太长"},
      {"broken before the score", "<?xml version=\"1.0\"?>\n<score-partwise <part-list/>",
       "XML 在第 2 行出错：格式不正确（Expected '>' or '/', but got '<'.）"},
      {"something after the score", full + "<score-partwise/>",
       "XML 在第 9 行出错：乐曲结束后还有别的内容"},
      {"a long value is cut short",
       OnePart(Measure(1,
                       "<attributes><divisions>1234567890123456789012345678901234567890"
                       "</divisions></attributes>")),
       "第 1 小节的 <divisions> 为“123456789012345678901234…”，应为 1 到 16384 的整数"},
      {"no notes", OnePart(Measure(1, Attributes(1) + Rest(4))), "乐曲中没有音符"},
      {"no parts", std::string(kHead) + "<score-partwise/>", "乐曲中没有音符"},
      {"divisions zero", OnePart(Measure(1, "<attributes><divisions>0</divisions></attributes>")),
       "第 1 小节的 <divisions> 为“0”，应为 1 到 16384 的整数"},
      {"divisions huge",
       OnePart(Measure(3, "<attributes><divisions>99999999</divisions></attributes>")),
       "第 3 小节的 <divisions> 为“99999999”，应为 1 到 16384 的整数"},
      {"duration before divisions", OnePart(Measure(1, Note("C", 4, 4))),
       "第 1 小节在给出 <divisions> 之前就写了时值"},
      {"duration negative", OnePart(Measure(2, Attributes(1) + Note("C", 4, -4))),
       "第 2 小节的 <duration> 时值“-4”超出范围"},
      {"duration huge", OnePart(Measure(1, Attributes(1) + Note("C", 4, 5000))),
       "第 1 小节的 <duration> 时值“5000”超出范围"},
      {"duration not a number",
       OnePart(Measure(1, Attributes(1) + "<note><rest/><duration>half</duration></note>")),
       "第 1 小节的 <duration> 时值“half”超出范围"},
      {"note without duration",
       OnePart(Measure(
           1, Attributes(1) + "<note><pitch><step>C</step><octave>4</octave></pitch></note>")),
       "第 1 小节有一个音符没有时值 <duration>"},
      {"above the piano", OnePart(Measure(1, Attributes(1) + Note("D", 8, 4))),
       "第 1 小节的音 D8 不在钢琴的音域内（A0 到 C8）"},
      {"below the piano", OnePart(Measure(1, Attributes(1) + Note("A", 0, 4, "", -1))),
       "第 1 小节的音 A♭0 不在钢琴的音域内（A0 到 C8）"},
      {"a step that is no step", OnePart(Measure(1, Attributes(1) + Note("H", 4, 4))),
       "第 1 小节的音高写法有误（step “H”，alter “”，octave “4”）"},
      {"a drum of no instrument and no place",
       OnePart(Measure(1, Attributes(1) + "<note><unpitched/><duration>1</duration></note>")),
       "第 1 小节有一个打击乐音符既没有乐器也没有写在谱上的位置"},
      {"backup before the measure",
       OnePart(
           Measure(4, Attributes(1) + Note("C", 4, 2) + "<backup><duration>3</duration></backup>")),
       "第 4 小节的 <backup> 退到了小节开始之前"},
      {"time signature", OnePart(Measure(1, Attributes(1, 3, 5) + Note("C", 4, 3))),
       "第 1 小节的拍号 3/5 无法使用"},
      {"key", OnePart(Measure(1, "<attributes><key><fifths>9</fifths></key></attributes>")),
       "第 1 小节的调号 <fifths> 为“9”，应在 -7 到 7 之间"},
      {"tempo zero", OnePart(Measure(1, Attributes(1) + "<sound tempo=\"0\"/>" + Note("C", 4, 4))),
       "第 1 小节的速度“0”超出范围"},
      {"staff", OnePart(Measure(1, Attributes(1) + Note("C", 4, 4, "<staff>0</staff>"))),
       "第 1 小节的 <staff> 为“0”"},
      {"too long", OnePart(Measure(1, tooLong)), "乐曲太长（超过 100000 个四分音符）"},
      {"too many bars", OnePart(tooManyBars), "乐曲的小节太多（超过 100000 个）"},
      {"too many notes", OnePart(Measure(1, tooMany)), "乐曲的音符太多（超过 100000 个）"},
      {"repeated no times",
       OnePart(Measure(1, Attributes(1) + Note("C", 4, 4) +
                              "<barline><repeat direction=\"backward\" times=\"0\"/></barline>")),
       "第 1 小节的反复次数“0”超出范围"},
      {"notes only in an ending never played",
       OnePart(Measure(1, Attributes(1) + Rest(4)) +
               Measure(2, "<barline><ending number=\"2\" type=\"start\"/></barline>" +
                              Note("C", 4, 4))),
       "乐曲中没有音符"},
      {"too many bars once repeated", OnePart(repeatedBars),
       "乐曲按反复记号展开后小节太多（超过 100000 个）"},
      {"too many notes once repeated", OnePart(Measure(1, repeatedNotes)),
       "乐曲按反复记号展开后音符太多（超过 100000 个）"},
  };
  for (const Case& c : cases) EXPECT_EQ(Why(c.xml), c.why) << c.name;
}

}  // namespace
}  // namespace quellwyn::songs
