// The AVI reader over bytes in memory: frame rates, chunk tags and sizes,
// the movie walk, and what its header walk tells as it reads.

#include "input/AviReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "RiffBuilder.h"
#include "core/Records.h"
#include "input/ByteSource.h"
#include "input/SourceInfo.h"

namespace {

// The reader itself prints nothing: it tells each value as it reads it, and
// why it stopped.
class RecordingListener : public AviHeaderListener {
 public:
  // Values are kept in the order they are told, so comparing the whole list also shows that
  // nothing came twice, out of order or after a refusal.
  void fieldRead(Field field, int32_t value) override { fields.push_back({field, value}); }
  std::vector<std::pair<Field, int32_t>> fields;
};

// 80000 microseconds are 12.5 frames a second and 2000000 are 0.5, expected as the even neighbours
// 12 and 0. A rate that 16 signed bits cannot hold gives -32768: 1000000 / 30 is about 33333,
// above 32767, while 31 gives 32258, which still fits. Zero microseconds gives -32768 too.
TEST(AviReaderTest, FramesPerSecondRoundsHalvesToEvenAndWrapsTo16Bits) {
  const struct {
    int32_t microseconds;
    int16_t fps;
  } cases[] = {{40000, 25}, {33367, 30},  {41708, 24}, {80000, 12},   {2000000, 0},
               {0, -32768}, {30, -32768}, {31, 32258}, {-40000, -25}, {-30, -32768}};
  for (const auto& c : cases) EXPECT_EQ(framesPerSecondFrom(c.microseconds), c.fps) << c.microseconds;
}

// Letter case, stream number and all four bytes count: "00dc" and "00db" pass, but a capital,
// stream 01, the sound tag "00wb" or a zero last byte fails.
TEST(AviReaderTest, FrameTagsAreExactlyStreamZeroVideo) {
  const struct {
    std::vector<uint8_t> bytes;
    bool frame;
  } cases[] = {{{'0', '0', 'd', 'c'}, true},  {{'0', '0', 'd', 'b'}, true},  {{'0', '0', 'D', 'C'}, false},
               {{'0', '1', 'd', 'c'}, false}, {{'0', '0', 'w', 'b'}, false}, {{'0', '0', 'd', 0}, false}};
  for (const auto& c : cases) {
    ByteSource source;
    // Each case holds the four tag bytes alone, so the tag has to be judged without a size behind
    // it.
    source.openMemory(c.bytes.data(), c.bytes.size());
    AviReader reader(source);
    EXPECT_EQ(isFrameTag(reader.nextChunk().tag), c.frame);
  }
}

TEST(AviReaderTest, SkippingTakesThePayloadAndItsPadByte) {
  const struct {
    uint32_t size;
    // Odd sizes are followed by one pad byte, so 641 moves 642 bytes and 640 moves 640. Sizes from
    // 0x80000000 up are negative as signed 32-bit numbers and move nothing, leaving the reader
    // just behind the header.
    uint64_t skipped;
  } cases[] = {{640, 640}, {641, 642}, {639, 640}, {0, 0}, {1, 2}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) {
    // The largest expected move ends at 8 + 642 = 650, well inside 2000 bytes, so the end of the
    // data plays no part in the result.
    std::vector<uint8_t> bytes(2000, 0);
    RiffBuilder b;
    b.tag("JUNK").u32(c.size);
    std::copy(b.bytes().begin(), b.bytes().end(), bytes.begin());
    ByteSource source;
    source.openMemory(bytes.data(), bytes.size());
    AviReader reader(source);
    reader.skipChunk(reader.nextChunk());
    // The 8 is the tag and size that nextChunk() has already taken.
    EXPECT_EQ(source.position(), 8 + c.skipped) << c.size;
  }
}

TEST(AviReaderTest, MovieWalkReadsRowsAndFindsTheEnd) {
  RiffBuilder b;
  // The list claims 1000 bytes though only 752 follow its size field, so the walk has to find the
  // end from the data and not from this number.
  b.tag("LIST").u32(1000).tag("movi");
  std::vector<uint8_t> row(640);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
  // The header promises two rows of 640 bytes, but 640 + 100 = 740 follow.
  b.tag("00dc").u32(1280).raw(row.data(), row.size()).raw(row.data(), 100);  // cut short
  ByteSource source;
  source.openMemory(b.bytes().data(), b.size());
  AviReader reader(source);

  ChunkHeader list = reader.nextChunk();
  EXPECT_TRUE(list.tag.is("LIST"));
  // Steps over the list's type, "movi", so that the next header read is the frame's. Without it
  // those four bytes would be taken for a tag.
  reader.enterList();
  ChunkHeader frame = reader.nextChunk();
  EXPECT_TRUE(isFrameTag(frame.tag));
  EXPECT_FALSE(reader.atEnd());
  SourceFrame rows;
  // With true the first 640 bytes land in row 0; the last test passes false and finds them in row
  // 1.
  ASSERT_EQ(reader.readFrame(frame, 2, true, rows), AviReader::FrameRead::kPicture);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), rows.rows[0].begin()));
  EXPECT_TRUE(std::equal(row.begin(), row.begin() + 100, rows.rows[1].begin()));
  // The 540 bytes that the data lacks must come out as zeros.
  EXPECT_TRUE(std::all_of(rows.rows[1].begin() + 100, rows.rows[1].end(), [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(reader.atEnd());
  // Asking for a chunk past the end is allowed and gives an empty tag and size 0.
  ChunkHeader past = reader.nextChunk();
  EXPECT_EQ(past.tag.length, 0);
  EXPECT_EQ(past.size, 0);
}

TEST(AviReaderTest, DmlhGivesItsTotalAndIsPassedWhole) {
  RiffBuilder b;
  // The total is the first four bytes of the payload, and 4 + 245 make up the declared 249.
  b.tag("dmlh").u32(249).u32(8500).fill(245);
  b.fill(1);  // pad byte
  b.tag("JUNK").u32(0);
  ByteSource source;
  source.openMemory(b.bytes().data(), b.size());
  AviReader reader(source);
  EXPECT_EQ(reader.readDmlhTotalFrames(reader.nextChunk()), 8500u);
  // "JUNK" is found only if the remaining 245 bytes and the pad byte were passed as well.
  EXPECT_TRUE(reader.nextChunk().tag.is("JUNK"));
}

// A value is told before it is judged, so a refused width, height or depth is the last entry in
// its list. Height has two refusals: 240 gives kHeight, while 0 and -1 give kNoRows.
TEST(AviReaderTest, TellsEachValueAsReadAndTheRefusal) {
  using Field = AviHeaderListener::Field;
  AviParameters wide;
  wide.width = 640;
  AviParameters tall;
  tall.height = 240;
  AviParameters deep;
  deep.bitCount = 24;
  AviParameters huge;
  huge.height = 65535;  // -1 in 16 bits
  AviParameters flat;
  flat.height = 0;
  const struct {
    std::vector<uint8_t> bytes;
    AviRefusal refusal;
    std::vector<std::pair<Field, int32_t>> fields;
  } cases[] = {
      {aviWithAFrameChunk({}),
       AviRefusal::kNone,
       {{Field::kFramesPerSecond, 25},
        {Field::kTotalFrames, 1},
        {Field::kWidth, 320},
        {Field::kHeight, 200},
        {Field::kBitDepth, 16}}},
      {aviWithAFrameChunk(wide),
       AviRefusal::kWidth,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 640}}},
      {aviWithAFrameChunk(tall),
       AviRefusal::kHeight,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 320}, {Field::kHeight, 240}}},
      {aviWithAFrameChunk(huge),
       AviRefusal::kNoRows,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 320}, {Field::kHeight, -1}}},
      {aviWithAFrameChunk(flat),
       AviRefusal::kNoRows,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 320}, {Field::kHeight, 0}}},
      {aviWithAFrameChunk(deep),
       AviRefusal::kBitDepth24,
       {{Field::kFramesPerSecond, 25},
        {Field::kTotalFrames, 1},
        {Field::kWidth, 320},
        {Field::kHeight, 200},
        {Field::kBitDepth, 24}}},
      {{'R', 'I', 'F', 'X'}, AviRefusal::kNoRiffHeader, {}},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, AviRefusal::kNoVideoStream, {}},
  };
  for (const auto& c : cases) {
    ByteSource source;
    source.openMemory(c.bytes.data(), c.bytes.size());
    AviReader reader(source);
    SourceInfo info;
    // A new listener for each case, since its list only grows.
    RecordingListener listener;
    EXPECT_EQ(reader.walkHeader(info, listener), c.refusal);
    EXPECT_EQ(listener.fields, c.fields);
  }
}

// A frame chunk's size is believed when a chunk header (or the end of the
// file) follows where it says the chunk ends; else a whole frame is read when
// a chunk follows that; else the file is damaged there.
TEST(AviReaderTest, AFrameSizeThatDisagreesIsCheckedAgainstWhatFollows) {
  constexpr uint32_t kFrame = 2 * 640;
  std::vector<uint8_t> pixels(kFrame);
  // Byte 0 is 1 and byte 640 is 4481 mod 256 = 129, so the two rows differ and swapped rows would
  // be noticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
  using FrameRead = AviReader::FrameRead;
  const struct {
    const char* what;
    // The size written in the header, which may disagree with the payload: 10 declared over 1280
    // bytes is mended because a chunk follows a whole frame, but over 1283 bytes no chunk starts
    // at either place and the frame is damaged.
    uint32_t declared;
    uint32_t payload;  // bytes that follow the header before the next chunk
    bool nextChunk;    // a "00dc" of a frame's size follows the payload
    FrameRead read;
    // A payload of 700 fills the first row read and leaves 700 - 640 = 60 bytes for this one.
    uint32_t rowBytesRead;  // of the last row (rows are read bottom first)
  } cases[] = {
      {"a whole frame", kFrame, kFrame, true, FrameRead::kPicture, 640},
      {"an empty chunk", 0, 0, true, FrameRead::kEmpty, 0},
      {"a frame that says 0 bytes", 0, kFrame, true, FrameRead::kSizeMended, 640},
      {"an empty chunk at the end", 0, 0, false, FrameRead::kEmpty, 0},
      {"a frame that says 10 bytes", 10, kFrame, true, FrameRead::kSizeMended, 640},
      {"a frame that says 0xFFFFFFF0 bytes", 0xFFFFFFF0u, kFrame, true, FrameRead::kSizeMended, 640},
      {"a frame that says far too much", 5000000, kFrame, true, FrameRead::kSizeMended, 640},
      {"a short chunk, as it says", 700, 700, true, FrameRead::kPicture, 60},
      {"a padded chunk, as it says", kFrame + 6, kFrame + 6, true, FrameRead::kPicture, 640},
      {"the last chunk, cut short", kFrame, 700, false, FrameRead::kPicture, 60},
      {"a size that leads nowhere", 10, kFrame + 3, true, FrameRead::kDamaged, 0},
      {"the last chunk, cut short, its size odd", kFrame + 1, 700, false, FrameRead::kPicture, 60},
  };
  for (const auto& c : cases) {
    RiffBuilder b;
    std::vector<uint8_t> payload(c.payload);
    // Payloads longer than a frame start the pattern again, which fills the 6 extra bytes of the
    // padded chunk.
    for (uint32_t i = 0; i < c.payload; ++i) payload[i] = pixels[i % kFrame];
    b.tag("00dc").u32(c.declared).raw(payload.data(), payload.size());
    if (c.nextChunk) b.tag("00dc").u32(kFrame).raw(pixels.data(), pixels.size());
    ByteSource source;
    source.openMemory(b.bytes().data(), b.size());
    AviReader reader(source);
    SourceFrame rows{};
    const ChunkHeader header = reader.nextChunk();
    EXPECT_EQ(reader.readFrame(header, 2, false, rows), c.read) << c.what;
    // These two results bring no picture, so there are no rows to compare.
    if (c.read == FrameRead::kDamaged || c.read == FrameRead::kEmpty) continue;
    // Bottom row first: row 1 holds the first 640 bytes.
    EXPECT_TRUE(
        std::equal(rows.rows[1].begin(), rows.rows[1].begin() + std::min<uint32_t>(640, c.payload), pixels.begin()))
        << c.what;
    EXPECT_TRUE(std::equal(rows.rows[0].begin(), rows.rows[0].begin() + c.rowBytesRead, pixels.begin() + 640))
        << c.what;
    // After a picture the reader must stand at the next header whatever size was declared: 1280
    // bytes on for a mended frame, 1286 for the padded one.
    if (c.nextChunk) {
      const ChunkHeader next = reader.nextChunk();
      EXPECT_TRUE(next.tag.is("00dc")) << c.what;
      EXPECT_EQ(next.size, static_cast<int32_t>(kFrame)) << c.what;
    }
  }
}

}  // namespace
