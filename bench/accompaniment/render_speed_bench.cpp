// SPDX-License-Identifier: GPL-3.0-or-later
// Offline render speed of the accompaniment (target: at least 50 times real time), and what the
// audio callback costs: allocations made inside it and its slowest call, with band changes.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "alloc_counter.h"
#include "bench_rig.h"

using namespace quellwyn::accompaniment;
using Clock = std::chrono::steady_clock;

namespace {

// CPU time of this thread: unlike wall time it leaves out the time other processes of a busy
// machine had the core.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

constexpr int kCallback = 256;  // frames per audio callback
constexpr double kRate = Performance::kSampleRate;

struct Run {
  double seconds = 0;      // wall time spent rendering
  double slowestCall = 0;  // seconds
  double p999 = 0;         // 99.9th percentile of a call, seconds
  double slowestCpu = 0;   // slowest call in thread CPU time, seconds
  long slowestAt = 0;      // index of the slowest call
  std::size_t allocations = 0;
};

// Renders `musicSeconds` in callback-sized calls; `between` runs between calls (interface work).
template <typename Between>
Run Render(Performance& perf, double musicSeconds, Between between) {
  std::vector<float> left(kCallback), right(kCallback);
  Run run;
  const long calls = long(musicSeconds * kRate / kCallback);
  std::vector<double> times;
  times.reserve(std::size_t(calls));
  for (long i = 0; i < calls; ++i) {
    between(i);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    testing::BeginCountingAllocations();
    const auto t0 = Clock::now();
    const double cpu0 = ThreadCpuSeconds();
    perf.render(left.data(), right.data(), kCallback);
    run.slowestCpu = std::max(run.slowestCpu, ThreadCpuSeconds() - cpu0);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    run.allocations += testing::EndCountingAllocations();
    run.seconds += took;
    if (took > run.slowestCall) {
      run.slowestCall = took;
      run.slowestAt = i;
    }
    times.push_back(took);
  }
  std::sort(times.begin(), times.end());
  run.p999 = times[std::size_t(double(times.size()) * 0.999)];
  return run;
}

}  // namespace

int main() {
  const double perPattern = 120.0;
  std::printf("Accompaniment offline render, %d-frame callbacks at %.0f Hz\n", kCallback, kRate);
  std::printf("%-12s %10s %10s %12s %14s %12s\n", "pattern", "x realtime", "p99.9 ms", "slowest ms",
              "slowest cpu ms", "allocations");
  double total = 0, totalMusic = 0, worstFactor = 1e9;
  std::size_t totalAllocations = 0;
  for (int entry = 0; entry < 12; ++entry) {
    bench::BenchRig rig;
    rig.perf().SetMasterGrooveLevel(entry * 8 + 1);
    rig.perf().PlaySegment(rig.rhythm(), 0);
    const Run run = Render(rig.perf(), perPattern, [](long) {});
    const double factor = perPattern / run.seconds;
    std::printf("%-12s %10.1f %10.3f %12.3f %14.3f %12zu\n",
                rig.style().Data()->patterns[std::size_t(entry)].name.c_str(), factor,
                run.p999 * 1000, run.slowestCall * 1000, run.slowestCpu * 1000, run.allocations);
    total += run.seconds;
    totalMusic += perPattern;
    worstFactor = std::min(worstFactor, factor);
    totalAllocations += run.allocations;
  }
  std::printf(
      "all twelve: %.1f x real time (slowest pattern %.1f x), %zu allocations in the "
      "callback\n",
      totalMusic / total, worstFactor, totalAllocations);

  // Band changes every 250 ms while playing, at the loudest volume (limiter working), tempo
  // changes every second.
  bench::BenchRig rig;
  rig.perf().SetMasterGrooveLevel(33);
  rig.perf().SetMasterVolume(2500);
  rig.perf().PlaySegment(rig.rhythm(), 0);
  const char* bands[] = {"Standard", "Room", "Power", "Electronic", "Jazz", "Orchestra", "SFX"};
  const long callsPerBand = long(0.25 * kRate / kCallback);
  const long callsPerTempo = long(kRate / kCallback);
  const Run run = Render(rig.perf(), 120.0, [&](long call) {
    if (call % callsPerBand == 0) rig.ApplyBand(bands[(call / callsPerBand) % 7]);
    if (call % callsPerTempo == 0) {
      rig.perf().SendTempoPMSG(rig.perf().GetMusicTime(), 100.0 + double(call % 7) * 20);
    }
  });
  std::printf(
      "with band changes every 250 ms and tempo changes every second: %.1f x real time, "
      "callback p99.9 %.3f ms, slowest %.3f ms (call %ld; %.3f ms of CPU) of %.3f ms, %zu "
      "allocations in the callback\n",
      120.0 / run.seconds, run.p999 * 1000, run.slowestCall * 1000, run.slowestAt,
      run.slowestCpu * 1000, 1000.0 * kCallback / kRate, run.allocations);
  return 0;
}
