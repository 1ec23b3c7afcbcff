/*
 * Runs one conversion in three steps over a shared output and preview: start() puts the header
 * down, convert() hands the parts to the frame loop, and end() settles the output before the
 * closing words. The loop's result has to reach end(), since its frame count helps decide whether
 * the new output is kept.
 */
#include "run/ConversionRun.h"

#include <unistd.h>

#include <algorithm>

#include "console/Interrupts.h"
#include "format/TessraWriter.h"
#include "output/RecordOutput.h"
#include "preview/Preview.h"
#include "run/StopReport.h"

ConversionRun::ConversionRun(const RunPlan& plan, RecordOutput& out, Preview& preview)
    : plan_(plan),
      out_(out),
      preview_(preview),
      progress_(STDERR_FILENO, plan.framesPerSecond, plan.expectedFrames, plan.afterOpenLine),
      host_(preview, progress_) {}

Status ConversionRun::start() {
  Status begun = out_.begin();
  if (begun.ok()) begun = writeHeader(out_, plan_.header);
  if (!begun.ok()) {
    (void)out_.finish(false);
    // The first failure is returned; the status of finish() is dropped here.
    return begun;
  }
  deferInterrupts();
  if (plan_.showWindow) preview_.openWindow(plan_.centreInWindow ? plan_.header.height : PreviewSurface::kHeight);
  return Status();
}

FrameLoopResult ConversionRun::convert(FrameSource& source, FrameBuffers& buffers) {
  return runFrameLoop({plan_.header, source, out_, buffers, host_});
}

Status ConversionRun::end(const FrameLoopResult& result, bool succeeded) {
  const Status kept = out_.finish(result.framesWritten > 0 || plan_.keepHeaderOnly);
  // A write that failed is the output's first failure, which finish() says.
  if (!kept.ok()) return kept;
  if (succeeded) progress_.finish(result.framesWritten, out_.size(), plan_.outputName);
  // Said as the reader got them: records a stop dropped from a stalled pipe
  // never reached it.
  FrameLoopResult reached = result;
  // The header counts as one record and is taken off; zero stays zero instead of wrapping round.
  // With 8 frames written and 6 records reached, 5 frames are reported.
  const uint64_t records = out_.recordsReached() > 0 ? out_.recordsReached() - 1 : 0;
  reached.framesWritten = static_cast<decltype(reached.framesWritten)>(
      std::min<uint64_t>(records, static_cast<uint64_t>(result.framesWritten)));
  reportStop(reached, out_.endsInCutRecord());
  return Status();
}
