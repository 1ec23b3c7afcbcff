#ifndef AVI2TESSRA_RUN_CONVERSIONRUN_H_
#define AVI2TESSRA_RUN_CONVERSIONRUN_H_

#include <cstdint>
#include <string>

#include "console/ProgressLine.h"
#include "core/Status.h"
#include "format/TessraFormat.h"
#include "run/FrameLoop.h"
#include "run/PreviewHost.h"

class FrameSource;
class Preview;
class RecordOutput;

// What a front end decides before its run: everything else about a run is
// the same in both programs.
struct RunPlan {
  TessraHeader header;
  // For the progress line: the picture time of a frame, and the frames the
  // input is expected to give (0 when not known).
  int16_t framesPerSecond = 0;
  int32_t expectedFrames = 0;
  // The terminal's line holds a question of the dialogue, with no line end.
  bool afterOpenLine = false;
  bool showWindow = true;
  // The window shows the header's rows centred in it, as tessra play does,
  // instead of a canvas of 240 rows with the picture at its top (avi2tessra's
  // dialogue promises that).
  bool centreInWindow = false;
  // A run that ends before its first frame still replaces the output with
  // the header alone (avi2tessra's manual promises it); otherwise the old
  // output is kept.
  bool keepHeaderOnly = false;
  // The output as the closing summary names it.
  std::string outputName;
};

// One conversion from its output's header to its closing words. A front end
// opens the output, then calls start(), convert() and end() in this order.
class ConversionRun {
 public:
  // `out` is open (an OutputFile); the run writes to it and ends it.
  // `preview` belongs to the process (runConvertingProcess()).
  ConversionRun(const RunPlan& plan, RecordOutput& out, Preview& preview);
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // Gives up what the output held and writes the header. A failure leaves
  // the output as it was. Then interrupts only ask the run to stop, and the
  // window opens when asked for.
  Status start();

  // Every frame of `source` through `buffers` into the output, shown in the
  // window and counted on the progress line, until a stop rule holds.
  FrameLoopResult convert(FrameSource& source, FrameBuffers& buffers);

  // Ends the output: the new file replaces the old one when it holds a frame
  // (or the header alone with keepHeaderOnly). Then, unless writing failed,
  // the closing summary when `succeeded`, and the stop report when a signal
  // stopped the run, in that order. A failure when the output could not be
  // written (the loop's write or the end): nothing else has been said.
  Status end(const FrameLoopResult& result, bool succeeded);

 private:
  const RunPlan plan_;
  RecordOutput& out_;
  Preview& preview_;
  ProgressLine progress_;
  PreviewHost host_;
};

#endif  // AVI2TESSRA_RUN_CONVERSIONRUN_H_
