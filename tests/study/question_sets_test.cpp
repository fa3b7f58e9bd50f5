// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/question_sets.h"
#include "study/random_key_order.h"

#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <numeric>
#include <set>

namespace quellwyn::study {
namespace {

// Checks the question sets, the random key draws, and the answer and picture that belong to an
// item's text. An item is a two-digit key number, sometimes with an A or B in front. The fixed
// lists are compared both as text and by content: Keys and IsWhite build the expected keys from a
// range alone, and SortedNumbers reduces a list to its numbers so that order and prefix drop out.
// IsWhite shifts the key so that remainder 0 is C: key 39 gives 60 % 12 = 0, a white key, and key
// 40 gives 1, a black one.
bool IsWhite(int index) {
  const int pc = (index + 21) % 12;  // 0 = C
  return pc == 0 || pc == 2 || pc == 4 || pc == 5 || pc == 7 || pc == 9 || pc == 11;
}

std::vector<int> Keys(int lo, int hi, bool whiteOnly) {
  std::vector<int> keys;
  for (int i = lo; i <= hi; ++i)
    if (!whiteOnly || IsWhite(i)) keys.push_back(i);
  return keys;
}

// Duplicates are kept, so comparing the result with Keys also catches a key that is asked twice.
std::vector<int> SortedNumbers(const QStringList& items) {
  std::vector<int> v;
  for (const QString& item : items) v.push_back(item.right(2).toInt());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(QuestionSets, RunLengths) {
  const int expected[] = {23, 38, 19, 32, 42, 60};
  for (int set = 0; set < kSetCount; ++set) EXPECT_EQ(RunLength(set), expected[set]) << set;
  // A set number just outside 0 to 5, on either side, has a run of no questions.
  EXPECT_EQ(RunLength(-1), 0);
  EXPECT_EQ(RunLength(6), 0);
}

TEST(QuestionSets, FixedListsAreTheGivenTexts) {
  EXPECT_EQ(FixedList(0), "34,31,68,32,58,65,38,55,39,50,63,44,62,48,36,51,46,43,56,41,60,53,67");
  EXPECT_EQ(FixedList(2), "22,17,24,44,19,26,38,27,15,29,31,20,34,41,36,46,39,43,32");
  EXPECT_EQ(FixedList(4),
            "67,A31,A19,A32,A20,A34,A17,A36,A22,A38,A24,A39,A26,A41,A27,A43,A29,A46,63,B41,48,"
            "B46,50,B44,51,B43,53,B38,55,B32,56,B36,58,60,B34,62,B39,65,B31,A15,A44,68");
  EXPECT_EQ(FixedList(5),
            "67,A31,A19,A32,A20,A34,A28,33,A23,35,A17,A36,A22,A38,A24,A39,A26,A41,A27,A21,61,"
            "A16,64,A18,66,A43,A29,A46,63,B41,48,B46,50,A25,37,A30,40,B44,51,B43,53,B38,55,B32,"
            "56,A44,68,A33,42,A42,45,B36,58,60,B34,62,B39,65,B31,A15,A40,47,A37,49,A35,52,54,"
            "A45,57,59");
  // Sets 1 and 3 are drawn at random, so they have no fixed text.
  EXPECT_TRUE(FixedList(1).isEmpty());
  EXPECT_TRUE(FixedList(3).isEmpty());
}

// What each list is meant to hold, checked by content rather than by text.
TEST(QuestionSets, FixedListsCoverTheirKeys) {
  EXPECT_EQ(SortedNumbers(BuildQuestions(0)), Keys(31, 68, true));
  EXPECT_EQ(SortedNumbers(BuildQuestions(2)), Keys(15, 46, true));

  for (int set : {4, 5}) {
    SCOPED_TRACE(set);
    // Set 4 holds white keys only, 19 bass and 23 treble, which makes 42. Set 5 holds every key,
    // 32 and 38, which makes 70.
    const bool all = set == 5;
    QStringList bass, treble;
    int withB = 0;
    for (const QString& item : BuildQuestions(set)) {
      (item.startsWith(u'A') ? bass : treble) << item;
      withB += item.startsWith(u'B');
    }
    EXPECT_EQ(SortedNumbers(bass), Keys(15, 46, !all));
    EXPECT_EQ(SortedNumbers(treble), Keys(31, 68, !all));
    // The count is ten in both sets: B marks the ten white keys from 31 to 46, which both clefs
    // can show. The black keys there, such as 33, stand without a prefix on the treble side.
    EXPECT_EQ(withB, 10);
  }
}

TEST(QuestionSets, SetSizes) {
  // Set 5 holds 70 items although its run length is 60.
  const int expected[] = {23, 38, 19, 32, 42, 70};
  for (int set = 0; set < kSetCount; ++set)
    EXPECT_EQ(BuildQuestions(set).size(), expected[set]) << set;
  EXPECT_TRUE(BuildQuestions(6).isEmpty());
}

TEST(QuestionSets, LastTenItemsOfSetFiveAreNeverAsked) {
  const QStringList items = BuildQuestions(5);
  const QStringList unasked = items.mid(RunLength(5));
  EXPECT_EQ(unasked, QStringList({"A40", "47", "A37", "49", "A35", "52", "54", "A45", "57", "59"}));
}

TEST(QuestionSets, RandomSetsArePermutationsThatChangeBetweenStarts) {
  struct Random {
    int set, lo, hi;
  };
  for (const Random& r : {Random{1, 31, 68}, Random{3, 15, 46}}) {
    SCOPED_TRACE(r.set);
    const QStringList first = BuildQuestions(r.set);
    const QStringList second = BuildQuestions(r.set);
    EXPECT_EQ(SortedNumbers(first), Keys(r.lo, r.hi, false));
    EXPECT_EQ(SortedNumbers(second), Keys(r.lo, r.hi, false));
    // With at least 32 keys in a set, two equal shuffles by chance are too unlikely to disturb
    // this check.
    EXPECT_NE(first, second);
    // The trip through a number rules out prefixes: "A41" does not parse, gives 0, and "0" differs
    // from the item.
    for (const QString& item : first) EXPECT_EQ(item, QString::number(item.toInt()));
  }
}

TEST(RandomKeyOrder, DrawsDistinctKeysInsideTheRange) {
  // The range 15 to 46 holds 32 keys, so the last count uses up the whole range and the draw must
  // be a permutation of it.
  for (int count : {1, 5, 31, 32}) {
    const std::vector<int> keys = RandomKeyOrder(15, 46, count);
    ASSERT_EQ(keys.size(), static_cast<size_t>(count));
    EXPECT_EQ(std::set<int>(keys.begin(), keys.end()).size(), keys.size());
    for (int k : keys) {
      EXPECT_GE(k, 15);
      EXPECT_LE(k, 46);
    }
  }
}

TEST(RandomKeyOrder, EmptyWhenMoreAreAskedThanTheRangeHolds) {
  EXPECT_TRUE(RandomKeyOrder(15, 46, 33).empty());
  EXPECT_TRUE(RandomKeyOrder(5, 5, 2).empty());
  EXPECT_EQ(RandomKeyOrder(5, 5, 1), std::vector<int>{5});
}

// Every key of the range, both ends included, can come first.
TEST(RandomKeyOrder, ReachesBothEndsOfTheRange) {
  std::set<int> firsts;
  // If all 32 keys are equally likely, the chance that 1500 draws miss a given one is
  // (31/32)^1500, about 2 in 10^21.
  for (int i = 0; i < 1500; ++i) firsts.insert(RandomKeyOrder(15, 46, 1).front());
  EXPECT_EQ(firsts.size(), 32u);
  EXPECT_TRUE(firsts.count(15));
  EXPECT_TRUE(firsts.count(46));
}

TEST(QuestionItems, ExpectedAnswerIsTheLastTwoCharacters) {
  EXPECT_EQ(ExpectedAnswer("41"), 41);
  EXPECT_EQ(ExpectedAnswer("A41"), 41);
  EXPECT_EQ(ExpectedAnswer("B41"), 41);
  EXPECT_EQ(ExpectedAnswer("A15"), 15);
}

TEST(QuestionItems, PictureColumn) {
  struct Row {
    int set;
    const char* item;
    Clef clef;
    int index;
  };
  // Key 41 shows why set 4 needs prefixes: A41 is the bass picture and B41 the treble one. Without
  // a prefix the set decides: treble in sets 0, 1, 4 and 5, bass in sets 2 and 3.
  const Row rows[] = {
      {0, "34", Clef::kTreble, 34}, {1, "68", Clef::kTreble, 68}, {2, "22", Clef::kBass, 22},
      {3, "15", Clef::kBass, 15},   {4, "A41", Clef::kBass, 41},  {4, "B41", Clef::kTreble, 41},
      {4, "67", Clef::kTreble, 67}, {5, "A31", Clef::kBass, 31},  {5, "B31", Clef::kTreble, 31},
      {5, "33", Clef::kTreble, 33},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.item) + " in set " + std::to_string(r.set));
    EXPECT_EQ(PictureOfItem(r.set, QString::fromLatin1(r.item)),
              (StaffPictureRef{r.clef, r.index}));
  }
}

// Every item of every set points at a picture that exists.
TEST(QuestionItems, EveryItemHasAPicture) {
  for (int set = 0; set < kSetCount; ++set)
    for (const QString& item : BuildQuestions(set)) {
      const StaffPictureRef ref = PictureOfItem(set, item);
      EXPECT_TRUE(HasStaffPicture(ref.clef, ref.index)) << set << " " << item.toStdString();
    }
}

}  // namespace
}  // namespace quellwyn::study
