// The frame loop in process, over AVIs built in memory, with keys pressed
// at chosen polls: every stop rule and the chunk sizes that move the walk.

#include "input/AviFrameSource.h"
#include "run/FrameLoop.h"

#include <gtest/gtest.h>

#include <memory>

#include "CapturedConsole.h"
#include "MemoryOutput.h"
#include "ScriptedHost.h"
#include "SmallVideo.h"
#include "core/StopRequest.h"
#include "driver/HeaderTranscript.h"
#include "format/TessraTiming.h"
#include "ham/EncoderChoice.h"
#include "input/AviReader.h"
#include "input/ByteSource.h"
#include "input/WavReader.h"

namespace {

struct Outcome {
  FrameLoopEnd end;
  int32_t framesWritten;
  int64_t bytes;  // the output after the loop: records only, no header here
};

// 1400 bytes, the same for each frame written, whatever the size of its source chunk.
constexpr int64_t kRecord = 4 * 240 + 440;

// Both headers must be walked before headerFor, since it takes the rate and height from the AVI
// and the sample rate and channels from the WAV, all gathered in one info. The keys are moved into
// the host, which also counts the frames shown; that count must agree with the frames written.
Outcome runLoop(const std::vector<uint8_t>& avi, std::vector<std::string> keys) {
  CapturedConsole console;
  ByteSource aviSource;
  aviSource.openMemory(avi.data(), avi.size());
  AviReader reader(aviSource);
  SourceInfo info;
  EXPECT_TRUE(walkAviHeader(reader, info, console.console()).ok());
  const std::vector<uint8_t> wavBytes = wavFile(11025, 1, small_video::samples(20000));
  ByteSource wavSource;
  wavSource.openMemory(wavBytes.data(), wavBytes.size());
  WavReader wav(wavSource);
  EXPECT_TRUE(readWavHeader(wav, info, console.console()).ok());
  const TessraHeader header = headerFor(info.sampleRate, info.framesPerSecond, info.channels, info.height);
  auto buffers = std::make_unique<FrameBuffers>(header.samplesPerFrame, makeFrameEncoder(EncoderChoice{}));
  MemoryOutput out;
  ScriptedHost host(std::move(keys));
  ReportList noticed;
  AviFrameSource source(info, header.samplesPerFrame, reader, aviSource, wav, wavSource, noticed);
  const FrameLoopResult result = runFrameLoop({header, source, out, *buffers, host});
  EXPECT_EQ(host.framesShown, result.framesWritten);
  return Outcome{result.end, result.framesWritten, static_cast<int64_t>(out.bytes.size())};
}

std::vector<uint8_t> smallFrame() {
  std::vector<uint8_t> frame;
  // Rows are appended from the last to the first, the bottom-up order in which the file stores
  // them.
  for (int y = small_video::kHeight - 1; y >= 0; --y) append(frame, solidRow(small_video::kRows[y]));
  return frame;
}

// A small video whose main header counts `totalFrames`, its movie data then
// built by `body`.
template <typename Body>
std::vector<uint8_t> video(uint32_t totalFrames, Body body) {
  AviParameters p;
  p.totalFrames = totalFrames;
  // The height stands in both the main header and the format chunk, so both are set to the small
  // video's.
  p.height = p.formatHeight = small_video::kHeight;
  RiffBuilder b = aviHeader(p);
  body(b);
  return b.bytes();
}

// The keys are used one per poll, an empty string being a poll without a key. A "q" at the first
// poll leaves 0 frames, at the third 1 and at the fourth 2. A count of 0 or 0xFFFFFFFF, which is
// -1 when signed, leaves the end of the file as the only stop.
TEST(FrameLoopTest, StopRules) {
  const std::vector<uint8_t> frame = smallFrame();
  auto frames = [&](int count) {
    return [&frame, count](RiffBuilder& b) {
      for (int f = 0; f < count; ++f) b.chunk("00dc", frame);
    };
  };
  const struct {
    const char* name;
    std::vector<uint8_t> avi;
    std::vector<std::string> keys;
    FrameLoopEnd end;
    int32_t frames;
  } cases[] = {
      {"q before the first frame", video(5, frames(5)), {"q"}, FrameLoopEnd::kKey, 0},
      // The first poll follows the "movi" list's header.
      {"q after two frames", video(5, frames(5)), {"", "", "", "q"}, FrameLoopEnd::kKey, 2},
      {"x then q: one key per poll", video(5, frames(5)), {"", "x", "q"}, FrameLoopEnd::kKey, 1},
      {"Q and a close request do not stop", video(3, frames(3)), {"Q", "^W", "Q"}, FrameLoopEnd::kFrameCount, 3},
      {"end of file before the count", video(9, frames(2)), {}, FrameLoopEnd::kEndOfFile, 2},
      {"count before the end of file", video(3, frames(5)), {}, FrameLoopEnd::kFrameCount, 3},
      {"a count of 0 sets no limit", video(0, frames(4)), {}, FrameLoopEnd::kEndOfFile, 4},
      {"a negative count sets no limit", video(0xFFFFFFFFu, frames(4)), {}, FrameLoopEnd::kEndOfFile, 4},
      {"frames inside lists are found",
       video(0,
             [&](RiffBuilder& b) {
               // This list's size covers its contents, while the one below declares 4, only its
               // own type, leaving its frame outside. Both frames must be found, so the loop
               // cannot depend on list sizes.
               size_t list = b.begin("LIST");
               b.tag("rec ");
               b.chunk("JUNK", {1, 2, 3});
               b.chunk("00dc", frame);
               b.end(list);
               b.tag("LIST").u32(4).tag("rec ");
               b.chunk("00dc", frame);
             }),
       {},
       FrameLoopEnd::kEndOfFile,
       2},
      {"empty and short frame chunks are frames",
       video(0,
             [&](RiffBuilder& b) {
               // An empty chunk and one of 700 bytes each still yield a full record, which keeps
               // the frame count in step. The audio chunk between them is passed over, giving 3
               // frames from 4 chunks.
               b.chunk("00dc", {});
               b.chunk("00db", std::vector<uint8_t>(frame.begin(), frame.begin() + 700));
               b.chunk("01wb", std::vector<uint8_t>(441, 0x80));
               b.chunk("00dc", frame);
             }),
       {},
       FrameLoopEnd::kEndOfFile,
       3},
      {"an OpenDML count before the first frame raises the limit",
       video(1,
             [&](RiffBuilder& b) {
               // The size 248 is the 4-byte total plus 244 of filler. Its total of 3 replaces the
               // main header's 1, and the loop stops there although 5 frames are present.
               b.tag("dmlh").u32(248).u32(3).fill(244);
               for (int f = 0; f < 5; ++f) b.chunk("00dc", frame);
             }),
       {},
       FrameLoopEnd::kFrameCount,
       3},
  };
  for (const auto& c : cases) {
    const Outcome outcome = runLoop(c.avi, c.keys);
    EXPECT_EQ(outcome.end, c.end) << c.name;
    EXPECT_EQ(outcome.framesWritten, c.frames) << c.name;
    // Three frames must give exactly 4200 bytes and a stop before the first frame none, so no
    // partial record is left behind by any stop.
    EXPECT_EQ(outcome.bytes, c.frames * kRecord) << c.name;
  }
}

}  // namespace
