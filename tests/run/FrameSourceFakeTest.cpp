// Every way the frame loop can end, and what it writes on the way, driven by
// a scripted FrameSource: no file to parse, no process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "MemoryOutput.h"
#include "ScriptedHost.h"
#include "TestFiles.h"
#include "Tools.h"
#include "core/FrameSource.h"
#include "format/TessraFormat.h"
#include "ham/EncoderChoice.h"
#include "ham/PlaneInterleaver.h"
#include "output/OutputFile.h"
#include "preview/KeyQueue.h"
#include "preview/Preview.h"
#include "preview/PreviewSurface.h"
#include "preview/WindowState.h"
#include "run/ConversionRun.h"
#include "run/FrameLoop.h"

namespace {

// What a scripted source says when its read fails.
const char kScriptedFailure[] = "scripted failure";

constexpr int16_t kHeight = 4;
constexpr int16_t kSamples = 6;
constexpr size_t kRecordBytes = kHeight * kPlanarRowBytes + kSamples;

using Taken = FrameSource::Taken;

// One turn of the script: what take() says, the frame limit from then on,
// and whether the take fails instead.
struct Turn {
  Taken taken;
  int32_t limitAfter = 0;
  bool fails = false;
};

// Gives the scripted turns, then the end of the input. Picture n is a solid
// grey of level 4n (5-bit), its sound every sample n; a repeat has sound
// 100 + n.
class ScriptedSource : public FrameSource {
 public:
  explicit ScriptedSource(std::vector<Turn> turns) : turns_(std::move(turns)) {}
  void advance() override {}
  bool atEnd() const override { return next_ >= turns_.size(); }
  Status take(Taken& taken, const SourceFrame*& picture, AudioBlocks& audio) override {
    const Turn& turn = turns_[next_++];
    limit_ = turn.limitAfter;
    if (turn.fails) return Status::failure(kScriptedFailure);
    const int n = static_cast<int>(next_);
    if (turn.taken == Taken::kPicture) {
      const uint16_t grey = static_cast<uint16_t>((4 * n) * 0x421);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kRowPixels; ++x) {
          frame_.rows[y][2 * x] = static_cast<uint8_t>(grey);
          frame_.rows[y][2 * x + 1] = static_cast<uint8_t>(grey >> 8);
        }
      picture = &frame_;
    }
    const int8_t sample = static_cast<int8_t>(turn.taken == Taken::kRepeat ? 100 + n : n);
    audio.left.assign(kSamples, sample);
    taken = turn.taken;
    return Status();
  }
  int32_t frameLimit() const override { return limit_; }

 private:
  std::vector<Turn> turns_;
  SourceFrame frame_{kMaxHeight};
  size_t next_ = 0;
  int32_t limit_ = 0;
};

struct Outcome {
  FrameLoopResult result;
  std::vector<uint8_t> bytes;
  int32_t shown;
};

// The loop over `turns` into `out`, with `keys` pressed.
FrameLoopResult runLoop(std::vector<Turn> turns, std::vector<std::string> keys, RecordOutput& out, int32_t& shown) {
  TessraHeader header;
  header.height = kHeight;
  header.channels = 1;
  header.samplesPerFrame = kSamples;
  auto buffers = std::make_unique<FrameBuffers>(kSamples, makeFrameEncoder(EncoderChoice{}));
  ScriptedSource source(std::move(turns));
  ScriptedHost host(std::move(keys), kHeight);
  const FrameLoopResult result = runFrameLoop({header, source, out, *buffers, host});
  shown = host.framesShown;
  return result;
}

// The loop into a file (`output`, or one of its own that is read back).
Outcome runScript(std::vector<Turn> turns, std::vector<std::string> keys = {}, const char* output = nullptr) {
  ScratchDir dir;
  const std::string path = output ? output : dir.file("out");
  OutputFile out;
  EXPECT_TRUE(out.open(path.c_str()).ok());
  EXPECT_TRUE(out.begin().ok());
  int32_t shown = 0;
  const FrameLoopResult result = runLoop(std::move(turns), std::move(keys), out, shown);
  // A write that failed is the output's own failure, which finish() says
  // again; a source that failed leaves the output sound.
  const Status finished = out.finish(true);
  const bool writeFailed = result.end == FrameLoopEnd::kFailed && result.failure.words() != kScriptedFailure;
  EXPECT_EQ(finished.ok(), !writeFailed);
  if (writeFailed) {
    EXPECT_EQ(finished.words(), result.failure.words());
  }
  return {result, output ? std::vector<uint8_t>() : readBytes(path), shown};
}

// The same loop into `out`, in memory.
Outcome runIntoMemory(std::vector<Turn> turns, MemoryOutput& out) {
  int32_t shown = 0;
  const FrameLoopResult result = runLoop(std::move(turns), {}, out, shown);
  return {result, out.bytes, shown};
}

TEST(FrameSourceFakeTest, EveryEndOfTheLoop) {
  const struct {
    const char* name;
    std::vector<Turn> turns;
    std::vector<std::string> keys;
    FrameLoopEnd end;
    int32_t frames;
  } cases[] = {
      {"input runs out", {{Taken::kPicture}, {Taken::kPicture}}, {}, FrameLoopEnd::kEndOfFile, 2},
      {"source says end", {{Taken::kPicture}, {Taken::kEnd}, {Taken::kPicture}}, {}, FrameLoopEnd::kEndOfFile, 1},
      {"read cut by a stop", {{Taken::kPicture}, {Taken::kCut}, {Taken::kPicture}}, {}, FrameLoopEnd::kStopRequest, 1},
      {"read failed", {{Taken::kPicture}, {Taken::kPicture, 0, true}}, {}, FrameLoopEnd::kFailed, 1},
      {"q on the second poll", {{Taken::kPicture}, {Taken::kPicture}}, {"", "q"}, FrameLoopEnd::kKey, 1},
      {"other keys go on", {{Taken::kPicture}, {Taken::kPicture}}, {"Q", "^["}, FrameLoopEnd::kEndOfFile, 2},
      {"frame limit reached",
       {{Taken::kPicture, 2}, {Taken::kRepeat, 2}, {Taken::kPicture, 2}},
       {},
       FrameLoopEnd::kFrameCount,
       2},
      {"limit met after another unit",
       {{Taken::kPicture}, {Taken::kOther, 1}, {Taken::kPicture}},
       {},
       FrameLoopEnd::kFrameCount,
       1},
  };
  for (const auto& c : cases) {
    const Outcome outcome = runScript(c.turns, c.keys);
    EXPECT_EQ(outcome.result.end, c.end) << c.name;
    EXPECT_EQ(outcome.result.framesWritten, c.frames) << c.name;
    EXPECT_EQ(outcome.shown, c.frames) << c.name;
    EXPECT_EQ(outcome.bytes.size(), c.frames * kRecordBytes) << c.name;
    EXPECT_EQ(outcome.result.failure.words(), c.end == FrameLoopEnd::kFailed ? kScriptedFailure : "") << c.name;
  }
}

TEST(FrameSourceFakeTest, ARepeatShowsThePictureBeforeWithItsOwnSound) {
  const Outcome outcome = runScript({{Taken::kPicture}, {Taken::kRepeat}, {Taken::kPicture}});
  ASSERT_EQ(outcome.bytes.size(), 3 * kRecordBytes);
  auto rows = [&](int record) {
    const auto at = outcome.bytes.begin() + record * kRecordBytes;
    return std::vector<uint8_t>(at, at + kHeight * kPlanarRowBytes);
  };
  auto sound = [&](int record) { return static_cast<int8_t>(outcome.bytes[(record + 1) * kRecordBytes - 1]); };
  EXPECT_EQ(rows(1), rows(0));
  EXPECT_NE(rows(2), rows(0));
  EXPECT_EQ(sound(0), 1);
  EXPECT_EQ(sound(1), 102);
  EXPECT_EQ(sound(2), 3);
}

// An output that fills up, in process: the loop ends at the record that
// does not fit, having counted and shown only the whole ones before it.
TEST(FrameSourceFakeTest, AFullOutputEndsTheLoopAtTheRecordThatDoesNotFit) {
  const std::vector<Turn> threePictures = {{Taken::kPicture}, {Taken::kPicture}, {Taken::kPicture}};
  const struct {
    size_t room;
    FrameLoopEnd end;
    int32_t frames;
  } cases[] = {
      {0, FrameLoopEnd::kFailed, 0},
      {kRecordBytes - 1, FrameLoopEnd::kFailed, 0},
      {kRecordBytes, FrameLoopEnd::kFailed, 1},
      {2 * kRecordBytes + kHeight * kPlanarRowBytes, FrameLoopEnd::kFailed, 2},
      {3 * kRecordBytes, FrameLoopEnd::kEndOfFile, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    MemoryOutput out(c.room);
    const Outcome outcome = runIntoMemory(threePictures, out);
    EXPECT_EQ(outcome.result.end, c.end);
    EXPECT_EQ(outcome.result.framesWritten, c.frames);
    EXPECT_EQ(outcome.shown, c.frames);
    EXPECT_EQ(outcome.bytes.size(), static_cast<size_t>(c.frames) * kRecordBytes);
    EXPECT_EQ(outcome.result.failure.words(), c.end == FrameLoopEnd::kFailed ? "No space left on device" : "");
  }
}

TEST(FrameSourceFakeTest, AFailedWriteEndsTheLoopBeforeTheFrameCounts) {
  // A node of the device that is always full, made here.
  ScratchDir dir;
  const std::string full = dir.file("full");
  MAKE_DEVICE_NODE(full, 1, 7);
  const Outcome outcome = runScript({{Taken::kPicture}, {Taken::kPicture}}, {}, full.c_str());
  EXPECT_EQ(outcome.result.end, FrameLoopEnd::kFailed);
  EXPECT_EQ(outcome.result.failure.words(), "No space left on device");
  EXPECT_EQ(outcome.result.framesWritten, 0);
  EXPECT_EQ(outcome.shown, 0);
}

// A whole run into memory, as a front end makes one: the header first, then
// the loop, then the end, which says a write that failed.
TEST(FrameSourceFakeTest, ARunWritesItsHeaderAndRecordsAndSaysAFailedWrite) {
  const struct {
    size_t room;
    bool starts;
    int32_t frames;
  } cases[] = {
      {kTessraHeaderBytes - 1, false, 0},
      {kTessraHeaderBytes, true, 0},
      {kTessraHeaderBytes + kRecordBytes, true, 1},
      {kTessraHeaderBytes + 3 * kRecordBytes, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    PreviewSurface surface;
    KeyQueue keys;
    WindowState state;
    Preview preview(surface, keys, state);
    RunPlan plan;
    plan.header.height = kHeight;
    plan.header.channels = 1;
    plan.header.samplesPerFrame = kSamples;
    plan.showWindow = false;
    plan.outputName = "memory";
    MemoryOutput out(c.room);
    ConversionRun run(plan, out, preview);
    const Status started = run.start();
    EXPECT_EQ(started.ok(), c.starts);
    if (!started.ok()) {
      EXPECT_EQ(started.words(), "No space left on device");
      EXPECT_TRUE(out.bytes.empty());
      continue;
    }
    ASSERT_EQ(out.bytes.size(), kTessraHeaderBytes);
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.begin() + 4), "TESS");
    auto buffers = std::make_unique<FrameBuffers>(kSamples, makeFrameEncoder(EncoderChoice{}));
    ScriptedSource source({{Taken::kPicture}, {Taken::kPicture}, {Taken::kPicture}});
    const FrameLoopResult result = run.convert(source, *buffers);
    EXPECT_EQ(result.framesWritten, c.frames);
    const Status ended = run.end(result, true);
    EXPECT_EQ(ended.ok(), c.frames == 3);
    if (c.frames < 3) {
      EXPECT_EQ(ended.words(), "No space left on device");
    }
    EXPECT_EQ(out.bytes.size(), kTessraHeaderBytes + static_cast<size_t>(c.frames) * kRecordBytes);
  }
}

}  // namespace
