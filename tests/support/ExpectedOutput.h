#ifndef AVI2TESSRA_TESTS_SUPPORT_EXPECTEDOUTPUT_H_
#define AVI2TESSRA_TESTS_SUPPORT_EXPECTEDOUTPUT_H_

// Reference pieces of expected output, written plainly from the format's
// definition rather than shared with the converter.

#include <cstdint>
#include <string>
#include <vector>

// Six planes of 40 bytes: bit 7 - k of byte 40p + b is bit p of code 8b + k.
inline std::vector<uint8_t> referencePlanes(const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> row(240, 0);
  for (int p = 0; p < 6; ++p)
    for (int x = 0; x < 320; ++x)
      if (codes[x] & (1 << p)) row[40 * p + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return row;
}

// 320 codes: `start` for the first columns, then `rest` repeated.
inline std::vector<uint8_t> codeRow(const std::vector<uint8_t>& start, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> codes(start);
  while (codes.size() < 320) codes.push_back(rest[(codes.size() - start.size()) % rest.size()]);
  return codes;
}

// A 640-byte source row of one RGB 5:5:5 word.
inline std::vector<uint8_t> solidRow(uint16_t word) {
  std::vector<uint8_t> row;
  for (int x = 0; x < 320; ++x) {
    row.push_back(static_cast<uint8_t>(word));
    row.push_back(static_cast<uint8_t>(word >> 8));
  }
  return row;
}

inline void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

inline std::string consoleBanner(const std::string& inputName) {
  return "\r\nAVI to Tessra converter V1.03\r\nOnly uncompressed 15-bit RGB videos are supported.\r\n\r\n"
         "input file: " +
         inputName + "\r\n\r\n";
}

#endif  // AVI2TESSRA_TESTS_SUPPORT_EXPECTEDOUTPUT_H_
