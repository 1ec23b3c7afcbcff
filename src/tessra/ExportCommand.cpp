// tessra export: the frames as PNG pictures, the sound as a WAV file, and a
// contact sheet.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console/ProgressLine.h"
#include "core/ErrorText.h"
#include "export/ContactSheet.h"
#include "export/FramePicture.h"
#include "export/FreshFile.h"
#include "export/PngWriter.h"
#include "export/WavHeader.h"
#include "format/TessraReader.h"
#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

const char kExportHelp[] =
    "usage: tessra export FILE DIR [--frames A-B] [--scale N] [--sheet]\n"
    "\n"
    "Writes into DIR (made when missing):\n"
    "  frame-000001.png ...  every frame (or frames A to B, counted from 1) in the\n"
    "                        exact colours a HAM6 display shows: each 4-bit\n"
    "                        component times 17, so 15 is 255; 320 pixels wide,\n"
    "                        or N times as large with --scale N (1 to 8)\n"
    "  sound.wav             the sound of those frames, 8-bit unsigned PCM at the\n"
    "                        file's sample rate rounded to the nearest Hz\n"
    "  sheet.png             with --sheet: up to 16 evenly spaced frames, each\n"
    "                        with its time (minutes:seconds.hundredths)\n"
    "DIR - writes only the sound, as a WAV file on standard output.\n";

namespace {

struct Options {
  std::string file, dir;
  int64_t first = 1, last = -1;  // counted from 1; -1: to the end
  int scale = 1;
  bool sheet = false;
};

enum OptionCode { kFrames = 256, kScale, kSheet };
const option kOptions[] = {
    {"frames", required_argument, nullptr, kFrames},
    {"scale", required_argument, nullptr, kScale},
    {"sheet", no_argument, nullptr, kSheet},
    {nullptr, 0, nullptr, 0},
};

std::string readOption(const OptionSeen& seen, Options& o) {
  char* end = nullptr;
  switch (seen.code) {
    case kSheet: o.sheet = true; break;
    case kScale: {
      const long scale = std::strtol(seen.value, &end, 10);
      if (*seen.value == 0 || *end != 0 || scale < 1 || scale > 8) return "--scale takes a whole number from 1 to 8";
      o.scale = static_cast<int>(scale);
      break;
    }
    case kFrames:
      o.first = std::strtoll(seen.value, &end, 10);
      o.last = *end == '-' ? std::strtoll(end + 1, &end, 10) : o.first;
      if (*seen.value == 0 || *end != 0 || o.first < 1 || o.last < o.first) return "--frames takes A-B, 1 <= A <= B";
      break;
  }
  return std::string();
}

// One export under way: the file read, the frames asked for that it has.
struct Export {
  Options o;
  TessraReader reader;
  int64_t last = 0;        // the last frame exported, counted from 1
  bool soundOnly = false;  // DIR "-": the sound alone, to standard output
  int64_t frames() const { return last - o.first + 1; }
};

// Opens the file and makes the folder; the empty text, or why the export
// cannot be made.
std::string prepare(Export& e) {
  const Options& o = e.o;
  std::string error = e.reader.open(o.file);
  if (!error.empty()) return o.file + ": " + error;
  const TessraLayout& layout = e.reader.layout();
  if (!framesUsable(layout)) return o.file + ": " + problemText(layout);
  e.last = o.last < 0 ? layout.records : std::min(o.last, layout.records);
  if (o.first > e.last) return o.file + ": has " + std::to_string(layout.records) + " frames";
  // Pictures have no place on standard output.
  e.soundOnly = o.dir == "-";
  if (e.soundOnly && o.sheet) return "export: --sheet needs a DIR to write the sheet into";
  if (!e.soundOnly && mkdir(o.dir.c_str(), 0777) != 0 && errno != EEXIST) return o.dir + ": " + errorText(errno);
  return std::string();
}

// The sound file, behind a header whose sizes are known from the start.
struct SoundFile {
  std::string path;
  std::unique_ptr<FILE, int (*)(FILE*)> file{nullptr, std::fclose};
  uint16_t channels = 1;
};

// Opens the sound file and writes its header; the empty text, or why not.
std::string openSound(const Export& e, SoundFile& sound) {
  const TessraLayout& layout = e.reader.layout();
  sound.channels = layout.header.channels == 2 ? 2 : 1;
  const uint64_t bytes =
      static_cast<uint64_t>(e.frames()) * static_cast<uint64_t>(layout.header.samplesPerFrame) * sound.channels;
  if (bytes > kMostWavData) {
    return e.o.file + ": the sound of frames " + std::to_string(e.o.first) + " to " + std::to_string(e.last) +
           " is more than a WAV file holds (4 GiB): export fewer with --frames";
  }
  sound.path = e.soundOnly ? std::string("standard output") : e.o.dir + "/sound.wav";
  sound.file.reset(e.soundOnly ? fdopen(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0), "wb") : createFreshFile(sound.path));
  if (!sound.file) return sound.path + ": " + errorText(errno);
  const std::vector<uint8_t> header =
      wavHeader(static_cast<uint32_t>(std::lround(layout.sampleRate)), sound.channels, static_cast<uint32_t>(bytes));
  if (std::fwrite(header.data(), 1, header.size(), sound.file.get()) != header.size()) {
    const int failure = errno;
    sound.file.reset();
    if (!e.soundOnly) std::remove(sound.path.c_str());
    return sound.path + ": " + errorText(failure);
  }
  return std::string();
}

// Appends a record's sound; false when the write failed.
bool appendSound(const TessraRecord& record, SoundFile& sound, std::vector<uint8_t>& bytes) {
  bytes.clear();
  for (size_t i = 0; i < record.left.size(); ++i) {
    // Signed samples centre on 0, unsigned ones on 128.
    bytes.push_back(static_cast<uint8_t>(record.left[i] ^ 0x80));
    if (sound.channels == 2) bytes.push_back(static_cast<uint8_t>(record.right[i] ^ 0x80));
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), sound.file.get()) == bytes.size();
}

// Closes the open sound file; one that could not be written whole is
// removed. The empty text, or why it failed.
std::string closeSound(const Export& e, SoundFile& sound, bool written) {
  if (written && std::fclose(sound.file.release()) == 0) return std::string();
  const int failure = errno;
  if (!e.soundOnly) std::remove(sound.path.c_str());
  return sound.path + ": " + errorText(failure);
}

// Every frame asked for as a PNG (unless sound only) and their sound as a WAV
// file; the empty text, or what failed.
std::string exportFrames(Export& e, ProgressLine& progress) {
  SoundFile sound;
  if (std::string error = openSound(e, sound); !error.empty()) return error;
  const int height = e.reader.layout().header.height;
  const int digits = std::max(6, static_cast<int>(std::to_string(e.reader.layout().records).size()));
  auto record = std::make_unique<TessraRecord>();
  std::vector<uint8_t> bytes;
  bool written = true;
  for (int64_t frame = e.o.first; frame <= e.last && written; ++frame) {
    if (!e.reader.readRecord(frame - 1, *record)) return e.o.file + ": could not read frame " + std::to_string(frame);
    if (!e.soundOnly) {
      char name[64];
      std::snprintf(name, sizeof name, "/frame-%0*lld.png", digits, static_cast<long long>(frame));
      const std::vector<uint8_t> rgb = framePicture(record->frame, height, e.o.scale);
      const std::string error = writePng(e.o.dir + name, kRowPixels * e.o.scale, height * e.o.scale, rgb.data());
      if (!error.empty()) return e.o.dir + name + ": " + error;
    }
    written = appendSound(*record, sound, bytes);
    if (written) progress.update(static_cast<int32_t>(frame - e.o.first + 1));
  }
  return closeSound(e, sound, written);
}

// sheet.png: up to 16 evenly spaced frames; the empty text, or what failed.
std::string exportSheet(Export& e) {
  const int64_t count = std::min<int64_t>(ContactSheet::kMostFrames, e.frames());
  const TessraLayout& layout = e.reader.layout();
  ContactSheet sheet(static_cast<int>(count), layout.header.height);
  auto record = std::make_unique<TessraRecord>();
  for (int64_t k = 0; k < count; ++k) {
    const int64_t frame = e.o.first + (count > 1 ? k * (e.last - e.o.first) / (count - 1) : 0);
    if (!e.reader.readRecord(frame - 1, *record)) return e.o.file + ": could not read frame " + std::to_string(frame);
    const double seconds = layout.frameRate > 0 ? static_cast<double>(frame - 1) / layout.frameRate : 0;
    sheet.place(static_cast<int>(k), record->frame, seconds);
  }
  const std::string error = writePng(e.o.dir + "/sheet.png", sheet.width(), sheet.height(), sheet.rgb());
  return error.empty() ? error : e.o.dir + "/sheet.png: " + error;
}

}  // namespace

int runExport(const std::vector<std::string>& arguments) {
  auto e = std::make_unique<Export>();
  CommandLine line =
      readCommandLine(arguments, kOptions, [&e](const OptionSeen& seen) { return readOption(seen, e->o); });
  if (line.help) return std::fputs(kExportHelp, stdout), 0;
  if (line.complaint.empty() && line.names.size() != 2) line.complaint = "export takes a FILE and a DIR";
  if (!line.complaint.empty()) return reportCommandLineError("export", line.complaint);
  e->o.file = line.names[0];
  e->o.dir = line.names[1];
  if (std::string error = prepare(*e); !error.empty()) return reportFailure(error);

  const TessraLayout& layout = e->reader.layout();
  ProgressLine progress(STDERR_FILENO, static_cast<int16_t>(std::lround(std::min(layout.frameRate, 32767.0))),
                        static_cast<int32_t>(e->frames()), false);
  if (std::string error = exportFrames(*e, progress); !error.empty()) return reportFailure(error);
  if (e->o.sheet) {
    if (std::string error = exportSheet(*e); !error.empty()) return reportFailure(error);
  }
  progress.finish(e->soundOnly ? "the sound of " + std::to_string(e->frames()) + " frames written"
                               : std::to_string(e->frames()) + " frames and their sound exported to " + e->o.dir);
  // Exported, but from a file that is not sound: said as info says it.
  if (!layout.problems.empty())
    return reportFailure(e->o.file + ": " + problemText(layout) + "; its whole records were used");
  return 0;
}
