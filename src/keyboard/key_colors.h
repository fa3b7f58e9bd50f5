#pragma once

#include <QColor>
#include <cstdint>

namespace quellwyn::keyboard {

// Colours are kept in the packed form the rest of the program speaks:
// blue * 65536 + green * 256 + red.
using VbColor = std::uint32_t;

inline constexpr VbColor kWhiteKey = 0xFFFFFF;
inline constexpr VbColor kBlackKey = 0x000000;
inline constexpr VbColor kLitKey = 0x0000FF;       // pure red
inline constexpr VbColor kRightAnswer = 0x00FF00;  // green
inline constexpr VbColor kHandStudy = 0xC0FFC0;    // light green
inline constexpr VbColor kButtonIdle = 0xD9A8BF;   // RGB (191, 168, 217)

constexpr VbColor Rgb(int r, int g, int b) {
  return static_cast<VbColor>(b) << 16 | static_cast<VbColor>(g) << 8 | static_cast<VbColor>(r);
}

inline QColor ToQColor(VbColor c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

inline VbColor FromQColor(const QColor& c) {
  return Rgb(c.red(), c.green(), c.blue());
}

// A key is black when its MIDI note (index + 21) is C#, D#, F#, G# or A#.
constexpr bool IsBlackKey(int index) {
  switch ((index + 21) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return true;
    default:
      return false;
  }
}

constexpr VbColor NormalKeyColor(int index) {
  return IsBlackKey(index) ? kBlackKey : kWhiteKey;
}

}  // namespace quellwyn::keyboard
