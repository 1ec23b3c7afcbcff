#include "driver/ConversionDriver.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "console/ConsoleDialogue.h"
#include "core/ErrorText.h"
#include "driver/HeaderTranscript.h"
#include "format/TessraTiming.h"
#include "ham/EncoderChoice.h"
#include "input/AviFrameSource.h"
#include "input/AviReader.h"
#include "input/ByteSource.h"
#include "input/WavReader.h"
#include "output/OutputFile.h"
#include "run/ConversionRun.h"
#include "run/FrameLoop.h"
#include "run/OutputCheck.h"

namespace {

// What the dialogue opens and reads: the files and what their headers say,
// created once, before anything is printed.
struct Session {
  SourceInfo info;
  ByteSource aviFile;
  ByteSource wavFile;
  OutputFile outFile;
};

bool isNo(const std::string& answer) { return answer == "n" || answer == "N"; }

std::string joinArguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  return joined;
}

// Asks for sound files until one is accepted. False when the answers ran out
// first.
bool chooseSoundFile(Session& run, WavReader& wav, ConsoleDialogue& console) {
  for (;;) {
    console.printText("audio file (must be 8-bit uncompressed WAV)", true);
    const std::string wavName = console.readAnswer();
    if (Status opened = run.wavFile.openFile(wavName.c_str()); !opened.ok()) {
      console.printText("can't open audio file: " + opened.words(), true);
    } else if (readWavHeader(wav, run.info, console).ok()) {
      return true;
    }
    run.wavFile.close();
    // Answers that have run out would only ask again for ever.
    if (console.inputExhausted()) return false;
  }
}

// Asks for the output file until one can be opened that is not one of the
// inputs. Returns its name, none when the answers ran out first (the file
// is then left unopened).
std::optional<std::string> chooseOutputFile(Session& run, ConsoleDialogue& console) {
  for (;;) {
    console.printText("output file ", false);
    const std::string outName = console.readAnswer();
    // Answers read from a file make it an input too.
    RunInputs inputs;
    inputs.addOpenFile(run.aviFile.fd());
    inputs.addOpenFile(run.wavFile.fd());
    inputs.addStandardInputIfAFile();
    if (inputs.includes(outName)) {
      console.printText("the output file must not be one of the input files!", true);
    } else if (outName == "-") {
      // Standard output carries this dialogue: a file there would not be one.
      console.printText("the output file can't be standard output, which carries this dialogue!", true);
    } else if (OpenStatus opened = run.outFile.open(outName.c_str()); !opened.ok()) {
      const std::string& folder = opened.refusingFolder();
      console.printText("can't create output file: " + opened.words() +
                            (folder.empty() ? std::string() : " (in the folder " + printable(folder) + ")"),
                        true);
    } else {
      return outName;
    }
    if (console.inputExhausted()) return std::nullopt;
  }
}

int writeFailure(const Status& failure, ConsoleDialogue& console) {
  console.printText("error writing output file: " + failure.words(), true);
  return 1;
}

}  // namespace

int runConversion(const std::vector<std::string>& arguments, ConsoleDialogue& console, Preview& preview) {
  auto run = std::make_unique<Session>();
  SourceInfo& info = run->info;

  console.printText("", true);
  console.printText("AVI to Tessra converter V1.03", true);
  console.printText("Only uncompressed 15-bit RGB videos are supported.", true);
  console.printText("", true);
  const std::string inputName = joinArguments(arguments);
  console.printText("input file: " + printable(inputName), true);
  console.printText("", true);

  if (Status opened = run->aviFile.openFile(inputName.c_str()); !opened.ok()) {
    console.printText("can't open input file: " + opened.words(), true);
    return 1;
  }
  AviReader avi(run->aviFile);
  if (!walkAviHeader(avi, info, console).ok()) return 1;

  console.printText("Is this correct (y/n) ", false);
  if (isNo(console.readAnswer())) return 0;

  WavReader wav(run->wavFile);
  if (!chooseSoundFile(*run, wav, console)) return 1;

  RunPlan plan;
  plan.header = headerFor(info.sampleRate, info.framesPerSecond, info.channels, info.height);
  const std::optional<std::string> outputName = chooseOutputFile(*run, console);
  if (!outputName) return 1;
  plan.outputName = *outputName;

  console.printText("enable dithering (y/n) ", false);
  EncoderChoice greedy;
  greedy.dithering = !isNo(console.readAnswer());
  auto buffers = std::make_unique<FrameBuffers>(plan.header.samplesPerFrame, makeFrameEncoder(greedy));
  plan.framesPerSecond = info.framesPerSecond;
  plan.expectedFrames = info.totalFrames;
  plan.afterOpenLine = !console.interactive();
  // Whatever ends the run, the records written are kept: a file of the
  // header alone when no frame came.
  plan.keepHeaderOnly = true;

  // Only now is what the output file held before given up.
  ConversionRun conversion(plan, run->outFile, preview);
  if (Status started = conversion.start(); !started.ok()) return writeFailure(started, console);
  ReportList noticed;
  AviFrameSource source(info, plan.header.samplesPerFrame, avi, run->aviFile, wav, run->wavFile, noticed);
  const FrameLoopResult result = conversion.convert(source, *buffers);
  source.finish();
  for (const std::string& line : noticed.lines) {
    std::fprintf(stderr, "%s: %s\n", printable(inputName).c_str(), line.c_str());
  }
  if (Status ended = conversion.end(result, true); !ended.ok()) return writeFailure(ended, console);
  return 0;
}
