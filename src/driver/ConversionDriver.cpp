#include "driver/ConversionDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/StopRequest.h"
#include "driver/ConsoleDialogue.h"
#include "driver/Interrupts.h"
#include "driver/ProgressLine.h"
#include "driver/StreamInfo.h"
#include "ham/Ham6LineEncoder.h"
#include "ham/PlaneInterleaver.h"
#include "input/AviReader.h"
#include "input/ByteSource.h"
#include "input/WavReader.h"
#include "output/OutputFile.h"
#include "output/TessraWriter.h"
#include "preview/PreviewWindow.h"

namespace {

// Everything one run holds: the files, the stream parameters and the buffers,
// all created once, zero-filled, before anything is printed.
struct Run {
  StreamInfo info;
  ByteSource aviFile;
  ByteSource wavFile;
  OutputFile outFile;
  AudioBlocks audio;
  SourceRow source{};
  Ham6LineEncoder encoder;
  FrameStore frames;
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

bool isRegularFile(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// True when `path` names the file open as `fd`, however the name is spelled.
bool namesOpenFile(const std::string& path, int fd) {
  struct stat named, open;
  if (fd < 0 || stat(path.c_str(), &named) != 0 || fstat(fd, &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The C library's text for `error`, safe on any thread.
std::string errorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

int reportWriteFailure(ConsoleDialogue& console, int error) {
  console.printText("error writing output file: " + errorText(error), true);
  return 1;
}

// True when a stop cut short a read stalled on a pipe: the frame under way
// is incomplete.
bool inputCut(const Run& run) { return run.aviFile.cancelled() || run.wavFile.cancelled(); }

// Reads, encodes and packs one frame's rows, then writes its record. A frame
// chunk with an empty payload repeats the picture already in the frame store
// (and on the preview), with the frame's own sound. A frame whose input was
// cut short by a stop while it stalled on a pipe is dropped, not written.
bool convertFrame(Run& run, const ChunkHeader& chunk, AviReader& avi, WavReader& wav, PreviewWindow& window) {
  const StreamInfo& info = run.info;
  if (avi.beginFrame(chunk)) {
    auto plot = [&window](int x, int y, uint32_t colour) { window.plotPixel(x, y, colour); };
    auto convertRow = [&](int y) {
      avi.readRow(run.source);
      const int16_t rowIndex = static_cast<int16_t>(y);
      storeRow(run.encoder.encodeRow(run.source, rowIndex, info.dithering, plot), y, run.frames);
    };
    // AVI stores frames bottom row first unless the format's height is negative.
    if (info.topDown) {
      for (int y = 0; y < info.height; ++y) convertRow(y);
    } else {
      for (int y = info.height - 1; y >= 0; --y) convertRow(y);
    }
    avi.endFrame();
  }
  wav.fetchSamples(info.samplesPerFrame, info.channels, run.audio);
  if (inputCut(run)) return true;
  return writeFrameRows(run.outFile, run.frames, info.height) &&
         writeAudioBlocks(run.outFile, run.audio, info.channels);
}

// While a read or write waits on a stalled pipe, "q" still stops the run.
PreviewWindow* keysWhileStalled = nullptr;
void pollStopKeyWhileStalled() {
  if (keysWhileStalled && keysWhileStalled->pollKey() == "q") requestStop();
}

// Walks the movie chunks until a stop rule holds. Returns false when a write
// to the output failed.
bool runFrameLoop(Run& run, AviReader& avi, WavReader& wav, PreviewWindow& window, ProgressLine& progress,
                  int32_t& framesWritten) {
  // A stream written to a pipe could not go back to fill in its frame count:
  // 0 there means no limit.
  int32_t frameLimit = run.info.totalFrames;
  for (;;) {
    ChunkHeader chunk = avi.nextChunk();
    if (window.pollKey() == "q" || stopRequested()) return true;
    if (avi.atEnd()) return true;
    switch (avi.takeMovieChunk(chunk, framesWritten == 0, frameLimit)) {
      case AviReader::MovieChunk::kList:
        // The frame-count rule is not applied after a list header.
        continue;
      case AviReader::MovieChunk::kFrame:
        if (!convertFrame(run, chunk, avi, wav, window)) return false;
        if (inputCut(run)) return true;
        ++framesWritten;
        progress.update(framesWritten);
        break;
      case AviReader::MovieChunk::kOther:
        break;
    }
    if (frameLimit > 0 && framesWritten == frameLimit) return true;
  }
}

// Asks for sound files until one is accepted. False when the answers ran out
// first.
bool chooseSoundFile(Run& run, WavReader& wav, ConsoleDialogue& console) {
  for (;;) {
    console.printText("audio file (must be 8-bit uncompressed WAV)", true);
    const std::string wavName = console.readAnswer();
    if (int error = run.wavFile.openFile(wavName.c_str())) {
      console.printText("can't open audio file: " + errorText(error), true);
    } else if (wav.readHeader(run.info)) {
      return true;
    }
    run.wavFile.close();
    // Piped answers that have run out would only ask again for ever.
    if (console.inputExhausted()) return false;
  }
}

// Asks for the output file until one can be created that is not one of the
// inputs. Returns its name, or the empty text when the answers ran out first.
std::string chooseOutputFile(Run& run, ConsoleDialogue& console) {
  for (;;) {
    console.printText("output file ", false);
    const std::string outName = console.readAnswer();
    // Answers read from a file make it an input too.
    if (namesOpenFile(outName, run.aviFile.fd()) || namesOpenFile(outName, run.wavFile.fd()) ||
        (isRegularFile(STDIN_FILENO) && namesOpenFile(outName, STDIN_FILENO))) {
      console.printText("the output file must not be one of the input files!", true);
    } else if (int error = run.outFile.open(outName.c_str())) {
      console.printText("can't create output file: " + errorText(error), true);
    } else {
      return outName;
    }
    if (console.inputExhausted()) return std::string();
  }
}

}  // namespace

int runConversion(const std::vector<std::string>& arguments, ConsoleDialogue& console,
                  PreviewWindow& window) {
  auto run = std::make_unique<Run>();
  StreamInfo& info = run->info;

  console.printText("", true);
  console.printText("AVI to Tessra converter V1.03", true);
  console.printText("Only uncompressed 15-bit RGB videos are supported.", true);
  console.printText("", true);
  const std::string inputName = joinArguments(arguments);
  console.printText("input file: " + inputName, true);
  console.printText("", true);

  if (int error = run->aviFile.openFile(inputName.c_str())) {
    console.printText("can't open input file: " + errorText(error), true);
    return 1;
  }
  AviReader avi(run->aviFile, console);
  if (!avi.walkHeader(info)) return 1;

  console.printText("Is this correct (y/n) ", false);
  if (isNo(console.readAnswer())) return 0;

  WavReader wav(run->wavFile, console);
  if (!chooseSoundFile(*run, wav, console)) return 1;
  deriveAudioTiming(info, run->audio);

  const std::string outName = chooseOutputFile(*run, console);
  if (!run->outFile.isOpen()) return 1;

  console.printText("enable dithering (y/n) ", false);
  info.dithering = !isNo(console.readAnswer());

  ProgressLine progress(STDERR_FILENO, info.framesPerSecond, info.totalFrames, !console.interactive());
  int32_t framesWritten = 0;
  // Only now is what the output file held before given up.
  bool written = run->outFile.begin() && writeHeader(run->outFile, info);
  if (written) {
    deferInterrupts();
    window.openWindow();
    keysWhileStalled = &window;
    setStopCheck(pollStopKeyWhileStalled);
    written = runFrameLoop(*run, avi, wav, window, progress, framesWritten);
    setStopCheck(nullptr);
  }
  if (!run->outFile.close() || !written) return reportWriteFailure(console, run->outFile.error());
  progress.finish(framesWritten, run->outFile.size(), outName);
  return 0;
}
