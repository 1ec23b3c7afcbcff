#ifndef AVI2TESSRA_CORE_ERRORTEXT_H_
#define AVI2TESSRA_CORE_ERRORTEXT_H_

#include <cstring>
#include <string>

// The C library's words for the errno value `error` ("No such file or
// directory"), safe on any thread.
inline std::string errorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

#endif  // AVI2TESSRA_CORE_ERRORTEXT_H_
