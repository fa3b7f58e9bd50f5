// SPDX-License-Identifier: GPL-3.0-or-later
// The audio callback must never allocate: not while playing, not while bands, tempos, grooves and
// volumes change, not on start and stop. This test runs in an executable of its own because it
// replaces the process's C allocator entry points to count the calls.

#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.h"
#include "engine_rig.h"

namespace quellwyn::accompaniment::testing {
namespace {

TEST(Realtime, TheAudioCallbackNeverAllocates) {
  EngineRig rig;
  const char* bands[] = {"Standard", "Room", "Power", "Electronic", "Jazz", "Orchestra", "SFX"};
  std::vector<float> left(256), right(256);
  std::size_t allocations = 0;
  for (int call = 0; call < 6000; ++call) {  // 32 seconds of music
    // Interface-thread work between callbacks.
    if (call % 40 == 0) rig.ApplyBand(bands[(call / 40) % 7]);
    if (call % 150 == 0) rig.perf().SetMasterGrooveLevel((call / 150) % 12 * 8 + 1);
    if (call % 190 == 0) rig.perf().SendTempoPMSG(rig.perf().GetMusicTime(), 60 + call % 900);
    if (call % 500 == 0) rig.perf().SetMasterVolume(call % 1000 == 0 ? 2500 : -10000);
    if (call % 700 == 0) rig.perf().PlaySegment(rig.rhythm(), 0);
    if (call % 700 == 650) rig.perf().Stop(rig.rhythm(), 0);

    BeginCountingAllocations();
    rig.perf().render(left.data(), right.data(), int(left.size()));
    allocations += EndCountingAllocations();
  }
  EXPECT_EQ(allocations, 0u);
}

// The counter itself must see allocations, or the test above proves nothing.
TEST(Realtime, TheCounterSeesAllocations) {
  // Through a volatile pointer, or clang may drop the new/delete pair as unobservable.
  static std::vector<int>* volatile kept = nullptr;
  BeginCountingAllocations();
  kept = new std::vector<int>(100);
  delete kept;
  EXPECT_GE(EndCountingAllocations(), 2u);
}

}  // namespace
}  // namespace quellwyn::accompaniment::testing
