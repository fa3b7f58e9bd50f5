// SPDX-License-Identifier: GPL-3.0-or-later
#include "songs/track_hands.h"

#include <gtest/gtest.h>

namespace quellwyn::songs {
namespace {

// Checks how notes get their hand, in three steps: a track's name may name a hand, the tracks
// together are each given a TrackHand, and that with the key decides the hand of a single note.
// Names count first, then the pitch of the two tracks with most notes, and a lone track with notes
// is split by key.
TEST(HandOfTrackName, NamesAHandByItsWords) {
  // Letters inside another word do not count: "Rhythm", "Lhasa" and "Bright" name no hand. A name
  // with both hands in it names neither.
  const struct Case {
    const char* name;
    std::optional<Hand> hand;
  } cases[] = {
      {"Right Hand", Hand::kRight},   {"Piano RH", Hand::kRight},  {"rh", Hand::kRight},
      {"R.H.", Hand::kRight},         {"RightHand", Hand::kRight}, {"Piano (right)", Hand::kRight},
      {"右手", Hand::kRight},         {"钢琴右手", Hand::kRight},  {"钢琴RH", Hand::kRight},
      {"Left", Hand::kLeft},          {"LEFT HAND", Hand::kLeft},  {"Piano-LH", Hand::kLeft},
      {"l.h.", Hand::kLeft},          {"左手伴奏", Hand::kLeft},   {"Rhythm", std::nullopt},
      {"Lhasa", std::nullopt},        {"Bright", std::nullopt},    {"Piano", std::nullopt},
      {"Left & Right", std::nullopt}, {"左手 RH", std::nullopt},   {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HandOfTrackName(c.name), c.hand) << c.name;
}

TEST(AssignTrackHands, NamesThenPitchThenSplit) {
  using enum TrackHand;
  // The numbers of a track are its note count and its pitch. With 50, 5 and 40 notes, the first
  // and third tracks are kept, and pitch 60 against 30 makes the first one right. With 10, 30, 30
  // and 30 notes, the tie goes to the second and third, where 45 is left and 50 right.
  const struct Case {
    const char* name;
    std::vector<TrackSummary> tracks;
    std::vector<TrackHand> hands;
  } cases[] = {
      {"names win over pitch", {{"Piano LH", 10, 70}, {"Piano RH", 10, 30}}, {kLeft, kRight}},
      {"named hands, an unnamed track is no hand",
       {{"Title", 0, 0}, {"Right", 20, 50}, {"Left", 20, 30}, {"Strings", 50, 40}},
       {kOther, kRight, kLeft, kOther}},
      {"one hand named: the other tracks are no hand",
       {{"RH", 10, 50}, {"Bass", 10, 20}},
       {kRight, kOther}},
      {"a name on a track without notes names no hand",
       {{"Left Hand", 0, 0}, {"", 10, 40}},
       {kOther, kSplit}},
      {"two tracks by pitch", {{"", 10, 30}, {"", 10, 50}}, {kLeft, kRight}},
      {"two tracks by pitch behind a tempo track",
       {{"Song", 0, 0}, {"", 5, 55}, {"", 8, 35}},
       {kOther, kRight, kLeft}},
      {"two tracks of one pitch: the first is right",
       {{"", 10, 40}, {"", 12, 40}},
       {kRight, kLeft}},
      {"one track is split", {{"Piano", 30, 40}}, {kSplit}},
      {"one track with notes among empty ones",
       {{"", 0, 0}, {"", 30, 40}, {"", 0, 0}},
       {kOther, kSplit, kOther}},
      {"of three, the two with most notes",
       {{"", 50, 60}, {"", 5, 20}, {"", 40, 30}},
       {kRight, kOther, kLeft}},
      {"of four, the two with most notes, the earlier on a tie",
       {{"", 10, 20}, {"", 30, 45}, {"", 30, 50}, {"", 30, 60}},
       {kOther, kLeft, kRight, kOther}},
      {"no notes at all", {{"", 0, 0}}, {kOther}},
      {"no tracks", {}, {}},
  };
  // Results are matched by position, one for each track, so tracks without a hand still need their
  // kOther.
  for (const Case& c : cases) EXPECT_EQ(AssignTrackHands(c.tracks), c.hands) << c.name;
}

TEST(HandOfNote, SplitsAtMiddleC) {
  // Middle C itself belongs to the right hand; the key just below it is the first of the left.
  EXPECT_EQ(HandOfNote(TrackHand::kSplit, kMiddleCKey), Hand::kRight);
  EXPECT_EQ(HandOfNote(TrackHand::kSplit, kMiddleCKey - 1), Hand::kLeft);
  // Only a split track looks at the key: a right-hand track keeps even key 0, and a left-hand one
  // key 87.
  EXPECT_EQ(HandOfNote(TrackHand::kRight, 0), Hand::kRight);
  EXPECT_EQ(HandOfNote(TrackHand::kLeft, 87), Hand::kLeft);
  EXPECT_EQ(HandOfNote(TrackHand::kOther, 40), Hand::kOther);
}

}  // namespace
}  // namespace quellwyn::songs
