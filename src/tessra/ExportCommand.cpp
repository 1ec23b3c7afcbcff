// tessra export: the frames as a movie or as PNG pictures, the sound as a
// WAV file, or a contact sheet.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <string>

#include "console/ProgressLine.h"
#include "core/ErrorText.h"
#include "core/StopRequest.h"
#include "core/WholeOutput.h"
#include "export/FramePicture.h"
#include "export/PngWriter.h"
#include "export/SheetMaker.h"
#include "export/WavHeader.h"
#include "format/TessraReader.h"
#include "movie/MovieKind.h"
#include "movie/MoviePalette.h"
#include "movie/MovieWriter.h"
#include "run/OutputCheck.h"
#include "run/ProcessStart.h"
#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

namespace {

struct Options {
  std::string file, dir;
  int64_t first = 1, last = -1;  // counted from 1; -1: to the end
  int scale = 0;                 // 0: as the kind of output has it
  bool sheet = false;
  bool lossless = false;
  int plays = -1;  // of an animation; -1: as it plays by default (for ever)
  std::string format;
};

// The options of tessra export, each with where its value goes in `o`; its
// help tells of them among the kinds of output.
std::vector<CommandOption> exportOptions(Options& o) {
  return {
      {"frames", "A-B", "", takeFrameRange(o.first, o.last)},
      {"scale", "N", "", takeNumber(1, kMostScale, true, o.scale)},
      {"lossless", "", "", takeFlag(o.lossless)},
      {"format", "NAME", "",
       [&o](const OptionSeen& seen) {
         o.format = seen.value;
         return Status();
       }},
      {"loop", "N", "",
       [take = takeNumber(0, kMostPlays, true, o.plays)](const OptionSeen& seen) {
         if (take(seen).ok()) return Status();
         return Status::failure("--loop takes a whole number from 0 (for ever) to " + std::to_string(kMostPlays));
       }},
      {"sheet", "", "", takeFlag(o.sheet)},
  };
}

// The help: the kinds of output, and the options among them.
std::string exportHelp(const std::vector<CommandOption>& options) {
  const std::string scales = "1 to " + std::to_string(kMostScale);
  return usageLine("usage: tessra export FILE OUT", options, "") +
         "\n"
         "OUT.mp4, .mkv, .webm or .mov: the frames as a display shows them, with the\n"
         "  file's sound, as an ordinary video (H.264 and AAC; VP9 and Opus in WebM)\n"
         "  at the file's own frame rate, each pixel N times across and down (--scale\n"
         "  " +
         scales +
         "; by default the least that makes 720 rows or more). --lossless:\n"
         "  a picture that decodes back to exactly the pixels shown (H.264 RGB at\n"
         "  quantiser 0 in mp4 and mov, FFV1 and FLAC in mkv, lossless VP9 in webm).\n"
         "OUT.gif, .webp or .apng: the frames as an animation without sound, a GIF\n"
         "  with one palette of 256 colours made for the whole file; each plays N\n"
         "  times (--loop N; 0, the default: for ever).\n"
         "  --format NAME chooses the kind whatever OUT is called (mp4, mkv...).\n"
         "\n"
         "Any other OUT is a folder (made when missing) that gets:\n"
         "  frame-000001.png ...  every frame (or frames A to B, counted from 1) in the\n"
         "                        exact colours a HAM6 display shows: each 4-bit\n"
         "                        component times 17, so 15 is 255; 320 pixels wide,\n"
         "                        or N times as large with --scale N (" +
         scales +
         ")\n"
         "  sound.wav             the sound of those frames, 8-bit unsigned PCM at the\n"
         "                        file's sample rate rounded to the nearest Hz\n"
         "  sheet.png             instead, with --sheet: " +
         std::to_string(SheetChoice().count) +
         " evenly spaced frames, each\n"
         "                        with its time (minutes:seconds.hundredths), as\n"
         "                        tessra sheet makes it\n"
         "OUT - writes only the sound, as a WAV file on standard output; with\n"
         "  --format mkv, webm or gif, the movie.\n";
}

// One export under way: the file read, the frames asked for that it has.
struct Export {
  Options o;
  ReportList problems;
  TessraReader reader{problems};
  int64_t last = 0;        // the last frame exported, counted from 1
  bool soundOnly = false;  // OUT "-": the sound alone, to standard output
  bool movie = false;      // OUT a movie, not a folder
  int64_t frames() const { return last - o.first + 1; }
};

// The names of what a folder gets: frame `frame`'s picture (counted from
// 1, with as many digits as the file's last frame needs, at least 6), the
// sound and the sheet.
std::string framePath(const Export& e, int64_t frame) {
  const int digits = std::max(6, static_cast<int>(std::to_string(e.reader.layout().records).size()));
  char name[64];
  std::snprintf(name, sizeof name, "/frame-%0*lld.png", digits, static_cast<long long>(frame));
  return e.o.dir + name;
}
std::string soundPath(const Export& e) { return e.o.dir + "/sound.wav"; }
std::string sheetPath(const Export& e) { return e.o.dir + "/sheet.png"; }

// Refuses an export that would write over its own input: the movie, or
// each file the folder gets (the sheet, or the sound and every picture asked
// for), under whatever name the input is reached.
Status refuseOwnInput(const Export& e) {
  RunInputs inputs;
  inputs.addPath(e.o.file);
  const auto refusal = [](const std::string& name) {
    return Status::failure(name + ": the output must not be one of the inputs");
  };
  if (inputs.includes(e.o.dir)) return refusal(e.o.dir);
  if (e.soundOnly || e.movie) return Status();
  if (e.o.sheet) return inputs.includes(sheetPath(e)) ? refusal(sheetPath(e)) : Status();
  if (inputs.includes(soundPath(e))) return refusal(soundPath(e));
  for (int64_t frame = e.o.first; frame <= e.last; ++frame) {
    if (inputs.includes(framePath(e, frame))) return refusal(framePath(e, frame));
  }
  return Status();
}

// Whether `out` names a folder for the frames: a name that ends in "/" or
// has no extension (a leading dot, as in ".frames", starts none), or a
// folder already there. Any other name is taken for a movie.
bool namesFolder(const std::string& out) {
  struct stat info;
  if ((!out.empty() && out.back() == '/') || (stat(out.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) return true;
  const size_t name = out.rfind('/') == std::string::npos ? 0 : out.rfind('/') + 1;
  const size_t dot = out.rfind('.');
  return dot == std::string::npos || dot <= name;
}

// Opens the file and makes the folder; a failure says why the export cannot
// be made.
Status prepare(Export& e) {
  const Options& o = e.o;
  if (Status opened = e.reader.open(o.file); !opened.ok()) return opened.prefixed(o.file);
  const TessraLayout& layout = e.reader.layout();
  if (!framesUsable(layout)) return Status::failure(o.file + ": " + problemText(e.problems.lines));
  e.last = o.last < 0 ? layout.records : std::min(o.last, layout.records);
  if (o.first > e.last) return Status::failure(o.file + ": has " + std::to_string(layout.records) + " frames");
  // Standard output takes the sound alone, or a movie of a kind named.
  e.soundOnly = o.dir == "-" && o.format.empty();
  e.movie = !e.soundOnly && (!o.format.empty() || namesMovie(o.dir));
  if (e.soundOnly && o.sheet) return Status::failure("export: --sheet needs a folder to write the sheet into");
  if (e.movie && o.sheet) return Status::failure("export: --sheet writes into a folder, not into " + o.dir);
  if (Status own = refuseOwnInput(e); !own.ok()) return own;
  if (!e.soundOnly && !e.movie && !namesFolder(o.dir)) {
    return Status::failure(o.dir + ": export makes " + std::string(kMovieKinds) +
                           " (or frames as PNG into a folder: a name without an extension, or ending in /)");
  }
  // Pictures in a folder keep the file's own size unless asked.
  if (!e.movie && e.o.scale == 0) e.o.scale = 1;
  if (!e.movie && o.plays >= 0) return Status::failure("export: --loop is for an animation (OUT.gif, .webp, .apng)");
  if (!e.movie && o.lossless)
    return Status::failure("export: --lossless is for a movie (OUT.mp4, .mkv, .webm, .mov, .webp, .apng)");
  if (!e.soundOnly && !e.movie && mkdir(o.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    return Status::failure(o.dir + ": " + errorText(errno));
  }
  return Status();
}

// The sound file: a new sound.wav in the folder whose header always
// declares the data that follows it, or standard output, whose header
// declares the sound of every frame from the start.
struct SoundFile {
  std::string path;  // for messages
  WholeOutput output;
  int fd = -1;
  uint16_t channels = 1;
  uint32_t rate = 0;
  uint64_t dataBytes = 0;
};

// Writes all of `bytes` at the end of `fd`; false with errno set when not.
bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Opens the sound file and writes its header; a failure says why not.
Status openSound(const Export& e, SoundFile& sound) {
  const TessraLayout& layout = e.reader.layout();
  sound.channels = layout.header.channels == 2 ? 2 : 1;
  sound.rate = static_cast<uint32_t>(std::lround(layout.sampleRate));
  const uint64_t bytes =
      static_cast<uint64_t>(e.frames()) * static_cast<uint64_t>(layout.header.samplesPerFrame) * sound.channels;
  if (bytes > kMostWavData) {
    return Status::failure(e.o.file + ": the sound of frames " + std::to_string(e.o.first) + " to " +
                           std::to_string(e.last) +
                           " is more than a WAV file holds (4 GiB): export fewer with --frames");
  }
  std::vector<uint8_t> header;
  if (e.soundOnly) {
    sound.path = "standard output";
    sound.fd = STDOUT_FILENO;
    header = wavHeader(sound.rate, sound.channels, static_cast<uint32_t>(bytes));
  } else {
    sound.path = soundPath(e);
    if (Status opened = sound.output.open(sound.path, WholeOutput::Link::kReplace); !opened.ok()) {
      return opened.prefixed(sound.path);
    }
    sound.fd = sound.output.fd();
    header = wavHeader(sound.rate, sound.channels, 0);
  }
  if (!writeAll(sound.fd, header.data(), header.size())) return Status::failure(sound.path + ": " + errorText(errno));
  return Status();
}

// Appends a record's sound, and in the folder's file the header's sizes
// after it; false with errno set when a write failed.
bool appendSound(const TessraRecord& record, SoundFile& sound, std::vector<uint8_t>& bytes) {
  bytes.clear();
  for (size_t i = 0; i < record.left.size(); ++i) {
    // Signed samples centre on 0, unsigned ones on 128.
    bytes.push_back(static_cast<uint8_t>(record.left[i] ^ 0x80));
    if (sound.channels == 2) bytes.push_back(static_cast<uint8_t>(record.right[i] ^ 0x80));
  }
  if (sound.fd == STDOUT_FILENO) return writeAll(sound.fd, bytes.data(), bytes.size());
  // Kept by a second signal only while the header declares what follows it.
  sound.output.markKeepable(false);
  if (!writeAll(sound.fd, bytes.data(), bytes.size())) return false;
  sound.dataBytes += bytes.size();
  const std::vector<uint8_t> header = wavHeader(sound.rate, sound.channels, static_cast<uint32_t>(sound.dataBytes));
  if (pwrite(sound.fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return false;
  sound.output.markKeepable(true);
  return true;
}

// Every frame asked for as a PNG (unless sound only) and their sound as a WAV
// file, up to a stop asked for; `done` gets the frames exported. A failure
// says what failed: the new sound.wav is then removed, and the pictures
// already written stay, each whole.
Status exportFrames(Export& e, ProgressLine& progress, int64_t& done) {
  SoundFile sound;
  if (Status opened = openSound(e, sound); !opened.ok()) return opened;
  const int height = e.reader.layout().header.height;
  auto record = std::make_unique<TessraRecord>();
  std::vector<uint8_t> bytes;
  done = 0;
  for (int64_t frame = e.o.first; frame <= e.last && !stopRequested(); ++frame) {
    if (Status read = e.reader.readRecord(frame - 1, *record); !read.ok()) return read.prefixed(e.o.file);
    if (!e.soundOnly) {
      const std::string name = framePath(e, frame);
      const std::vector<uint8_t> rgb = framePicture(record->frame, height, e.o.scale);
      const Status written =
          writePng(name, WholeOutput::Link::kReplace, kRowPixels * e.o.scale, height * e.o.scale, rgb.data());
      if (!written.ok()) return written.prefixed(name);
    }
    if (!appendSound(*record, sound, bytes)) return Status::failure(sound.path + ": " + errorText(errno));
    ++done;
    progress.update(static_cast<int32_t>(done));
  }
  if (e.soundOnly) return Status();
  return sound.output.finish(true).prefixed(sound.path);
}

// sheet.png: evenly spaced frames of those asked for, as tessra sheet makes
// it; a failure says what failed.
Status exportSheet(Export& e) {
  const SheetChoice choice;
  const std::vector<int64_t> records = sheetRecords(e.o.first - 1, e.last - 1, e.reader.layout().frameRate, choice);
  const Status written = writeSheet(e.reader, records, choice, sheetPath(e), WholeOutput::Link::kReplace);
  return stopRequested() ? written : written.prefixed(e.o.file);
}

// The scale a movie of `height` rows gets when none is asked for: the least
// whole factor that makes 720 rows or more (at most kMostScale), so that a video
// site's compression keeps each pixel sharp.
int movieScaleFor(int height) { return std::clamp((720 + height - 1) / height, 1, kMostScale); }

// What a stop before the first frame was written says.
std::string nothingWritten(const Export& e) {
  return stopWords() + " before any frame was written; " + e.o.dir + " stays as it was";
}

// The frames asked for as a movie with their sound, up to a stop asked for;
// a failure says what failed. `said` gets what was made, `done` the frames
// in it.
Status exportMovie(Export& e, ProgressLine& progress, std::string& said, int64_t& done) {
  MovieKind kind;
  if (Status known = movieKindFor(e.o.dir, e.o.format, e.o.lossless, kind); !known.ok()) return known;
  if (e.o.plays >= 0) {
    if (!kind.animation)
      return Status::failure(e.o.dir + ": --loop is for an animation (gif, webp, apng), not " + kind.words);
    kind.plays = e.o.plays;
  }
  const TessraLayout& layout = e.reader.layout();
  const TessraHeader& header = layout.header;
  MovieSource source;
  source.height = header.height;
  // A frame lasts its samples at the sound clock's rate: period times
  // samples ticks of 3579545 Hz.
  const int64_t ticks = static_cast<int64_t>(header.audioPeriod) * header.samplesPerFrame;
  const int64_t common = std::gcd(ticks, static_cast<int64_t>(kAudioClockHz));
  source.frameTicks = ticks / common;
  source.ticksPerSecond = kAudioClockHz / common;
  source.sampleRate = layout.sampleRate;
  source.channels = header.samplesPerFrame > 0 ? (header.channels == 2 ? 2 : 1) : 0;
  const int scale = e.o.scale > 0 ? e.o.scale : movieScaleFor(header.height);

  auto record = std::make_unique<TessraRecord>();
  MoviePalette palette;
  if (kind.palette) {
    // One palette from every frame first.
    if (Status started = palette.start(header.height); !started.ok()) return started.prefixed(e.o.dir);
    for (int64_t frame = e.o.first; frame <= e.last; ++frame) {
      if (stopRequested()) return Status::failure(nothingWritten(e));
      if (Status read = e.reader.readRecord(frame - 1, *record); !read.ok()) return read.prefixed(e.o.file);
      const Status added = palette.add(framePicture(record->frame, header.height, 1).data());
      if (!added.ok()) return added.prefixed(e.o.dir);
    }
    if (Status finished = palette.finish(); !finished.ok()) return finished.prefixed(e.o.dir);
  }
  MovieWriter writer;
  if (Status opened = writer.open(e.o.dir, kind, source, scale, &palette); !opened.ok()) return opened;
  done = 0;
  for (int64_t frame = e.o.first; frame <= e.last && !stopRequested(); ++frame) {
    if (Status read = e.reader.readRecord(frame - 1, *record); !read.ok()) return read.prefixed(e.o.file);
    const std::vector<uint8_t> rgb = framePicture(record->frame, header.height, 1);
    const Status added =
        writer.add(rgb.data(), record->left.data(), record->right.data(), static_cast<int>(record->left.size()));
    if (!added.ok()) return added;
    progress.update(static_cast<int32_t>(++done));
  }
  // A movie stopped before its first frame would hold nothing: the old one
  // stays. Stopped later, it ends there as a whole, shorter movie.
  if (done == 0) return Status::failure(nothingWritten(e));
  if (Status finished = writer.finish(); !finished.ok()) return finished;
  char text[160];
  std::snprintf(text, sizeof text, " (%s, %d by %d, %.1f MB)", kind.words.c_str(), kRowPixels * scale,
                header.height * scale, static_cast<double>(writer.bytes()) / 1e6);
  said = std::to_string(done) + " frames exported to " + (e.o.dir == "-" ? "standard output" : e.o.dir) + text;
  if (source.channels > 0 && kind.soundEncoder.empty()) said += ", without their sound";
  return Status();
}

// Runs the export `e` has prepared and says what it made; the exit status.
int exportPrepared(Export& e) {
  const TessraLayout& layout = e.reader.layout();
  ProgressLine progress(STDERR_FILENO, static_cast<int16_t>(std::lround(std::min(layout.frameRate, 32767.0))),
                        static_cast<int32_t>(e.frames()), false);
  std::string said;
  int64_t done = 0;
  if (e.movie) {
    if (Status made = exportMovie(e, progress, said, done); !made.ok()) return reportFailure(made);
  } else if (e.o.sheet) {
    if (Status made = exportSheet(e); !made.ok()) return reportFailure(made);
    done = e.frames();
    said = "the sheet of frames " + std::to_string(e.o.first) + " to " + std::to_string(e.last) + " written to " +
           sheetPath(e);
  } else {
    if (Status made = exportFrames(e, progress, done); !made.ok()) return reportFailure(made);
    said = e.soundOnly ? "the sound of " + std::to_string(done) + " frames written"
                       : std::to_string(done) + " frames and their sound exported to " + e.o.dir;
  }
  if (done < e.frames()) {
    said = stopWords() + " after " + std::to_string(done) + " of " + std::to_string(e.frames()) + " frames; " + said;
  }
  // Said in a log as on a terminal.
  if (progress.shown()) {
    progress.finish(said);
  } else {
    std::fprintf(stderr, "%s\n", printable(said).c_str());
  }
  // Exported, but from a file that is not sound: said as info says it.
  if (!e.problems.lines.empty())
    return reportFailure(e.o.file + ": " + problemText(e.problems.lines) + "; its whole records were used");
  return 0;
}

}  // namespace

int runExport(const std::vector<std::string>& arguments) {
  auto e = std::make_unique<Export>();
  const std::vector<CommandOption> table = exportOptions(e->o);
  CommandLine line = readCommandLine(arguments, table);
  if (line.help) return std::fputs(exportHelp(table).c_str(), stdout), 0;
  if (line.complaint.ok() && line.names.size() != 2) line.complaint = Status::refused("export takes a FILE and a DIR");
  if (!line.complaint.ok()) return reportCommandLineError("export", line.complaint);
  e->o.file = line.names[0];
  e->o.dir = line.names[1];
  startWritingCommand("tessra");
  try {
    if (Status prepared = prepare(*e); !prepared.ok()) return reportFailure(prepared);
    return exportPrepared(*e);
  } catch (const std::bad_alloc&) {
    return reportFailure("out of memory");
  }
}
