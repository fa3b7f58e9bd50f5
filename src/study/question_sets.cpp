// SPDX-License-Identifier: GPL-3.0-or-later
#include "study/question_sets.h"

#include "study/numeric_text.h"
#include "study/random_key_order.h"

namespace quellwyn::study {

namespace {

// Supplies the items of a quiz run, its length, and the answer and picture for an item. Sets 0, 2,
// 4 and 5 split a fixed text, while 1 and 3 generate keys from the clef's range. ExpectedAnswer
// reads an item's number, which PictureOfItem reuses as picture index.
constexpr char kListA[] = "34,31,68,32,58,65,38,55,39,50,63,44,62,48,36,51,46,43,56,41,60,53,67";
constexpr char kListB[] = "22,17,24,44,19,26,38,27,15,29,31,20,34,41,36,46,39,43,32";
constexpr char kListC[] =
    "67,A31,A19,A32,A20,A34,A17,A36,A22,A38,A24,A39,A26,A41,A27,A43,A29,A46,63,B41,48,B46,50,"
    "B44,51,B43,53,B38,55,B32,56,B36,58,60,B34,62,B39,65,B31,A15,A44,68";
constexpr char kListD[] =
    "67,A31,A19,A32,A20,A34,A28,33,A23,35,A17,A36,A22,A38,A24,A39,A26,A41,A27,A21,61,A16,64,"
    "A18,66,A43,A29,A46,63,B41,48,B46,50,A25,37,A30,40,B44,51,B43,53,B38,55,B32,56,A44,68,A33,"
    "42,A42,45,B36,58,60,B34,62,B39,65,B31,A15,A40,47,A37,49,A35,52,54,A45,57,59";

// Indexed by set number, so the order must match the numbering used in FixedList and the clef
// choices.
constexpr int kRunLengths[kSetCount] = {23, 38, 19, 32, 42, 60};

bool IsKnownSet(int set) {
  return set >= 0 && set < kSetCount;
}

}  // namespace

QString FixedList(int set) {
  switch (set) {
    case 0:
      return QString::fromLatin1(kListA);
    case 2:
      return QString::fromLatin1(kListB);
    case 4:
      return QString::fromLatin1(kListC);
    case 5:
      return QString::fromLatin1(kListD);
    default:
      return {};
  }
}

int RunLength(int set) {
  return IsKnownSet(set) ? kRunLengths[set] : 0;
}

QStringList BuildQuestions(int set) {
  if (set == 1 || set == 3) {
    const Clef clef = set == 1 ? Clef::kTreble : Clef::kBass;
    const int lo = LowKey(clef), hi = HighKey(clef);
    QStringList items;
    // Asking for as many keys as the range holds makes the draw a full permutation, with no key
    // missing or repeated.
    for (int key : RandomKeyOrder(lo, hi, hi - lo + 1)) items << QString::number(key);
    return items;
  }
  return SetItems(set);
}

QStringList SetItems(int set) {
  if (set == 1 || set == 3) {
    const Clef clef = set == 1 ? Clef::kTreble : Clef::kBass;
    QStringList items;
    for (int key = LowKey(clef); key <= HighKey(clef); ++key) items << QString::number(key);
    return items;
  }
  const QString list = FixedList(set);
  // Splitting an empty text would give a list of one empty item, so that case returns an empty
  // list.
  return list.isEmpty() ? QStringList() : list.split(u',');
}

int ExpectedAnswer(const QString& item) {
  // Drops a leading letter, so A31 and B31 both give 31; a shorter item is read whole.
  return NumericValue(item.right(2));
}

StaffPictureRef PictureOfItem(int set, const QString& item) {
  StaffPictureRef ref;
  ref.index = ExpectedAnswer(item);
  if (set == 2 || set == 3)
    ref.clef = Clef::kBass;
  else if (set == 4 || set == 5)
    ref.clef = item.startsWith(u'A') ? Clef::kBass : Clef::kTreble;
  else
    ref.clef = Clef::kTreble;
  return ref;
}

}  // namespace quellwyn::study
