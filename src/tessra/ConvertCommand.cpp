// tessra convert: any video FFmpeg's libraries read into a Tessra file,
// through the same encoder and writer as avi2tessra.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "console/Interrupts.h"
#include "console/ProgressLine.h"
#include "core/ErrorText.h"
#include "core/StopRequest.h"
#include "ham/FrameEncoder.h"
#include "output/OutputFile.h"
#include "output/TessraWriter.h"
#include "preview/Preview.h"
#include "preview/PreviewWindow.h"
#include "tessra/Commands.h"
#include "tessra/MediaInput.h"

const char kConvertHelp[] =
    "usage: tessra convert INPUT OUTPUT [options]\n"
    "\n"
    "Converts INPUT (a file in anything FFmpeg reads: mp4, mkv, webm, avi, mov...;\n"
    "- for standard input) into the Tessra file OUTPUT.\n"
    "\n"
    "  --fps N            frames per second (default: the input's, rounded, when\n"
    "                     it is 25 or below; else 25)\n"
    "  --height N         rows, at most 216 (default: from the aspect ratio)\n"
    "  --fit aspect|crop|pad\n"
    "                     the whole picture (default), cropped to fill 320 by the\n"
    "                     height, or letterboxed into it (height 216 unless given)\n"
    "  --rate HZ          sound samples per second, at most 32767 (default 11025);\n"
    "                     made a whole number of samples per frame, and said so\n"
    "  --channels 1|2     mono (default) or stereo\n"
    "  --no-audio         silence\n"
    "  --audio FILE       the sound from FILE instead of the input\n"
    "  --dither on|off    checkerboard dithering (default on)\n"
    "  --exact-rate on|off\n"
    "                     off takes the sound as avi2tessra does: its rate as\n"
    "                     given, however it divides, and a WAV from its 7th byte\n"
    "  --start T          begin T seconds into the input\n"
    "  --duration T       convert T seconds at most\n"
    "  --preview          show the frames in a window while converting (q stops)\n"
    "\n"
    "Ctrl-C stops after a whole frame. Exit status 0 when converted, 1 otherwise.\n";

namespace {

struct ConvertOptions {
  std::string input, output, audio;
  int fps = 0;
  PictureOptions picture;
  int rate = 11025;
  int channels = 1;
  bool noAudio = false;
  bool dithering = true;
  bool exactRate = true;
  double start = 0;
  double duration = -1;
  bool preview = false;
};

bool parse(const std::vector<std::string>& arguments, ConvertOptions& o, std::string& error) {
  std::vector<std::string> names;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&]() -> std::string { return i + 1 < arguments.size() ? arguments[++i] : std::string(); };
    auto number = [&](double low, double high, double& out) {
      const std::string text = value();
      char* end = nullptr;
      out = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != 0 || !(out >= low && out <= high)) {
        error = a + " takes a number from " + std::to_string(static_cast<long>(low)) + " to " +
                std::to_string(static_cast<long>(high));
        return false;
      }
      return true;
    };
    double n = 0;
    if (a == "--fps") {
      if (!number(1, 250, n)) return false;
      o.fps = static_cast<int>(n);
    } else if (a == "--height") {
      if (!number(2, kMaxHeight, n)) return false;
      o.picture.height = static_cast<int>(n);
    } else if (a == "--rate") {
      if (!number(110, 32767, n)) return false;
      o.rate = static_cast<int>(n);
    } else if (a == "--channels") {
      if (!number(1, 2, n)) return false;
      o.channels = static_cast<int>(n);
    } else if (a == "--start") {
      if (!number(0, 1e7, o.start)) return false;
    } else if (a == "--duration") {
      if (!number(0, 1e7, o.duration)) return false;
    } else if (a == "--fit" || a == "--dither" || a == "--exact-rate") {
      const std::string v = value();
      if (a == "--fit" && (v == "aspect" || v == "crop" || v == "pad")) {
        o.picture.fit = v == "crop" ? Fit::kCrop : v == "pad" ? Fit::kPad : Fit::kAspect;
      } else if (a != "--fit" && (v == "on" || v == "off")) {
        (a == "--dither" ? o.dithering : o.exactRate) = v == "on";
      } else {
        error = a + (a == "--fit" ? " takes aspect, crop or pad" : " takes on or off");
        return false;
      }
    } else if (a == "--audio") {
      o.audio = value();
      if (o.audio.empty()) return error = "--audio takes a file", false;
    } else if (a == "--no-audio") {
      o.noAudio = true;
    } else if (a == "--preview") {
      o.preview = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return error = "unknown option " + a, false;
    } else {
      names.push_back(a);
    }
  }
  if (names.size() != 2) return error = "convert takes an INPUT and an OUTPUT", false;
  o.input = names[0];
  o.output = names[1];
  return true;
}

// True when `path` names the same file as `other` (or standard input, "-").
bool sameFile(const std::string& path, const std::string& other) {
  struct stat a, b;
  if (stat(path.c_str(), &a) != 0) return false;
  if (other == "-" ? fstat(STDIN_FILENO, &b) != 0 : stat(other.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int convert(const ConvertOptions& o, Preview* preview) {
  MediaInput input;
  std::string error = input.open(o.input, o.noAudio ? std::string() : o.audio);
  if (!error.empty()) return reportFailure((o.input == "-" ? std::string("standard input") : o.input) + ": " + error);
  if (sameFile(o.output, o.input) || (!o.audio.empty() && sameFile(o.output, o.audio))) {
    return reportFailure(o.output + ": the output must not be one of the inputs");
  }

  StreamInfo info;
  const double sourceRate = input.frameRate();
  const int fps = o.fps > 0                            ? o.fps
                  : sourceRate > 0 && sourceRate <= 25 ? std::max(1, static_cast<int>(std::lround(sourceRate)))
                                                       : 25;
  info.framesPerSecond = static_cast<int16_t>(fps);
  info.height = static_cast<int16_t>(input.pictureHeight(o.picture));
  info.width = kRowPixels;
  info.channels = static_cast<int16_t>(o.channels);
  info.dithering = o.dithering;
  SoundOptions sound;
  sound.none = o.noAudio;
  sound.channels = o.channels;
  if (o.exactRate) {
    // A whole, even number of samples per frame, so that the sound keeps in
    // step with the picture however long the video.
    const int perFrame = std::max(2, o.rate / fps & ~1);
    sound.rate = perFrame * fps;
    info.sampleRate = static_cast<int16_t>(sound.rate);
    info.samplesPerFrame = static_cast<int16_t>(sound.rate / fps);
    if (sound.rate != o.rate) {
      std::fprintf(stderr, "sound at %d Hz: %d samples per frame at %d frames per second\n", sound.rate,
                   info.samplesPerFrame, fps);
    }
  } else {
    sound.rate = o.rate;
    // As avi2tessra reads a canonical WAV: from its 51st byte.
    sound.skipBytes = o.audio.empty() ? 0 : 6;
    info.sampleRate = static_cast<int16_t>(o.rate);
    info.samplesPerFrame = samplesPerFrameFor(info.sampleRate, info.framesPerSecond);
  }
  info.audioPeriod = audioPeriodFor(info.sampleRate);
  error = input.start(o.picture, sound, fps, o.start);
  if (!error.empty()) return reportFailure(o.input + ": " + error);

  auto frame = std::make_unique<SourceFrame>();
  auto store = std::make_unique<FrameStore>();
  auto encoder = std::make_unique<FrameEncoder>();
  AudioBlocks blocks;
  deriveAudioTiming(info, blocks);
  info.samplesPerFrame = static_cast<int16_t>(blocks.left.size());
  std::vector<uint8_t> samples;
  OutputFile out;
  if (int opened = out.open(o.output.c_str())) return reportFailure(o.output + ": " + errorText(opened));
  if (!out.begin() || !writeHeader(out, info)) return reportFailure(o.output + ": " + errorText(out.error()));

  const double total = o.duration >= 0              ? o.duration * fps
                       : input.duration() > o.start ? (input.duration() - o.start) * fps
                                                    : 0;
  const int64_t limit = o.duration >= 0 ? std::llround(o.duration * fps) : INT64_MAX;
  ProgressLine progress(STDERR_FILENO, static_cast<int16_t>(fps), static_cast<int32_t>(std::lround(total)), false);
  deferInterrupts();
  if (preview) preview->openWindow();
  int32_t written = 0;
  while (written < limit && !stopRequested()) {
    if (preview && preview->pollKey() == "q") break;
    if (!input.nextFrame(*frame, info.samplesPerFrame, samples)) {
      if (!input.error().empty()) {
        out.close();
        return reportFailure(o.input + ": " + input.error());
      }
      break;
    }
    encoder->encode(*frame, info.height, info.dithering, *store);
    for (int i = 0; i < info.samplesPerFrame; ++i) {
      // Unsigned samples centre on 128, signed ones on 0.
      blocks.left[i] = static_cast<int8_t>(samples[i * o.channels] ^ 0x80);
      if (o.channels == 2) blocks.right[i] = static_cast<int8_t>(samples[i * 2 + 1] ^ 0x80);
    }
    if (!writeRecord(out, *store, info.height, blocks, info.channels)) break;
    ++written;
    if (preview) preview->showFrame(*store, info.height);
    progress.update(written);
  }
  if (preview) preview->close();
  if (!out.close()) return reportFailure(o.output + ": " + errorText(out.error()));
  progress.finish(written, out.size(), o.output);
  return written > 0 ? 0 : reportFailure(o.input + ": no frame to convert");
}

}  // namespace

int runConvert(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--help" || a == "-h") return std::fputs(kConvertHelp, stdout), 0;
  }
  ConvertOptions options;
  std::string error;
  if (!parse(arguments, options, error)) {
    std::fprintf(stderr, "tessra convert: %s\n\n%s", error.c_str(), kConvertHelp);
    return 1;
  }
  std::signal(SIGPIPE, SIG_IGN);
  installInterruptHandlers();
  if (!options.preview) return convert(options, nullptr);

  // The window lives on the main thread, the conversion on its own, whose
  // end ends the process; main() never returns, so the thread may hold
  // references to what is made here.
  static PreviewSurface surface;
  static KeyQueue keys;
  static WindowState state;
  PreviewWindow window("tessra", surface, keys, state);
  std::thread conversion([options] {
    Preview preview(surface, keys, state);
    const int status = convert(options, &preview);
    std::fflush(nullptr);
    _exit(status);
  });
  conversion.detach();
  window.runEventLoop();
}
