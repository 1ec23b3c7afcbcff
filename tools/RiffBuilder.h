#ifndef AVI2TESSRA_TOOLS_RIFFBUILDER_H_
#define AVI2TESSRA_TOOLS_RIFFBUILDER_H_

// Writes RIFF files (AVI and WAV) byte by byte, for the sample generator and
// the tests. Any tag and any size can be written, valid or not.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class RiffBuilder {
 public:
  RiffBuilder& tag(const char* text) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(text[i]));
    return *this;
  }
  RiffBuilder& u16(uint32_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  RiffBuilder& u32(uint32_t value) {
    u16(value & 0xFFFF);
    return u16(value >> 16);
  }
  RiffBuilder& raw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
  }
  RiffBuilder& fill(size_t count, uint8_t value = 0) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
  }
  // A whole chunk: tag, the payload's true size, payload, pad byte if odd.
  RiffBuilder& chunk(const char* tagText, const std::vector<uint8_t>& payload) {
    tag(tagText).u32(static_cast<uint32_t>(payload.size()));
    raw(payload.data(), payload.size());
    if (payload.size() & 1) bytes_.push_back(0);
    return *this;
  }
  // Opens a chunk whose size is patched by end(); returns its handle.
  size_t begin(const char* tagText) {
    tag(tagText).u32(0);
    return bytes_.size();
  }
  // Patches the size of the chunk opened at `handle` and pads it to even.
  RiffBuilder& end(size_t handle) {
    uint32_t size = static_cast<uint32_t>(bytes_.size() - handle);
    for (int i = 0; i < 4; ++i) bytes_[handle - 4 + i] = static_cast<uint8_t>(size >> (8 * i));
    if (size & 1) bytes_.push_back(0);
    return *this;
  }

  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The fields of a plain one-stream AVI header.
struct AviParameters {
  int32_t microsecondsPerFrame = 40000;
  uint32_t totalFrames = 1;
  uint32_t width = 320;
  uint32_t height = 200;
  // The video format's own height; negative marks top-down rows.
  int32_t formatHeight = 200;
  uint16_t bitCount = 16;
};

// RIFF "AVI ", the header list with "avih" and one "vids" stream, then an
// opened "movi" list. The RIFF and "movi" sizes are left as 0; the returned
// builder continues inside "movi".
inline RiffBuilder aviHeader(const AviParameters& p) {
  RiffBuilder b;
  b.tag("RIFF").u32(0).tag("AVI ");
  size_t headerList = b.begin("LIST");
  b.tag("hdrl");
  b.tag("avih")
      .u32(56)
      .u32(static_cast<uint32_t>(p.microsecondsPerFrame))
      .u32(0)
      .u32(0)
      .u32(0x10)
      .u32(p.totalFrames)
      .u32(0)
      .u32(1)
      .u32(0)
      .u32(p.width)
      .u32(p.height)
      .fill(16);
  size_t streamList = b.begin("LIST");
  b.tag("strl");
  b.tag("strh").u32(56).tag("vids").fill(52);
  b.tag("strf")
      .u32(40)
      .u32(40)
      .u32(p.width)
      .u32(static_cast<uint32_t>(p.formatHeight))
      .u16(1)
      .u16(p.bitCount)
      .u32(0)
      .u32(0)
      .u32(0)
      .u32(0)
      .u32(0)
      .u32(0);
  b.end(streamList);
  b.end(headerList);
  b.tag("LIST").u32(0).tag("movi");
  return b;
}

// An AVI of `p`'s header and one frame chunk of a row (640 bytes).
inline std::vector<uint8_t> aviWithAFrameChunk(const AviParameters& p) {
  RiffBuilder b = aviHeader(p);
  b.chunk("00dc", std::vector<uint8_t>(640));
  return b.bytes();
}

// A canonical 44-byte WAV header followed by `samples`.
inline std::vector<uint8_t> wavFile(uint32_t sampleRate, uint16_t channels, const std::vector<uint8_t>& samples,
                                    uint16_t bits = 8) {
  RiffBuilder b;
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  b.tag("RIFF").u32(static_cast<uint32_t>(36 + samples.size())).tag("WAVE");
  b.tag("fmt ").u32(16).u16(1).u16(channels).u32(sampleRate).u32(sampleRate * align).u16(align).u16(bits);
  b.tag("data").u32(static_cast<uint32_t>(samples.size())).raw(samples.data(), samples.size());
  return b.bytes();
}

#endif  // AVI2TESSRA_TOOLS_RIFFBUILDER_H_
