#ifndef AVI2TESSRA_TESTS_SUPPORT_HEARDLEVEL_H_
#define AVI2TESSRA_TESTS_SUPPORT_HEARDLEVEL_H_

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "TessraFile.h"
#include "TestFiles.h"

// What FFmpeg's EBU R128 meter reads of a conversion's sound.
struct HeardLevel {
  double lufs = 0;
  double truePeakDb = 0;
};

// The meter's reading of the first channel of `file` at `framesPerSecond`,
// through the raw samples written to `rawPath`.
inline HeardLevel heardLevel(const TessraFile& file, int framesPerSecond, const std::string& rawPath) {
  std::vector<uint8_t> raw;
  for (size_t k = 0; k < file.records(); ++k) {
    const auto* block = reinterpret_cast<const uint8_t*>(file.sound(k, 0));
    raw.insert(raw.end(), block, block + file.samplesPerFrame);
  }
  writeBytes(rawPath, raw);
  const std::vector<uint8_t> said =
      commandOutput("ffmpeg -nostats -f s8 -ar " + std::to_string(file.samplesPerFrame * framesPerSecond) +
                    " -ac 1 -i '" + rawPath + "' -af ebur128=peak=true -f null - 2>&1");
  const std::string text(said.begin(), said.end());
  const size_t summary = text.find("Summary:");
  HeardLevel heard;
  if (summary == std::string::npos) return heard;
  const size_t integrated = text.find(" I:", summary);
  const size_t peak = text.find("Peak:", summary);
  if (integrated != std::string::npos) heard.lufs = std::strtod(text.c_str() + integrated + 3, nullptr);
  if (peak != std::string::npos) heard.truePeakDb = std::strtod(text.c_str() + peak + 5, nullptr);
  return heard;
}

#endif  // AVI2TESSRA_TESTS_SUPPORT_HEARDLEVEL_H_
