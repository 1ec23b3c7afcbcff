#ifndef AVI2TESSRA_EXPORT_PNGWRITER_H_
#define AVI2TESSRA_EXPORT_PNGWRITER_H_

#include <cstdint>
#include <string>

#include "core/Status.h"
#include "core/WholeOutput.h"

// Writes an 8-bit RGB picture, `width` times `height` pixels of three bytes
// each, row after row from the top, as a PNG file at `path`: whole or not at
// all under the name (WholeOutput, `link` saying whether a link there is
// followed or replaced), written into a FIFO or device as it stands. A
// failure says why it could not; the old file then stays.
Status writePng(const std::string& path, WholeOutput::Link link, int width, int height, const uint8_t* rgb);

#endif  // AVI2TESSRA_EXPORT_PNGWRITER_H_
