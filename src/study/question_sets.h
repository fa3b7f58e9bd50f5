// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "study/staff_range.h"

#include <QString>
#include <QStringList>

namespace quellwyn::study {

// The six question sets, one per quiz button: 0 treble white keys, 1 all treble keys in random
// order, 2 bass white keys, 3 all bass keys in random order, 4 white keys of both staves,
// 5 all keys of both staves.
inline constexpr int kSetCount = 6;

// The fixed item list of sets 0, 2, 4 and 5 as one comma-separated text; empty for the random
// sets 1 and 3 and for an unknown set.
QString FixedList(int set);

// How many questions one run of the set asks: 23, 38, 19, 32, 42, 60; 0 for an unknown set.
// Set 5 holds 70 items but stops after 60.
int RunLength(int set);

// The items of a new run, first element first: the fixed list split at ",", or for sets 1 and
// 3 a fresh random order of every key of the staff, written as decimal text.
QStringList BuildQuestions(int set);

// Every item a set can ask, in a fixed order: the fixed list, or for sets 1 and 3 every key of
// the staff from the lowest.
QStringList SetItems(int set);

// The answer an item expects: the number formed by its last two characters.
int ExpectedAnswer(const QString& item);

// Which staff picture shows an item.
struct StaffPictureRef {
  Clef clef = Clef::kTreble;
  int index = 0;
  friend bool operator==(const StaffPictureRef&, const StaffPictureRef&) = default;
};

// Sets 0 and 1 show treble pictures, 2 and 3 bass pictures; in sets 4 and 5 an item starting
// with "A" shows the bass picture and any other (with or without "B") the treble picture.
StaffPictureRef PictureOfItem(int set, const QString& item);

}  // namespace quellwyn::study
