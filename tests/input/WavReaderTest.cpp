// The WAV reader's verdict on a header, and what it read of it.

#include "input/WavReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "RiffBuilder.h"
#include "input/ByteSource.h"
#include "input/SourceInfo.h"

namespace {

TEST(WavReaderTest, TellsWhatItReadWithItsVerdict) {
  const struct {
    std::vector<uint8_t> bytes;
    WavHeader::Verdict verdict;
    uint32_t rate;
    uint16_t bits, channels;
  } cases[] = {
      {wavFile(11025, 1, {1, 2, 3}), WavHeader::Verdict::kAccepted, 11025, 8, 1},
      {wavFile(44100, 2, {1, 2, 3, 4}, 16), WavHeader::Verdict::kNotConvertible, 44100, 16, 2},
      {{'R', 'I', 'F', 'X'}, WavHeader::Verdict::kNoRiffHeader, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ByteSource source;
    source.openMemory(c.bytes.data(), c.bytes.size());
    WavReader reader(source);
    SourceInfo info;
    const WavHeader header = reader.readHeader(info);
    EXPECT_EQ(header.verdict, c.verdict);
    EXPECT_EQ(header.sampleRate, c.rate);
    EXPECT_EQ(header.bitsPerSample, c.bits);
    EXPECT_EQ(header.channels, c.channels);
    // Only an accepted file sets the stream's fields.
    EXPECT_EQ(info.sampleRate, c.verdict == WavHeader::Verdict::kAccepted ? 11025 : 0);
  }
}

}  // namespace
