#include "run/ConversionRun.h"

#include <unistd.h>

#include "console/Interrupts.h"
#include "format/TessraWriter.h"
#include "output/OutputFile.h"
#include "preview/Preview.h"
#include "run/StopReport.h"

ConversionRun::ConversionRun(const RunPlan& plan, OutputFile& out, Preview& preview)
    : plan_(plan),
      out_(out),
      preview_(preview),
      progress_(STDERR_FILENO, plan.framesPerSecond, plan.expectedFrames, plan.afterOpenLine),
      host_(preview, progress_) {}

bool ConversionRun::start() {
  if (!out_.begin() || !writeHeader(out_, plan_.header)) {
    out_.finish(false);
    return false;
  }
  deferInterrupts();
  if (plan_.showWindow) preview_.openWindow();
  return true;
}

FrameLoopResult ConversionRun::convert(FrameSource& source, FrameBuffers& buffers) {
  return runFrameLoop(plan_.header, plan_.dithering, source, out_, buffers, host_);
}

bool ConversionRun::end(const FrameLoopResult& result, bool succeeded) {
  const bool kept = out_.finish(result.framesWritten > 0 || plan_.keepHeaderOnly);
  if (!kept || result.end == FrameLoopEnd::kWriteFailed) return false;
  if (succeeded) progress_.finish(result.framesWritten, out_.size(), plan_.outputName);
  reportStop(result, out_.endsInCutRecord());
  return true;
}
