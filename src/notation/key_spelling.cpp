// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation/key_spelling.h"

#include <array>
#include <cmath>
#include <string_view>

#include "base/piano_keys.h"

namespace quellwyn::notation {
namespace {

constexpr std::string_view kSharpOrder = "FCGDAEB";
constexpr std::string_view kSteps = "CDEFGAB";
constexpr std::array<int, 7> kNaturalPitchClass = {0, 2, 4, 5, 7, 9, 11};

int StepIndex(char step) {
  return static_cast<int>(kSteps.find(step));
}

int Mod(int value, int m) {
  return ((value % m) + m) % m;
}

// The step of the major key's tonic: F C G D A E B along the line of fifths, repeating.
int MajorTonicStep(int fifths) {
  return StepIndex(kSharpOrder[Mod(fifths + 1, 7)]);
}

songs::Spelling Spelled(int midi, int stepIndex, int alter) {
  const int octave = (midi - kNaturalPitchClass[stepIndex] - alter) / 12 - 1;
  return {kSteps[stepIndex], alter, octave};
}

}  // namespace

int KeySignatureAlter(char step, int fifths) {
  const int order = static_cast<int>(kSharpOrder.find(step));
  if (fifths > 0) return order < fifths ? 1 : 0;
  if (fifths < 0) return 6 - order < -fifths ? -1 : 0;
  return 0;
}

songs::Spelling MajorTonic(int fifths) {
  const int step = MajorTonicStep(fifths);
  return {kSteps[step], KeySignatureAlter(kSteps[step], fifths), 4};
}

songs::Spelling SpellInKey(int key, const songs::KeySignature& signature, int nextKey) {
  const int midi = base::MidiNoteOfKey(key);
  const int pitchClass = midi % 12;
  for (int step = 0; step < 7; ++step) {
    const int alter = KeySignatureAlter(kSteps[step], signature.fifths);
    if (Mod(kNaturalPitchClass[step] + alter, 12) == pitchClass) {
      return Spelled(midi, step, alter);
    }
  }
  if (signature.minor) {
    // The minor's seventh step is the relative major's fifth; raised, it leads to the tonic.
    const int seventh = Mod(MajorTonicStep(signature.fifths) + 4, 7);
    const int raised = KeySignatureAlter(kSteps[seventh], signature.fifths) + 1;
    if (Mod(kNaturalPitchClass[seventh] + raised, 12) == pitchClass) {
      return Spelled(midi, seventh, raised);
    }
  }
  for (int step = 0; step < 7; ++step) {
    if (kNaturalPitchClass[step] == pitchClass) return Spelled(midi, step, 0);
  }
  // A black key outside the scale. C major takes the signs beginners meet most.
  bool sharp = signature.fifths > 0;
  if (signature.fifths == 0) sharp = pitchClass == 1 || pitchClass == 6 || pitchClass == 8;
  if (nextKey == key + 1) sharp = true;
  if (nextKey == key - 1) sharp = false;
  for (int step = 0; step < 7; ++step) {
    if (sharp && kNaturalPitchClass[step] + 1 == pitchClass) return Spelled(midi, step, 1);
    if (!sharp && Mod(kNaturalPitchClass[step] - 1, 12) == pitchClass) {
      return Spelled(midi, step, -1);
    }
  }
  return Spelled(midi, 0, 0);  // not reached: every black key has a step below and above
}

songs::KeySignature EstimateKey(std::span<const songs::PieceNote> notes) {
  static constexpr std::array<double, 12> kMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                    2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
  static constexpr std::array<double, 12> kMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                    2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
  std::array<double, 12> weight{};
  for (const songs::PieceNote& note : notes) {
    if (note.channel == 9) continue;
    weight[base::MidiNoteOfKey(note.key) % 12] += static_cast<double>(note.lengthTicks);
  }
  const auto correlation = [&](const std::array<double, 12>& profile, int tonic) {
    double meanW = 0, meanP = 0;
    for (int i = 0; i < 12; ++i) {
      meanW += weight[i] / 12;
      meanP += profile[i] / 12;
    }
    double cross = 0, varW = 0, varP = 0;
    for (int i = 0; i < 12; ++i) {
      const double w = weight[Mod(tonic + i, 12)] - meanW;
      const double p = profile[i] - meanP;
      cross += w * p;
      varW += w * w;
      varP += p * p;
    }
    return varW > 0 ? cross / std::sqrt(varW * varP) : 0.0;
  };
  // The signature of a major tonic: up a fifth is a sharp more; six sharps rather than flats.
  const auto fifthsOf = [](int majorTonic) {
    const int fifths = Mod(majorTonic * 7, 12);
    return fifths > 6 ? fifths - 12 : fifths;
  };
  songs::KeySignature best;
  double bestFit = 0;
  for (int tonic = 0; tonic < 12; ++tonic) {
    const double major = correlation(kMajor, tonic);
    if (major > bestFit) {
      bestFit = major;
      best = {0, fifthsOf(tonic), false};
    }
    const double minor = correlation(kMinor, tonic);
    if (minor > bestFit) {
      bestFit = minor;
      best = {0, fifthsOf(tonic + 3), true};
    }
  }
  return best;
}

}  // namespace quellwyn::notation
