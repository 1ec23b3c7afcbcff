#ifndef AVI2TESSRA_EXPORT_PNGWRITER_H_
#define AVI2TESSRA_EXPORT_PNGWRITER_H_

#include <cstdint>
#include <string>

#include "core/Status.h"
#include "core/WholeOutput.h"

// What a stop asked for (stopRequested()) while a picture is written does
// to it: nothing, the picture is finished (each picture of a folder, which
// ends after the one under way); or it is given up, unless it goes into a
// FIFO or device that has some of it already (a sheet, whole or not at all).
enum class PngStop { kFinish, kGiveUp };

// Writes an 8-bit RGB picture, `width` times `height` pixels of three bytes
// each, row after row from the top, as a PNG file at `path`: whole or not at
// all under the name (WholeOutput, `link` saying whether a link there is
// followed or replaced), written into a FIFO or device as it stands. A
// failure says why it could not; the old file then stays. A picture given
// up for a stop says so ("stopped by SIGINT before it was written; it stays
// as it was"), a failure of kind kStopped.
Status writePng(const std::string& path, WholeOutput::Link link, int width, int height, const uint8_t* rgb,
                PngStop onStop = PngStop::kFinish);

#endif  // AVI2TESSRA_EXPORT_PNGWRITER_H_
