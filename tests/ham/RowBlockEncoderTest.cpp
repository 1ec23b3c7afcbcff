// Every vector path the processor runs, forced one at a time, against the
// one-row reference, byte for byte.

#include "ham/RowBlockEncoder.h"

#include "ham/VectorTarget.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "TestFiles.h"
#include "ham/GreedyFrameEncoder.h"

namespace {

// Forces one vector path for the length of a scope. A failed ASSERT returns from the test early,
// and the destructor still sets the target back to 0, so the path does not leak into later tests.
class ForcedTarget {
 public:
  explicit ForcedTarget(int64_t id) { forceVectorTarget(id); }
  ~ForcedTarget() { forceVectorTarget(0); }
};

// The low byte goes first whatever the byte order of the host, as the source rows hold their
// words.
void setWord(SourceRow& row, int x, uint16_t word) {
  row[2 * x] = static_cast<uint8_t>(word);
  row[2 * x + 1] = static_cast<uint8_t>(word >> 8);
}

// Noise, near-grey runs where ties are common, and pure black and white.
void fillRandom(SourceFrame& frame, std::mt19937& random) {
  for (int y = 0; y < kMaxHeight; ++y) {
    // The kind is drawn once per row, so a single frame mixes all three and neighbouring rows
    // usually need different decisions.
    const int kind = static_cast<int>(random() % 3);
    for (int x = 0; x < kRowPixels; ++x) {
      uint16_t word = static_cast<uint16_t>(random());
      if (kind == 1) {
        // v is 0 to 5 plus 0, 10 or 20, so at most 25. The XOR with 0, 1 or 2 changes only the low
        // two bits of the last field: 25 ^ 2 = 27 still fits five bits and cannot spill into the
        // field above.
        const int v = static_cast<int>(random() % 6) + 10 * static_cast<int>(random() % 3);
        word = static_cast<uint16_t>((v << 10) | (v << 5) | (v ^ static_cast<int>(random() % 3)));
      } else if (kind == 2 && random() % 3 == 0) {
        // 0x8000 is black with bit 15 set, which belongs to no colour field: a path that let it
        // into a colour would differ from the reference. The remaining two thirds or so of the
        // pixels keep their noise.
        word = random() % 2 ? 0x7FFF : 0x8000;
      }
      setWord(frame.rows[y], x, word);
    }
  }
}

TEST(RowBlockEncoderTest, ThereIsAVectorPathToTest) {
  // Every x86-64 and ARM processor this runs on has one; without one only
  // the reference would ever be compared with itself.
  EXPECT_FALSE(availableVectorTargets().empty());
}

// One encoder per path serves all heights in turn, so state left over from a taller or shorter
// frame would show as a difference. Heights that do not fill a whole block of rows are covered as
// well.
TEST(RowBlockEncoderTest, EveryPathEqualsTheReferenceForEveryHeight) {
  std::mt19937 random(11);
  auto frame = std::make_unique<SourceFrame>(kMaxHeight);
  auto expected = std::make_unique<FrameStore>();
  auto actual = std::make_unique<FrameStore>();
  // Indexed by the dithering flag: entry 0 encodes without dithering, entry 1 with it.
  GreedyFrameEncoder reference[2] = {{false, EncoderPath::kReference}, {true, EncoderPath::kReference}};
  for (const VectorTarget& target : availableVectorTargets()) {
    ForcedTarget forced(target.id);
    EXPECT_EQ(chosenVectorTarget().id, target.id);
    RowBlockEncoder encoder;
    for (int height = 1; height <= kMaxHeight; ++height) {
      fillRandom(*frame, random);
      // Odd heights run plain and even ones dithered, which covers both modes without doubling the
      // time.
      const bool dithering = height % 2 == 0;
      // Rows past the height keep what was there: they must stay untouched.
      expected->bytes.fill(0xA5);
      // Both stores get the same filler, so comparing them whole also checks the rows from the
      // height downwards.
      actual->bytes.fill(0xA5);
      reference[dithering].encode(*frame, height, *expected);
      encoder.encode(*frame, height, dithering, *actual);
      ASSERT_TRUE(expected->bytes == actual->bytes) << target.name << ", height " << height;
    }
  }
}

// Many random rows, compared row by row: a row's place in its block (its
// lane) must not matter.
TEST(RowBlockEncoderTest, RandomRowsMatchInEveryLane) {
  std::mt19937 random(5);
  auto frame = std::make_unique<SourceFrame>(kMaxHeight);
  auto expected = std::make_unique<FrameStore>();
  auto actual = std::make_unique<FrameStore>();
  GreedyFrameEncoder reference[2] = {{false, EncoderPath::kReference}, {true, EncoderPath::kReference}};
  for (const VectorTarget& target : availableVectorTargets()) {
    ForcedTarget forced(target.id);
    RowBlockEncoder encoder;
    for (int trial = 0; trial < 100; ++trial) {
      fillRandom(*frame, random);
      for (bool dithering : {false, true}) {
        reference[dithering].encode(*frame, kMaxHeight, *expected);
        encoder.encode(*frame, kMaxHeight, dithering, *actual);
        for (int y = 0; y < kMaxHeight; ++y) {
          // Comparing single rows instead of the whole store lets a failure name the row, and with
          // it the lane.
          ASSERT_TRUE(std::equal(rowAt(*expected, y), rowAt(*expected, y) + kPlanarRowBytes, rowAt(*actual, y)))
              << target.name << ", trial " << trial << ", row " << y << ", dithering " << dithering;
        }
      }
    }
  }
}

TEST(RowBlockEncoderTest, FfmpegFramesEqualTheReferenceOnEveryPath) {
  const std::vector<uint8_t> raw = readBytes(std::string(AVI2TESSRA_FIXTURES) + "/ffmpeg_video.rgb555");
  // Four frames of 24 rows, 640 bytes a row. The size is asserted first because the copies below
  // index into the file without checking.
  ASSERT_EQ(raw.size(), 4u * 24 * 640);
  auto frame = std::make_unique<SourceFrame>(kMaxHeight);
  auto expected = std::make_unique<FrameStore>();
  auto actual = std::make_unique<FrameStore>();
  GreedyFrameEncoder reference[2] = {{false, EncoderPath::kReference}, {true, EncoderPath::kReference}};
  for (const VectorTarget& target : availableVectorTargets()) {
    ForcedTarget forced(target.id);
    // Built inside the loop, after the target is forced, so that they take this path whether they
    // choose it when built or when encoding.
    GreedyFrameEncoder fastest[2] = {{false, EncoderPath::kFastest}, {true, EncoderPath::kFastest}};
    for (int f = 0; f < 4; ++f) {
      // Frames follow each other without gaps: row 5 of frame 2 starts at (2 * 24 + 5) * 640 =
      // 33920.
      for (int y = 0; y < 24; ++y) std::copy_n(raw.begin() + (f * 24 + y) * 640, 640, frame->rows[y].begin());
      for (bool dithering : {false, true}) {
        reference[dithering].encode(*frame, 24, *expected);
        fastest[dithering].encode(*frame, 24, *actual);
        ASSERT_TRUE(expected->bytes == actual->bytes) << target.name << ", frame " << f;
      }
    }
  }
}

}  // namespace
