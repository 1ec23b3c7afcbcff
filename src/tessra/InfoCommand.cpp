// tessra info: the header, what follows from it, and whether a player can
// use the file.

#include <cmath>
#include <cstdio>
#include <string>

#include "format/TessraReader.h"
#include "tessra/CommandLine.h"
#include "tessra/Commands.h"

namespace {

// The help: what is printed, and the option among it.
std::string infoHelp(const std::vector<CommandOption>& options) {
  return usageLine("usage: tessra info", options, " FILE...") +
         "\n"
         "For each file: the header fields (samples per frame, audio period, channels,\n"
         "height, width), the sample rate they give (3579545 Hz / period), the record\n"
         "length, the number of whole records, the frame rate the sound implies\n"
         "(sample rate / samples per frame) and the duration; then \"ok\", or each\n"
         "problem a player would meet. --json prints one JSON object per file.\n"
         "Exit status 0 when every file is ok, 1 otherwise.\n";
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when none starts
// there.
size_t utf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // No overlong forms, surrogates or code points past U+10FFFF.
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

// A JSON string that strict parsers read whatever bytes `text` holds: a
// byte that is not part of well-formed UTF-8 (a file name in another
// encoding) is written as the lone surrogate \udcXX, which no character
// is written as (Python's "surrogateescape": os.fsencode() gives the byte
// back), so that two names never give one string.
std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = utf8Length(text, i);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || length == 0) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, length == 0 ? "\\udc%02x" : "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted.append(text, i, length);
      i += length;
      continue;
    }
    ++i;
  }
  return quoted + "\"";
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void printText(const std::string& name, const TessraLayout& l, const std::vector<std::string>& problems) {
  const TessraHeader& h = l.header;
  std::printf("%s\n", printable(name).c_str());
  if (l.magic && l.fileSize >= 14) {
    std::printf("  samples per frame  %d\n", h.samplesPerFrame);
    std::printf("  audio period       %d (%s Hz)\n", h.audioPeriod, fixed(l.sampleRate, 1).c_str());
    std::printf("  channels           %d\n", h.channels);
    std::printf("  height             %d\n", h.height);
    std::printf("  width              %d\n", h.width);
    std::printf("  record length      %lld bytes\n", static_cast<long long>(l.recordLength));
    std::printf("  records            %lld\n", static_cast<long long>(l.records));
    std::printf("  frame rate         %s frames/s\n", fixed(l.frameRate, 3).c_str());
    std::printf("  duration           %s s\n", fixed(l.duration, 2).c_str());
    std::printf("  data rate          %s bytes/s (%s a second)\n", fixed(std::ceil(l.bytesPerSecond), 0).c_str(),
                byteAmountText(l.bytesPerSecond).c_str());
  }
  if (problems.empty()) std::printf("  ok\n");
  for (const std::string& problem : problems) std::printf("  problem: %s\n", problem.c_str());
}

void printJson(const std::string& name, const TessraLayout& l, const std::vector<std::string>& problems) {
  const TessraHeader& h = l.header;
  std::string json = "{\"file\":" + jsonString(name) + ",\"size\":" + std::to_string(l.fileSize) +
                     ",\"tessra\":" + (l.magic ? "true" : "false");
  if (l.magic && l.fileSize >= 14) {
    json += ",\"samplesPerFrame\":" + std::to_string(h.samplesPerFrame) +
            ",\"audioPeriod\":" + std::to_string(h.audioPeriod) + ",\"channels\":" + std::to_string(h.channels) +
            ",\"height\":" + std::to_string(h.height) + ",\"width\":" + std::to_string(h.width) +
            ",\"sampleRate\":" + fixed(l.sampleRate, 1) + ",\"recordLength\":" + std::to_string(l.recordLength) +
            ",\"records\":" + std::to_string(l.records) + ",\"frameRate\":" + fixed(l.frameRate, 3) +
            ",\"duration\":" + fixed(l.duration, 2) + ",\"bytesPerSecond\":" + fixed(std::ceil(l.bytesPerSecond), 0);
  }
  json += std::string(",\"ok\":") + (problems.empty() ? "true" : "false") + ",\"problems\":[";
  for (size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) json += ',';
    json += jsonString(problems[i]);
  }
  std::printf("%s]}\n", json.c_str());
}

}  // namespace

int runInfo(const std::vector<std::string>& arguments) {
  bool json = false;
  // The help tells of the option with what it prints.
  const std::vector<CommandOption> table = {{"json", "", "", takeFlag(json)}};
  const CommandLine line = readCommandLine(arguments, table);
  if (line.help) return std::fputs(infoHelp(table).c_str(), stdout), 0;
  if (!line.complaint.ok()) return reportCommandLineError("info", line.complaint);
  const std::vector<std::string>& files = line.names;
  if (files.empty()) {
    std::fputs(infoHelp(table).c_str(), stderr);
    return 1;
  }
  int status = 0;
  for (const std::string& file : files) {
    ReportList problems;
    TessraReader reader(problems);
    if (Status opened = reader.open(file); !opened.ok()) {
      const std::string& error = opened.words();
      // A script gets a line for every file it named.
      if (json) {
        std::printf("{\"file\":%s,\"error\":%s,\"ok\":false}\n", jsonString(file).c_str(), jsonString(error).c_str());
      }
      std::fflush(stdout);
      std::fprintf(stderr, "tessra: %s: %s\n", printable(file).c_str(), error.c_str());
      status = 1;
      continue;
    }
    json ? printJson(file, reader.layout(), problems.lines) : printText(file, reader.layout(), problems.lines);
    if (!problems.lines.empty()) status = 1;
  }
  return status;
}
