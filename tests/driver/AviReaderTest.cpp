/*
 * Checks the AVI reader from two sides: the whole header walk, with its printed text and refusals,
 * and single steps such as skipping a chunk or reading a frame. Test bytes are built in memory,
 * opened as a ByteSource and read by an AviReader that moves the source forward. The source's
 * position is therefore the evidence of how much was consumed, and a wrong skip also shows as a
 * wrong next tag. Header tests go through one helper that returns verdict, text, fields and
 * position together; the later tests drive the reader directly, where each header must be taken
 * before its chunk is skipped or read.
 */
#include "input/AviReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedConsole.h"
#include "RiffBuilder.h"
#include "driver/HeaderTranscript.h"
#include "input/ByteSource.h"

namespace {

// The position is where the source stood when the walk ended, whether the header was accepted or
// refused.
struct WalkResult {
  bool accepted = false;
  std::string printed;
  SourceInfo info;
  uint64_t position = 0;
};

// The walk fills the result's info in place; the text and position are taken only afterwards, so
// they include a refusal message and the last bytes consumed.
WalkResult walk(const std::vector<uint8_t>& bytes) {
  CapturedConsole console;
  ByteSource source;
  source.openMemory(bytes.data(), bytes.size());
  AviReader reader(source);
  WalkResult result;
  result.accepted = walkAviHeader(reader, result.info, console.console()).ok();
  result.printed = console.printed();
  result.position = source.position();
  return result;
}

// One 640-byte "00dc" chunk, a single row of 320 pixels at 2 bytes each, follows the header. It
// gives the walk something to run into if it does not stop after the format chunk.
std::vector<uint8_t> aviWith(AviParameters p) {
  RiffBuilder b = aviHeader(p);
  b.chunk("00dc", std::vector<uint8_t>(640));
  return b.bytes();
}

// What a header with the default parameters prints. A depth of 16 appears as "15/16".
const char kStandardReport[] =
    "FPS:  25\r\nFrames:  1\r\nHorizontal Resolution:  320\r\nVertical Resolution:  200\r\n"
    "bit depth: 15/16\r\n";

// The rate is 1000000 divided by the microseconds per frame. 80000 gives 12.5 and so 12, and
// 2000000 gives 0.5 and so 0, the even neighbour each time. 31 gives 32258, which still fits in 16
// bits; 30 would give 33333, which does not, and yields -32768, as do -30 and a division by 0.
TEST(AviReaderTest, FramesPerSecondRoundsHalvesToEvenAndWrapsTo16Bits) {
  const struct {
    int32_t microseconds;
    int16_t fps;
  } cases[] = {{40000, 25}, {33367, 30},  {41708, 24}, {80000, 12},   {2000000, 0},
               {0, -32768}, {30, -32768}, {31, 32258}, {-40000, -25}, {-30, -32768}};
  for (const auto& c : cases) EXPECT_EQ(framesPerSecondFrom(c.microseconds), c.fps) << c.microseconds;
}

TEST(AviReaderTest, AcceptedHeaderIsReportedAndFillsTheVideoFields) {
  AviParameters p;
  p.totalFrames = 250;
  WalkResult r = walk(aviWith(p));
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.printed,
            "FPS:  25\r\nFrames:  250\r\nHorizontal Resolution:  320\r\nVertical Resolution:  200\r\n"
            "bit depth: 15/16\r\n");
  EXPECT_EQ(r.info.framesPerSecond, 25);
  EXPECT_EQ(r.info.totalFrames, 250);
  EXPECT_EQ(r.info.width, 320);
  EXPECT_EQ(r.info.height, 200);
  EXPECT_EQ(r.info.bitDepth, 16);
  EXPECT_FALSE(r.info.topDown);
  // Just after the format chunk: the "movi" list header is next.
  RiffBuilder header = aviHeader(p);
  // The 12 bytes are the list's tag, its size and its "movi" type, 4 bytes each. The frame chunk
  // added after the header is not counted in header.size().
  EXPECT_EQ(r.position, header.size() - 12);
}

// Each value is printed before it is judged, so the text ends with the offending value and its
// refusal. Width and height are held in 16 bits: 65856 is 65536 + 320 and passes as 320, while
// 65535 becomes -1 and is refused as below 1. Depths 15 and 32 are accepted, with nothing, not
// even a line end, printed after the label.
TEST(AviReaderTest, ResolutionsAndDepthsAreCheckedAsTheyAreMet) {
  const struct {
    uint32_t width, height;
    uint16_t bitCount;
    bool accepted;
    const char* printedTail;  // what follows "FPS:  25\r\nFrames:  1\r\n"
  } cases[] = {
      {321, 200, 16, false,
       "Horizontal Resolution:  321\r\nhorizontal resolutions other than 320 are not supported!\r\n"},
      {65856, 200, 16, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: 15/16\r\n"},
      {320, 216, 16, true, "Horizontal Resolution:  320\r\nVertical Resolution:  216\r\nbit depth: 15/16\r\n"},
      {320, 217, 16, false,
       "Horizontal Resolution:  320\r\nVertical Resolution:  217\r\n"
       "vertical resolutions greater than 216 are not supported!\r\n"},
      {320, 0, 16, false,
       "Horizontal Resolution:  320\r\nVertical Resolution:  0\r\nvertical resolutions below 1 are not supported!\r\n"},
      {320, 65535, 16, false,
       "Horizontal Resolution:  320\r\nVertical Resolution: -1\r\nvertical resolutions below 1 are not supported!\r\n"},
      {320, 65536 + 200, 16, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: 15/16\r\n"},
      {320, 200, 24, false,
       "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: 24\r\n"
       "24-bits not supported!\r\n"},
      {320, 200, 15, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: "},
      {320, 200, 32, true, "Horizontal Resolution:  320\r\nVertical Resolution:  200\r\nbit depth: "},
  };
  for (const auto& c : cases) {
    AviParameters p;
    p.width = c.width;
    p.height = c.height;
    p.bitCount = c.bitCount;
    WalkResult r = walk(aviWith(p));
    EXPECT_EQ(r.accepted, c.accepted) << c.width << "x" << c.height << "x" << c.bitCount;
    EXPECT_EQ(r.printed, std::string("FPS:  25\r\nFrames:  1\r\n") + c.printedTail);
  }
}

// The first four bytes must be exactly "RIFF"; a zero byte or lower case gives the header refusal.
// Once they match, running out of data without a video format gives the other message, even when
// the file ends right after the tag.
TEST(AviReaderTest, FilesWithoutRiffOrVideoAreRefused) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* printed;
  } cases[] = {
      {"empty", {}, "The specified file doesn't have a RIFF header!\r\n"},
      {"zero in tag", {'R', 'I', 0, 'F', 0, 0, 0, 0}, "The specified file doesn't have a RIFF header!\r\n"},
      {"lower case", {'r', 'i', 'f', 'f', 0, 0, 0, 0}, "The specified file doesn't have a RIFF header!\r\n"},
      {"a WAV", wavFile(11025, 1, std::vector<uint8_t>(1000, 128)),
       "The specified file doesn't have a video stream!\r\n"},
      {"RIFF alone", {'R', 'I', 'F', 'F'}, "The specified file doesn't have a video stream!\r\n"},
  };
  for (const auto& c : cases) {
    WalkResult r = walk(c.bytes);
    EXPECT_FALSE(r.accepted) << c.name;
    EXPECT_EQ(r.printed, c.printed) << c.name;
  }
}

TEST(AviReaderTest, AudioOnlyAviIsRefusedAtItsEnd) {
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  b.tag("LIST").u32(0).tag("hdrl");
  // After the tag and size come 4 + 12 + 4 + 12 + 4 + 4 = 40 bytes holding the frame time, count,
  // width and height, then 16 more to make the declared 56. The values are printed although the
  // file is refused later.
  b.tag("avih").u32(56).u32(40000).fill(12).u32(3).fill(12).u32(320).u32(200).fill(16);
  b.tag("LIST").u32(0).tag("strl");
  b.tag("strh").u32(56).tag("auds").fill(52);
  b.chunk("strf", std::vector<uint8_t>(18));
  b.chunk("01wb", std::vector<uint8_t>(999));
  WalkResult r = walk(b.bytes());
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.printed,
            "FPS:  25\r\nFrames:  3\r\nHorizontal Resolution:  320\r\nVertical Resolution:  200\r\n"
            "The specified file doesn't have a video stream!\r\n");
}

TEST(AviReaderTest, MainHeaderSizeIsHeldIn16Bits) {
  // 65592 has the low 16 bits 56: 16 bytes follow the 40 read.
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  b.tag("avih").u32(65592).u32(40000).fill(12).u32(1).fill(12).u32(320).u32(100).fill(16);
  // The declared 4 bytes are just the stream type, so nothing is left to skip and the format
  // follows at once. Had the walk skipped 65592 - 40 bytes after the main header, it would have
  // passed both.
  b.tag("strh").u32(4).tag("vids");
  b.tag("strf").u32(16).fill(12).u16(1).u16(16);
  WalkResult r = walk(b.bytes());
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.info.height, 100);
  EXPECT_EQ(r.position, b.size());
}

TEST(AviReaderTest, HeaderChunkSizesBelowWhatIsReadSkipNothing) {
  // An "avih" claiming 20 bytes is still read for 40; a negative 16-bit
  // remainder skips nothing, and neither does its pad byte.
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  // 21 - 40 is -19. The size is odd so that a pad byte would be due if the remainder counted;
  // skipping one would put the walk a byte into the "strh" tag.
  b.tag("avih").u32(21).u32(40000).fill(12).u32(1).fill(12).u32(320).u32(100);
  // Held as -1, less the 4 bytes of the type already read, this leaves -5, so the format header
  // must be found right behind "vids".
  b.tag("strh").u32(0xFFFF).tag("vids");  // 16-bit -1
  // 12 + 2 + 2 = 16 bytes are read, leaving 1 of the declared 17 and then a pad byte. These are
  // the two single fills, so here the walk does have to skip both to end at b.size().
  b.tag("strf").u32(17).fill(12).u16(1).u16(16).fill(1).fill(1);
  WalkResult r = walk(b.bytes());
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.position, b.size());
}

TEST(AviReaderTest, OnlyTheFormatRightAfterAVideoStreamHeaderCounts) {
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  b.tag("avih").u32(56).u32(40000).fill(12).u32(1).fill(12).u32(320).u32(100).fill(16);
  // An audio stream first: its header is passed over and its format skipped.
  b.tag("strh").u32(56).tag("auds").fill(52);
  // The decoy formats carry a depth of 24, which would be refused. Taking either one by mistake
  // therefore fails the test, as only the last format says 16.
  b.tag("strf").u32(18).fill(12).u16(1).u16(24).fill(2);
  // A video stream whose format does not follow at once is skipped too.
  b.tag("strh").u32(56).tag("vids").fill(52);
  // This chunk between the stream header and its format is what breaks the pairing: the reader
  // must forget the "vids" once another chunk comes.
  b.chunk("strd", std::vector<uint8_t>(13));
  b.tag("strf").u32(40).fill(12).u16(1).u16(24).fill(24);
  // An information list with odd-sized entries.
  b.tag("LIST").u32(0).tag("INFO");
  b.chunk("ISFT", std::vector<uint8_t>(13, 'x'));
  b.tag("strh").u32(56).tag("vids").fill(52);
  b.tag("strf").u32(40).fill(12).u16(1).u16(16).fill(24);
  WalkResult r = walk(b.bytes());
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.info.bitDepth, 16);
  EXPECT_EQ(r.position, b.size());
}

// Only the height in the format chunk is negative. The height reported still comes from the main
// header, so the text is the same as for a bottom-up file and the sign shows in topDown alone.
TEST(AviReaderTest, NegativeFormatHeightMarksTopDownRows) {
  AviParameters p;
  p.formatHeight = -200;
  WalkResult r = walk(aviWith(p));
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.printed, kStandardReport);
  EXPECT_TRUE(r.info.topDown);
}

// The match is on exact bytes: upper case, stream 01, audio "wb" and a zero in the last place all
// fail. The data holds just the four tag bytes, since the size plays no part.
TEST(AviReaderTest, FrameTagsAreExactlyStreamZeroVideo) {
  const struct {
    std::vector<uint8_t> bytes;
    bool frame;
  } cases[] = {{{'0', '0', 'd', 'c'}, true},  {{'0', '0', 'd', 'b'}, true},  {{'0', '0', 'D', 'C'}, false},
               {{'0', '1', 'd', 'c'}, false}, {{'0', '0', 'w', 'b'}, false}, {{'0', '0', 'd', 0}, false}};
  for (const auto& c : cases) {
    CapturedConsole console;
    ByteSource source;
    source.openMemory(c.bytes.data(), c.bytes.size());
    AviReader reader(source);
    EXPECT_EQ(isFrameTag(reader.nextChunk().tag), c.frame);
  }
}

// An odd size takes one byte more, 641 becoming 642, so that the next header starts on an even
// offset. Sizes with the top bit set are negative as 32-bit signed values and skip nothing, rather
// than sending the source far past the end.
TEST(AviReaderTest, SkippingTakesThePayloadAndItsPadByte) {
  const struct {
    uint32_t size;
    uint64_t skipped;
  } cases[] = {{640, 640}, {641, 642}, {639, 640}, {0, 0}, {1, 2}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(2000, 0);
    RiffBuilder b;
    b.tag("JUNK").u32(c.size);
    // The header is laid over 2000 zero bytes, so the longest skip, 8 + 642, stays inside the data
    // and the position is not cut short by its end.
    std::copy(b.bytes().begin(), b.bytes().end(), bytes.begin());
    CapturedConsole console;
    ByteSource source;
    source.openMemory(bytes.data(), bytes.size());
    AviReader reader(source);
    reader.skipChunk(reader.nextChunk());
    EXPECT_EQ(source.position(), 8 + c.skipped) << c.size;
  }
}

TEST(AviReaderTest, MovieWalkReadsRowsAndFindsTheEnd) {
  RiffBuilder b;
  b.tag("LIST").u32(1000).tag("movi");
  std::vector<uint8_t> row(640);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
  // The chunk declares two rows, 1280 bytes, but the data stops after 640 + 100.
  b.tag("00dc").u32(1280).raw(row.data(), row.size()).raw(row.data(), 100);  // cut short
  CapturedConsole console;
  ByteSource source;
  source.openMemory(b.bytes().data(), b.size());
  AviReader reader(source);

  ChunkHeader list = reader.nextChunk();
  EXPECT_TRUE(list.tag.is("LIST"));
  // Entering the list consumes its "movi" type, so that the next header read is the first chunk
  // inside it. Without this step the type would be taken for a chunk tag.
  reader.enterList();
  ChunkHeader frame = reader.nextChunk();
  EXPECT_TRUE(isFrameTag(frame.tag));
  EXPECT_FALSE(reader.atEnd());
  SourceFrame rows;
  // With top-down rows the first 640 bytes land in row 0. The 100 that remain start row 1, whose
  // other 540 bytes must be zero; a cut-short last frame still counts as a picture.
  ASSERT_EQ(reader.readFrame(frame, 2, true, rows), AviReader::FrameRead::kPicture);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), rows.rows[0].begin()));
  EXPECT_TRUE(std::equal(row.begin(), row.begin() + 100, rows.rows[1].begin()));
  EXPECT_TRUE(std::all_of(rows.rows[1].begin() + 100, rows.rows[1].end(), [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(reader.atEnd());
  // Reading past the end gives an empty tag and size 0.
  ChunkHeader past = reader.nextChunk();
  EXPECT_EQ(past.tag.length, 0);
  EXPECT_EQ(past.size, 0);
}

TEST(AviReaderTest, DmlhGivesItsTotalAndIsPassedWhole) {
  RiffBuilder b;
  // 4 bytes of total and 245 of filler make the odd size 249, and the pad byte makes 250. If the
  // reader left any of it, the next tag read would not be "JUNK".
  b.tag("dmlh").u32(249).u32(8500).fill(245);
  b.fill(1);  // pad byte
  b.tag("JUNK").u32(0);
  CapturedConsole console;
  ByteSource source;
  source.openMemory(b.bytes().data(), b.size());
  AviReader reader(source);
  EXPECT_EQ(reader.readDmlhTotalFrames(reader.nextChunk()), 8500u);
  EXPECT_TRUE(reader.nextChunk().tag.is("JUNK"));
}

// The reader itself prints nothing: it tells each value as it reads it, and
// why it stopped.
class RecordingListener : public AviHeaderListener {
 public:
  // Values are kept in the order told, so comparing the vectors checks order and number as well as
  // the values.
  void fieldRead(Field field, int32_t value) override { fields.push_back({field, value}); }
  std::vector<std::pair<Field, int32_t>> fields;
};

// The refused value is told too, as the last entry: a width of 640 is listed and then kWidth is
// returned, with no height. Heights 0 and -1 give kNoRows, 240 gives kHeight. A bad RIFF tag or a
// file without a main header tells nothing.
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
      {aviWith({}),
       AviRefusal::kNone,
       {{Field::kFramesPerSecond, 25},
        {Field::kTotalFrames, 1},
        {Field::kWidth, 320},
        {Field::kHeight, 200},
        {Field::kBitDepth, 16}}},
      {aviWith(wide),
       AviRefusal::kWidth,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 640}}},
      {aviWith(tall),
       AviRefusal::kHeight,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 320}, {Field::kHeight, 240}}},
      {aviWith(huge),
       AviRefusal::kNoRows,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 320}, {Field::kHeight, -1}}},
      {aviWith(flat),
       AviRefusal::kNoRows,
       {{Field::kFramesPerSecond, 25}, {Field::kTotalFrames, 1}, {Field::kWidth, 320}, {Field::kHeight, 0}}},
      {aviWith(deep),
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
    RecordingListener listener;
    EXPECT_EQ(reader.walkHeader(info, listener), c.refusal);
    EXPECT_EQ(listener.fields, c.fields);
  }
}

// A frame chunk's size is believed when a chunk header (or the end of the
// file) follows where it says the chunk ends; else a whole frame is read when
// a chunk follows that; else the file is damaged there.
TEST(AviReaderTest, AFrameSizeThatDisagreesIsCheckedAgainstWhatFollows) {
  // Two rows of 640 bytes, matching the row count of 2 that readFrame is given below.
  constexpr uint32_t kFrame = 2 * 640;
  std::vector<uint8_t> pixels(kFrame);
  // The pattern repeats every 256 bytes, and 640 is not a multiple of that, so the rows differ:
  // the first starts with 1 and the second with 129. Swapped rows would be noticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
  using FrameRead = AviReader::FrameRead;
  // With 10 declared and 1280 present, no header stands after 10 bytes but one stands after 1280,
  // so the size is mended. With 1283 present neither place has a header, and the frame is damaged.
  // A chunk of 700 that is followed by a header is believed and gives 640 + 60 bytes.
  const struct {
    const char* what;
    uint32_t declared;
    uint32_t payload;  // bytes that follow the header before the next chunk
    bool nextChunk;    // a "00dc" of a frame's size follows the payload
    FrameRead read;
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
    // Payloads longer than a frame, 1283 and 1286 bytes, start the pattern again after 1280.
    for (uint32_t i = 0; i < c.payload; ++i) payload[i] = pixels[i % kFrame];
    b.tag("00dc").u32(c.declared).raw(payload.data(), payload.size());
    if (c.nextChunk) b.tag("00dc").u32(kFrame).raw(pixels.data(), pixels.size());
    ByteSource source;
    source.openMemory(b.bytes().data(), b.size());
    AviReader reader(source);
    SourceFrame rows{};
    const ChunkHeader header = reader.nextChunk();
    EXPECT_EQ(reader.readFrame(header, 2, false, rows), c.read) << c.what;
    // These two results promise no pixels, so neither the rows nor the next header is checked for
    // them.
    if (c.read == FrameRead::kDamaged || c.read == FrameRead::kEmpty) continue;
    // Bottom row first: row 1 holds the first 640 bytes.
    EXPECT_TRUE(
        std::equal(rows.rows[1].begin(), rows.rows[1].begin() + std::min<uint32_t>(640, c.payload), pixels.begin()))
        << c.what;
    EXPECT_TRUE(std::equal(rows.rows[0].begin(), rows.rows[0].begin() + c.rowBytesRead, pixels.begin() + 640))
        << c.what;
    // Finding the next header shows that the reader moved past the real payload: 1280 bytes for a
    // mended size, not the 10 or 5000000 declared.
    if (c.nextChunk) {
      const ChunkHeader next = reader.nextChunk();
      EXPECT_TRUE(next.tag.is("00dc")) << c.what;
      EXPECT_EQ(next.size, static_cast<int32_t>(kFrame)) << c.what;
    }
  }
}

}  // namespace
