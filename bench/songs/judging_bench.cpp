// SPDX-License-Identifier: GPL-3.0-or-later
// Judging as the practice window does it, live: every frame the whole pass so far is judged
// again, so a frame of a long piece pays for every note before it. A piece of 5000 notes of
// both hands (chords of two to three, some notes missed, some keys wrong) is judged at a
// quarter, half and all of its length, and a year's song log is read.
//
//   judging_bench [notes]   (5000 by default)

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "songs/judging.h"
#include "songs/song_log.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quellwyn::songs;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void JudgeLive(const std::vector<TargetNote>& targets, const std::vector<LearnerPress>& presses,
               double nowSec, int bars) {
  // The presses up to now, as the window holds them.
  const auto upTo = std::upper_bound(presses.begin(), presses.end(), nowSec,
                                     [](double s, const LearnerPress& p) { return s < p.sec; });
  const std::span<const LearnerPress> played(presses.begin(), upTo);
  constexpr int kRounds = 50;
  std::vector<double> ms;
  PassScore score;
  for (int round = 0; round < kRounds; ++round) {
    const Clock::time_point t0 = Clock::now();
    const Judgement judgement = Judge(targets, played, 0.75, nowSec);
    score = Score(targets, judgement, bars);
    ms.push_back(Ms(Clock::now() - t0));
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "at %6.1f s: %zu presses, judge and score median %.3f ms, worst %.3f ms "
      "(on time %d, early %d, late %d, missed %d, wrong %d)\n",
      nowSec, played.size(), ms[ms.size() / 2], ms.back(), score.onTime, score.early, score.late,
      score.missed, score.wrong);
}

void ReadLog(int passes) {
  QTemporaryDir dir;
  const QString path = SongLogPath(dir.path());
  const QDateTime start(QDate(2026, 1, 4), QTime(19, 0), QTimeZone(8 * 3600));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    for (int i = 0; i < passes; ++i) {
      file.write(SongPassLine({.time = start.addSecs(i * 3000),
                               .song = i % 3 == 0 ? QStringLiteral("/home/学生/乐曲/欢乐颂.mid")
                                                  : QStringLiteral("twinkle"),
                               .mode = PracticeMode::kFollow,
                               .tempo = 75,
                               .notes = 120,
                               .onTime = 100,
                               .early = 10,
                               .late = 5,
                               .missed = 5,
                               .wrong = 4,
                               .accuracy = 0.9,
                               .seconds = 95.3}) +
                 '\n');
    }
  }
  for (int round = 0; round < 3; ++round) {
    const Clock::time_point t0 = Clock::now();
    const SongLog log = ReadSongLog(path);
    const std::map<QString, double> best = BestAccuracies(log.passes);
    std::printf("song log: %zu passes (%lld bytes) read and summed in %.1f ms, %zu songs\n",
                log.passes.size(), static_cast<long long>(QFileInfo(path).size()),
                Ms(Clock::now() - t0), best.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;

  std::mt19937 random(1);
  std::uniform_int_distribution<int> right(39, 63);
  std::uniform_int_distribution<int> left(15, 38);
  std::normal_distribution<double> jitter(0.0, 0.08);
  std::bernoulli_distribution missed(0.05);
  std::bernoulli_distribution wrongKey(0.04);
  std::vector<TargetNote> targets;
  std::vector<LearnerPress> presses;
  double sec = 2.0;
  while (static_cast<int>(targets.size()) < count) {
    // A beat at 120 a minute: a note of the right hand, and of the left on every other beat.
    const int bar = static_cast<int>(sec / 2.0) + 1;
    targets.push_back({right(random), sec, bar});
    if (targets.size() % 2 == 0) targets.push_back({left(random), sec, bar});
    sec += 0.5;
  }
  for (const TargetNote& t : targets) {
    if (missed(random)) continue;
    presses.push_back({wrongKey(random) ? t.key + 1 : t.key, t.sec + jitter(random)});
  }
  std::sort(presses.begin(), presses.end(),
            [](const LearnerPress& a, const LearnerPress& b) { return a.sec < b.sec; });
  const int bars = targets.back().bar;
  std::printf("piece: %zu notes in %d bars, %.0f s; %zu presses\n", targets.size(), bars, sec,
              presses.size());
  for (double share : {0.25, 0.5, 1.0}) JudgeLive(targets, presses, sec * share, bars);

  ReadLog(5000);
  return 0;
}
