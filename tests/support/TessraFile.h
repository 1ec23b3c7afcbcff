#ifndef AVI2TESSRA_TESTS_SUPPORT_TESSRAFILE_H_
#define AVI2TESSRA_TESTS_SUPPORT_TESSRAFILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "ham/Ham6Decoder.h"

// A Tessra file as the tests read it: the header fields they look at and the
// records, laid out by the tests' own reading of the format, apart from the
// program's reader.
struct TessraFile {
  static constexpr size_t kHeaderBytes = 14;

  int samplesPerFrame = 0, audioPeriod = 0, channels = 0, height = 0;
  std::vector<uint8_t> bytes;

  // Reads `path`; fields stay 0 when it holds no whole header.
  static TessraFile load(const std::string& path) {
    TessraFile file;
    file.bytes = readBytes(path);
    if (file.bytes.size() < kHeaderBytes) return file;
    auto field = [&](int at) { return static_cast<int16_t>(file.bytes[at] << 8 | file.bytes[at + 1]); };
    file.samplesPerFrame = field(4);
    file.audioPeriod = field(6);
    file.channels = field(8);
    file.height = field(10);
    return file;
  }

  // Seconds a record plays for, by the file's sound clock.
  double frameSeconds() const { return static_cast<double>(audioPeriod) * samplesPerFrame / 3579545.0; }
  size_t rowBytes() const { return static_cast<size_t>(height) * 240; }
  size_t recordLength() const { return rowBytes() + (channels == 2 ? 2 : 1) * static_cast<size_t>(samplesPerFrame); }
  // Whole records.
  size_t records() const {
    return bytes.size() < kHeaderBytes || recordLength() == 0 ? 0 : (bytes.size() - kHeaderBytes) / recordLength();
  }
  // True when the file ends on a record boundary.
  bool endsOnARecord() const {
    return bytes.size() >= kHeaderBytes && recordLength() > 0 && (bytes.size() - kHeaderBytes) % recordLength() == 0;
  }
  // Row `y` of record `k`: six planes of 40 bytes.
  const uint8_t* row(size_t k, int y) const {
    return &bytes[kHeaderBytes + k * recordLength() + static_cast<size_t>(y) * 240];
  }
  // What a display shows of row `y` of record `k`, by the program's decoder.
  HamColourRow shown(size_t k, int y) const {
    HamRow codes;
    unpackPlanarRow(row(k, y), codes);
    HamColourRow colours;
    decodeRow(codes, colours);
    return colours;
  }
  // The sound block of `channel` (0 left, 1 right) of record `k`.
  const int8_t* sound(size_t k, int channel) const {
    return reinterpret_cast<const int8_t*>(
        &bytes[kHeaderBytes + k * recordLength() + rowBytes() + static_cast<size_t>(channel) * samplesPerFrame]);
  }
};

#endif  // AVI2TESSRA_TESTS_SUPPORT_TESSRAFILE_H_
