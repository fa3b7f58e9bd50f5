// SPDX-License-Identifier: GPL-3.0-or-later
#include "player_sim.h"

#include "recording/millisecond_ticker.h"
#include "recording/player.h"

namespace quellwyn::recording::testing {
namespace {

// Runs a Player on a counter instead of real time: each loop pass moves the clock one tick and
// makes the ticker catch up, while the handler stamps notes and the end with the current tick.
struct Listener final : PlayerHandler {
  Playback result;
  long long now = 0;
  void PlayerNoteDue(int note, const QString& noteText) override {
    result.notes.push_back({now, note, noteText});
  }
  void PlayerFinished() override { result.endTick = now; }
};

}  // namespace

Playback Play(const QString& text, long long maxTicks) {
  Listener listener;
  qint64 clockNs = 0;
  Player player(
      listener, [&clockNs] { return clockNs; }, nullptr);
  player.play(text);
  auto* ticker = player.findChild<MillisecondTicker*>();
  // The tick advances with the clock, so callbacks inside catchUp see matching numbers.
  for (listener.now = 1; listener.now <= maxTicks && player.isPlaying(); ++listener.now) {
    clockNs += MillisecondTicker::kNanosecondsPerTick;
    ticker->catchUp();
  }
  return listener.result;
}

}  // namespace quellwyn::recording::testing
