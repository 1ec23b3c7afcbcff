// The WAV header read as avi2tessra says it, and the samples read after it.

#include <gtest/gtest.h>

#include "HeaderWalk.h"
#include "RiffBuilder.h"
#include "format/TessraWriter.h"

namespace {

// The outcome of one run of fetch. The sample lists hold one block per fetched frame and stay
// empty when the header is refused, so indexing them needs an accepted header and enough frames
// asked for.
struct Fetched {
  bool accepted = false;
  std::string printed;
  SourceInfo info;
  std::vector<std::vector<int8_t>> left, right;  // per frame
};

// Walks the header, then goes on reading from the same reader, so the samples start wherever the
// header walk stopped. The printed text and the info are taken before the early return, which lets
// refusals be checked too. With frames at 0 just the header and the stopping position are tested.
Fetched fetch(const std::vector<uint8_t>& bytes, int16_t samplesPerFrame, int frames) {
  HeaderWalk walk(bytes);
  WavReader& reader = walk.wav;
  Fetched f;
  f.accepted = walk.readWav();
  f.printed = walk.printed();
  f.info = walk.info;
  if (!f.accepted) return f;
  // The position is 50 whatever the header's length, even for a file of 44 bytes that has no
  // samples. EXPECT is needed here because gtest's ASSERT macros compile only in functions
  // returning void.
  EXPECT_EQ(walk.source.position(), 50u);
  // One pair of blocks serves all frames and starts as zeros. A mono fetch leaves the right block
  // alone, so it stays 0.
  AudioBlocks blocks{std::vector<int8_t>(samplesPerFrame), std::vector<int8_t>(samplesPerFrame)};
  for (int i = 0; i < frames; ++i) {
    reader.fetchSamples(samplesPerFrame, f.info.channels, blocks);
    // push_back copies the block, which the next round overwrites.
    f.left.push_back(blocks.left);
    f.right.push_back(blocks.right);
  }
  return f;
}

// Values wrap past 255, so a count above 256 repeats them.
std::vector<uint8_t> counting(size_t count, uint8_t from = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(from + i);
  return bytes;
}

TEST(WavReaderTest, HeaderValuesComeFromFixedOffsets) {
  // The sound data starts at 12 + 8 + 18 + 8 = 46 here, not at 44, yet fetch still expects the
  // walk to stop at 50.
  RiffBuilder eighteen;  // an 18-byte format chunk moves the data on by 2
  eighteen.tag("RIFF")
      .u32(0)
      .tag("WAVE")
      .tag("fmt ")
      .u32(18)
      .u16(1)
      .u16(1)
      .u32(8000)
      .u32(8000)
      .u16(1)
      .u16(8)
      .u16(0)
      .tag("data")
      .u32(10)
      .fill(10, 0x80);
  // The rates 110 and 32767 are the two ends of the accepted range; their neighbours 109 and 32768
  // are refused in the next test. 32767 is also the most an int16_t holds.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* printed;
    int16_t rate, channels;
  } cases[] = {
      {"mono", wavFile(11025, 1, {}), "samplerate:  11025\r\nchannels:  1\r\n", 11025, 1},
      {"stereo", wavFile(22050, 2, {}), "samplerate:  22050\r\nchannels:  2\r\n", 22050, 2},
      {"lowest rate", wavFile(110, 1, {}), "samplerate:  110\r\nchannels:  1\r\n", 110, 1},
      {"highest rate", wavFile(32767, 2, {}), "samplerate:  32767\r\nchannels:  2\r\n", 32767, 2},
      {"18-byte format", eighteen.bytes(), "samplerate:  8000\r\nchannels:  1\r\n", 8000, 1},
  };
  for (const auto& c : cases) {
    Fetched f = fetch(c.bytes, 0, 0);
    EXPECT_TRUE(f.accepted) << c.name;
    EXPECT_EQ(f.printed, c.printed) << c.name;
    EXPECT_EQ(f.info.sampleRate, c.rate) << c.name;
    EXPECT_EQ(f.info.channels, c.channels) << c.name;
  }
}

// A canonical header whose format fields are set one at a time.
std::vector<uint8_t> wavWithFields(uint16_t code, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits) {
  // The bytes per second are worked out from rate and align, so they agree with whatever a case
  // sets.
  RiffBuilder b;
  b.tag("RIFF")
      .u32(36)
      .tag("WAVE")
      .tag("fmt ")
      .u32(16)
      .u16(code)
      .u16(channels)
      .u32(rate)
      .u32(rate * align)
      .u16(align)
      .u16(bits)
      .tag("data")
      .u32(0);
  return b.bytes();
}

// The refusal reports the fields as unsigned and in full: 0xFFFE prints as 65534, and 0x10000 +
// 8000 as 73536 although its low 16 bits alone would be a good rate. A wrong alignment is refused
// too, but the message doesn't show it, so the values found look acceptable there. In the six-byte
// file the tag is whole and the missing fields read as 0.
TEST(WavReaderTest, SoundARecordCannotCarryIsRefusedWithWhatWasFound) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* found;
  } cases[] = {
      {"16-bit stereo at 44100 Hz", wavFile(44100, 2, {}, 16), "format 1, 16 bits, 2 channels, 44100 Hz"},
      {"16-bit mono", wavFile(8000, 1, {}, 16), "format 1, 16 bits, 1 channels, 8000 Hz"},
      {"48000 Hz", wavFile(48000, 1, {}), "format 1, 8 bits, 1 channels, 48000 Hz"},
      {"32768 Hz", wavFile(32768, 1, {}), "format 1, 8 bits, 1 channels, 32768 Hz"},
      {"109 Hz", wavFile(109, 1, {}), "format 1, 8 bits, 1 channels, 109 Hz"},
      {"rate 0", wavFile(0, 1, {}), "format 1, 8 bits, 1 channels, 0 Hz"},
      {"float format", wavWithFields(3, 1, 8000, 1, 8), "format 3, 8 bits, 1 channels, 8000 Hz"},
      {"extensible format", wavWithFields(0xFFFE, 1, 8000, 1, 8), "format 65534, 8 bits, 1 channels, 8000 Hz"},
      {"no channels", wavWithFields(1, 0, 8000, 0, 8), "format 1, 8 bits, 0 channels, 8000 Hz"},
      {"three channels", wavWithFields(1, 3, 8000, 3, 8), "format 1, 8 bits, 3 channels, 8000 Hz"},
      {"alignment not the channels", wavWithFields(1, 1, 8000, 2, 8), "format 1, 8 bits, 1 channels, 8000 Hz"},
      {"rate above 16 bits", wavWithFields(1, 1, 0x10000 + 8000, 1, 8), "format 1, 8 bits, 1 channels, 73536 Hz"},
      {"short file", {'R', 'I', 'F', 'F', 1, 2}, "format 0, 0 bits, 0 channels, 0 Hz"},
  };
  for (const auto& c : cases) {
    Fetched f = fetch(c.bytes, 0, 0);
    EXPECT_FALSE(f.accepted) << c.name;
    EXPECT_EQ(f.printed, std::string("specified audio file is not 8-bit PCM mono or stereo at 110 to 32767 Hz "
                                     "(found: ") +
                             c.found + ")!\r\n")
        << c.name;
  }
}

// The tag is judged before the format fields, so even an empty file gets this message and not the
// one about 8-bit PCM. The match is exact: lower case and "RIFX" fail.
TEST(WavReaderTest, FilesNotBeginningWithRiffAreRefused) {
  for (const std::vector<uint8_t>& bytes :
       std::vector<std::vector<uint8_t>>{{}, {'R', 'I', 'F'}, {'r', 'i', 'f', 'f', 0, 0, 0, 0}, {'R', 'I', 'F', 'X'}}) {
    Fetched f = fetch(bytes, 4, 1);
    EXPECT_FALSE(f.accepted);
    EXPECT_EQ(f.printed, "specified audio file doesn't have a RIFF header!\r\n");
  }
}

TEST(WavReaderTest, MonoSamplesStartAtOffset50AndTurnSigned) {
  std::vector<uint8_t> samples = counting(20);
  // With a 44-byte header, offset 50 is samples[6], so these three lead the first frame. They
  // cover the middle and both ends of the range: 128 becomes 0, 0 becomes -128 and 255 becomes
  // 127.
  samples[6] = 128;
  samples[7] = 0;
  samples[8] = 255;
  Fetched f = fetch(wavFile(11025, 1, samples), 4, 5);
  ASSERT_EQ(f.left.size(), 5u);
  EXPECT_EQ(f.left[0], (std::vector<int8_t>{0, -128, 127, 9 - 128}));
  EXPECT_EQ(f.left[1], (std::vector<int8_t>{10 - 128, 11 - 128, 12 - 128, 13 - 128}));
  // The file runs out in the fourth frame: from there on the sound is silent.
  EXPECT_EQ(f.left[3], (std::vector<int8_t>{18 - 128, 19 - 128, 0, 0}));
  // The block still held -110 and -109 from the frame before, so zeros here show that a fetch past
  // the end writes silence and doesn't leave old samples standing.
  EXPECT_EQ(f.left[4], (std::vector<int8_t>{0, 0, 0, 0}));
  EXPECT_EQ(f.right[4], (std::vector<int8_t>{0, 0, 0, 0}));  // never filled
}

TEST(WavReaderTest, StereoAlternatesLeftAndRight) {
  // The six data bytes skipped before offset 50 are three whole pairs, so the first byte fetched,
  // 128 + 6, is a left one. Each frame of 2 samples takes 4 bytes.
  Fetched f = fetch(wavFile(22050, 2, counting(16, 128)), 2, 2);
  EXPECT_EQ(f.left[0], (std::vector<int8_t>{6, 8}));
  EXPECT_EQ(f.right[0], (std::vector<int8_t>{7, 9}));
  EXPECT_EQ(f.left[1], (std::vector<int8_t>{10, 12}));
  EXPECT_EQ(f.right[1], (std::vector<int8_t>{11, 13}));
}

TEST(WavReaderTest, AListBeforeTheDataIsReadAsSamples) {
  // The format chunk ends at 36, LIST fills 36 to 47, the "data" tag 48 to 51 and its size 52 to
  // 55, which puts the real samples at 56 to 59.
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("WAVE").tag("fmt ").u32(16).u16(1).u16(1).u32(8000).u32(8000).u16(1).u16(8);
  b.tag("LIST").u32(4).tag("INFO").tag("data").u32(4).fill(4, 0x90);
  // Offset 50 lies inside the "data" tag: its last two letters and the
  // data size are fetched as samples before the real ones.
  Fetched f = fetch(b.bytes(), 8, 1);
  // The size 4 is stored low byte first, hence 4 - 128 and then three times -128. The real samples
  // follow as 0x90 - 128 = 0x10.
  EXPECT_EQ(f.left[0], (std::vector<int8_t>{'t' - 128, 'a' - 128, 4 - 128, -128, -128, -128, 0x10, 0x10}));
  // Past the end of the file, silence.
  Fetched past = fetch(b.bytes(), 12, 1);
  // A new walk starts at offset 50 again; ten bytes are left from there, so the last two of the
  // twelve samples are silent.
  EXPECT_EQ(std::vector<int8_t>(past.left[0].begin() + 8, past.left[0].end()), (std::vector<int8_t>{0x10, 0x10, 0, 0}));
}

}  // namespace
