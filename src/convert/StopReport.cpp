/*
 * Prints a line on standard error when a signal ended the frame loop.
 */
#include "convert/StopReport.h"

#include <cstdio>
#include <cstring>

#include "core/StopRequest.h"

void reportStop(const FrameLoopResult& result) {
  const int signal = stopRequestSignal();
  // A signal may come once the loop has ended otherwise, so both are checked.
  if (result.end != FrameLoopEnd::kStopRequest || signal == 0) return;
  const char* name = sigabbrev_np(signal);
  std::fprintf(stderr, "stopped by SIG%s after %d frames; the output holds whole records\n", name ? name : "?",
               static_cast<int>(result.framesWritten));
}
