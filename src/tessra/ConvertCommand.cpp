// tessra convert: any video FFmpeg's libraries read into a Tessra file,
// through the same encoder and writer as avi2tessra.

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/ErrorText.h"
#include "format/RateBudget.h"
#include "format/TessraTiming.h"
#include "ham/EncoderChoice.h"
#include "input/WavReader.h"
#include "media/MediaFrameSource.h"
#include "media/MediaInput.h"
#include "output/OutputFile.h"
#include "run/ConversionRun.h"
#include "run/FrameLoop.h"
#include "run/OutputCheck.h"
#include "run/ProcessStart.h"
#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

namespace {

const char kConvertUsage[] =
    "usage: tessra convert INPUT [OUTPUT] [options]\n"
    "\n"
    "Converts INPUT (a file in anything FFmpeg reads: mp4, mkv, webm, avi, mov...;\n"
    "- for standard input) into the Tessra file OUTPUT: without one, INPUT's name\n"
    "with .tessra for its extension, beside it.\n"
    "\n";
const char kConvertEnd[] =
    "\n"
    "\n"
    "OUTPUT - writes to standard output. \"q\" or Ctrl-C stops after a whole frame.\n"
    "Exit status 0 when converted, 1 otherwise.\n";
// Where the options' help begins on each line.
constexpr size_t kHelpColumn = 21;

// The sound's rate unless one is asked: 882 samples a frame at 25 frames a
// second (played at 22096 Hz), sound to 10.5 kHz, for a file 1% larger than
// at half the rate. With --exact-rate off, the rate avi2tessra's sound is
// made at.
constexpr int kSoundRate = 22050;
constexpr int kPlainSoundRate = 11025;

struct ConvertOptions {
  std::string input, output, audio;
  int fps = 0;
  PictureOptions picture;
  int rate = 0;  // 0: kSoundRate, or kPlainSoundRate with --exact-rate off
  bool rateGiven = false;
  int channels = 1;
  // Budgets in bytes, 0 for none: a second of the file, and all of it.
  double maxRate = 0;
  double maxSize = 0;
  bool noAudio = false;
  StreamChoice streams;
  SubtitleChoice subtitles;
  std::optional<SoundPicture::Kind> soundPicture;  // unset: black
  // Unset: auto; the greedy encoder's only dithering is its checkerboard.
  std::optional<OptimalDither> dither;
  bool steady = true;
  std::optional<ErrorWeights> weights;  // unset: the dithering's own
  std::optional<OptimalError> error;    // unset: rgb with --weights, else the default
  bool exactRate = true;
  double start = 0;
  double duration = -1;
  bool preview = false;
  bool verbose = false;
  bool keepExisting = false;  // -n: an existing file OUTPUT is never replaced
  bool outputNamed = true;    // false: OUTPUT is made from INPUT's name
  bool version = false;
  // EBU R128 loudness in LUFS; NaN: the default, -16 with the exact rate and
  // off without it (where the sound is taken as avi2tessra takes it).
  bool optimal = true;  // the codes of least error instead of the greedy choice
  double loudness = std::nan("");
  bool loudnessOff = false;
};

Status readWeights(const char* value, ConvertOptions& o) {
  // Each number read in full and held to the range as read, so that one too
  // large for an int is refused instead of wrapping into the range.
  long weights[3] = {};
  const char* at = value;
  bool valid = true;
  for (int i = 0; i < 3 && valid; ++i) {
    char* end = nullptr;
    errno = 0;
    weights[i] = std::strtol(at, &end, 10);
    valid = end != at && errno == 0 && weights[i] >= 1 && weights[i] <= kMostErrorWeight && *end == (i < 2 ? ',' : 0);
    at = end + 1;
  }
  if (!valid) {
    return Status::failure("--weights takes three whole numbers from 1 to " + std::to_string(kMostErrorWeight) +
                           ", as 2,4,3");
  }
  o.weights = ErrorWeights{static_cast<int>(weights[0]), static_cast<int>(weights[1]), static_cast<int>(weights[2])};
  return Status();
}

Status readLoudness(const OptionSeen& seen, ConvertOptions& o) {
  if (std::string(seen.value) == "off") {
    o.loudnessOff = true;
    return Status();
  }
  const Status read = readNumber(seen, -70, -5, false, o.loudness);
  return read.ok() ? read : Status::failure(read.words() + ", or off");
}

// --subtitles: the input's first subtitle stream without a value, its Nth
// with a number, else a file's.
Status readSubtitles(const OptionSeen& seen, SubtitleChoice& into) {
  into = SubtitleChoice{true, 0, {}};
  if (!seen.value) return Status();
  const std::string value = seen.value;
  if (value.empty()) return Status::failure("--subtitles takes a stream number or a file");
  if (value.find_first_not_of("0123456789") != std::string::npos) {
    into.file = value;
    return Status();
  }
  double stream = 0;
  const Status read = readNumber(seen, 0, 999, true, stream);
  into.stream = static_cast<int>(stream);
  return read.ok() ? read : Status::failure("--subtitles takes a stream number from 0 to 999, or a file");
}

// Whether the word after --subtitles is its value: a stream number, or a
// name that ends as a file of subtitles does (any other name is given as
// --subtitles=FILE), so that INPUT after a bare --subtitles stays INPUT.
bool namesSubtitles(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) return true;
  const size_t dot = word.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = word.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* known : {"srt", "ass", "ssa", "vtt", "sub", "smi", "lrc", "sup"}) {
    if (extension == known) return true;
  }
  return false;
}

// The options of tessra convert, each with where its value goes in `o`.
std::vector<CommandOption> convertOptions(ConvertOptions& o) {
  const auto set = [](auto& field, auto value) { return [&field, value] { field = value; }; };
  const auto onOff = [&set](bool& field) { return takeWord({{"on", set(field, true)}, {"off", set(field, false)}}); };
  constexpr double kLongest = 1e7;  // seconds of --start and --duration
  return {
      {"fps", "N",
       "frames per second (default: the input's, rounded, when\n"
       "it is 25 or below; else 25)",
       takeNumber(1, 250, true, o.fps)},
      {"height", "N", "rows, at most " + std::to_string(kMaxHeight) + " (default: from the aspect ratio)",
       takeNumber(2, kMaxHeight, true, o.picture.height)},
      {"fit", "aspect|crop|pad",
       "the whole picture (default), cropped to fill 320 by the\n"
       "height, or letterboxed into it (height 216 unless given)",
       takeWord({{"aspect", set(o.picture.fit, Fit::kAspect)},
                 {"crop", set(o.picture.fit, Fit::kCrop)},
                 {"pad", set(o.picture.fit, Fit::kPad)}})},
      {"rate", "HZ",
       "sound samples per second, at most " + std::to_string(kHighestSoundRate) + " (default " +
           std::to_string(kSoundRate) + ",\n" + std::to_string(kPlainSoundRate) +
           " with --exact-rate off); made a whole\n" + "number of samples per frame, and said so",
       [&o, take = takeNumber(kLowestSoundRate, kHighestSoundRate, true, o.rate)](const OptionSeen& seen) {
         o.rateGiven = true;
         return take(seen);
       }},
      {"max-rate", "RATE",
       "at most RATE bytes a second (150K, 1.2M; K is 1024), for\n"
       "a file that plays from a CD or disk that fast: fewer rows\n"
       "down to 100, then a lower frame rate down to 12, then a\n"
       "lower sound rate down to 5500 Hz, then frame rate, rows\n"
       "and sound rate further; what is given stays",
       takeByteAmount(o.maxRate)},
      {"max-size", "SIZE",
       "at most SIZE bytes in all (880K, 650M), chosen the same\n"
       "way from the input's length (or --duration)",
       takeByteAmount(o.maxSize)},
      {"channels", "1|2",
       "mono (default) or stereo; surround is mixed down with the\n"
       "centre (dialogue) at its own level",
       takeNumber(1, 2, true, o.channels)},
      {"no-audio", "", "silence", takeFlag(o.noAudio)},
      {"audio", "FILE", "the sound from FILE instead of the input",
       [&o](const OptionSeen& seen) {
         o.audio = seen.value;
         return o.audio.empty() ? Status::failure("--audio takes a file") : Status();
       }},
      {"video-stream", "N",
       "the input's Nth video stream, from 0 as ffprobe lists\n"
       "them (default: the largest moving picture)",
       takeNumber(0, 999, true, o.streams.video)},
      {"audio-stream", "N", "the Nth sound stream of the input, or of --audio's file",
       takeNumber(0, 999, true, o.streams.sound)},
      {"subtitles", "[N|FILE]",
       "burn in the input's first subtitle stream, its Nth (from\n"
       "0 as ffprobe lists them), or FILE's (.srt, .ass, .vtt,\n"
       ".sup; --subtitles=FILE for other names)",
       [&o](const OptionSeen& seen) { return readSubtitles(seen, o.subtitles); }, namesSubtitles},
      {"picture", "black|waves|spectrum", "what a file of sound alone shows (default black)",
       takeWord({{"black", set(o.soundPicture, std::optional<SoundPicture::Kind>())},
                 {"waves", set(o.soundPicture, std::optional(SoundPicture::Kind::kWaves))},
                 {"spectrum", set(o.soundPicture, std::optional(SoundPicture::Kind::kSpectrum))}})},
      {"dither", "auto|off|rows|checkerboard",
       "auto (the default): what each row misses over an area\n"
       "carried into the next and spread by a fixed pattern,\n"
       "so that skies neither band nor stripe;\n"
       "rows: all of each row's error carried (both optimal\n"
       "only); checkerboard, or on; off. The greedy encoder\n"
       "takes auto as checkerboard",
       takeWord({{"auto", set(o.dither, std::optional(OptimalDither::kAuto))},
                 {"off", set(o.dither, std::optional(OptimalDither::kOff))},
                 {"rows", set(o.dither, std::optional(OptimalDither::kRows))},
                 {"checkerboard", set(o.dither, std::optional(OptimalDither::kCheckerboard))},
                 {"on", set(o.dither, std::optional(OptimalDither::kCheckerboard))}})},
      {"exact-rate", "on|off",
       "off takes the sound as avi2tessra does: its rate as\n"
       "given, however it divides, and a WAV from its 7th byte",
       onOff(o.exactRate)},
      {"start", "T",
       "begin T into the input: seconds (90.5), or\n"
       "[HH:]MM:SS[.frac] (1:30.5) as ffmpeg takes it",
       takeTime(0, kLongest, o.start)},
      {"duration", "T", "convert T at most, written as --start's", takeTime(0, kLongest, o.duration)},
      {"preview", "", "show the frames in a window while converting (q stops)", takeFlag(o.preview)},
      {"encoder", "optimal|greedy",
       "the codes of least error for each row (default), or\n"
       "avi2tessra's choice of codes, from 5 bits a component",
       takeWord({{"optimal", set(o.optimal, true)}, {"greedy", set(o.optimal, false)}})},
      {"steady", "on|off",
       "optimal encoder: where the picture stands still, keep\n"
       "the colours of the frame before (default on)",
       onOff(o.steady)},
      {"error", "perceptual|rgb",
       "optimal encoder: the error each row's codes are the\n"
       "least of. perceptual: brightness counted fully and\n"
       "colour half (BT.601 luma and colour differences);\n"
       "rgb: a weighted sum of each component's squared miss.\n"
       "Default perceptual",
       takeWord({{"perceptual", set(o.error, std::optional(OptimalError::kPerceptual))},
                 {"rgb", set(o.error, std::optional(OptimalError::kRgb))}})},
      {"weights", "R,G,B",
       "optimal encoder: how much an error in red, green and\n"
       "blue counts, each 1 to " +
           std::to_string(kMostErrorWeight) +
           " (default 4,6,3 with --dither\n"
           "auto, 1,1,1 otherwise); with --error rgb only, which\n"
           "it stands for when --error is not given",
       [&o](const OptionSeen& seen) { return readWeights(seen.value, o); }},
      {"loudness", "LUFS|off",
       "bring the sound to this EBU R128 loudness, peaks limited\n"
       "(default -16, off with --exact-rate off)",
       [&o](const OptionSeen& seen) { return readLoudness(seen, o); }},
      {"verbose", "", "say which filters the pictures and sound went through", takeFlag(o.verbose)},
      {"n", "", "never replace an existing file OUTPUT, as ffmpeg's -n", takeFlag(o.keepExisting)},
      {"y", "", "replace an existing OUTPUT, as is done anyway", [](const OptionSeen&) { return Status(); }},
      {"version", "", "the version, as tessra --version tells it", takeFlag(o.version)},
  };
}

// The output a conversion of `input` writes when none is named: the input's
// name with .tessra for its extension (or after it, when it has none), in
// its folder.
std::string outputBeside(const std::string& input) {
  const size_t folder = input.rfind('/') == std::string::npos ? 0 : input.rfind('/') + 1;
  const size_t dot = input.rfind('.');
  // A name's leading dot (.clip) starts no extension.
  const size_t stem = dot != std::string::npos && dot > folder ? dot : input.size();
  return input.substr(0, stem) + ".tessra";
}

// What the options say together, and the two names; a failure says why
// they cannot go together.
Status checkTogether(const std::vector<std::string>& names, ConvertOptions& o) {
  if (names.size() == 1 && names[0] == "-") {
    return Status::failure("convert from standard input takes an OUTPUT (- for standard output)");
  }
  if (names.empty() || names.size() > 2) return Status::failure("convert takes an INPUT and an OUTPUT");
  if (names[0] == "-" && o.audio == "-") {
    return Status::failure("standard input can be read once only: name a file for the video or for --audio");
  }
  if (!o.optimal && o.dither == OptimalDither::kRows) {
    return Status::failure("--dither rows needs the optimal encoder");
  }
  if (!o.optimal && o.error == OptimalError::kPerceptual) {
    return Status::failure("--error perceptual needs the optimal encoder");
  }
  if (o.weights && o.error == OptimalError::kPerceptual) {
    return Status::failure("--weights counts with --error rgb only");
  }
  o.input = names[0];
  o.output = names.size() == 2 ? names[1] : outputBeside(names[0]);
  return Status();
}

// The input opened and checked against the output; a failure says why it
// cannot be converted.
Status openInput(const ConvertOptions& o, MediaInput& input) {
  if (Status opened = input.open(o.input, o.noAudio ? std::string() : o.audio, !o.noAudio, o.streams); !opened.ok()) {
    return opened;
  }
  RunInputs inputs;
  inputs.addPath(o.input);
  if (!o.audio.empty()) inputs.addPath(o.audio);
  if (!o.subtitles.file.empty()) inputs.addPath(o.subtitles.file);
  if (inputs.includes(o.output)) return Status::failure(o.output + ": the output must not be one of the inputs");
  return input.burnSubtitles(o.subtitles);
}

// Whether the output may be replaced, and where it goes when it was not
// named (said here); a failure says why it is kept. Only a file is ever
// replaced: a FIFO or a device is written into as it stands.
Status checkReplacing(const ConvertOptions& o) {
  struct stat existing;
  if (o.keepExisting && o.output != "-" && stat(o.output.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    return Status::failure(o.output + ": exists, and -n keeps it as it is");
  }
  if (!o.outputNamed) std::fprintf(stderr, "tessra: no OUTPUT named: writing %s\n", printable(o.output).c_str());
  return Status();
}

// How the sound is taken from the input, at `plan`'s rate.
SoundOptions soundOptionsFor(const ConvertOptions& o, const SoundPlan& plan) {
  SoundOptions sound;
  sound.none = o.noAudio;
  sound.channels = o.channels;
  sound.rate = plan.rate;
  // Without the exact rate the sound is taken as avi2tessra reads a
  // canonical WAV: from its 51st byte.
  sound.skipBytes = !o.exactRate && !o.audio.empty() ? kWavFirstSampleOffset - kCanonicalWavHeaderBytes : 0;
  constexpr double kDefaultLoudness = -16;  // LUFS: loud enough for 8 bits, with room for peaks
  sound.normalise = !o.loudnessOff && (o.exactRate || !std::isnan(o.loudness));
  sound.loudness = std::isnan(o.loudness) ? kDefaultLoudness : o.loudness;
  sound.seconds = std::max(0.0, o.duration);
  sound.ffmpegDefaults = !o.exactRate;
  return sound;
}

// The buffers of the run, with the encoder the options ask for.
std::unique_ptr<FrameBuffers> buffersFor(const ConvertOptions& o, int16_t samplesPerFrame) {
  EncoderChoice choice;
  choice.optimal = o.optimal;
  // The greedy encoder's dithering, on unless turned off.
  choice.dithering = o.dither != OptimalDither::kOff;
  choice.settings.weights = o.weights;
  // Weights are the rgb error's: given alone, they ask for it.
  choice.settings.error = o.error.value_or(o.weights ? OptimalError::kRgb : OptimalSettings().error);
  choice.settings.dither = o.dither.value_or(OptimalDither::kAuto);
  choice.settings.steady = o.steady;
  return std::make_unique<FrameBuffers>(samplesPerFrame, makeFrameEncoder(choice));
}

// Opens the output; a failure says why it cannot be written.
Status openOutput(const std::string& name, OutputFile& out) {
  const OpenStatus opened = out.open(name.c_str());
  if (opened.refusingFolder().empty()) return opened.prefixed(name);
  return Status::failure(opened.refusingFolder() + ": " + opened.words() + " (the new " + name +
                             " is made in this folder)",
                         opened.kind());
}

// What the input said and went through, once the run is over.
void reportInput(const ConvertOptions& o, const ReportList& noticed, MediaInput& input) {
  for (const std::string& line : noticed.lines) std::fprintf(stderr, "tessra: %s\n", printable(line).c_str());
  if (o.verbose && !input.pictureFilters().empty()) {
    std::fprintf(stderr, "pictures through: %s\n", input.pictureFilters().c_str());
  }
  if (o.verbose && !input.soundFilters().empty()) {
    std::fprintf(stderr, "sound through: %s\n", input.soundFilters().c_str());
  }
}

// The frames --duration asks for at `fps`, 0 for no limit; below 0 when it
// holds no whole frame.
int64_t frameLimitFor(const ConvertOptions& o, int fps) {
  if (o.duration < 0) return 0;
  const int64_t limit = std::min<int64_t>(std::llround(o.duration * fps), INT32_MAX);
  return limit < 1 ? -1 : limit;
}

// "100 rows at 5 frames a second".
std::string pictureWords(const BudgetPlan& plan) {
  return std::to_string(plan.rows) + " rows at " + std::to_string(plan.fps) + " frame" + (plan.fps == 1 ? "" : "s") +
         " a second";
}

// "100 rows at 5 frames a second, sound at 11000 Hz" (or "silence at 118
// Hz", for a file without sound).
std::string planWords(const BudgetPlan& plan, const ConvertOptions& o, bool sound) {
  return pictureWords(plan) + (sound ? ", sound at " : ", silence at ") +
         std::to_string(planSound(plan.rate, plan.fps, o.exactRate).rate) + " Hz";
}

// Says what else a budget's plan is, beside what was chosen: no picture to
// watch (what one needs), or, for a size alone, more than a CD gives.
void sayWhatAPlanIs(const ConvertOptions& o, const BudgetPlan& plan, const BudgetWanted& wanted, double seconds,
                    const std::string& said) {
  if (!watchable(plan)) {
    const bool size = o.maxSize > 0;
    const BudgetPlan least = leastWatchable(size ? Budget{0, o.maxSize, seconds} : Budget{o.maxRate, 0, 0}, wanted);
    const std::string sound =
        wanted.sound ? " with sound at " + std::to_string(planSound(least.rate, least.fps, o.exactRate).rate) + " Hz"
                     : "";
    std::fprintf(stderr,
                 "tessra: %s leaves no picture to watch (fewer than %d rows or %d frames a second): %s%s need %s%s\n",
                 said.c_str(), kWatchableRows, kWatchableFps, pictureWords(least).c_str(), sound.c_str(),
                 size ? (byteAmountText(least.bytes) + " for " + secondsText(seconds)).c_str()
                      : (byteAmountText(least.bytesPerSecond) + " a second").c_str(),
                 size ? "; a larger budget or a shorter --duration keeps one" : "");
  }
  if (o.maxRate <= 0 && plan.bytesPerSecond > kCdBytesPerSecond) {
    std::fprintf(stderr,
                 "tessra: %s: it needs %s a second, more than a CD gives (%s at single speed); --max-rate %s "
                 "keeps it playable from one\n",
                 said.c_str(), byteAmountText(plan.bytesPerSecond).c_str(), byteAmountText(kCdBytesPerSecond).c_str(),
                 byteAmountText(kCdBytesPerSecond).c_str());
  }
}

// The input as messages name it.
std::string inputName(const ConvertOptions& o) { return o.input == "-" ? std::string("standard input") : o.input; }

// Whether `input` gives a frame after those taken from it.
bool hasAnotherFrame(MediaInput& input, int samplesPerFrame) {
  std::shared_ptr<const SourceFrame> picture;
  std::vector<uint8_t> sound;
  return input.nextFrame(picture, samplesPerFrame, sound).ok() && picture;
}

// Chooses the frame rate, rows and sound rate that --max-rate and
// --max-size leave (planWithin()) and says on one line what it chose, and
// what else that is (sayWhatAPlanIs()); a failure when no file fits.
Status fitBudgets(ConvertOptions& o, const MediaInput& input) {
  if (o.maxRate <= 0 && o.maxSize <= 0) return Status();
  BudgetWanted wanted;
  wanted.fps = chooseFramesPerSecond(o.fps, input.frameRate());
  wanted.fpsGiven = o.fps > 0;
  wanted.rows = input.pictureHeight(o.picture);
  wanted.rowsGiven = o.picture.height > 0;
  wanted.rate = o.rate;
  wanted.rateGiven = o.rateGiven;
  wanted.channels = o.channels;
  wanted.exactRate = o.exactRate;
  wanted.sound = input.hasSound();
  const BudgetWanted asked = wanted;
  BudgetPlan plan;
  std::string said;
  double seconds = 0;
  if (o.maxRate > 0) {
    plan = planWithin({o.maxRate, 0, 0}, wanted);
    said = "--max-rate " + byteAmountText(o.maxRate);
    if (!plan.fits) {
      return Status::failure(said + ": no file plays from so little; the least it can be is " +
                             std::to_string(static_cast<long long>(std::ceil(plan.bytesPerSecond))) +
                             " bytes a second (" + planWords(plan, o, wanted.sound) + ")");
    }
    wanted.fps = plan.fps;
    wanted.rows = plan.rows;
    wanted.rate = plan.rate;
  }
  if (o.maxSize > 0) {
    if (input.duration() > 0 && o.start >= input.duration()) {
      return startPastEndFailure(inputName(o), o.start, input.duration());
    }
    const double known = input.duration() > 0 ? input.duration() - o.start : 0;
    seconds = o.duration >= 0 ? (known > 0 ? std::min(o.duration, known) : o.duration) : known;
    if (!(seconds > 0)) {
      return Status::failure("--max-size: " + inputName(o) + " does not say how long it lasts; give --duration");
    }
    plan = planWithin({0, o.maxSize, seconds}, wanted);
    said += (said.empty() ? "" : ", ") + std::string("--max-size ") + byteAmountText(o.maxSize);
    if (!plan.fits) {
      return Status::failure(said + ": no file of " + secondsText(seconds) +
                             " fits in so little; the least it can be is " + byteAmountText(plan.bytes) + " (" +
                             planWords(plan, o, wanted.sound) + ")");
    }
  }
  std::fprintf(stderr, "tessra: %s: %s; %lld bytes a second (%s a second)%s\n", said.c_str(),
               planWords(plan, o, wanted.sound).c_str(), static_cast<long long>(std::ceil(plan.bytesPerSecond)),
               byteAmountText(plan.bytesPerSecond).c_str(),
               o.maxSize > 0 ? (", at most " + byteAmountText(plan.bytes) + " in all").c_str() : "");
  sayWhatAPlanIs(o, plan, asked, seconds, said);
  o.fps = plan.fps;
  o.picture.height = plan.rows;
  o.rate = plan.rate;
  return Status();
}

// The conversion itself; every failure told in one line. Returns the exit
// status.
int convert(const ConvertOptions& given, Preview& preview) {
  ConvertOptions o = given;
  if (!o.rateGiven) o.rate = o.exactRate ? kSoundRate : kPlainSoundRate;
  ReportList noticed;  // said once the run is over
  MediaInput input(noticed);
  if (Status opened = openInput(o, input); !opened.ok()) return reportFailure(opened);
  if (Status kept = checkReplacing(o); !kept.ok()) return reportFailure(kept);
  if (Status fitted = fitBudgets(o, input); !fitted.ok()) return reportFailure(fitted);

  const int fps = chooseFramesPerSecond(o.fps, input.frameRate());
  const SoundPlan sound = planSound(o.rate, fps, o.exactRate);
  RunPlan plan;
  plan.header = headerFor(static_cast<int16_t>(sound.rate), static_cast<int16_t>(fps), static_cast<int16_t>(o.channels),
                          static_cast<int16_t>(input.pictureHeight(o.picture)));
  if (o.picture.height % 2 != 0) {
    std::fprintf(stderr, "height %d made even: %d rows\n", o.picture.height, plan.header.height);
  }
  if (!sound.refusal.ok()) return reportFailure(sound.refusal.prefixed("the sound cannot be timed"));
  // The optimal encoder works from 8 bits a component.
  PictureOptions picture = o.picture;
  picture.fullColour = o.optimal;
  // The frame limit of --duration ends a still without sound.
  if (o.duration >= 0) input.holdSilentStill();
  if (o.soundPicture) input.showSoundAs(*o.soundPicture);
  if (Status started = input.start(picture, soundOptionsFor(o, sound), fps, o.start); !started.ok()) {
    return reportFailure(started);
  }
  const int64_t durationLimit = frameLimitFor(o, fps);
  if (durationLimit < 0) {
    return reportFailure("--duration " + secondsText(o.duration) + " holds no whole frame at " + std::to_string(fps) +
                         " frames a second");
  }
  // A size budget is kept whatever the input's length says: the frames
  // stop where the next record would pass it.
  const int64_t fitting = o.maxSize > 0 ? recordsWithin(plan.header, o.maxSize) : 0;
  const bool sizeLimits = fitting > 0 && (durationLimit == 0 || fitting < durationLimit);
  const int64_t limit = sizeLimits ? std::min<int64_t>(fitting, INT32_MAX) : durationLimit;
  auto buffers = buffersFor(o, plan.header.samplesPerFrame);
  OutputFile out;
  if (Status opened = openOutput(o.output, out); !opened.ok()) return reportFailure(opened);

  plan.framesPerSecond = static_cast<int16_t>(fps);
  const double seconds = o.duration >= 0 ? o.duration : std::max(0.0, input.duration() - o.start);
  plan.expectedFrames = static_cast<int32_t>(std::lround(seconds * fps));
  plan.showWindow = o.preview;
  plan.centreInWindow = true;
  plan.outputName = o.output == "-" ? std::string("standard output") : o.output;
  ConversionRun run(plan, out, preview);
  if (Status started = run.start(); !started.ok()) return reportFailure(started.prefixed(o.output));
  if (!o.noAudio && !input.hasSound()) {
    std::fprintf(stderr, "tessra: %s: holds no sound; the file carries silence\n", printable(o.input).c_str());
  } else if (sound.rateChanged && !o.noAudio) {
    std::fprintf(stderr, "sound at %d Hz: %d samples per frame at %d frames per second\n", sound.rate,
                 sound.samplesPerFrame, fps);
  }
  MediaFrameSource source(input, plan.header.samplesPerFrame, o.channels, static_cast<int32_t>(limit),
                          input.fromRegularFiles());
  const FrameLoopResult result = run.convert(source, *buffers);
  source.finish();
  // Stopped by the size budget with more to come: the input lasts longer
  // than it said, and the file keeps what fits, as on a full disk.
  const bool ranOn =
      sizeLimits && result.end == FrameLoopEnd::kFrameCount && hasAnotherFrame(input, plan.header.samplesPerFrame);
  reportInput(o, noticed, input);
  const bool failed = result.end == FrameLoopEnd::kFailed || result.framesWritten == 0 || ranOn;
  // A failed write is said here; what is left failed is the reading.
  if (Status ended = run.end(result, !failed); !ended.ok()) return reportFailure(ended.prefixed(o.output));
  if (result.end == FrameLoopEnd::kFailed) {
    // The frames before the failure are kept, as on a full disk, and said.
    const std::string kept = result.framesWritten > 0
                                 ? "; " + plan.outputName + " keeps the " + std::to_string(result.framesWritten) +
                                       " frames converted before it"
                                 : std::string();
    return reportFailure(result.failure.words() + kept);
  }
  if (ranOn) {
    return reportFailure(inputName(o) + ": lasts longer than the " + secondsText(input.duration()) + " it says; " +
                         plan.outputName + " keeps the " + std::to_string(result.framesWritten) +
                         " frames that fit in --max-size " + byteAmountText(o.maxSize));
  }
  if (result.framesWritten == 0) {
    const Status why = input.whyNoFrame();
    return reportFailure(!why.ok() ? why.words() : o.input + ": no frame to convert");
  }
  return 0;
}

}  // namespace

int runConvert(const std::vector<std::string>& arguments) {
  ConvertOptions options;
  const std::vector<CommandOption> table = convertOptions(options);
  CommandLine line = readCommandLine(arguments, table);
  if (line.help) {
    std::fputs((kConvertUsage + optionList(table, kHelpColumn) + kConvertEnd).c_str(), stdout);
    return 0;
  }
  if (line.complaint.ok() && options.version) return printVersion();
  if (line.complaint.ok()) line.complaint = checkTogether(line.names, options);
  if (!line.complaint.ok()) return reportCommandLineError("convert", line.complaint);
  options.outputNamed = line.names.size() == 2;
  runConvertingProcess("tessra", options.preview, [&options](Preview& preview) { return convert(options, preview); });
}
