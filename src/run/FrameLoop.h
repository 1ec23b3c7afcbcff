#ifndef AVI2TESSRA_RUN_FRAMELOOP_H_
#define AVI2TESSRA_RUN_FRAMELOOP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/Records.h"
#include "core/Status.h"
#include "format/TessraFormat.h"
#include "ham/FrameEncoder.h"

class FrameSource;
class RecordOutput;

// What the frame loop needs from outside its files: the key poll, and a place
// for each frame written (the preview and the progress report).
class FrameLoopHost {
 public:
  virtual ~FrameLoopHost() = default;
  // One key press, taken without waiting; the empty text when none waits.
  // Exactly "q" stops the loop.
  virtual std::string pollKey() = 0;
  // Rows 0 to height - 1 of `store` have just been written as record number
  // `framesWritten` (counted from 1).
  virtual void frameWritten(const FrameStore& store, int height, int32_t framesWritten) = 0;
};

// The buffers of one run, created once and reused for every frame, and the
// encoder that fills them.
struct FrameBuffers {
  // `audio` holds `samplesPerFrame` zero samples per channel.
  FrameBuffers(int16_t samplesPerFrame, std::unique_ptr<FrameEncoder> frameEncoder)
      : encoder(std::move(frameEncoder)),
        audio{std::vector<int8_t>(samplesPerFrame), std::vector<int8_t>(samplesPerFrame)} {}

  std::unique_ptr<FrameEncoder> encoder;
  FrameStore frames;
  AudioBlocks audio;
};

enum class FrameLoopEnd {
  kKey,          // "q"
  kStopRequest,  // an interrupt, or "q" while a pipe stalled
  kEndOfFile,
  kFrameCount,  // the source's frame limit has been written
  // The source could not be read on, or the output written: `failure` says
  // why, and the output's own status whether it was the output.
  kFailed,
};

struct FrameLoopResult {
  FrameLoopEnd end;
  int32_t framesWritten;
  // Ok unless `end` is kFailed.
  Status failure;
};

// The parts of a run the frame loop works with.
struct FrameLoopParts {
  const TessraHeader& header;  // of `out`, written already
  FrameSource& source;
  RecordOutput& out;
  FrameBuffers& buffers;
  FrameLoopHost& host;
};

// Converts every frame the source gives into one record of the output until
// a stop rule holds. Each turn steps the source on, then "q" or a stop
// request ends the loop, then the end of the input; then the unit is taken.
// A frame is always written whole; only one whose input a stop cut short
// while it stalled on a pipe is dropped. After each unit the loop ends once
// the source's frame limit is reached; a limit of 0 or below sets none.
FrameLoopResult runFrameLoop(const FrameLoopParts& run);

#endif  // AVI2TESSRA_RUN_FRAMELOOP_H_
