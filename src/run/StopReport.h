#ifndef AVI2TESSRA_RUN_STOPREPORT_H_
#define AVI2TESSRA_RUN_STOPREPORT_H_

#include "run/FrameLoop.h"

// Says on standard error, in one line, that a signal stopped the run and what
// the output then holds; says nothing for any other end (a "q" is the user's
// own doing, the other ends are reported where they are found).
// `outputCut`: the output (a pipe whose reader stopped reading) ends in part
// of a record.
void reportStop(const FrameLoopResult& result, bool outputCut);

#endif  // AVI2TESSRA_RUN_STOPREPORT_H_
