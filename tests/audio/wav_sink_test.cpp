// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/wav_sink.h"

namespace quellwyn::audio {
namespace {

std::uint32_t Le32(const std::vector<char>& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

TEST(WavSink, WritesAValidGrowingStereoFile) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("out.wav").toStdString();
  int calls = 0;
  WavSink sink(path, 48000, 64, [&](float* l, float* r, int n) {
    ++calls;
    for (int i = 0; i < n; ++i) l[i] = r[i] = 0.5f;
  });
  ASSERT_TRUE(sink.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  sink.stop();

  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  EXPECT_EQ(std::string(bytes.data() + 8, 4), "WAVE");
  EXPECT_EQ(Le32(bytes, 24), 48000u);
  EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44) << "the data size matches what was written";
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ((bytes.size() - 44) % 4, 0u);
  EXPECT_EQ((bytes.size() - 44) / 4, std::size_t(calls) * 64) << "one period per render call";
  const auto sample = std::int16_t(std::uint8_t(bytes[44]) | std::uint8_t(bytes[45]) << 8);
  EXPECT_NEAR(sample, 16384, 1);
}

// A file that cannot take more (here a pipe of one page nobody reads, as a stalled disk) must
// not hold the rendering: were it held, the notes played meanwhile would all sound in one period.
TEST(WavSink, RendersOnTimeWhileTheFileCannotBeWritten) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("out.wav").toStdString();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);
  std::atomic<int> calls = 0;
  WavSink sink(path, 48000, 64, [&](float*, float*, int) { ++calls; });
  ASSERT_TRUE(sink.start());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const int renderedWhileStuck = calls.load();

  std::jthread drain([reader] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n == 0) return;  // the sink closed its end
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  sink.stop();
  drain.join();
  close(reader);
  // 600 ms are 450 periods; a rendering that waited for the file would stop after about 30.
  EXPECT_GT(renderedWhileStuck, 300);
}

TEST(WavSink, UnwritablePathFailsToStart) {
  WavSink sink("/nonexistent/dir/out.wav", 48000, 64, [](float*, float*, int) {});
  EXPECT_FALSE(sink.start());
}

}  // namespace
}  // namespace quellwyn::audio
