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
#include "core/ByteOrder.h"
#include "core/ErrorText.h"
#include "export/FramePicture.h"
#include "export/FreshFile.h"
#include "export/PngWriter.h"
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

// Digits and the signs of a time, 3 by 5 pixels, one row a byte (bit 2 the
// leftmost column).
const uint8_t* glyph(char c) {
  static const uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                         {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                         {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  static const uint8_t kColon[5] = {0, 2, 0, 2, 0};
  static const uint8_t kPoint[5] = {0, 0, 0, 0, 2};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  return c == ':' ? kColon : kPoint;
}

// Writes `text` in white at (x, y) of an RGB picture `width` pixels wide,
// each font pixel `size` pixels square.
void drawText(std::vector<uint8_t>& rgb, int width, int x, int y, const std::string& text, int size) {
  for (char c : text) {
    const uint8_t* rows = glyph(c);
    for (int gy = 0; gy < 5 * size; ++gy)
      for (int gx = 0; gx < 3 * size; ++gx)
        if (rows[gy / size] & (4 >> (gx / size))) {
          uint8_t* pixel = &rgb[(static_cast<size_t>(y + gy) * width + x + gx) * 3];
          pixel[0] = pixel[1] = pixel[2] = 255;
        }
    x += 4 * size;
  }
}

std::string timeText(double seconds) {
  const long long hundredths = std::llround(seconds * 100);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
  return text;
}

// A canonical 44-byte header for 8-bit unsigned PCM.
std::vector<uint8_t> wavHeader(uint32_t rate, uint16_t channels, uint32_t dataBytes) {
  std::vector<uint8_t> h(44);
  auto put = [&](size_t at, uint32_t value, int bytes) { putLittleEndian(&h[at], value, bytes); };
  std::memcpy(&h[0], "RIFF", 4);
  put(4, 36 + dataBytes, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, channels, 2);
  put(24, rate, 4);
  put(28, rate * channels, 4);
  put(32, channels, 2);
  put(34, 8, 2);
  std::memcpy(&h[36], "data", 4);
  put(40, dataBytes, 4);
  return h;
}

struct Options {
  std::string file, dir;
  int64_t first = 1, last = -1;  // counted from 1; -1: to the end
  int scale = 1;
  bool sheet = false;
};

bool parseOptions(const std::vector<std::string>& arguments, Options& o, std::string& error) {
  enum { kFrames = 256, kScale, kSheet };
  static const option kOptions[] = {
      {"frames", required_argument, nullptr, kFrames},
      {"scale", required_argument, nullptr, kScale},
      {"sheet", no_argument, nullptr, kSheet},
      {nullptr, 0, nullptr, 0},
  };
  auto onOption = [&o](int code, const char* value) -> std::string {
    char* end = nullptr;
    switch (code) {
      case kSheet: o.sheet = true; break;
      case kScale: {
        const long scale = std::strtol(value, &end, 10);
        if (*value == 0 || *end != 0 || scale < 1 || scale > 8) return "--scale takes a whole number from 1 to 8";
        o.scale = static_cast<int>(scale);
        break;
      }
      case kFrames:
        o.first = std::strtoll(value, &end, 10);
        o.last = *end == '-' ? std::strtoll(end + 1, &end, 10) : o.first;
        if (*value == 0 || *end != 0 || o.first < 1 || o.last < o.first) return "--frames takes A-B, 1 <= A <= B";
        break;
    }
    return std::string();
  };
  std::vector<std::string> names;
  error = readCommandLine(arguments, kOptions, onOption, names);
  if (!error.empty()) return false;
  if (names.size() != 2) return error = "export takes a FILE and a DIR", false;
  o.file = names[0];
  o.dir = names[1];
  return true;
}

}  // namespace

int runExport(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") return std::fputs(kExportHelp, stdout), 0;
  }
  Options o;
  std::string error;
  if (!parseOptions(arguments, o, error)) {
    std::fprintf(stderr, "tessra export: %s\n\n%s", printable(error).c_str(), kExportHelp);
    return 1;
  }
  TessraReader reader;
  error = reader.open(o.file);
  if (!error.empty()) return reportFailure(o.file + ": " + error);
  const TessraLayout& layout = reader.layout();
  if (!framesUsable(layout)) return reportFailure(o.file + ": " + problemText(layout));
  const int64_t last = o.last < 0 ? layout.records : std::min(o.last, layout.records);
  if (o.first > last) return reportFailure(o.file + ": has " + std::to_string(layout.records) + " frames");
  // "-": the sound alone, to standard output; pictures have no place there.
  const bool soundOnly = o.dir == "-";
  if (soundOnly && o.sheet) return reportFailure("export: --sheet needs a DIR to write the sheet into");
  if (!soundOnly && mkdir(o.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    return reportFailure(o.dir + ": " + errorText(errno));
  }

  const TessraHeader& h = layout.header;
  const int digits = std::max(6, static_cast<int>(std::to_string(layout.records).size()));
  const uint16_t channels = h.channels == 2 ? 2 : 1;
  // The sound goes to its file frame by frame, behind a header whose sizes
  // are known from the start; a WAV file counts its bytes in 32 bits.
  const uint64_t soundBytes =
      static_cast<uint64_t>(last - o.first + 1) * static_cast<uint64_t>(h.samplesPerFrame) * channels;
  constexpr uint64_t kMostWavData = 0xFFFFFFFFull - 36;
  if (soundBytes > kMostWavData) {
    return reportFailure(o.file + ": the sound of frames " + std::to_string(o.first) + " to " + std::to_string(last) +
                         " is more than a WAV file holds (4 GiB): export fewer with --frames");
  }
  const std::string wavPath = soundOnly ? std::string("standard output") : o.dir + "/sound.wav";
  std::unique_ptr<FILE, int (*)(FILE*)> wav(
      soundOnly ? fdopen(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0), "wb") : createFreshFile(wavPath), std::fclose);
  if (!wav) return reportFailure(wavPath + ": " + errorText(errno));
  const std::vector<uint8_t> header =
      wavHeader(static_cast<uint32_t>(std::lround(layout.sampleRate)), channels, static_cast<uint32_t>(soundBytes));
  bool soundWritten = std::fwrite(header.data(), 1, header.size(), wav.get()) == header.size();
  std::vector<uint8_t> sound;
  auto record = std::make_unique<TessraRecord>();
  ProgressLine progress(STDERR_FILENO, static_cast<int16_t>(std::lround(std::min(layout.frameRate, 32767.0))),
                        static_cast<int32_t>(last - o.first + 1), false);
  for (int64_t frame = o.first; frame <= last; ++frame) {
    if (!reader.readRecord(frame - 1, *record))
      return reportFailure(o.file + ": could not read frame " + std::to_string(frame));
    if (!soundOnly) {
      char name[64];
      std::snprintf(name, sizeof name, "/frame-%0*lld.png", digits, static_cast<long long>(frame));
      const std::vector<uint8_t> rgb = framePicture(record->frame, h.height, o.scale);
      error = writePng(o.dir + name, kRowPixels * o.scale, h.height * o.scale, rgb.data());
      if (!error.empty()) return reportFailure(o.dir + name + ": " + error);
    }
    sound.clear();
    for (size_t i = 0; i < record->left.size(); ++i) {
      // Signed samples centre on 0, unsigned ones on 128.
      sound.push_back(static_cast<uint8_t>(record->left[i] ^ 0x80));
      if (channels == 2) sound.push_back(static_cast<uint8_t>(record->right[i] ^ 0x80));
    }
    soundWritten = soundWritten && std::fwrite(sound.data(), 1, sound.size(), wav.get()) == sound.size();
    if (!soundWritten) break;
    progress.update(static_cast<int32_t>(frame - o.first + 1));
  }
  if (!soundWritten || std::fclose(wav.release()) != 0) {
    const int failure = errno;
    if (!soundOnly) std::remove(wavPath.c_str());
    return reportFailure(wavPath + ": " + errorText(failure));
  }

  if (o.sheet) {
    constexpr int kColumns = 4, kMargin = 8, kTextSize = 2, kTextHeight = 5 * kTextSize;
    const int64_t count = std::min<int64_t>(16, last - o.first + 1);
    const int rows = static_cast<int>((count + kColumns - 1) / kColumns);
    const int cellWidth = kRowPixels + kMargin, cellHeight = h.height + kTextHeight + 2 * kMargin;
    const int width = kColumns * cellWidth + kMargin, height = rows * cellHeight + kMargin;
    std::vector<uint8_t> sheet(static_cast<size_t>(width) * height * 3, 32);
    for (int64_t k = 0; k < count; ++k) {
      const int64_t frame = o.first + (count > 1 ? k * (last - o.first) / (count - 1) : 0);
      if (!reader.readRecord(frame - 1, *record))
        return reportFailure(o.file + ": could not read frame " + std::to_string(frame));
      const std::vector<uint8_t> rgb = framePicture(record->frame, h.height, 1);
      const int left = kMargin + static_cast<int>(k % kColumns) * cellWidth;
      const int top = kMargin + static_cast<int>(k / kColumns) * cellHeight;
      for (int y = 0; y < h.height; ++y) {
        std::copy_n(&rgb[static_cast<size_t>(y) * kRowPixels * 3], kRowPixels * 3,
                    &sheet[(static_cast<size_t>(top + y) * width + left) * 3]);
      }
      const double seconds = layout.frameRate > 0 ? static_cast<double>(frame - 1) / layout.frameRate : 0;
      drawText(sheet, width, left, top + h.height + kMargin / 2, timeText(seconds), kTextSize);
    }
    error = writePng(o.dir + "/sheet.png", width, height, sheet.data());
    if (!error.empty()) return reportFailure(o.dir + "/sheet.png: " + error);
  }
  progress.finish(soundOnly ? "the sound of " + std::to_string(last - o.first + 1) + " frames written"
                            : std::to_string(last - o.first + 1) + " frames and their sound exported to " + o.dir);
  // Exported, but from a file that is not sound: said as info says it.
  if (!layout.problems.empty())
    return reportFailure(o.file + ": " + problemText(layout) + "; its whole records were used");
  return 0;
}
