#ifndef AVI2TESSRA_EXPORT_PNGWRITER_H_
#define AVI2TESSRA_EXPORT_PNGWRITER_H_

#include <cstdint>
#include <string>

// Writes an 8-bit RGB picture, `width` times `height` pixels of three bytes
// each, row after row from the top, as a new PNG file at `path` (what was
// there is replaced, a link never followed: createFreshFile()). Returns an empty
// text, or why it could not.
std::string writePng(const std::string& path, int width, int height, const uint8_t* rgb);

#endif  // AVI2TESSRA_EXPORT_PNGWRITER_H_
