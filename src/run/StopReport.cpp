/*
 * Combines the frame loop's result with the recorded stop signal into one closing line.
 */
#include "run/StopReport.h"

#include <cstdio>
#include <cstring>

#include "core/StopRequest.h"

void reportStop(const FrameLoopResult& result, bool outputCut) {
  const int signal = stopRequestSignal();
  // A stop request with signal 0 prints nothing either.
  if (result.end != FrameLoopEnd::kStopRequest || signal == 0) return;
  std::fprintf(stderr, "%s after %d frames; %s\n", stopWords().c_str(), static_cast<int>(result.framesWritten),
               outputCut ? "the output ends in part of a record, which its reader did not take"
                         : "the output holds whole records");
}
