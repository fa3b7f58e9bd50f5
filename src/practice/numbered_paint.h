// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPainter>
#include <functional>
#include <vector>

#include "practice/notation_view.h"
#include "practice/numbered_layout.h"

// Draws a system of a 简谱 page as printed songbooks do: digits, octave dots, underlines joined
// through a beat, dashes, ties, triplets, bar lines through both hands' lines, the heading.
namespace quellwyn::practice {

using KeyMarks = std::function<NoteMark(const notation::WrittenKey&)>;

QColor NumberedPaper();
QColor NumberedInk();

// The system at the painter's origin, its full width and height, paper included; each note in
// the colour of its mark.
void PaintNumberedSystem(QPainter& painter, const NumberedScore& score, const NumberedPage& page,
                         int system, const KeyMarks& marks);

// The marks of every written key on the system, in the order drawn: when they are the same as
// before, its picture is the same.
std::vector<NoteMark> NumberedSystemMarks(const NumberedScore& score, const NumberedPage& page,
                                          int system, const KeyMarks& marks);

}  // namespace quellwyn::practice
