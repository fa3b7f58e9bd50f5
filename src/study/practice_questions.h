// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <map>
#include <random>

#include "study/study_record.h"

namespace quellwyn::study {

// A run of a quiz set for practising the weak notes: as many questions as the set's run asks,
// drawn only from the set's own items, each with a chance weighted by its note's misses
// (PracticeWeight), so no item is ever left out. An item is never asked twice in a row.
QStringList BuildPracticeQuestions(int set, const std::map<int, NoteStats>& stats,
                                   std::mt19937& random);

}  // namespace quellwyn::study
