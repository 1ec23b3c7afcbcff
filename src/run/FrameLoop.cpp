/*
 * Drives the conversion one unit at a time: step the source, check for a stop, take the unit,
 * encode a new picture, write the record and tell the host. Each exit carries the count of frames
 * written so far. The buffers keep their content between turns, which repeated frames depend on.
 */
#include "run/FrameLoop.h"

#include "core/FrameSource.h"
#include "core/StopRequest.h"
#include "format/TessraWriter.h"
#include "output/RecordOutput.h"

namespace {

FrameLoopResult walk(const FrameLoopParts& run) {
  const TessraHeader& header = run.header;
  FrameBuffers& buffers = run.buffers;
  int32_t framesWritten = 0;
  for (;;) {
    run.source.advance();
    // Checked ahead of the stop request, so a key seen here ends as kKey, while one seen during a
    // stall ends as kStopRequest.
    if (run.host.pollKey() == "q") return {FrameLoopEnd::kKey, framesWritten, Status()};
    if (stopRequested()) return {FrameLoopEnd::kStopRequest, framesWritten, Status()};
    if (run.source.atEnd()) return {FrameLoopEnd::kEndOfFile, framesWritten, Status()};
    const SourceFrame* picture = nullptr;
    FrameSource::Taken taken = FrameSource::Taken::kOther;
    if (Status read = run.source.take(taken, picture, buffers.audio); !read.ok()) {
      return {FrameLoopEnd::kFailed, framesWritten, read};
    }
    switch (taken) {
      case FrameSource::Taken::kEnd: return {FrameLoopEnd::kEndOfFile, framesWritten, Status()};
      case FrameSource::Taken::kCut: return {FrameLoopEnd::kStopRequest, framesWritten, Status()};
      case FrameSource::Taken::kOther: break;
      case FrameSource::Taken::kPicture:
        buffers.encoder->encode(*picture, header.height, buffers.frames);
        [[fallthrough]];
      // A repeat skips the encoder: the frame buffer still holds the last picture, which is
      // written again with the current audio.
      case FrameSource::Taken::kRepeat:
        if (Status written = writeRecord(run.out, buffers.frames, header.height, buffers.audio, header.channels);
            !written.ok()) {
          return {FrameLoopEnd::kFailed, framesWritten, written};
        }
        ++framesWritten;
        run.host.frameWritten(buffers.frames, header.height, framesWritten);
        break;
    }
    const int32_t limit = run.source.frameLimit();
    // The count grows by at most one per turn and is compared after it, so equality cannot step
    // over a fixed limit.
    if (limit > 0 && framesWritten == limit) return {FrameLoopEnd::kFrameCount, framesWritten, Status()};
  }
}

}  // namespace

FrameLoopResult runFrameLoop(const FrameLoopParts& run) {
  // While a read or write waits on a stalled pipe, "q" still stops the run.
  const StallCheck pollStopKey = [&host = run.host] {
    if (host.pollKey() == "q") requestStop();
  };
  run.source.whileStalled(pollStopKey);
  run.out.whileStalled(pollStopKey);
  const FrameLoopResult result = walk(run);
  run.source.whileStalled({});
  run.out.whileStalled({});
  return result;
}
