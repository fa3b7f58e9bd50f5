// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace quellwyn::study {

// The numeric value of a text as the quiz reads its answer box and items: leading blanks are
// skipped, then an optional sign and the digits that follow; anything else ends the number.
// Empty or non-numeric text gives 0.
int NumericValue(const QString& text);

}  // namespace quellwyn::study
