#ifndef AVI2TESSRA_TESTS_SUPPORT_HEADERWALK_H_
#define AVI2TESSRA_TESTS_SUPPORT_HEADERWALK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "CapturedConsole.h"
#include "driver/HeaderTranscript.h"
#include "input/AviReader.h"
#include "input/ByteSource.h"
#include "input/SourceInfo.h"
#include "input/WavReader.h"

// The bytes of a file read from memory by the readers, whose header walk
// prints avi2tessra's transcript into a console kept for the test; the
// readers go on from where the walk left them.
class HeaderWalk {
 public:
  explicit HeaderWalk(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    source.openMemory(bytes_.data(), bytes_.size());
  }
  HeaderWalk(const HeaderWalk&) = delete;
  HeaderWalk& operator=(const HeaderWalk&) = delete;

  // The AVI header walk, or the WAV header read; true when it accepted.
  bool walkAvi() { return walkAviHeader(avi, info, console_.console()).ok(); }
  bool readWav() { return readWavHeader(wav, info, console_.console()).ok(); }
  // What the walk printed.
  std::string printed() const { return console_.printed(); }

 private:
  const std::vector<uint8_t> bytes_;
  CapturedConsole console_;

 public:
  ByteSource source;
  AviReader avi{source};
  WavReader wav{source};
  SourceInfo info;
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_HEADERWALK_H_
