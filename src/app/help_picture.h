// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <vector>

namespace quellwyn::app {

// The help picture is drawn over an image of the live main window, so the marks follow the
// controls wherever the layout puts them. All rectangles are in main-window coordinates.
struct MainWindowParts {
  QRect pictureArea;
  QRect studyLow;
  QRect studyHigh;
  QRect labelsButton;
  std::array<QRect, 2> speakers;
  QRect powerButton;
  std::array<QRect, 16> letterKeys;  // the key each of PlayingLetters() plays, in that order
  QRect stopQuizButton;
  std::array<QRect, 6> studySets;
  std::array<QRect, 2> tempo;
  std::array<QRect, 2> volume;
  QRect rhythmStart;
  QRect rhythmList;
  QRect rhythmStop;
  QRect bandList;
  QRect record;
  QRect play;
};

inline constexpr QSize kHelpPictureSize(890, 515);
// Where the window image's top-left corner lies in the picture.
inline constexpr QPoint kWindowOrigin(2, 0);
inline constexpr int kMarkRadius = 9;

struct PlayingLetter {
  const char* text;
  int keyCode;
};

// The sixteen PC keys that play the white keys, lowest note first.
const std::array<PlayingLetter, 16>& PlayingLetters();

// A numbered circle, centred in picture coordinates.
struct HelpMark {
  int number;
  QPoint centre;
};

// Every mark the picture carries (the loudspeakers share number 5).
std::vector<HelpMark> HelpMarks(const MainWindowParts& parts);

// The legend text of mark 1..14.
QString HelpLegend(int number);

// The annotated picture: the window image with marks, letters, group frames and the legend,
// kHelpPictureSize logical pixels at device pixel ratio dpr.
QImage DrawHelpPicture(const QImage& window, const MainWindowParts& parts, qreal dpr = 1.0);

}  // namespace quellwyn::app
