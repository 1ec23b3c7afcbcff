// Replays the fuzzers' seed corpus and every input they ever failed on, kept
// under tests/fuzz/corpus, through the same entry points, so that a fixed
// fault stays fixed in the ordinary test run.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"
#include "fuzz/FuzzTargets.h"

namespace {

void replay(const std::string& name, int (*target)(const uint8_t*, size_t)) {
  const std::filesystem::path dir = std::filesystem::path(AVI2TESSRA_FUZZ_CORPUS) / name;
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::vector<uint8_t> bytes = readBytes(entry.path());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(target(bytes.data(), bytes.size()), 0);
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no inputs under " << dir;
}

TEST(FuzzRegressionTest, AviInputs) { replay("avi", fuzzAviInput); }
TEST(FuzzRegressionTest, WavInputs) { replay("wav", fuzzWavInput); }
TEST(FuzzRegressionTest, AnswerInputs) { replay("answer", fuzzAnswerInput); }
TEST(FuzzRegressionTest, TessraInputs) { replay("tessra", fuzzTessraInput); }

}  // namespace
