/*
 * Runs WAV bytes held in memory through the reader and checks what it prints, the stream values it
 * fills in and the signed samples it hands out. Tests go through fetch, which reads the header
 * first, stops there on a refusal, and then takes sample blocks frame by frame from the same
 * source. The expected results pin fixed offsets: samples begin at byte 50 whatever the chunks
 * say, and bytes missing from a short file read as 0.
 */
#include "input/WavReader.h"

#include <gtest/gtest.h>

#include "CapturedConsole.h"
#include "RiffBuilder.h"
#include "input/ByteSource.h"
#include "output/TessraWriter.h"

namespace {

// On a refusal left and right stay empty, so a test checks accepted or their size before indexing
// them.
struct Fetched {
  bool accepted = false;
  std::string printed;
  StreamInfo info;
  std::vector<std::vector<int8_t>> left, right;  // per frame
};

Fetched fetch(const std::vector<uint8_t>& bytes, int16_t samplesPerFrame, int frames) {
  CapturedConsole console;
  ByteSource source;
  source.openMemory(bytes.data(), bytes.size());
  WavReader reader(source, console.console());
  Fetched f;
  f.accepted = reader.readHeader(f.info);
  f.printed = console.printed();
  if (!f.accepted) return f;
  // Holds for each accepted file, even the 6-byte one: the position moves on to 50 although the
  // bytes have run out.
  EXPECT_EQ(source.position(), 50u);
  // Both blocks start as zeros and are reused for every frame, so a channel the reader leaves
  // alone shows up as zeros in the copies pushed below.
  AudioBlocks blocks{std::vector<int8_t>(samplesPerFrame), std::vector<int8_t>(samplesPerFrame)};
  for (int i = 0; i < frames; ++i) {
    reader.fetchSamples(samplesPerFrame, f.info.channels, blocks);
    f.left.push_back(blocks.left);
    f.right.push_back(blocks.right);
  }
  return f;
}

std::vector<uint8_t> counting(size_t count, uint8_t from = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(from + i);
  return bytes;
}

// Rates keep their low 16 bits as a signed number: 44100 - 65536 = -21436 and 96000 - 65536 =
// 30464. The channel figure follows the bytes per sample frame, not the channel count, so 16-bit
// mono reports 2.
TEST(WavReaderTest, HeaderValuesComeFromFixedOffsets) {
  RiffBuilder eighteen;  // an 18-byte format chunk moves the data on by 2
  eighteen.tag("RIFF").u32(0).tag("WAVE").tag("fmt ").u32(18).u16(1).u16(1).u32(8000).u32(8000)
      .u16(1).u16(8).u16(0).tag("data").u32(10).fill(10, 0x80);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* printed;
    int16_t rate, channels;
  } cases[] = {
      {"mono", wavFile(11025, 1, {}), "samplerate:  11025\r\nchannels:  1\r\n", 11025, 1},
      {"stereo", wavFile(22050, 2, {}), "samplerate:  22050\r\nchannels:  2\r\n", 22050, 2},
      {"44100 wraps", wavFile(44100, 1, {}), "samplerate: -21436\r\nchannels:  1\r\n", -21436, 1},
      {"96000 keeps 16 bits", wavFile(96000, 1, {}), "samplerate:  30464\r\nchannels:  1\r\n", 30464, 1},
      {"16-bit mono aligns 2", wavFile(8000, 1, {}, 16), "samplerate:  8000\r\nchannels:  2\r\n", 8000, 2},
      {"18-byte format", eighteen.bytes(), "samplerate:  8000\r\nchannels:  1\r\n", 8000, 1},
      {"short file", {'R', 'I', 'F', 'F', 1, 2}, "samplerate:  0\r\nchannels:  0\r\n", 0, 0},
  };
  for (const auto& c : cases) {
    Fetched f = fetch(c.bytes, 0, 0);
    EXPECT_TRUE(f.accepted) << c.name;
    EXPECT_EQ(f.printed, c.printed) << c.name;
    EXPECT_EQ(f.info.sampleRate, c.rate) << c.name;
    EXPECT_EQ(f.info.channels, c.channels) << c.name;
  }
}

TEST(WavReaderTest, FilesNotBeginningWithRiffAreRefused) {
  for (const std::vector<uint8_t>& bytes : std::vector<std::vector<uint8_t>>{
           {}, {'R', 'I', 'F'}, {'r', 'i', 'f', 'f', 0, 0, 0, 0}, {'R', 'I', 'F', 'X'}}) {
    Fetched f = fetch(bytes, 4, 1);
    EXPECT_FALSE(f.accepted);
    EXPECT_EQ(f.printed, "specified audio file doesn't have a RIFF header!\r\n");
  }
}

TEST(WavReaderTest, MonoSamplesStartAtOffset50AndTurnSigned) {
  std::vector<uint8_t> samples = counting(20);
  // Index 6 is the first sample fetched, as 44 header bytes and 6 samples come before offset 50.
  // The values 128, 0 and 255 are the middle and the two ends of the unsigned range.
  samples[6] = 128;
  samples[7] = 0;
  samples[8] = 255;
  Fetched f = fetch(wavFile(11025, 1, samples), 4, 5);
  ASSERT_EQ(f.left.size(), 5u);
  EXPECT_EQ(f.left[0], (std::vector<int8_t>{0, -128, 127, 9 - 128}));
  EXPECT_EQ(f.left[1], (std::vector<int8_t>{10 - 128, 11 - 128, 12 - 128, 13 - 128}));
  // The file runs out in the fourth frame: every missing byte reads 0.
  EXPECT_EQ(f.left[3], (std::vector<int8_t>{18 - 128, 19 - 128, -128, -128}));
  EXPECT_EQ(f.left[4], (std::vector<int8_t>{-128, -128, -128, -128}));
  EXPECT_EQ(f.right[4], (std::vector<int8_t>{0, 0, 0, 0}));  // never filled
}

TEST(WavReaderTest, StereoAlternatesLeftAndRight) {
  // The values run from 128 to 143 and the first 6 are passed over, so the first one fetched is
  // 134 - 128 = 6.
  Fetched f = fetch(wavFile(22050, 2, counting(16, 128)), 2, 2);
  EXPECT_EQ(f.left[0], (std::vector<int8_t>{6, 8}));
  EXPECT_EQ(f.right[0], (std::vector<int8_t>{7, 9}));
  EXPECT_EQ(f.left[1], (std::vector<int8_t>{10, 12}));
  EXPECT_EQ(f.right[1], (std::vector<int8_t>{11, 13}));
}

TEST(WavReaderTest, SixteenBitSoundIsReadAsEightBitStereo) {
  // Little-endian words 0x1234, 0x5678...: low bytes left, high bytes right.
  std::vector<uint8_t> words = {0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x78, 0x56};
  Fetched f = fetch(wavFile(8000, 1, words, 16), 2, 1);
  EXPECT_EQ(f.left[0], (std::vector<int8_t>{0x34 - 128, 0x78 - 128}));
  EXPECT_EQ(f.right[0], (std::vector<int8_t>{0x12 - 128, 0x56 - 128}));
}

TEST(WavReaderTest, AListBeforeTheDataIsReadAsSamples) {
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("WAVE").tag("fmt ").u32(16).u16(1).u16(1).u32(8000).u32(8000).u16(1).u16(8);
  // The RIFF header takes 12 bytes and the format chunk 24, so the list starts at 36 and its 12
  // bytes end at 48, where "data" begins.
  b.tag("LIST").u32(4).tag("INFO").tag("data").u32(4).fill(4, 0x90);
  // Offset 50 lies inside the "data" tag: its last two letters and the
  // data size are fetched as samples before the real ones.
  Fetched f = fetch(b.bytes(), 8, 1);
  EXPECT_EQ(f.left[0], (std::vector<int8_t>{'t' - 128, 'a' - 128, 4 - 128, -128, -128, -128, 0x10, 0x10}));
}

}  // namespace
