#ifndef AVI2TESSRA_CORE_ERRORTEXT_H_
#define AVI2TESSRA_CORE_ERRORTEXT_H_

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// The C library's words for the errno value `error` ("No such file or
// directory"), safe on any thread.
inline std::string errorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

// `text` (a message that may hold file names) safe to show on a terminal:
// control characters, which a terminal would act on (escape sequences, a
// carriage return that hides what came before), and their two-byte UTF-8
// forms (C1) are written as \xHH; everything else stands as it is.
inline std::string printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if (byte >= 0x20 && byte != 0x7F && !c1) {
      shown += text[i];
      continue;
    }
    const unsigned char escaped = c1 ? static_cast<unsigned char>(text[++i]) : byte;
    if (c1) shown += "\\xc2";
    shown += "\\x";
    shown += kHex[escaped >> 4];
    shown += kHex[escaped & 15];
  }
  return shown;
}

// A time in seconds as people write it in a message: "2 s", "2.5 s",
// "0.04 s", "10000000 s": six significant digits, as printf's %g gives, but
// never an exponent, and whole seconds never cut (at most nine decimals).
inline std::string secondsText(double seconds) {
  char buffer[352];
  if (!std::isfinite(seconds)) {
    std::snprintf(buffer, sizeof buffer, "%g s", seconds);
    return buffer;
  }
  const int exponent = seconds == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(seconds))));
  std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(5 - exponent, 0, 9), seconds);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text + " s";
}

#endif  // AVI2TESSRA_CORE_ERRORTEXT_H_
