#include "run/FrameLoop.h"

#include "core/FrameSource.h"
#include "core/StopRequest.h"
#include "format/TessraWriter.h"
#include "output/OutputFile.h"

namespace {

// While a read or write waits on a stalled pipe, "q" still stops the run.
FrameLoopHost* hostWhileStalled = nullptr;
void pollStopKeyWhileStalled() {
  if (hostWhileStalled && hostWhileStalled->pollKey() == "q") requestStop();
}

FrameLoopResult walk(const TessraHeader& header, bool dithering, FrameSource& source, OutputFile& out,
                     FrameBuffers& buffers, FrameLoopHost& host) {
  int32_t framesWritten = 0;
  for (;;) {
    source.advance();
    if (host.pollKey() == "q") return {FrameLoopEnd::kKey, framesWritten};
    if (stopRequested()) return {FrameLoopEnd::kStopRequest, framesWritten};
    if (source.atEnd()) return {FrameLoopEnd::kEndOfFile, framesWritten};
    const SourceFrame* picture = nullptr;
    switch (source.take(picture, buffers.audio)) {
      case FrameSource::Taken::kList:
        // The frame-count rule is not applied after a list header.
        continue;
      case FrameSource::Taken::kEnd: return {FrameLoopEnd::kEndOfFile, framesWritten};
      case FrameSource::Taken::kCut: return {FrameLoopEnd::kStopRequest, framesWritten};
      case FrameSource::Taken::kFailed: return {FrameLoopEnd::kReadFailed, framesWritten};
      case FrameSource::Taken::kOther: break;
      case FrameSource::Taken::kPicture:
        buffers.encoder.encode(*picture, header.height, dithering, buffers.frames);
        [[fallthrough]];
      case FrameSource::Taken::kRepeat:
        if (!writeRecord(out, buffers.frames, header.height, buffers.audio, header.channels)) {
          return {FrameLoopEnd::kWriteFailed, framesWritten};
        }
        ++framesWritten;
        host.frameWritten(buffers.frames, header.height, framesWritten);
        break;
    }
    const int32_t limit = source.frameLimit();
    if (limit > 0 && framesWritten == limit) return {FrameLoopEnd::kFrameCount, framesWritten};
  }
}

}  // namespace

FrameLoopResult runFrameLoop(const TessraHeader& header, bool dithering, FrameSource& source, OutputFile& out,
                             FrameBuffers& buffers, FrameLoopHost& host) {
  hostWhileStalled = &host;
  setStopCheck(pollStopKeyWhileStalled);
  const FrameLoopResult result = walk(header, dithering, source, out, buffers, host);
  setStopCheck(nullptr);
  hostWhileStalled = nullptr;
  return result;
}
