#include "export/PngWriter.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "core/ErrorText.h"
#include "core/StopRequest.h"

namespace {

// libpng's own words go nowhere: a failure is said once, in this program's
// words, from errno.
void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

Status writePng(const std::string& path, WholeOutput::Link link, int width, int height, const uint8_t* rgb,
                PngStop onStop) {
  WholeOutput output;
  if (Status status = output.open(path, link); !status.ok()) return status;
  // A file under a name of its own is given up whenever a stop comes; a
  // stream only before anything went into it.
  const bool givesUp = onStop == PngStop::kGiveUp;
  auto givenUp = [] { return Status::stopped(stopWords() + " before it was written; it stays as it was"); };
  if (givesUp && stopRequested()) {
    (void)output.finish(false);
    return givenUp();
  }
  const volatile bool givesUpMidway = givesUp && !output.streams();
  volatile bool stopped = false;
  // The stream has a descriptor of its own; the output closes its own.
  const int fd = fcntl(output.fd(), F_DUPFD_CLOEXEC, 0);
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    const int failure = errno;
    if (fd >= 0) close(fd);
    return Status::fromErrno(failure);
  }
  errno = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::string error;
  if (!png || !info) {
    error = "out of memory";
  } else if (setjmp(png_jmpbuf(png))) {
    // libpng reports its failures (a full disk among them) by jumping here;
    // the C library's errno still tells why a write failed.
    error = errno != 0 ? errorText(errno) : "could not write the picture";
  } else {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height && !stopped; ++y) {
      png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
      stopped = givesUpMidway && stopRequested();
    }
    if (!stopped) png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fclose(file) != 0 && error.empty()) error = errorText(errno);
  if (givesUpMidway && stopRequested()) stopped = true;
  // A picture cut short is no picture: the old one stays.
  const Status closing = output.finish(error.empty() && !stopped);
  if (!error.empty()) return Status::failure(error);
  if (stopped) return givenUp();
  return closing;
}
